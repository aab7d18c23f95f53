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
};
MORVA_RECORD(OfxTransaction, "OfxTransaction", MORVA_F(fitid), MORVA_F(date), MORVA_F(amount),
             MORVA_F(memo), MORVA_F(trntype), MORVA_F(status))

}  // namespace morva::importers
