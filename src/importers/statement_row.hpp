#pragma once
// One movement of a bank statement, as every bank-statement reader answers it.
#include <optional>
#include <string>

#include "dispatch/codec.hpp"

namespace morva::importers {

struct OfxTransaction {
  std::string fitid;
  std::string date;
  double amount = 0;  // reais; negative leaves the account
  std::string memo;
  std::string trntype;
  std::optional<std::string> status;
  // The account of the statement the line sits in (OFX); empty elsewhere.
  std::string acctid;
  // Why the line cannot be imported as read (an unreadable amount, a date
  // that is no calendar day); none for a sound line.
  std::optional<std::string> problem;
};
MORVA_RECORD(OfxTransaction, "OfxTransaction", MORVA_F(fitid), MORVA_F(date), MORVA_F(amount),
             MORVA_F(memo), MORVA_F(trntype), MORVA_F(status), MORVA_F(acctid), MORVA_F(problem))

}  // namespace morva::importers
