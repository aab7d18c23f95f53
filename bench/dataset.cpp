/*
 * Builds a synthetic finance database from a seeded random stream and brings it to a settled
 * state. create_dataset_file prepares a new database, has Generator write the rows in one
 * transaction, repeats the card housekeeping until it changes nothing, then repairs transfer pairs
 * and recomputes balances. The Generator steps share id lists, row counts and the random stream,
 * so their order matters: later steps pick from ids stored by earlier ones and fill up to the
 * remaining row count. Dates hang on the application clock, so use_reference_clock has to run
 * first if the rows are to repeat from day to day.
 */
#include "dataset.hpp"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "app/database_startup.hpp"
#include "commands/cards/card_refresh.hpp"
#include "commands/invoice_rules/invoice_rules.hpp"
#include "commands/transactions/ledger.hpp"
#include "support/clock.hpp"
#include "support/dates.hpp"

namespace morva::bench {
namespace {

using std::optional;
using std::string;
using Opt = optional<string>;

// Shares its index with kSlugs: a bank's name and slug must stay at the same position in both
// lists.
constexpr std::string_view kBanks[] = {"Nubank", "Itaú",  "Bradesco",  "Banco do Brasil",
                                       "Caixa",  "Inter", "Santander", "C6 Bank"};
constexpr std::string_view kSlugs[] = {"nubank", "itau",  "bradesco",  "bb",
                                       "caixa",  "inter", "santander", "c6"};
constexpr std::string_view kExpenseCategories[] = {"cat-food",    "cat-transport", "cat-health",
                                                   "cat-housing", "cat-leisure",   "cat-education",
                                                   "cat-other"};
constexpr std::string_view kExpenseTexts[] = {
    "Supermercado", "Padaria",     "Posto de combustível",
    "Farmácia",     "Restaurante", "Aplicativo de transporte",
    "Conta de luz", "Internet",    "Academia",
    "Livraria",     "Cinema",      "Pet shop"};
constexpr std::string_view kIncomeTexts[] = {"Salário", "Freelance", "Reembolso", "Rendimento",
                                             "Venda"};
constexpr std::string_view kCardCategories[] = {"Mercado", "Alimentacao", "Transporte", "Saude",
                                                "Lazer",   "Servicos",    "Viagens",    "Outros"};
// The list length, 6, is written out as a modulus in budgets(), so adding or removing an entry
// means changing it there too.
constexpr std::string_view kBudgetCategories[] = {"cat-food",    "cat-transport", "cat-health",
                                                  "cat-housing", "cat-leisure",   "cat-education"};
constexpr std::string_view kBudgetCardCategories[] = {"card-food", "card-market", "card-transport",
                                                      "card-leisure", "card-travel"};

// Blocks of 25 accounts: 17 bank accounts (the last two are patrimony
// sub-accounts of the block's first account) and 8 card accounts.
constexpr int kBankPerBlock = 17;

// Writes the whole set through a borrowed connection, which must outlive it. Values come from one
// random stream, so an added, removed or moved draw changes the rows generated after it, even with
// the same seed.
class Generator {
 public:
  // The period starts on the first day of a month and includes the current month. With 12 months
  // and today in March, it starts on 1 April of the year before. span_ is the number of days from
  // there to today, so date_at(span_) is today and larger indexes lie in the future.
  Generator(db::Connection& c, const DatasetSize& s, uint64_t seed)
      : c_(c), s_(s), rng_(seed), today_(*dates::parse(clock::today())) {
    start_ = dates::add_months(today_, -(s.months - 1));
    start_ = dates::Date{start_.year(), start_.month(), std::chrono::day{1}};
    span_ = int(dates::days_between(start_, today_));
  }

  // Accounts come first because the other steps pick from bank_ids_. Invoice credits need the
  // invoice totals left by the purchases, and ordinary_rows follows the other writers of
  // transactions because it tops the table up to the requested count. The commit comes after the
  // last step, so a failed step doesn't leave a partly committed set.
  Result<DatasetCounts> run() {
    auto tx = MORVA_TRY(db::Transaction::begin(c_));
    MORVA_CHECK(accounts());
    MORVA_CHECK(cards_and_purchases());
    MORVA_CHECK(invoice_credits());
    MORVA_CHECK(loans());
    MORVA_CHECK(transfers());
    MORVA_CHECK(series());
    MORVA_CHECK(ordinary_rows());
    MORVA_CHECK(budgets());
    MORVA_CHECK(tx.commit());
    return n_;
  }

