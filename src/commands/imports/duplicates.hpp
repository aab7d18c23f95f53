#pragma once
// Which statement rows an account already holds: by the bank's own id, or by
// amount, direction, a date at most a week away and a similar description.
// The duplicate flags the interface shows and the account import share it.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::imports {

struct ConciliationRowInput {
  std::string fitid;
  std::string date;
  double amount = 0;  // reais; negative leaves the account
  std::string description;
};
MORVA_RECORD(ConciliationRowInput, "ConciliationRowInput", MORVA_F(fitid), MORVA_F(date),
             MORVA_F(amount), MORVA_F(description))

struct DuplicateFlag {
  std::string fitid;
  bool is_duplicate = false;
};
MORVA_RECORD(DuplicateFlag, "DuplicateFlag", MORVA_F(fitid), MORVA_F(is_duplicate))

// One recorded transaction of the account, as the matcher compares it.
struct ConciliationCandidate {
  std::string id;
  std::string date;
  std::string description;
  std::string normalized_description;
  std::optional<std::string> fitid;  // trimmed; none when blank
  int64_t amount_cents = 0;
  int64_t signed_cents = 0;
};

// Lower-case ASCII letters and digits with single spaces; Portuguese accents
// fold to their base letter, every other character separates words.
std::string normalize_text(std::string_view text);
// The distinct words of 3 characters or more of a normalised text.
std::set<std::string> word_set(std::string_view normalized);
// None when the candidate cannot be this row (amount, direction, dates more
// than 7 days apart or unreadable); else 96..620.
std::optional<int64_t> score_match_candidate(const ConciliationRowInput& row,
                                             const ConciliationCandidate& candidate);

inline constexpr int64_t kDuplicateScore = 420;

// The recorded transactions of one account, read once; answers row by row.
// A recorded transaction matched by score is used up for the rest of the
// call, so two equal statement lines need two recorded rows.
class DuplicateMatcher {
 public:
  static Result<DuplicateMatcher> load(db::Connection& c, const std::string& account_id);
  explicit DuplicateMatcher(std::vector<ConciliationCandidate> candidates);

  bool is_recorded(const ConciliationRowInput& row);

 private:
  struct Prepared {
    std::optional<int64_t> day;  // days since the epoch; none when unreadable
    std::set<std::string> words;
  };
  std::vector<ConciliationCandidate> candidates_;
  std::vector<Prepared> prepared_;
  std::vector<bool> used_;
  std::unordered_set<std::string> fitids_;
  // Candidates by signed cents, in candidate order: only equal amounts can score.
  std::unordered_map<int64_t, std::vector<size_t>> by_cents_;
};

Result<std::vector<DuplicateFlag>> conciliate_ofx_transactions(
    db::Connection& c, std::string account_id, std::vector<ConciliationRowInput> transactions);

}  // namespace morva::imports
