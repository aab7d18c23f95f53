#pragma once
// A credit on the card (a payment or an advance) paid from a bank account:
// the bank row that paid it, an existing expense or a new debit. The credit
// already lowers its invoice, so the bank row is only the money leaving the
// bank: it is noted as that credit's debit and never counts as a payment of
// the invoice as well.
#include <optional>
#include <string>

#include "commands/transactions/records.hpp"
#include "db/connection.hpp"

namespace morva::cards {

inline constexpr const char* kCardCreditNotFound = "Lançamento do cartão não encontrado";
inline constexpr const char* kNotACardCredit =
    "Só um crédito do cartão pode ser vinculado a um débito na conta";
inline constexpr const char* kBankRowNotFound = "Lançamento da conta não encontrado";
inline constexpr const char* kNoDebitChosen =
    "Escolha o lançamento da conta ou a conta do novo débito";
inline constexpr const char* kBankRowCountsAsPayment =
    "Este lançamento já é um pagamento registrado da fatura: vinculá-lo ao crédito contaria o "
    "pagamento duas vezes.";
inline constexpr const char* kBankRowTaken =
    "Este lançamento já está vinculado a outro pagamento ou parcela.";

// Links the card credit `card_transaction_id` to the bank expense
// `transaction_id`, or, without one, writes a new confirmed debit of the
// credit's amount in `account_id` on `date`. The bank row is confirmed and
// noted as the credit's debit (user notes are kept as they are), the credit
// is reconciled. A row the invoice's payment rule set aside as its scheduled
// payment, and not counted as paid, is taken over (the invoice schedules
// again what it still owes); a row that already counts as a payment, a leg
// of a transfer, or the debit of another credit or of a loan installment is
// refused, nothing written. One unit of work with the balances. Answers the
// bank row.
Result<transactions::Transaction> link_card_credit_payment(
    db::Connection& c, std::string card_transaction_id, std::optional<std::string> transaction_id,
    std::optional<std::string> account_id, std::optional<std::string> date);

}  // namespace morva::cards