 private:
  // Both ends are included, and lo must not exceed hi. The standard leaves the distribution's
  // algorithm to the library, so the same seed may give other values with another standard
  // library.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  template <class T, size_t N>
  string any(const T (&list)[N]) {
    return string(list[pick(0, int(N) - 1)]);
  }

  // Version-4 UUID text from the seeded generator, so ids look like the
  // app's own but repeat from run to run.
  string uuid() {
    uint64_t a = rng_(), b = rng_();
    // Bits 12 to 15 are cleared and set to 4, which makes the third group start with the version
    // digit.
    a = (a & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;
    // The top two bits become 10, the standard variant, so the fourth group starts with 8, 9, a or
    // b.
    b = (b & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08llx-%04llx-%04llx-%04llx-%012llx",
                  (unsigned long long)(a >> 32), (unsigned long long)((a >> 16) & 0xffff),
                  (unsigned long long)(a & 0xffff), (unsigned long long)(b >> 48),
                  (unsigned long long)(b & 0xffffffffffffULL));
    return buf;
  }

  string date_at(int day_index) { return dates::format(dates::add_days(start_, day_index)); }
  // Creation moment on the row's own date, as a user entering it that day.
  string created_on(const string& date) {
    // Hours start at 10 UTC, so the moment still falls on the same calendar date in a time zone up
    // to ten hours behind UTC.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d.%03d+00:00", date.c_str(), pick(10, 23),
                  pick(0, 59), pick(0, 59), pick(0, 999));
    return buf;
  }
  // Compares dates as text, which works because year, month and day stand in that order with fixed
  // widths. Future rows are split evenly between scheduled and pending; of the rest, about one in
  // 50 is pending.
  string status_for(const string& date) {
    if (date > today_text()) return pick(0, 1) ? "scheduled" : "pending";
    return pick(0, 49) == 0 ? "pending" : "confirmed";
  }
  // Formatted once and kept, since today_ doesn't change after construction and this is compared
  // for many rows.
  const string& today_text() {
    if (today_text_.empty()) today_text_ = dates::format(today_);
    return today_text_;
  }
  // The requested account total includes the account made for each card, so what is left over are
  // bank accounts.
  int bank_count() const { return s_.accounts - s_.cards; }
  // A bank account id other than the patrimony sub-accounts.
  const string& spending_account() {
    // Draws again when the position in the block is 15 or 16, the sub-accounts. The returned
    // reference points into bank_ids_, which stays valid because the list stops growing once
    // accounts() has run.
    for (;;) {
      int i = pick(0, bank_count() - 1);
      if (i % kBankPerBlock < 15) return bank_ids_[i];
    }
  }

