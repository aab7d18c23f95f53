// The quiet check: whether a row-by-row repair would write nothing at all.
#include "commands/transactions/ledger.hpp"
#include "commands/transactions/ledger_values.hpp"

namespace morva::transactions {

using ledger::Leg;
using ledger::StoredValue;

// Every transfer row, grouped by link with the receiving rows ('in') before
// the sending rows ('out') of each link: the order of the partial index on
// transfer rows, so no row is read twice. Without that index the statement
// does not prepare and the caller runs the full pass.
Result<bool> transfer_pairs_need_no_repair(db::Connection& c) {
  auto st = MORVA_TRY(c.prepare(
      "SELECT " + std::string(ledger::kLegSelect) +
      " FROM transactions INDEXED BY idx_transactions_transfer_pairs WHERE type = 'transfer' "
      "ORDER BY transfer_link_id, transfer_role"));
  // Every sending row must already have its link, role "out" and exactly one
  // receiving row that mirrors it; no link may have a second receiving row,
  // and no receiving row without a link may be left for deletion.
  std::string group;           // the current link, as stored
  std::string mirror, wanted;  // the receiving row's values / what a sender needs
  std::string in_status, status;
  int receivers = 0;  // of the current link
  bool in_id_bad = false;
  bool any_sender = false, any_stray = false;
  bool first = true;
  for (;;) {
    if (!MORVA_TRY(c.step(st))) break;
    const Leg leg = Leg::of(st.raw());
    const StoredValue& link = leg[ledger::kLink];
    // Links of other kinds group as SQL compares them: left to the full pass.
    if (!link.is_null() && link.kind != SQLITE_TEXT) return false;
    std::string key;
    link.append_key(key);
    if (first || key != group) {
      group = std::move(key);
      receivers = 0;
      first = false;
    }
    const StoredValue& to = leg[ledger::kDestination];
    const StoredValue& from = leg[ledger::kAccount];
    if (leg.sending_role()) {
      // Destinations of other kinds compare as SQL does: left to the full pass.
      if (!to.is_null() && (to.kind != SQLITE_TEXT || from.kind != SQLITE_TEXT)) return false;
      if (to.has_text() && to.s != from.s) {
        any_sender = true;
        if (any_stray) return false;
        if (link.kind != SQLITE_TEXT || link.empty_link() || !leg[ledger::kRole].text_is("out") ||
            receivers != 1 || in_id_bad || !leg.readable_as_sender())
          return false;
        wanted.clear();
        leg.append_wanted_mirror(wanted);
        if (wanted != mirror) return false;
        if (!leg[ledger::kStatus].is_null()) {
          status.clear();
          leg[ledger::kStatus].append_key(status);
          if (status != in_status) return false;
        }
        continue;
      }
    }
    if (!leg[ledger::kRole].text_is("in")) continue;  // neither side of a pair: never touched
    if (link.empty_link()) {
      // Deleted by the pass as soon as any sending row exists.
      any_stray = true;
      if (any_sender) return false;
      continue;
    }
    if (++receivers > 1) return false;  // a surplus row would be deleted
    // Its id must read back as text for the pass to find it.
    in_id_bad = leg[ledger::kId].kind != SQLITE_TEXT || !leg[ledger::kId].utf8();
    mirror.clear();
    leg.append_held_mirror(mirror);
    in_status.clear();
    leg[ledger::kStatus].append_key(in_status);
  }
  return true;
}

}  // namespace morva::transactions
