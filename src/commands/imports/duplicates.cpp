/*
 * Decides which rows of a bank statement an account already holds. The matcher prepares each
 * recorded candidate's day and word set and buckets the candidates by signed cents. A row is
 * tested first by the bank's id and, failing that, against its bucket, where a score adds a date
 * part to a description part. The best candidate counts when it reaches kDuplicateScore and is
 * then marked used, so the answers depend on the order in which rows are asked. Descriptions are
 * compared only in the form normalize_text gives them.
 */
#include "commands/imports/duplicates.hpp"

#include <algorithm>
#include <cmath>

#include "support/dates.hpp"
#include "support/money.hpp"
#include "support/text.hpp"

namespace morva::imports {
namespace {

// The accented letters of Portuguese (and their Latin-1 neighbours) that fold
// to a base letter; 0 for every other code point.
char fold_latin1(char32_t c) {
  // The two cases lie 0x20 apart, so one shift lets the upper-case ranges serve both: ã (0xE3)
  // becomes 0xC3 and folds to 'a'. The division sign 0xF7 lands on 0xD7, which no range takes.
  if (c >= 0xE0 && c <= 0xFC) c -= 0x20;  // lower case to upper case
  if (c >= 0xC0 && c <= 0xC4) return 'a';
  if (c == 0xC7) return 'c';
  if (c >= 0xC8 && c <= 0xCB) return 'e';
  if (c >= 0xCC && c <= 0xCF) return 'i';
  if (c == 0xD1) return 'n';
  if (c >= 0xD2 && c <= 0xD6) return 'o';
  if (c >= 0xD9 && c <= 0xDC) return 'u';
  return 0;
}

using dates::day_number;

// A statement amount in reais as cents with its direction (zero and negative
// zero count as money in).
struct RowCents {
  int64_t cents;
  int64_t signed_cents;
};
RowCents row_cents(double amount) {
  const int64_t cents = money::reais_to_cents_unbounded(amount);
  return {cents, amount >= 0 ? cents : -cents};
}

// Measures the shared words against the larger set, so one common word in a long text earns
// little: 2 words shared between sets of 2 and 3 give 120 * 2 / 3 = 80. The empty check also
// avoids a division by 0.
int64_t word_overlap(const std::set<std::string>& a, const std::set<std::string>& b) {
  if (a.empty() || b.empty()) return 0;
  int64_t shared = 0;
  for (const auto& w : a) shared += b.count(w);
  return 120 * shared / int64_t(std::max(a.size(), b.size()));
}

// Everything but the amount tests, on values prepared once per row and per
// candidate. `row_words` is filled on first need.
std::optional<int64_t> score_prepared(std::optional<int64_t> row_day, const std::string& a,
                                      std::optional<std::set<std::string>>& row_words,
                                      std::optional<int64_t> candidate_day, const std::string& b,
                                      const std::set<std::string>& candidate_words) {
  if (!row_day || !candidate_day) return std::nullopt;
  const int64_t gap = std::llabs(*row_day - *candidate_day);
  if (gap > 7) return std::nullopt;
  // A same-day match starts at 400; otherwise each day costs 22, from 228 at one day down to 96 at
  // seven.
  const int64_t base = gap == 0 ? 400 : 250 - 22 * gap;
  int64_t bonus;
  if (!a.empty() && a == b) {
    bonus = 220;
  } else if (!a.empty() && (a.find(b) != std::string::npos || b.find(a) != std::string::npos)) {
    bonus = 120;
  } else {
    if (!row_words) row_words = word_set(a);
    bonus = word_overlap(*row_words, candidate_words);
  }
  return base + bonus;
}

ConciliationCandidate map_conciliation_candidate_row(const db::Row& r) {
  ConciliationCandidate c;
  c.id = r.text(0);
  std::string fitid = r.text(1);
  c.date = r.text(2);
  c.amount_cents = r.i64(3);
  const std::string type = r.text(4);
  c.description = r.text(5);
  const std::string role = r.text(6);
  c.normalized_description = normalize_text(c.description);
  auto trimmed = text::trim(fitid);
  if (!trimmed.empty()) c.fitid = std::string(trimmed);
  // A transfer is money in only when its role is "in"; whatever is neither that nor income gets
  // its sign turned.
  const bool money_in = type == "income" || (type == "transfer" && role == "in");
  c.signed_cents = money_in ? c.amount_cents : -c.amount_cents;
  return c;
}

}  // namespace

std::string normalize_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Starting as separated drops leading separators, and a run of them adds one space; a trailing
  // space is removed at the end. "Pão & Café-24" gives "pao cafe 24".
  bool separated = true;
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    i += text::decode(s, i, c);
    char letter = 0;
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z')
        letter = char(c - 'A' + 'a');
      else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        letter = char(c);
    } else {
      letter = fold_latin1(c);
    }
    if (letter) {
      out.push_back(letter);
      separated = false;
    } else if (!separated) {
      out.push_back(' ');
      separated = true;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::set<std::string> word_set(std::string_view normalized) {
  std::set<std::string> words;
  for (auto w : text::split_whitespace(normalized))
    if (w.size() >= 3) words.emplace(w);
  return words;
}

std::optional<int64_t> score_match_candidate(const ConciliationRowInput& row,
                                             const ConciliationCandidate& candidate) {
  const auto cents = row_cents(row.amount);
  if (cents.cents != candidate.amount_cents || cents.signed_cents != candidate.signed_cents)
    return std::nullopt;
  std::optional<std::set<std::string>> row_words;
  return score_prepared(day_number(row.date), normalize_text(row.description), row_words,
                        day_number(candidate.date), candidate.normalized_description,
                        word_set(candidate.normalized_description));
}

Result<DuplicateMatcher> DuplicateMatcher::load(db::Connection& c, const std::string& account_id) {
  // Pending and scheduled rows are candidates too, and a row without a status counts as confirmed.
  auto candidates = MORVA_TRY(
      c.query_all("SELECT id, COALESCE(fitid, ''), date, amount_cents, type, description, "
                  "COALESCE(transfer_role, '') FROM transactions WHERE account_id = ?1 AND "
                  "COALESCE(status, 'confirmed') IN ('confirmed', 'pending', 'scheduled')",
                  map_conciliation_candidate_row, account_id));
  return DuplicateMatcher(std::move(candidates));
}

DuplicateMatcher::DuplicateMatcher(std::vector<ConciliationCandidate> candidates)
    : candidates_(std::move(candidates)) {
  prepared_.reserve(candidates_.size());
  used_.assign(candidates_.size(), false);
  // candidates_, prepared_ and used_ share one index, and the buckets store that index, so none of
  // them may be reordered or resized alone.
  for (size_t i = 0; i < candidates_.size(); ++i) {
    const auto& cand = candidates_[i];
    if (cand.fitid) fitids_.insert(*cand.fitid);
    prepared_.push_back({day_number(cand.date), word_set(cand.normalized_description)});
    by_cents_[cand.signed_cents].push_back(i);
  }
}

bool DuplicateMatcher::is_recorded(const ConciliationRowInput& row) {
  const auto fitid = text::trim(row.fitid);
  // A match by id answers at once and uses up no candidate, so asking the same id twice gives true
  // both times.
  if (!fitid.empty() && fitids_.contains(std::string(fitid))) return true;

  const auto cents = row_cents(row.amount);
  auto bucket = by_cents_.find(cents.signed_cents);
  if (bucket == by_cents_.end()) return false;

  const std::optional<int64_t> row_day = day_number(row.date);
  if (!row_day) return false;
  const std::string a = normalize_text(row.description);
  std::optional<std::set<std::string>> row_words;

  std::optional<size_t> best;
  int64_t best_score = 0;
  for (size_t i : bucket->second) {
    if (used_[i]) continue;
    const auto& cand = candidates_[i];
    if (cand.amount_cents != cents.cents) continue;
    // Both sides carry the bank's id and the ids differ: two movements, however
    // alike (two equal coffees on one day).
    if (!fitid.empty() && cand.fitid) continue;
    auto score = score_prepared(row_day, a, row_words, prepared_[i].day,
                                cand.normalized_description, prepared_[i].words);
    if (!score) continue;
    bool better = !best;
    if (best) {
      const auto& held = candidates_[*best];
      // Scores can tie when two candidates lie equally far from the row, one before and one after
      // it. The earlier date wins, then the shorter description, and at equal length the later
      // candidate in the bucket.
      if (*score != best_score)
        better = *score > best_score;
      else if (cand.date != held.date)
        better = cand.date < held.date;
      else
        better = cand.description.size() <= held.description.size();
    }
    if (better) {
      best = i;
      best_score = *score;
    }
  }
  // A date alone never reaches 420: on the same day the description must add at least 20.
  // Identical text passes at two days apart (206 + 220 = 426) but not at three (184 + 220 = 404).
  if (!best || best_score < kDuplicateScore) return false;
  used_[*best] = true;
  return true;
}

Result<std::vector<DuplicateFlag>> conciliate_ofx_transactions(
    db::Connection& c, std::string account_id, std::vector<ConciliationRowInput> transactions) {
  auto matcher = MORVA_TRY(DuplicateMatcher::load(c, account_id));
  std::vector<DuplicateFlag> flags;
  flags.reserve(transactions.size());
  for (const auto& row : transactions) flags.push_back({row.fitid, matcher.is_recorded(row)});
  return flags;
}

}  // namespace morva::imports