  Result<void> insert_row(const string& id, const string& account, const char* type, int64_t amount,
                          const string& description, const string& category, const string& date,
                          const Opt& notes, const string& created, const string& status) {
    MORVA_TRY(c_.execute(R"(INSERT INTO transactions (id, account_id, type, amount_cents,
        description, category, date, notes, created_at, status)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10))",
                         id, account, type, amount, description, category, date, notes, created,
                         status));
    // This count is what series() and ordinary_rows() check against the row limit, so code that
    // inserts into transactions has to raise it.
    ++n_.transactions;
    return {};
  }

  // One row of a transfer as seen from its own account: destination is the account on the other
  // side, and role says whether this row sends or receives.
  struct Leg {
    string id, account, destination, link, role;
  };
  // Left empty for a one-off transfer. Empty fields are stored as NULL, apart from the type, which
  // the insert turns into 'single'.
  struct Recurrence {
    Opt type, group;
    optional<int64_t> interval, count, current;
  };
  Result<void> insert_transfer(const Leg& leg, int64_t amount, const string& description,
                               const string& date, const string& created, const string& status,
                               const Recurrence& r) {
    // Both legs are stored with type 'transfer' and the same positive amount; direction shows only
    // in transfer_role and in which account owns the row.
    MORVA_TRY(c_.execute(R"(INSERT INTO transactions (id, account_id, type, amount_cents,
        description, category, date, created_at, status, transfer_destination_account_id,
        transfer_link_id, transfer_role, recurrence_type, recurrence_interval, recurrence_count,
        recurrence_current, recurrence_group_id)
        VALUES (?1, ?2, 'transfer', ?3, ?4, 'cat-other', ?5, ?6, ?7, ?8, ?9, ?10,
                COALESCE(?11, 'single'), ?12, ?13, ?14, ?15))",
                         leg.id, leg.account, amount, description, date, created, status,
                         leg.destination, leg.link, leg.role, r.type, r.interval, r.count,
                         r.current, r.group));
    ++n_.transactions;
    return {};
  }
  // Both rows of a pair, the receiving one named after the link.
  Result<void> transfer_pair(const string& from, const string& to, int64_t amount,
                             const string& description, const string& date,
                             const Recurrence& r = {}) {
    // Link, creation moment and status are drawn once and given to both legs. Drawing them per leg
    // could leave one side confirmed and the other pending.
    string link = uuid();
    string created = created_on(date);
    string status = status_for(date);
    MORVA_CHECK(insert_transfer({uuid(), from, to, link, "out"}, amount, description, date, created,
                                status, r));
    // Account and destination are swapped here, so the receiving row names the sender as its
    // counterpart.
    return insert_transfer({link + "__in", to, from, link, "in"}, amount, description, date,
                           created, status, r);
  }

  Result<void> accounts() {
    const string created = created_on(date_at(0));
    for (int i = 0; i < bank_count(); ++i) {
      // Position in the block decides the kind of account: 0 to 9 checking, 10 and 11 digital, 12
      // cash, 13 and 14 savings, 15 and 16 investment.
      int kind = i % kBankPerBlock;
      int bank = (i / 2) % 8;
      const char* type = kind < 10   ? "checking"
                         : kind < 12 ? "digital"
                         : kind < 13 ? "cash"
                         : kind < 15 ? "savings"
                                     : "investment";
      const char* subtype = kind < 13    ? "checking"
                            : kind < 15  ? "savings"
                            : kind == 15 ? "quota"
                                         : "capitalization";
      Opt parent;
      // i - kind is the first account of the block, already inserted by then. For i = 32, kind is
      // 15 and the parent is account 17.
      if (kind >= 15) parent = bank_ids_[i - kind];
      string name = kind == 12   ? "Carteira " + std::to_string(i + 1)
                    : kind >= 15 ? string(kind == 15 ? "Consórcio " : "Capitalização ") +
                                       std::to_string(i + 1)
                                 : string(kBanks[bank]) + " " + std::to_string(i + 1);
      Opt slug;
      // The cash wallet belongs to no bank, so its slug stays NULL.
      if (kind != 12) slug = string(kSlugs[bank]);
      bank_ids_.push_back(uuid());
      // Balances start at 0 and are worked out from the rows at the end of create_dataset_file.
      // The second savings account of each block is inactive, and only the two sub-accounts count
      // as patrimony.
      MORVA_TRY(c_.execute(R"(INSERT INTO accounts (id, name, type, balance_cents, color,
          is_active, created_at, updated_at, parent_account_id, account_subtype,
          counts_as_patrimony, bank_slug)
          VALUES (?1, ?2, ?3, 0, '#a3e635', ?4, ?5, ?5, ?6, ?7, ?8, ?9))",
                           bank_ids_.back(), name, type, kind == 14 ? 0 : 1, created, parent,
                           subtype, kind >= 15 ? 1 : 0, slug));
      ++n_.accounts;
    }
    return {};
  }

  Result<void> cards_and_purchases() {
    const string created = created_on(date_at(0));
    // invoices[k][i] is the invoice of card k for the month i months after the start.
    std::vector<std::vector<string>> invoices(s_.cards);
    // A plan can start in month months - 1 and run for 12 installments, so the highest index used
    // is months + 10, inside the months + 12 invoices created.
    const int invoice_months = s_.months + 12;  // future installments need their invoices
    for (int k = 0; k < s_.cards; ++k) {
      string name = "Cartão " + string(kBanks[k % 8]) + " " + std::to_string(k + 1);
      string account = uuid(), card = uuid();
      // Kept in the same order as card_ids_, so one index k finds a card, its account and its
      // invoices.
      card_account_ids_.push_back(account);
      MORVA_TRY(c_.execute(R"(INSERT INTO accounts (id, name, type, balance_cents, color,
          is_active, created_at, updated_at) VALUES (?1, ?2, 'credit_card', 0, '#6366f1', 1, ?3, ?3))",
                           account, name, created));
      ++n_.accounts;
      // Closing days step through 1, 5, 9 up to 25 and start again after seven cards. The due day
      // is ten days later, wrapped within 28: closing 1 gives 11, closing 25 gives 7. Both stay
      // within 1 to 28, so they exist in every month.
      int closing = 1 + (k * 4) % 28;
      int due = (closing + 9) % 28 + 1;
      char last_four[8];
      std::snprintf(last_four, sizeof last_four, "%04d", pick(0, 9999));
      // The paying account is one of the first eight in the matching block, which are checking
      // accounts: card 9 gets bank account 17 + 1 = 18. This relies on there being 17 bank
      // accounts for each 8 cards. The limit is between 500000 and 5000000 cents.
      MORVA_TRY(c_.execute(R"(INSERT INTO cards (id, name, last_four, brand, color,
          credit_limit_cents, closing_day, due_day, created_at, linked_account_id, bank_slug,
          credit_card_account_id)
          VALUES (?1, ?2, ?3, ?4, '#a3e635', ?5, ?6, ?7, ?8, ?9, ?10, ?11))",
                           card, name, string(last_four), k % 2 ? "mastercard" : "visa",
                           int64_t(pick(5, 50)) * 100000, closing, due, created,
                           bank_ids_[(k / 8) * kBankPerBlock + k % 8], string(kSlugs[k % 8]),
                           account));
      card_ids_.push_back(card);
      ++n_.cards;
      for (int i = 0; i < invoice_months; ++i) {
        string month = dates::format_month(dates::add_months(start_, i));
        invoices[k].push_back(uuid());
        // Invoices start open with a zero total; the update at the end of this method fills in the
        // totals once the purchases exist.
        MORVA_TRY(c_.execute(R"(INSERT INTO card_invoices (id, card_id, reference_month,
            status, total_cents, due_date, created_at) VALUES (?1, ?2, ?3, 'open', 0, ?4, ?5))",
                             invoices[k].back(), card, month,
                             cards::build_invoice_date(month, uint32_t(due)), created));
        ++n_.invoices;
      }
    }
    invoice_ids_ = invoices;

    // Adds one purchase to card k in month idx, on the invoice of that same month. Purchases dated
    // up to today are reconciled and later ones pending. A non-zero recurrence marks a
    // subscription; plans use the installment numbers instead.
    auto add = [&](int k, int idx, int64_t amount, int day, const Opt& group, int inst,
                   int inst_total, int recurrence, const string& description) -> Result<void> {
      string month = dates::format_month(dates::add_months(start_, idx));
      string date = cards::build_invoice_date(month, uint32_t(day));
      const char* status = date <= today_text() ? "reconciled" : "pending";
      MORVA_TRY(c_.execute(R"(INSERT INTO card_transactions (id, card_id, invoice_id,
          description, category, amount_cents, date, installment_current, installment_total,
          status, created_at, installment_group_id, recurrence_months)
          VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13))",
                           uuid(), card_ids_[k], invoices[k][idx], description,
                           any(kCardCategories), amount, date, inst, inst_total, status,
                           created_on(date), group, recurrence));
      ++n_.purchases;
      return {};
    };

    // Monthly subscriptions, six per card, running up to the current month.
    constexpr std::string_view kSubscriptions[] = {"Streaming", "Música",    "Nuvem",
                                                   "Academia",  "Telefonia", "Jornal"};
    for (int k = 0; k < s_.cards; ++k)
      for (int g = 0; g < 6 && n_.purchases < s_.purchases; ++g) {
        Opt group = uuid();
        // Each subscription begins somewhere in the first half of the period and charges once a
        // month. Its place g sets price and day: g = 0 costs 1990 cents on day 1, g = 5 costs 6990
        // on day 21. The purchase limit is tested here as well, so it can end a subscription
        // early.
        for (int i = pick(0, s_.months / 2); i < s_.months && n_.purchases < s_.purchases; ++i)
          MORVA_CHECK(
              add(k, i, 1990 + g * 1000, 1 + g * 4, group, 1, 1, 1, string(kSubscriptions[g])));
      }
    // Installment plans and single purchases, a few of them credits.
    while (n_.purchases < s_.purchases) {
      // One draw in ten starts an installment plan, one in twenty of the others is a credit, and
      // the rest are single purchases.
      int k = pick(0, s_.cards - 1);
      int idx = pick(0, s_.months - 1);
      if (pick(0, 9) == 0) {
        int total = pick(2, 12);
        Opt group = uuid();
        int64_t amount = pick(1000, 50000);
        int day = pick(1, 28);
        string text = "Compra parcelada " + any(kExpenseTexts);
        // Installments go on consecutive monthly invoices. If the purchase limit cuts a plan
        // short, its rows still carry the full planned total.
        for (int i = 0; i < total && n_.purchases < s_.purchases; ++i)
          MORVA_CHECK(add(k, idx + i, amount, day, group, i + 1, total, 0, text));
      } else if (pick(0, 19) == 0) {
        // The amount is negative, which is how the invoice update below tells credits from
        // purchases.
        MORVA_CHECK(add(k, idx, -pick(500, 20000), pick(1, 28), {}, 1, 1, 0, "Estorno"));
      } else {
        MORVA_CHECK(add(k, idx, pick(500, 80000), pick(1, 28), {}, 1, 1, 0, any(kExpenseTexts)));
      }
    }
    // The total is net of credits, while advance_payment_cents holds the credits as a positive
    // sum. Purchases of 10000 and a credit of -3000 give a total of 7000 and an advance of 3000.
    MORVA_TRY(c_.execute(R"(UPDATE card_invoices SET
        total_cents = (SELECT COALESCE(SUM(amount_cents), 0) FROM card_transactions
                        WHERE invoice_id = card_invoices.id),
        advance_payment_cents = (SELECT COALESCE(SUM(-amount_cents), 0) FROM card_transactions
                                  WHERE invoice_id = card_invoices.id AND amount_cents < 0))"));
    return {};
  }

  // Every invoice due more than two months ago was paid: a confirmed credit
  // in the card account, noted with the invoice's credit tag.
  Result<void> invoice_credits() {
    // Stops two months short, so the last invoice covered is paid on day 10 of the previous month
    // and the newest ones stay without a credit.
    for (int k = 0; k < s_.cards; ++k)
      for (int i = 0; i < s_.months - 2; ++i) {
        string date =
            cards::build_invoice_date(dates::format_month(dates::add_months(start_, i + 1)), 10);
        // The amount is read from the invoice inside the insert, so it matches total_cents to the
        // cent, credits included.
        MORVA_TRY(c_.execute(R"(INSERT INTO transactions (id, account_id, type, amount_cents,
            description, category, date, notes, created_at, status)
            SELECT ?1, ?2, 'income', total_cents, 'Pagamento de fatura', 'cat-other', ?3, ?4, ?5,
                   'confirmed' FROM card_invoices WHERE id = ?6)",
                             uuid(), card_account_ids_[k], date,
                             cards::invoice_credit_tag(invoice_ids_[k][i]), created_on(date),
                             invoice_ids_[k][i]));
        ++n_.transactions;
      }
    return {};
  }

  // Loans with their schedules; every installment has its linked expense,
  // confirmed once paid (due up to today), pending after.
  Result<void> loans() {
    for (int l = 0; l < s_.loans; ++l) {
      string id = uuid();
      int count = pick(6, 60);
      int64_t principal = int64_t(pick(500, 50000)) * 100;
      // Monthly rate in basis points, so 80 to 450 means 0.8% to 4.5%.
      int rate = pick(80, 450);
      // Approximates interest as the monthly rate over half the term, then divides evenly. For
      // 1200000 cents at 200 over 12 months: 200 * 12 / 2 = 1200, the total is 1344000 and each
      // installment is 112000. Fractions of a cent are dropped.
      int64_t installment = principal * (10000 + rate * count / 2) / 10000 / count;
      // The range runs from day 30 to 60 days before today, so the period must span at least 90
      // days for it to hold a value.
      string first_due = date_at(pick(30, span_ - 60));
      string description = (l % 4 == 3 ? "Crediário " : "Empréstimo ") + std::to_string(l + 1);
      string account = spending_account();
      string created = created_on(date_at(0));
      // The last installment falls count - 1 months after the first; once that date has been
      // reached, the whole schedule is paid.
      bool all_paid =
          dates::format(dates::add_months(*dates::parse(first_due), count - 1)) <= today_text();
      // The financed total is installment * count rather than the unrounded figure, so it equals
      // the sum of the schedule. The amortization method only rotates as a label: installments are
      // equal whichever is stored.
      MORVA_TRY(c_.execute(R"(INSERT INTO loans (id, operation_type, creditor, description,
          linked_account_id, principal_cents, total_financed_cents, installment_count,
          amortization_method, interest_rate_monthly_bps, first_due_date, status, created_at,
          updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13))",
                           id, l % 4 == 3 ? "store_credit" : "loan", string(kBanks[l % 8]),
                           description, account, principal, installment * count, count,
                           l % 3 == 0   ? "price"
                           : l % 3 == 1 ? "sac"
                                        : "spv",
                           rate, first_due, all_paid ? "paid" : "active", created));
      ++n_.loans;
      for (int i = 0; i < count; ++i) {
        string due = dates::format(dates::add_months(*dates::parse(first_due), i));
        bool paid = due <= today_text();
        // Both ids are drawn before either insert because the rows refer to each other: the
        // installment holds the transaction id, and the transaction's notes hold the installment
        // id.
        string inst_id = uuid(), tx_id = uuid();
        // Interest is the part that one month's rate adds to the principal. For 112000 at 200:
        // 112000 * 200 / 10200 = 2196, leaving 109804 as principal. Taking principal as the
        // remainder keeps the two parts adding up exactly.
        int64_t interest = installment * rate / (10000 + rate);
        MORVA_TRY(c_.execute(R"(INSERT INTO loan_installments (id, loan_id, installment_no,
            due_date, amount_cents, principal_cents, interest_cents, status, paid_at,
            transaction_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11))",
                             inst_id, id, i + 1, due, installment, installment - interest, interest,
                             paid ? "paid" : "pending", paid ? Opt(due) : Opt(), tx_id, created));
        ++n_.loan_installments;
        MORVA_CHECK(insert_row(tx_id, account, "expense", installment, "Parcela " + description,
                               "loan-payment", due, "LOAN_INSTALLMENT_PAYMENT:" + inst_id,
                               paid ? created_on(due) : created, paid ? "confirmed" : "pending"));
      }
    }
    return {};
  }

  Result<void> transfers() {
    for (int p = 0; p < s_.transfer_pairs; ++p) {
      const string& from = spending_account();
      string to;
      do {
        // The receiving side may also be a sub-account, unlike the sending side. At least two bank
        // accounts are needed, or this would never find a different one.
        to = bank_ids_[pick(0, bank_count() - 1)];
      } while (to == from);
      // Dates reach 30 days past today, so some pairs come out scheduled or pending.
      MORVA_CHECK(transfer_pair(from, to, pick(1000, 300000), "Transferência entre contas",
                                date_at(pick(0, span_ + 30))));
      ++n_.transfer_pairs;
    }
    return {};
  }

  // Series written as the series commands write them: every occurrence a row
  // sharing one group id. One in ten series is a monthly transfer.
  Result<void> series() {
    for (int s = 0; s < s_.series; ++s) {
      // The kind follows the series number, not a draw, so each ten series have the same mix: four
      // monthly fixed, two installment, two with custom day steps, one weekly and one monthly
      // transfer.
      int kind = s % 10;
      Recurrence r;
      r.group = uuid();
      int n;
      int step_days = 0;  // 0: monthly
      if (kind < 4) {
        r.type = "fixed";
        n = pick(12, 36);
      } else if (kind < 6) {
        r.type = "installment";
        n = pick(2, 12);
      } else if (kind < 8) {
        r.type = "custom_days";
        step_days = pick(7, 30);
        // Only custom_days stores its interval; the weekly kind is stored as fixed with no
        // interval and shows its step only in the dates.
        r.interval = step_days;
        n = pick(6, 24);
      } else if (kind < 9) {
        r.type = "fixed";
        step_days = 7;
        n = pick(8, 52);
      } else {
        r.type = "fixed";
        n = pick(6, 24);
      }
      // The planned length is stored on each row, even if the row limit stops the series earlier.
      r.count = n;
      int first = pick(0, span_);
      string account = spending_account();
      bool income = kind == 0;
      string description = kind == 9  ? "Reserva mensal"
                           : income   ? string("Salário")
                           : kind < 4 ? string("Aluguel")
                           : kind < 6 ? "Parcelado " + any(kExpenseTexts)
                                      : any(kExpenseTexts);
      string category = income ? "cat-salary" : kind < 4 ? "cat-housing" : any(kExpenseCategories);
      int64_t amount = income ? pick(300000, 1500000) : pick(2000, 250000);
      string destination;
      if (kind == 9) {
        do {
          destination = bank_ids_[pick(0, bank_count() - 1)];
        } while (destination == account);
      }
      string created = created_on(date_at(first));
      for (int k = 0; k < n; ++k) {
        // Stops the series at kRowsLeftForOthers below the limit. A transfer needs room for two
        // rows, so a pair is never split: with a limit of 10000, a pair is written at 8998 rows
        // but not at 8999.
        if (n_.transactions + (kind == 9 ? 2 : 1) > s_.bank_rows - kRowsLeftForOthers) break;
        auto d0 = dates::add_days(start_, first);
        // Counts from the first date, not the previous occurrence, so a day adjusted for a short
        // month doesn't carry over to the months after it.
        string date = dates::format(step_days ? dates::add_days(d0, int64_t(k) * step_days)
                                              : dates::add_months(d0, k));
        r.current = k + 1;
        // Unlike status_for, there is no random part: occurrences up to today are confirmed and
        // later ones scheduled.
        string status = date <= today_text() ? "confirmed" : "scheduled";
        if (kind == 9) {
          string link = uuid();
          // Written directly instead of through transfer_pair, which would draw a new creation
          // moment and status for each date. Here the occurrences share the moment at which the
          // series was entered.
          MORVA_CHECK(insert_transfer({uuid(), account, destination, link, "out"}, amount,
                                      description, date, created, status, r));
          MORVA_CHECK(insert_transfer({link + "__in", destination, account, link, "in"}, amount,
                                      description, date, created, status, r));
        } else {
          MORVA_TRY(c_.execute(R"(INSERT INTO transactions (id, account_id, type, amount_cents,
              description, category, date, created_at, status, recurrence_type,
              recurrence_interval, recurrence_count, recurrence_current, recurrence_group_id)
              VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14))",
                               uuid(), account, income ? "income" : "expense", amount, description,
                               category, date, created, status, r.type, r.interval, r.count,
                               r.current, r.group));
          ++n_.transactions;
        }
      }
      ++n_.series;
    }
    return {};
  }

  // Everything else: single incomes and expenses up to the row count.
  Result<void> ordinary_rows() {
    // Writes nothing if the earlier steps have already reached the limit; credits, loans and
    // transfers don't check it, so the final count can exceed bank_rows.
    while (n_.transactions < s_.bank_rows) {
      string date = date_at(pick(0, span_ + 20));
      // About one row in five is income; dates reach 20 days past today.
      bool income = pick(0, 4) == 0;
      MORVA_CHECK(
          insert_row(uuid(), spending_account(), income ? "income" : "expense",
                     income ? pick(5000, 800000) : pick(100, 150000),
                     income ? any(kIncomeTexts) : any(kExpenseTexts),
                     income ? (pick(0, 1) ? "cat-salary" : "cat-other") : any(kExpenseCategories),
                     date, pick(0, 9) == 0 ? Opt("nota " + std::to_string(pick(1, 999))) : Opt(),
                     created_on(date), status_for(date)));
    }
    return {};
  }

  Result<void> budgets() {
    // At least one per month, which also avoids a division by zero below when there are fewer
    // budgets than months.
    int per_month = std::max(1, s_.budgets / s_.months);
    for (int b = 0; b < s_.budgets; ++b) {
      string id = uuid();
      // Budgets left over from the division go to the last month. With 50 budgets over 24 months
      // there are 2 per month, and numbers 48 and 49 would land on index 24, so they are held at
      // 23.
      int month_index = std::min(s_.months - 1, b / per_month);
      string month = dates::format_month(dates::add_months(start_, month_index));
      string created = created_on(dates::format(dates::add_months(start_, month_index)));
      MORVA_TRY(c_.execute(R"(INSERT INTO budgets (id, name, month, amount_cents,
          alert_threshold, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6))",
                           id, "Orçamento " + std::to_string(b % per_month + 1), month,
                           int64_t(pick(20, 300)) * 1000, pick(0, 2) == 0 ? 80 : 90, created));
      ++n_.budgets;
      // One to three categories of each product, without repeats.
      int first = pick(0, 5), count = pick(1, 3);
      // Takes neighbouring categories and wraps at the end: first = 5 and count = 3 give positions
      // 5, 0 and 1. With at most three out of six, none comes up twice.
      for (int i = 0; i < count; ++i) {
        MORVA_TRY(c_.execute(
            "INSERT INTO budget_categories (budget_id, product, category_id) VALUES (?1, ?2, ?3)",
            id, "transactions", string(kBudgetCategories[(first + i) % 6])));
        ++n_.budget_categories;
      }
      // About half of the budgets also cover one card category.
      if (pick(0, 1)) {
        MORVA_TRY(c_.execute(
            "INSERT INTO budget_categories (budget_id, product, category_id) VALUES (?1, ?2, ?3)",
            id, "cards", any(kBudgetCardCategories)));
        ++n_.budget_categories;
      }
    }
    return {};
  }

  // Rows kept back from the series for the single rows, so both kinds are present.
  static constexpr int kRowsLeftForOthers = 1000;

  db::Connection& c_;
  DatasetSize s_;
  // Declared and seeded before any step runs; uuid() draws from it directly, and pick() through a
  // distribution.
  std::mt19937_64 rng_;
  dates::Date today_, start_;
  int span_;
  string today_text_;
  std::vector<string> bank_ids_, card_account_ids_, card_ids_;
  // Indexed by card and then by month from the start, copied from cards_and_purchases for
  // invoice_credits.
  std::vector<std::vector<string>> invoice_ids_;
  DatasetCounts n_;
};

}  // namespace

