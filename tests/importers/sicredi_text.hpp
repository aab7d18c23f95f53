/*
 * Builds the sample statement as lists of printed lines grouped by page, which can be joined into
 * plain text for the text parser or drawn into a PDF. The page lists are returned by value, so a
 * test can alter single lines before joining them. Tests address lines by position, so the order
 * here matters as much as the wording.
 */
#pragma once
// The printed lines of a small invented checking-account statement.
#include <string>
#include <vector>

namespace morva::testing {

inline std::vector<std::string> statement_header() {
  return {
      "Sicredi",
      "Extrato de conta corrente",
      "Momento de emissão Período das movimentações",
      "20/02/2024 às 10:15:30 De 01/01/2024 a 31/01/2024",
      "Dados da conta",
      "Titular - CPF",
      "MARIA DA SILVA - 123.456.789-00",
      "Cooperativa: 0101 Conta: 01234-5",
      "Saldo em conta R$ 1.234,56",
      "Saldo bloqueado R$ 0,00",
      "Lançamento a conferir R$ 10,00",
      "Bloqueio judicial R$ 0,00",
      "Saldo Anterior R$ 500,00",
  };
}

// Page 1 and page 2 of the statement: a footer closes page 1 and an entry
// follows on page 2.
inline std::vector<std::vector<std::string>> statement_pages() {
  // The header takes indexes 0 to 12, so the lines added below start at 13.
  auto p1 = statement_header();
  for (const char* l : {
           "Movimentações de conta",
           "Data Descrição Valor",
           "Saldo Anterior R$ 999,99",
           "02/01/2024 PAGAMENTO PIX - 12345678901 JOAO DA SILVA - R$ 150,00",
           "03/01/2024 RECEBIMENTO PIX",
           "- 12345678000199 EMPRESA LTDA",
           "+ R$ 1.500,00",
           "Saldo do dia 03/01/2024 R$ 1.850,00",
           "05/01/2024 COMPRA SACOLÃO DO ZÉ - R$ 45,90",
           "06/01/2024 TARIFA PACOTE SERVIÇOS - R$ 12,00",
           "06/01/2024 TARIFA PACOTE SERVIÇOS - R$ 12,00",
           "Central de atendimento 3003 4770",
           "SAC 0800 724 7220 Ouvidoria 0800 646 2519",
       })
    p1.push_back(l);
  // The first entry has its amount on the next line, and the footer of page 1 stands right before
  // it, so the parser must drop the footer without losing the entry.
  std::vector<std::string> p2 = {
      "08/01/2024 PAGAMENTO BOLETO CONDOMINIO",
      "- R$ 800,00",
      "Saldo do dia 31/02/2024 R$ 1,00",
      "Lançamentos futuros",
      "10/02/2024 Débito Automático previsto ENERGIA - R$ 200,00",
      "Fim desse extrato.",
      "sac@sicredi.com.br",
  };
  return {p1, p2};
}

// Ends every line with eol, the last one included. Page breaks leave no trace in the text.
inline std::string statement_text(const std::vector<std::vector<std::string>>& pages,
                                  const char* eol = "\n") {
  std::string t;
  for (const auto& page : pages)
    for (const auto& l : page) t += l + eol;
  return t;
}

}  // namespace morva::testing
