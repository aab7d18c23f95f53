#pragma once
// Failures are values: every fallible operation returns Result<T>, whose error
// carries the exact text the interface receives.
#include <expected>
#include <string>
#include <utility>

namespace morva {

struct Error {
  std::string text;
  // Database failures keep SQLite's codes so start-up can report them and so
  // "no row" can be told apart from every other failure.
  int sqlite_code = 0;
  int sqlite_extended = 0;
  bool no_rows = false;

  Error() = default;
  Error(std::string t) : text(std::move(t)) {}  // NOLINT: implicit on purpose
  Error(const char* t) : text(t) {}             // NOLINT
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected(Error(std::move(text)));
}
inline std::unexpected<Error> fail(const char* text) {
  return std::unexpected(Error(text));
}
inline std::unexpected<Error> fail(Error e) {
  return std::unexpected(std::move(e));
}

}  // namespace morva

// GNU statement expressions keep early returns short.
// Propagates the error of a Result-returning expression; yields its value.
#define MORVA_TRY(expr)                                                 \
  ({                                                                    \
    auto _morva_r = (expr);                                             \
    if (!_morva_r) return std::unexpected(std::move(_morva_r).error()); \
    std::move(_morva_r).value();                                        \
  })
// For Result<void>.
#define MORVA_CHECK(expr)                                               \
  do {                                                                  \
    auto _morva_r = (expr);                                             \
    if (!_morva_r) return std::unexpected(std::move(_morva_r).error()); \
  } while (0)