// The sizes are the default member values of DatasetSize.
DatasetSize heavy() {
  return {};
}

// Four times the rows over the same number of months, so the data gets denser rather than longer.
// Accounts and cards must grow by the same factor to keep the block layout that links cards to
// bank accounts.
DatasetSize stress() {
  DatasetSize s;
  s.accounts *= 4;
  s.bank_rows *= 4;
  s.transfer_pairs *= 4;
  s.series *= 4;
  s.cards *= 4;
  s.purchases *= 4;
  s.budgets *= 4;
  s.loans *= 4;
  return s;
}

Result<DatasetSize> size_named(const std::string& name) {
  if (name == "heavy") return heavy();
  if (name == "stress") return stress();
  return fail("unknown data set \"" + name + "\" (heavy or stress)");
}

std::string describe(const DatasetCounts& n) {
  char buf[400];
  // Counts only; the settle runs and timings in the same struct are left out. snprintf cuts the
  // text at the buffer's size.
  std::snprintf(buf, sizeof buf,
                "%lld accounts, %lld bank rows (%lld transfer pairs, %lld series), %lld cards, "
                "%lld purchases, %lld invoices, %lld budgets (%lld categories), %lld loans "
                "(%lld installments)",
                (long long)n.accounts, (long long)n.transactions, (long long)n.transfer_pairs,
                (long long)n.series, (long long)n.cards, (long long)n.purchases,
                (long long)n.invoices, (long long)n.budgets, (long long)n.budget_categories,
                (long long)n.loans, (long long)n.loan_installments);
  return buf;
}

