#include "importers/pattern.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace morva::importers {

Pattern::Pattern(std::string_view source) {
  int code = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                        PCRE2_UTF | PCRE2_UCP, &code, &offset, nullptr);
  if (!code_) {
    std::fprintf(stderr, "bad pattern at %zu: %.*s\n", size_t(offset), int(source.size()),
                 source.data());
    std::abort();
  }
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // best effort; the interpreter is the fallback
}

Pattern::~Pattern() {
  pcre2_code_free(code_);
}

std::optional<Pattern::Match> Pattern::find(std::string_view subject) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
  // Invalid UTF-8 in the subject is refused by PCRE2 and counts as no match.
  int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                       data.get(), nullptr);
  if (rc < 0) return std::nullopt;
  uint32_t count = pcre2_get_ovector_count(data.get());
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
  Match m;
  m.pattern = this;
  m.groups.resize(count);
  for (uint32_t i = 0; i < count && i < uint32_t(rc); ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    m.groups[i] = subject.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
  }
  return m;
}

bool Pattern::test(std::string_view subject) const {
  return find(subject).has_value();
}

std::string_view Pattern::Match::named(const char* name) const {
  int n = pcre2_substring_number_from_name(pattern->code_, reinterpret_cast<PCRE2_SPTR>(name));
  return n < 0 ? std::string_view() : (*this)[size_t(n)];
}

std::string Pattern::escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
      case '.':
      case '+':
      case '*':
      case '?':
      case '(':
      case ')':
      case '|':
      case '[':
      case ']':
      case '{':
      case '}':
      case '^':
      case '$':
      case '#':
      case '&':
      case '-':
      case '~':
        out += '\\';
        break;
      default:
        break;
    }
    out += c;
  }
  return out;
}

}  // namespace morva::importers
