// Writes the small statement files the end-to-end tests import, from lines
// given as JSON on standard input:
//   statement-writer bank-xlsx|bank-pdf|card-xlsx OUT < lines.json
// bank lines: [{"date": "2026-11-03", "memo": "...", "amount": -23.5, "id": "1"}]
// card lines: [{"date": ..., "memo": ..., "amount": 150.0, "parcela": "03/10"}]
// (a card amount below 0 is a credit).
#include <cstdio>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "importers/statement_files.hpp"

namespace {

using Json = nlohmann::json;
using namespace morva::testing;

// Turns a JSON array of lines into one of three statement layouts, chosen by the first argument.
// main reads all of standard input, builds spreadsheet rows or a page of text in memory, and hands
// them to the shared file writers. Dates pass through br_date, which cuts fixed positions and so
// needs the full YYYY-MM-DD form; amounts written as text pass through br_amount, which drops the
// sign, so each caller adds its own.
std::string br_date(const std::string& iso) {
  return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// 1234.5 -> "1.234,50"
std::string br_amount(double v) {
  // Works in whole cents, rounded to the nearest: -23.5 becomes 2350 and prints as "23,50".
  long long cents = static_cast<long long>(v < 0 ? -v * 100 + 0.5 : v * 100 + 0.5);
  std::string whole = std::to_string(cents / 100);
  // Goes from right to left so that earlier dots do not shift later positions: 1234567 gets dots
  // at 4 and then 1, giving "1.234.567".
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, ".");
  char frac[4];
  std::snprintf(frac, sizeof frac, "%02lld", cents % 100);
  return whole + "," + frac;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: statement-writer bank-xlsx|bank-pdf|card-xlsx OUT < lines.json\n";
    return 2;
  }
  const std::string kind = argv[1], out = argv[2];
  const Json lines = Json::parse(std::string(std::istreambuf_iterator<char>(std::cin), {}));
  if (kind == "bank-xlsx") {
    std::vector<XRow> rows = {{std::string("RELEASE_DATE"), std::string("TRANSACTION_TYPE"),
                               std::string("REFERENCE_ID"), std::string("TRANSACTION_NET_AMOUNT"),
                               std::string("PARTIAL_BALANCE")}};
    // The amount stays a numeric cell here, and the id must be a JSON string. Rows stop before the
    // balance column.
    for (const auto& l : lines)
      rows.push_back({br_date(l["date"]), l["memo"].get<std::string>(), l["id"].get<std::string>(),
                      Num{l["amount"].get<double>()}});
    write_xlsx(out, {{"Extrato", rows}});
  } else if (kind == "bank-pdf") {
    // The period is taken from the first and last lines, so the array must not be empty and should
    // be in date order.
    const std::string first = br_date(lines.front()["date"]), last = br_date(lines.back()["date"]);
    std::vector<std::string> page = {
        "Sicredi",
        "Extrato de conta corrente",
        "Momento de emissão Período das movimentações",
        last + " às 10:15:30 De " + first + " a " + last,
        "Dados da conta",
        "Titular - CPF",
        "ANA DE SOUZA - 123.456.789-00",
        "Cooperativa: 0101 Conta: 01234-5",
        "Saldo em conta R$ 1.000,00",
        "Movimentações de conta",
        "Data Descrição Valor",
        "Saldo Anterior R$ 1.000,00",
    };
    for (const auto& l : lines) {
      const double v = l["amount"].get<double>();
      // The sign goes before the currency mark: -23.5 ends the line with " - R$ 23,50".
      page.push_back(br_date(l["date"]) + " " + l["memo"].get<std::string>() +
                     (v < 0 ? " - R$ " : " + R$ ") + br_amount(v));
    }
    page.push_back("Fim desse extrato.");
    write_file(out, make_pdf({page}));
  } else if (kind == "card-xlsx") {
    std::vector<XRow> rows = {{std::string("Cartão Sicredi")},
                              {std::string("Data"), std::string("Descrição"),
                               std::string("Parcela"), std::string("Valor")}};
    for (const auto& l : lines) {
      const double v = l["amount"].get<double>();
      // The amount is a text cell, so a credit of -20 is written "-20,00". A line without
      // "parcela" gets an empty cell.
      rows.push_back({br_date(l["date"]), l["memo"].get<std::string>(),
                      l.value("parcela", std::string()),
                      std::string(v < 0 ? "-" : "") + br_amount(v)});
    }
    write_xlsx(out, {{"Fatura", rows}});
  } else {
    std::cerr << "unknown kind " << kind << "\n";
    return 2;
  }
  return 0;
}