// tzset makes the C library pick up the new TZ value. Call this before a data set is generated,
// since Generator reads today's date when it is constructed, and before other threads start,
// because setenv changes the whole process's environment.
void use_reference_clock() {
  setenv("TZ", kReferenceTimeZone, 1);
  tzset();
  clock::set_start(*clock::parse_rfc3339(kReferenceNow));
}

// Repeatable for the same size, seed and clock date when built with the same standard library.
// Leaves card housekeeping and balances to the caller.
Result<DatasetCounts> write_dataset(db::Connection& c, const DatasetSize& size, uint64_t seed) {
  Generator g(c, size, seed);
  return g.run();
}

// Repeats the card housekeeping until a run changes no rows and returns the number of runs, the
// idle last one included, so a database already at rest gives 1. The limit of 200 turns a refresh
// that keeps writing into an error instead of an endless loop.
Result<int> settle_cards(db::Connection& c) {
  for (int runs = 1; runs <= 200; ++runs) {
    // SQLite's running count includes updates that store the same value again, so the refresh must
    // skip rows that are already right, or the count would never stand still.
    auto before = sqlite3_total_changes64(c.handle());
    // One unit of work per run only spares the per-statement syncs of the
    // first, busy run; the rows are the same.
    auto tx = MORVA_TRY(db::Transaction::begin(c));
    MORVA_CHECK(cards::refresh_card_state(c));
    MORVA_CHECK(tx.commit());
    if (sqlite3_total_changes64(c.handle()) == before) return runs;
  }
  return fail("card housekeeping never came to rest");
}

