// The transfer-pair repair: every sending row gets its link, role "out" and
// exactly one mirrored receiving row; orphan and surplus receiving rows go.
// It ends exactly as a row-by-row pass in storage order would, but reads every
// transfer row once and writes only the rows that pass would change.
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "commands/transactions/ledger.hpp"
#include "commands/transactions/ledger_passes.hpp"
#include "commands/transactions/ledger_values.hpp"
#include "commands/transactions/queries.hpp"
#include "commands/transactions/rules.hpp"

namespace morva::transactions {
namespace {

using ledger::Cell;
using ledger::Leg;

// A row that is, or is about to become, a receiving row. Only what ordering
// and matching need is kept; the mirrored columns come from the sending row.
struct InRow {
  int64_t rowid = 0;
  Cell id;  // NULL ids never match a lookup
  Cell created_at;
  Cell link;                               // as it will be stored
  const TransferOutLeg* source = nullptr;  // the sending row it will mirror
  std::optional<std::string> status;       // last non-null status mirrored
  bool is_new = false;

  static InRow of(const Leg& leg, int64_t rowid) {
    return {rowid, Cell::copy(leg[ledger::kId]), Cell::copy(leg[ledger::kCreatedAt]),
            Cell::copy(leg[ledger::kLink])};
  }
};

// Receiving rows in memory, updated as a row-by-row pass would change them.
struct Simulation {
  std::vector<InRow> ins;
  std::unordered_map<std::string, std::vector<size_t>> by_link;  // text links only
  std::unordered_map<std::string, size_t> by_id;

