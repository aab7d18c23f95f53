#pragma once
// Card purchases and credits (rows of `card_transactions`): entering them,
// one by one, as installment plans or in batches, deleting one, and the
// purchase lists.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::cards {

struct CardTransaction {
  std::string id;
  std::string card_id;
  std::optional<std::string> invoice_id;
  std::string description;
  std::string category;
  int64_t amount_cents = 0;
  std::string date;
  int32_t installment_current = 1;
  int32_t installment_total = 1;
  std::optional<std::string> installment_group_id;
  std::optional<std::string> fitid;
  std::optional<std::string> notes;
  std::string status;
  std::string created_at;
};
MORVA_RECORD(CardTransaction, "CardTransaction", MORVA_F(id), MORVA_F(card_id), MORVA_F(invoice_id),
             MORVA_F(description), MORVA_F(category), MORVA_F(amount_cents), MORVA_F(date),
             MORVA_F(installment_current), MORVA_F(installment_total),
             MORVA_F(installment_group_id), MORVA_F(fitid), MORVA_F(notes), MORVA_F(status),
             MORVA_F(created_at))

struct CreateCardTransactionInput {
  std::string card_id;
  std::string description;
  std::string category;
  int64_t amount_cents = 0;  // the whole purchase for a plan; negative for a credit
  std::string date;
  int32_t installment_current = 1;
  int32_t installment_total = 1;
  std::optional<std::string> notes;
  std::optional<std::string> fitid;
  std::optional<std::string> target_invoice_month;
  std::optional<std::string> status;
  std::optional<int32_t> recurrence_months;
};
MORVA_RECORD(CreateCardTransactionInput, "CreateCardTransactionInput", MORVA_F(card_id),
             MORVA_F(description), MORVA_F(category), MORVA_F(amount_cents), MORVA_F(date),
             MORVA_FD(installment_current, 1), MORVA_FD(installment_total, 1), MORVA_F(notes),
             MORVA_F(fitid), MORVA_F(target_invoice_month), MORVA_F(status),
             MORVA_F(recurrence_months))

// Most rows one plan may write.
inline constexpr int64_t kMaxInstallments = 600;
inline constexpr const char* kTooManyInstallments = "Quantidade de parcelas acima do limite (600)";
inline constexpr const char* kBadPurchaseDate = "Data da compra inválida";
inline constexpr const char* kBadInvoiceMonth = "Mês da fatura inválido";
inline constexpr const char* kBadFirstInstallment = "Parcela inicial deve ser 1 ou maior";

// A purchase's date must be a real "YYYY-MM-DD" day: a row with any other
// text would count in its invoice yet show in no period.
Result<void> check_purchase_date(const std::string& date);

// One purchase or credit; with two or more installments one row per
// installment, each in the invoice one month after the one before. Answers
// the ids of the rows written, in order, so a credit can be linked to the
// bank row that paid it.
Result<std::vector<std::string>> create_card_transaction(db::Connection& c,
                                                         CreateCardTransactionInput input);
// Single rows (the occurrences of a recurring purchase) under one group id.
Result<void> create_card_transactions_batch(db::Connection& c,
                                            std::vector<CreateCardTransactionInput> inputs);
// Deletes one row and re-totals its invoice.
Result<void> delete_card_transaction(db::Connection& c, std::string id);

// The card's rows, all or those of one invoice month, newest first.
Result<std::vector<CardTransaction>> get_card_transactions(
    db::Connection& c, std::string card_id, std::optional<std::string> reference_month);
// Every row of every card, oldest first; rows are written to the answer as
// they are read.
Result<dispatch::RowStream<CardTransaction>> get_all_card_transactions(db::Connection& c);

// Reads the 14 columns of the per-card lists (group id last).
CardTransaction map_card_transaction_row(const db::Row& r);

}  // namespace morva::cards
