/*
 * Opens the database and prepares it in a fixed order: the schema, then the transfer pairs, then
 * the balances, so that these are computed from repaired rows; the first failure ends it.
 */
#include "app/database_startup.hpp"

#include "commands/transactions/ledger.hpp"
#include "db/schema.hpp"

namespace morva::app {
namespace {

std::string render(const Error& e) {
  if (e.sqlite_code == 0) return e.text;
  return e.text + " (code " + std::to_string(e.sqlite_code) + ", extended code " +
         std::to_string(e.sqlite_extended) + ")";
}

// Only the text changes, so the SQLite codes stay in the error's own fields; a quoted report
// leaves them out of the text.
Error report(const char* step, const Error& e, bool quoted) {
  Error out = e;
  out.text = std::string(step) + ": " + (quoted ? "\"" + e.text + "\"" : render(e));
  return out;
}

}  // namespace

Result<db::Connection> prepare_startup_database() {
  auto c = db::Connection::open_path(db::database_path().string());
  if (!c) return fail(report("Falha ao abrir banco", c.error(), false));
  if (auto r = db::initialize_database(*c); !r)
    return fail(report("Falha ao inicializar banco", r.error(), false));
  if (auto r = transactions::repair_transfer_pairs(*c); !r)
    return fail(report("Falha ao reconciliar transferencias", r.error(), true));
  if (auto r = transactions::recompute_account_balances(*c); !r)
    return fail(report("Falha ao recalcular saldos", r.error(), true));
  return std::move(*c);
}

}  // namespace morva::app
