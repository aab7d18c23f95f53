#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "importers/sicredi_x_pdf/statement.hpp"

namespace morva::importers::sicredi {
namespace {

void quiet(const std::string&, void*) {}

}  // namespace

Result<std::string> extract_pdf_text(const std::string& path) {
  // poppler's own diagnostics would go to stderr, which morva-exec keeps for
  // start-up failures.
  static const bool silenced = (poppler::set_debug_error_function(&quiet, nullptr), true);
  (void)silenced;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc) return fail("Nao foi possivel abrir o PDF: arquivo danificado ou nao e um PDF");
  if (doc->is_locked()) return fail("Nao foi possivel abrir o PDF: documento protegido por senha");
  std::string text;
  int pages = doc->pages();
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    // Physical layout keeps a printed row (date, description, amount) on one line.
    poppler::byte_array bytes =
        page->text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
    std::string_view t(bytes.data(), bytes.size());
    for (char c : t) text += c == '\f' ? '\n' : c;
    if (!text.empty() && text.back() != '\n') text += '\n';
  }
  return text;
}

}  // namespace morva::importers::sicredi