Result<DatasetCounts> create_dataset_file(const std::filesystem::path& data_dir,
                                          const DatasetSize& size) {
  db::set_data_dir(data_dir);
  // Checked before the startup code runs, because that creates the database; an existing one is
  // refused, not extended.
  if (std::filesystem::exists(db::database_path()))
    return fail(db::database_path().string() + " already exists");
  auto c = MORVA_TRY(app::prepare_startup_database());
  // A page cache that holds the whole unit of work keeps the big insert
  // from spilling into the log page by page.
  MORVA_CHECK(c.batch("PRAGMA cache_size = -524288"));
  auto t0 = std::chrono::steady_clock::now();
  auto counts = MORVA_TRY(write_dataset(c, size));
  auto t1 = std::chrono::steady_clock::now();
  // Timed apart from the writing, as its cost depends on the housekeeping and the number of runs
  // it takes.
  counts.settle_runs = MORVA_TRY(settle_cards(c));
  auto t2 = std::chrono::steady_clock::now();
  counts.write_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  counts.settle_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
  MORVA_CHECK(transactions::repair_transfer_pairs(c));
  // Comes after the housekeeping and the pair repair, so balances reflect the rows as those left
  // them; until now the generated accounts held 0. Neither this nor the repair is part of the
  // reported times.
  MORVA_CHECK(transactions::recompute_account_balances(c));
  // Moves the log's contents into the main database file and cuts the log to zero length, so the
  // set doesn't depend on a leftover log.
  MORVA_CHECK(c.batch("PRAGMA wal_checkpoint(TRUNCATE)"));
  return counts;
}

}  // namespace morva::bench
