#pragma once
// PCRE2 patterns in UTF mode with Unicode \d, \s and \b, as the statement
// layouts are written.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace morva::importers {

class Pattern {
 public:
  // The patterns are fixed texts of this program: a bad one is a programming
  // error and aborts.
  explicit Pattern(std::string_view source);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  struct Match {
    std::vector<std::optional<std::string_view>> groups;  // 0 = whole match
    const Pattern* pattern = nullptr;
    std::string_view operator[](size_t i) const {
      return i < groups.size() && groups[i] ? *groups[i] : std::string_view();
    }
    std::string_view named(const char* name) const;
  };

  // The first, leftmost match in `subject`.
  std::optional<Match> find(std::string_view subject) const;
  bool test(std::string_view subject) const;

  // `text` with each of \ . + * ? ( ) | [ ] { } ^ $ # & - ~ escaped.
  static std::string escape(std::string_view text);

 private:
  pcre2_real_code_8* code_ = nullptr;
};

}  // namespace morva::importers
