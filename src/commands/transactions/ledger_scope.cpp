// Settling what a command touched.
#include "commands/transactions/ledger.hpp"
#include "commands/transactions/ledger_passes.hpp"
#include "commands/transactions/rules.hpp"

namespace morva::transactions {

// Temporary objects live on this connection only: other connections and
// other processes are not slowed or seen. Old and new values both count, so a
// row moved between accounts or links settles both sides.
Result<LedgerScope> LedgerScope::begin(db::Connection& c) {
  MORVA_CHECK(c.batch(
      "CREATE TEMP TABLE IF NOT EXISTS morva_ledger_touched (account_id, link, row);"
      "DELETE FROM temp.morva_ledger_touched;"
      "CREATE TEMP TRIGGER IF NOT EXISTS morva_ledger_insert AFTER INSERT ON main.transactions "
      "BEGIN INSERT INTO morva_ledger_touched VALUES (NEW.account_id, NEW.transfer_link_id, "
      "NEW.rowid); END;"
      "CREATE TEMP TRIGGER IF NOT EXISTS morva_ledger_update AFTER UPDATE ON main.transactions "
      "BEGIN INSERT INTO morva_ledger_touched VALUES (OLD.account_id, OLD.transfer_link_id, "
      "OLD.rowid), (NEW.account_id, NEW.transfer_link_id, NEW.rowid); END;"
      "CREATE TEMP TRIGGER IF NOT EXISTS morva_ledger_delete AFTER DELETE ON main.transactions "
      "BEGIN INSERT INTO morva_ledger_touched VALUES (OLD.account_id, OLD.transfer_link_id, "
      "NULL); END;"));
  return LedgerScope(c);
}

LedgerScope::~LedgerScope() {
  if (!c_) return;
  (void)c_->batch(
      "DROP TRIGGER IF EXISTS temp.morva_ledger_insert;"
      "DROP TRIGGER IF EXISTS temp.morva_ledger_update;"
      "DROP TRIGGER IF EXISTS temp.morva_ledger_delete;"
      "DROP TABLE IF EXISTS temp.morva_ledger_touched;");
}

Result<void> LedgerScope::touch_account(const std::string& account_id) {
  MORVA_CHECK(
      c_->execute("INSERT INTO temp.morva_ledger_touched VALUES (?1, NULL, NULL)", account_id));
  return {};
}

Result<void> LedgerScope::settle() {
  using ledger::Reach;
  const Reach reach = ledger::full_pass_due(*c_) ? Reach::everything : Reach::touched;
  {
    bool done = false;
    if (reach == Reach::touched) {
      auto unit = MORVA_TRY(db::Transaction::begin(*c_, db::Transaction::Lock::immediate));
      // Any failure here (a missing pair index included) leaves it to the
      // full pass, which reports a failure of its own.
      auto touched = ledger::repair_pass(*c_, new_uuid_string, Reach::touched);
      done = touched && *touched && unit.commit();
    }
    if (!done) MORVA_CHECK(repair_transfer_pairs(*c_));
  }
  auto unit = MORVA_TRY(db::Transaction::begin(*c_, db::Transaction::Lock::immediate));
  MORVA_CHECK(ledger::recompute_pass(*c_, reach));
  return unit.commit();
}

Result<void> LedgerScope::recompute() {
  return ledger::recompute_pass(
      *c_, ledger::full_pass_due(*c_) ? ledger::Reach::everything : ledger::Reach::touched);
}

}  // namespace morva::transactions