  size_t add(InRow in) {
    size_t k = ins.size();
    if (in.link.has_text()) by_link[in.link.s].push_back(k);
    if (in.id.kind == SQLITE_TEXT) by_id.emplace(in.id.s, k);
    ins.push_back(std::move(in));
    return k;
  }
  void relink(size_t k, const std::string& link) {
    if (ins[k].link.has_text()) std::erase(by_link[ins[k].link.s], k);
    ins[k].link = Cell::text(link);
    by_link[link].push_back(k);
  }
  // The receiving row of `link`: the one holding `receiving`, else the oldest.
  std::optional<size_t> find(const std::string& link, const std::string& receiving) const {
    auto it = by_link.find(link);
    if (it == by_link.end()) return std::nullopt;
    std::optional<size_t> best;
    for (size_t k : it->second) {
      const InRow& in = ins[k];
      if (in.id.kind == SQLITE_NULL) continue;
      if (!best) {
        best = k;
        continue;
      }
      const InRow& b = ins[*best];
      bool a_r = in.id.text_is(receiving), b_r = b.id.text_is(receiving);
      if (a_r != b_r) {
        if (a_r) best = k;
        continue;
      }
      int c = in.created_at.compare(b.created_at);
      if (c < 0 || (c == 0 && in.id.compare(b.id) < 0)) best = k;
    }
    return best;
  }
};

void mirror(InRow& in, const TransferOutLeg& s) {
  in.source = &s;
  if (s.status) in.status = s.status;
}

Result<void> write_in_row(db::Connection& c, const InRow& in) {
  const TransferOutLeg& s = *in.source;
  const auto notes = receiving_notes(s.notes);
  if (in.is_new) {
    // A new row keeps the creation time of the first sending row that needed it.
    MORVA_CHECK(c.execute(
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, "
        "category, date, notes, created_at, recurrence_type, recurrence_interval, "
        "recurrence_count, recurrence_current, recurrence_group_id, status, "
        "transfer_destination_account_id, transfer_link_id, transfer_role) "
        "VALUES (?1,?2,'transfer',?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,'in')",
        in.id.s, s.transfer_destination_account_id, s.amount_cents, s.description, s.category,
        s.date, notes, in.created_at.s, s.recurrence_type, s.recurrence_interval,
        s.recurrence_count, s.recurrence_current, s.recurrence_group_id,
        in.status.value_or(kDefaultStatus), s.account_id, in.link.s));
    return {};
  }
  MORVA_CHECK(c.execute(
      "UPDATE transactions SET account_id = ?1, type = 'transfer', amount_cents = ?2, "
      "description = ?3, category = ?4, date = ?5, notes = ?6, "
      "transfer_destination_account_id = ?7, transfer_link_id = ?8, transfer_role = 'in', "
      "recurrence_type = ?9, recurrence_interval = ?10, recurrence_count = ?11, "
      "recurrence_current = ?12, recurrence_group_id = ?13, status = COALESCE(?14, status) "
      "WHERE rowid = ?15",
      s.transfer_destination_account_id, s.amount_cents, s.description, s.category, s.date, notes,
      s.account_id, in.link.s, s.recurrence_type, s.recurrence_interval, s.recurrence_count,
      s.recurrence_current, s.recurrence_group_id, in.status, in.rowid));
  return {};
}

// The receiving rows that are orphans (no link, when anything is sent) or
// surplus (all but the first of a link: its own "__in" id, then the oldest,
// then the smallest id).
std::vector<int64_t> rows_to_delete(const Simulation& sim, bool anything_sent) {
  auto before = [](const InRow& a, const InRow& b) {
    auto own = [](const InRow& r) { return r.id.text_is(r.link.s + "__in"); };
    if (own(a) != own(b)) return own(a);
    if (int c = a.created_at.compare(b.created_at)) return c < 0;
    return a.id.compare(b.id) < 0;
  };
  std::vector<int64_t> out;
  std::unordered_map<std::string, size_t> kept;  // link -> index of its first row
  for (size_t k = 0; k < sim.ins.size(); ++k) {
    const InRow& in = sim.ins[k];
    if (in.link.view().empty_link()) {
      if (anything_sent) out.push_back(in.rowid);
      continue;
    }
    auto [it, fresh] = kept.emplace(in.link.key(), k);
    if (fresh) continue;
    if (before(in, sim.ins[it->second])) {
      out.push_back(sim.ins[it->second].rowid);
      it->second = k;
    } else {
      out.push_back(in.rowid);
    }
  }
  return out;
}

// Transfer rows in one pass: the leg columns, then rowid, whether it is a
// sending row and whether a receiving one.
constexpr int kRowid = ledger::kLegColumns, kSending = kRowid + 1, kReceiving = kRowid + 2;
constexpr std::string_view kSendingTest =
    "COALESCE(transfer_role, 'out') = 'out' AND transfer_destination_account_id IS NOT NULL AND "
    "transfer_destination_account_id <> '' AND transfer_destination_account_id <> account_id";
const std::string kPassColumns = std::string(ledger::kLegSelect) + ", rowid, " +
                                 std::string(kSendingTest) +
                                 ", transfer_role = 'in' FROM transactions ";
const std::string kEveryTransfer = "SELECT " + kPassColumns + "WHERE type = 'transfer'";
// The rows of the touched links, the touched rows themselves, and every
// receiving row without a link (the pass deletes those once anything is
// sent). "+type" keeps the planner off the type index, which would read every
// transfer row; the rows without a link come from the partial pair index.
const std::string kTouchedTransfers =
    "SELECT " + kPassColumns +
    "WHERE +type = 'transfer' AND transfer_link_id IN (SELECT link FROM " + ledger::kTouched +
    " WHERE link IS NOT NULL AND link <> '') UNION SELECT " + kPassColumns +
    "WHERE +type = 'transfer' AND rowid IN (SELECT row FROM " + ledger::kTouched +
    ") UNION SELECT " + kPassColumns +
    "INDEXED BY idx_transactions_transfer_pairs WHERE type = 'transfer' AND transfer_link_id IS "
    "NULL AND transfer_role = 'in' UNION SELECT " +
    kPassColumns +
    "INDEXED BY idx_transactions_transfer_pairs WHERE type = 'transfer' AND transfer_link_id = '' "
    "AND transfer_role = 'in'";
// The row holding an id, of any type, with whether it is a sending row.
const std::string kHolder = "SELECT " + std::string(ledger::kLegSelect) +
                            ", rowid, type = 'transfer' AND " + std::string(kSendingTest) +
                            ", 0 FROM transactions WHERE id = ?1";

// A sending row as the pass sees it, before it is read in full.
struct Sender {
  int64_t rowid = 0;
  std::string id;
  Cell link;
  Cell role;
  Cell status;
  std::string mirror;    // what its receiving row must hold
  bool readable = true;  // every column of the kind the row reader expects
  const TransferOutLeg* leg = nullptr;
};

struct Receiver {
  InRow row;
  Cell status;
  std::string mirror;  // what it holds of the mirrored columns
};

bool flag(sqlite3_stmt* st, int col) {
  return sqlite3_column_type(st, col) == SQLITE_INTEGER && sqlite3_column_int64(st, col);
}

}  // namespace

namespace ledger {

Result<bool> repair_pass(db::Connection& c, const std::function<std::string()>& new_id,
                         Reach reach) {
  const bool everything = reach == Reach::everything;
  // The common case: a sound ledger, read once in index order and left alone.
  if (everything)
    if (auto quiet = transfer_pairs_need_no_repair(c); quiet && *quiet) return true;

  std::vector<Sender> senders;
  std::vector<Receiver> receivers;
  senders.reserve(4096);
  receivers.reserve(4096);
  MORVA_CHECK(c.for_each(everything ? kEveryTransfer : kTouchedTransfers, [&](const db::Row& r) {
    sqlite3_stmt* st = r.raw();
    const bool sending = flag(st, kSending), receiving = flag(st, kReceiving);
    if (!sending && !receiving) return;
    const Leg leg = Leg::of(st);
    const int64_t rowid = sqlite3_column_int64(st, kRowid);
    if (sending) {
      Sender s{rowid, leg[ledger::kId].kind == SQLITE_TEXT ? std::string(leg[ledger::kId].s) : "",
               Cell::copy(leg[ledger::kLink]), Cell::copy(leg[ledger::kRole]),
               Cell::copy(leg[ledger::kStatus])};
      s.readable = leg.readable_as_sender();
      leg.append_wanted_mirror(s.mirror);
      senders.push_back(std::move(s));
    } else {
      Receiver in{InRow::of(leg, rowid), Cell::copy(leg[ledger::kStatus])};
      leg.append_held_mirror(in.mirror);
      receivers.push_back(std::move(in));
    }
  }));
  // Storage order: when two sending rows share a link the later one is
  // mirrored, as a row-by-row pass would.
  std::sort(senders.begin(), senders.end(),
            [](const Sender& a, const Sender& b) { return a.rowid < b.rowid; });
  std::sort(receivers.begin(), receivers.end(),
            [](const Receiver& a, const Receiver& b) { return a.row.rowid < b.row.rowid; });

  Simulation sim;
  sim.ins.reserve(receivers.size() + 16);
  sim.by_link.reserve(receivers.size() + 16);
  sim.by_id.reserve(receivers.size() + 16);
  // sim.ins[k] starts as receivers[k].
  for (const auto& r : receivers) sim.add(r.row);
  std::unordered_set<std::string> sending_ids;
  std::unordered_map<std::string, int> senders_of_link;
  sending_ids.reserve(senders.size());
  senders_of_link.reserve(senders.size());
  for (const auto& s : senders) {
    sending_ids.insert(s.id);
    if (s.link.has_text()) ++senders_of_link[s.link.s];
  }

  // A pair is sound when its link and role are set and the receiving row the
  // pass would pick mirrors it: the pass would write nothing, so it is
  // skipped. The picked row must be "{link}__in" or an id no takeover can
  // reach (invoice-payment pairs carry ids of their own). The rest is read in full.
  std::vector<TransferOutLeg> legs;
  legs.reserve(senders.size());
  std::vector<Sender*> work;
  for (auto& s : senders) {
    bool sound = false;
    if (s.readable && s.role.text_is("out") && s.link.has_text() &&
        senders_of_link[s.link.s] == 1) {
      const std::string own = receiving_id(s.link.s);
      if (auto p = sim.find(s.link.s, own)) {
        const Receiver& r = receivers[*p];
        bool unreachable =
            r.row.id.kind == SQLITE_TEXT && (r.row.id.s == own || !r.row.id.s.ends_with("__in"));
        sound = unreachable && r.mirror == s.mirror &&
                (s.status.kind == SQLITE_NULL || r.status.key() == s.status.key());
      }
    }
    if (sound) continue;
    legs.push_back(MORVA_TRY(c.query_one(
        "SELECT id, account_id, transfer_destination_account_id, amount_cents, date, "
        "description, category, created_at, notes, recurrence_type, recurrence_interval, "
        "recurrence_count, recurrence_current, recurrence_group_id, status, transfer_link_id "
        "FROM transactions WHERE rowid = ?1",
        map_transfer_out_leg_row, s.rowid)));
    s.leg = &legs.back();
    work.push_back(&s);
  }

  std::vector<size_t> touched;
  for (Sender* sp : work) {
    const TransferOutLeg& s = *sp->leg;
    std::string link = has_link(s.transfer_link_id) ? *s.transfer_link_id : new_id();
    if (!(sp->link.text_is(link) && sp->role.text_is("out")))
      MORVA_CHECK(c.execute(
          "UPDATE transactions SET transfer_link_id = ?1, transfer_role = 'out' WHERE rowid = ?2",
          link, sp->rowid));
    std::string receiving = receiving_id(link);

    if (auto p = sim.find(link, receiving)) {
      mirror(sim.ins[*p], s);
      touched.push_back(*p);
      continue;
    }
    // No receiving row yet. A row already holding the receiving id is taken
    // over, keeping its creation stamp, unless it is itself a sending row, whose mirror then gets
    // an id of its own: the repair never stops on that uniqueness.
    std::optional<size_t> holder;
    bool fresh_id = sending_ids.contains(receiving);
    if (!fresh_id) {
      if (auto it = sim.by_id.find(receiving); it != sim.by_id.end()) {
        holder = it->second;
      } else {
        auto row = MORVA_TRY(c.query_opt(
            kHolder,
            [](const db::Row& r) {
              return std::pair{InRow::of(Leg::of(r.raw()), sqlite3_column_int64(r.raw(), kRowid)),
                               flag(r.raw(), kSending)};
            },
            receiving));
        // Only sending rows of the touched links are known here; the others
        // are found as the holder is read.
        if (row && row->second) {
          fresh_id = true;
        } else if (row) {
          // Taking a receiving row over from a link outside the touched ones
          // leaves that link to the full pass.
          if (!everything && row->first.link.has_text() && !row->first.link.text_is(link))
            return false;
          holder = sim.add(std::move(row->first));
        }
      }
    }
    size_t k;
    if (holder) {
      k = *holder;
    } else {
      InRow in;
      in.id = Cell::text(fresh_id ? new_id() : receiving);
      in.created_at = Cell::text(s.created_at);
      in.is_new = true;
      k = sim.add(std::move(in));
    }
    sim.relink(k, link);
    mirror(sim.ins[k], s);
    touched.push_back(k);
  }

  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (size_t k : touched) MORVA_CHECK(write_in_row(c, sim.ins[k]));
  // Receiving rows without a link go as soon as any sending row exists; in a
  // touched pass one may exist outside the rows read.
  bool anything_sent = !senders.empty();
  const bool strays = std::any_of(sim.ins.begin(), sim.ins.end(),
                                  [](const InRow& in) { return in.link.view().empty_link(); });
  if (strays && !anything_sent && !everything)
    anything_sent = MORVA_TRY(
        c.query_one("SELECT EXISTS (SELECT 1 FROM transactions WHERE type = 'transfer' AND " +
                        std::string(kSendingTest) + ")",
                    [](const db::Row& r) { return r.i64(0) != 0; }));
  for (int64_t rowid : rows_to_delete(sim, anything_sent))
    MORVA_CHECK(c.execute("DELETE FROM transactions WHERE rowid = ?1", rowid));
  return true;
}

}  // namespace ledger

Result<void> repair_transfer_pairs_with(db::Connection& c,
                                        const std::function<std::string()>& new_id) {
  auto unit = MORVA_TRY(db::Transaction::begin(c, db::Transaction::Lock::immediate));
  MORVA_CHECK(ledger::repair_pass(c, new_id, ledger::Reach::everything));
  return unit.commit();
}

Result<void> repair_transfer_pairs(db::Connection& c) {
  return repair_transfer_pairs_with(c, new_uuid_string);
}

}  // namespace morva::transactions
