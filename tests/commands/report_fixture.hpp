#pragma once
// A small ledger for the dashboard, statement and timeline views, laid out
// with plain SQL. Today is 2025-03-10 (local). The stored balances are what
// the recomputation would leave: confirmed rows dated up to today.
//
//  account   type         notes                     stored balance
//  acc-a     checking     bank_slug nubank          450500
//  acc-b     savings      subtype NULL              28500
//  acc-p     investment   counts as patrimony       100000
//  acc-old   checking     inactive                  -7000
//  acc-card  credit_card                            -8000
//  acc-cred  credit                                 -9000
//
//  row  account   date        type      cents   status     category     notes
//  t1   acc-a     2025-02-20  income    500000  confirmed  cat-salary
//  t2   acc-a     2025-03-01  expense   12000   confirmed  cat-food     "Mercado"
//  t3   acc-a     2025-03-05  transfer  30000   confirmed  cat-other    out, to acc-b
//  t4   acc-b     2025-03-05  transfer  30000   confirmed  cat-other    in, names acc-a
//  t5   acc-a     2025-03-08  transfer  5000    confirmed  cat-transport no destination
//  t6   acc-a     2025-03-10  expense   2500    confirmed  cat-food     "Padaria 50%"
//  t7   acc-a     2025-03-12  expense   10000   pending    cat-housing
//  t8   acc-a     2025-03-15  income    20000   confirmed  cat-other    (future)
//  t9   acc-b     2025-03-09  expense   1500    confirmed  cat-ghost    (no such category)
//  t10  acc-p     2025-03-02  income    100000  confirmed  cat-other
//  t11  acc-old   2025-03-03  expense   7000    confirmed  cat-food
//  t12  acc-card  2025-03-04  expense   8000    confirmed  cat-food
//  t13  acc-cred  2025-03-04  expense   9000    confirmed  cat-food
//  t14  acc-a     2025-03-09  expense   4000    scheduled  cat-food
//
// Every row has the same created_at, so rows of one date are ordered by rowid
// (insertion order).
#include <optional>
#include <string>

#include "card_command_fixture.hpp"

namespace morva::testing {

class ReportTest : public CardCommandTest {
 protected:
  static constexpr const char* kCreated = "2025-01-01T00:00:00+00:00";

  void SetUp() override {
    CardCommandTest::SetUp();
    if (HasFatalFailure()) return;
    build_ledger();
  }

  struct Acc {
    std::string id;
    std::string name;
    std::string type = "checking";
    int64_t balance = 0;
    bool active = true;
    int patrimony = 0;
    std::optional<std::string> slug;
    std::optional<std::string> parent;
    std::optional<std::string> subtype = "checking";
  };
  void account(const Acc& a) {
    auto r = conn.execute(
        "INSERT INTO accounts (id, name, type, balance_cents, is_active, counts_as_patrimony, "
        "bank_slug, parent_account_id, account_subtype, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)",
        a.id, a.name, a.type, a.balance, a.active ? 1 : 0, a.patrimony, a.slug, a.parent, a.subtype,
        kCreated);
    ASSERT_TRUE(r) << r.error().text;
  }

  struct Tx {
    std::string id;
    std::string account;
    std::string date;
    std::string type;
    int64_t cents;
    std::string status = "confirmed";
    std::string category = "cat-other";
    std::string description = "";
    std::optional<std::string> destination;
    std::optional<std::string> role;
    std::optional<std::string> link;
  };
  void tx(const Tx& t) {
    auto r = conn.execute(
        "INSERT INTO transactions (id, account_id, type, amount_cents, description, category, "
        "date, created_at, status, transfer_destination_account_id, transfer_role, "
        "transfer_link_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
        t.id, t.account, t.type, t.cents, t.description.empty() ? "Linha " + t.id : t.description,
        t.category, t.date, kCreated, t.status, t.destination, t.role, t.link);
    ASSERT_TRUE(r) << r.error().text;
  }

  void build_ledger() {
    account({.id = "acc-a", .name = "Conta A", .balance = 450500, .slug = "nubank"});
    account({.id = "acc-b",
             .name = "Conta B",
             .type = "savings",
             .balance = 28500,
             .subtype = std::nullopt});
    account({.id = "acc-p",
             .name = "Reserva",
             .type = "investment",
             .balance = 100000,
             .patrimony = 1});
    account({.id = "acc-old", .name = "Antiga", .balance = -7000, .active = false});
    account({.id = "acc-card", .name = "Cartão", .type = "credit_card", .balance = -8000});
    account({.id = "acc-cred", .name = "Crédito", .type = "credit", .balance = -9000});

    tx({"t1", "acc-a", "2025-02-20", "income", 500000, "confirmed", "cat-salary"});
    tx({"t2", "acc-a", "2025-03-01", "expense", 12000, "confirmed", "cat-food", "Mercado"});
    tx({"t3", "acc-a", "2025-03-05", "transfer", 30000, "confirmed", "cat-other", "Para a poupança",
        "acc-b", "out", "L1"});
    tx({"t4", "acc-b", "2025-03-05", "transfer", 30000, "confirmed", "cat-other", "Para a poupança",
        "acc-a", "in", "L1"});
    tx({"t5", "acc-a", "2025-03-08", "transfer", 5000, "confirmed", "cat-transport",
        "Pix externo 150"});
    tx({"t6", "acc-a", "2025-03-10", "expense", 2500, "confirmed", "cat-food", "Padaria 50%"});
    tx({"t7", "acc-a", "2025-03-12", "expense", 10000, "pending", "cat-housing"});
    tx({"t8", "acc-a", "2025-03-15", "income", 20000, "confirmed", "cat-other", "Freela"});
    tx({"t9", "acc-b", "2025-03-09", "expense", 1500, "confirmed", "cat-ghost"});
    tx({"t10", "acc-p", "2025-03-02", "income", 100000});
    tx({"t11", "acc-old", "2025-03-03", "expense", 7000, "confirmed", "cat-food"});
    tx({"t12", "acc-card", "2025-03-04", "expense", 8000, "confirmed", "cat-food"});
    tx({"t13", "acc-cred", "2025-03-04", "expense", 9000, "confirmed", "cat-food"});
    tx({"t14", "acc-a", "2025-03-09", "expense", 4000, "scheduled", "cat-food"});
  }
};

}  // namespace morva::testing
