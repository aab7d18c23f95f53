// The checking-account PDF statement: from its text, and from a real PDF
// written here, through the dispatcher.
#include <gtest/gtest.h>

#include "commands/command_calls.hpp"
#include "importers/sicredi_x_pdf/statement.hpp"
#include "sicredi_text.hpp"
#include "statement_files.hpp"

namespace {

using namespace morva::importers::sicredi;
using morva::testing::statement_pages;
using morva::testing::statement_text;

// For texts that must parse. A failure is recorded but does not stop the test, which goes on with
// an empty statement.
SicrediStatement read_text(const std::string& text) {
  auto r = parse_sicredi_statement_text(text);
  EXPECT_TRUE(r) << r.error().text;
  return r ? *r : SicrediStatement{};
}

TEST(SicrediStatement, HeaderEntriesSectionsAndBalances) {
  auto st = read_text(statement_text(statement_pages()));
  EXPECT_EQ(st.metadata.emitted_at, "2024-02-20T10:15:30");
  EXPECT_EQ(st.metadata.period_start, "2024-01-01");
  EXPECT_EQ(st.metadata.period_end, "2024-01-31");
  // Both end days count, so 1 to 31 January is 31 days.
  EXPECT_EQ(st.metadata.period_days, 31);
  ASSERT_TRUE(st.account_holder);
  EXPECT_EQ(st.account_holder->name, "MARIA DA SILVA");
  EXPECT_EQ(st.account_holder->document_number, "123.456.789-00");
  ASSERT_TRUE(st.account);
  EXPECT_EQ(st.account->cooperative, "0101");
  EXPECT_EQ(st.account->account_number, "01234-5");
  EXPECT_EQ(st.balances.account_balance, 1234.56);
  EXPECT_EQ(st.balances.blocked_balance, 0.0);
  EXPECT_EQ(st.balances.pending_balance, 10.0);
  EXPECT_EQ(st.balances.previous_balance, 500.0);  // the header's, not the later line's

  // Five entries come from page 1 and one from page 2. The future entry and the balance lines are
  // not among them.
  ASSERT_EQ(st.transactions.size(), 6u);
  EXPECT_EQ(st.transactions[0].counterparty_name, "JOAO DA SILVA");
  // This entry is printed on three lines, which are joined with single spaces before it is parsed.
  EXPECT_EQ(st.transactions[1].raw_description,
            "03/01/2024 RECEBIMENTO PIX - 12345678000199 EMPRESA LTDA + R$ 1.500,00");
  EXPECT_DOUBLE_EQ(st.transactions[1].amount, 1500);
  // A shop whose name holds "SAC" is an entry, not footer text.
  EXPECT_EQ(st.transactions[2].description, "COMPRA SACOLÃO DO ZÉ");
  // Two equal entries of one day: the first keeps the plain id, the second is numbered.
  EXPECT_EQ(st.transactions[4].fitid, st.transactions[3].fitid + ":2");
  // The first of the equal entries has exactly the id computed from its date, signed amount and
  // description, so a repeated entry does not alter the id of the one before it.
  EXPECT_EQ(st.transactions[3].fitid, entry_fitid("2024-01-06", -12, "TARIFA PACOTE SERVIÇOS"));
  // An entry carried over the page break, its amount on the next line.
  EXPECT_EQ(st.transactions[5].description, "PAGAMENTO BOLETO CONDOMINIO");
  EXPECT_EQ(st.transactions[5].category_hint, "boleto_payment");

  // The heading "Lançamentos futuros" sends the entries after it to this list instead of the
  // posted one.
  ASSERT_EQ(st.future_transactions.size(), 1u);
  EXPECT_EQ(st.future_transactions[0].category_hint, "scheduled_automatic_debit");
  // 31/02 adds no daily balance.
  ASSERT_EQ(st.daily_balances.size(), 1u);
  EXPECT_EQ(st.daily_balances[0].date, "2024-01-03");
  EXPECT_DOUBLE_EQ(st.daily_balances[0].balance, 1850);

  // Carriage returns read the same; the ids are the same on every read.
  auto crlf = read_text(statement_text(statement_pages(), "\r\n"));
  // The sizes must match before the loop, which indexes both lists with the same counter.
  ASSERT_EQ(crlf.transactions.size(), st.transactions.size());
  for (size_t i = 0; i < st.transactions.size(); ++i)
    EXPECT_EQ(crlf.transactions[i].fitid, st.transactions[i].fitid);
}

TEST(SicrediStatement, LayoutMarkers) {
  const std::string all = statement_text(statement_pages());
  // Works on a fresh copy of the full text and erases each given marker wherever it occurs,
  // repeating the search until nothing is found.
  auto without = [&](std::vector<std::string> drop) {
    std::string t = all;
    for (const auto& d : drop)
      for (size_t at; (at = t.find(d)) != std::string::npos;) t.erase(at, d.size());
    return t;
  };
  // Seven of nine suffice; six do not.
  EXPECT_TRUE(parse_sicredi_statement_text(without({"Lançamentos futuros", "Fim desse extrato."})));
  auto six = parse_sicredi_statement_text(
      without({"Lançamentos futuros", "Fim desse extrato.", "Dados da conta"}));
  ASSERT_FALSE(six);
  EXPECT_EQ(six.error().text, "PDF bancario ainda nao suportado ou layout nao reconhecido.");
  // A marker broken over two lines does not count.
  std::string broken = without({"Lançamentos futuros", "Fim desse extrato."});
  // 14 is the length of "Dados da conta". Two of the nine markers are already gone, so breaking
  // this one leaves six and the layout is refused.
  broken.replace(broken.find("Dados da conta"), 14, "Dados da\nconta");
  EXPECT_FALSE(parse_sicredi_statement_text(broken));
}

TEST(SicrediStatement, HeaderValuesThatAreMissingOrMalformed) {
  auto base = statement_pages();
  // Replaces the line at index 3, which holds the emission time and the period. Each call copies
  // the base pages, so one case does not affect the next.
  auto with_period = [&](const std::string& line) {
    auto pages = base;
    pages[0][3] = line;
    return read_text(statement_text(pages));
  };
  // The impossible hour loses only the emission time; the period on the same line is still read.
  auto bad_hour = with_period("20/02/2024 às 25:00:00 De 01/01/2024 a 31/01/2024");
  EXPECT_FALSE(bad_hour.metadata.emitted_at);
  EXPECT_EQ(bad_hour.metadata.period_days, 31);
  // The end is one day before the start: a difference of -1, plus one for counting both ends,
  // gives 0.
  EXPECT_EQ(with_period("20/02/2024 às 10:00:00 De 02/01/2024 a 01/01/2024").metadata.period_days,
            0);
  // With nothing readable on the line, the dates stay unset rather than failing the statement,
  // while bank and layout version are still filled in.
  auto none = with_period("emitido hoje");
  EXPECT_EQ(none.metadata.bank, "Sicredi");
  EXPECT_EQ(none.metadata.layout_version, "1.0.0");
  EXPECT_FALSE(none.metadata.emitted_at);
  EXPECT_FALSE(none.metadata.period_days);

  // Labels are case-sensitive; "Saldo Anterior:" misses the header rule and
  // is taken from its line.
  auto pages = base;
  // Index 8 is the account balance and 12 the header's previous balance; 15 is the previous
  // balance line under the movements heading. Inserting or removing lines in the sample text
  // shifts these positions.
  pages[0][8] = "SALDO EM CONTA R$ 9,99";
  pages[0][12] = "Saldo Anterior: R$ 77,00";
  pages[0][15] = "Saldo Anterior: R$ 88,00";
  auto st = read_text(statement_text(pages));
  EXPECT_FALSE(st.balances.account_balance);
  // The first of the two matching lines wins, so 88,00 is ignored.
  EXPECT_EQ(st.balances.previous_balance, 77.0);
}

TEST(SicrediStatement, AnImpossibleEntryDateFailsTheWholeStatement) {
  auto pages = statement_pages();
  // The bad entry opens page 2, after valid entries on page 1, and still no partial statement is
  // returned. A daily balance with the same impossible date is merely left out.
  pages[1].insert(pages[1].begin(), "31/02/2024 TARIFA - R$ 1,00");
  auto r = parse_sicredi_statement_text(statement_text(pages));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Data invalida no lancamento Sicredi X: 31/02/2024");
}

class PdfStatementCommands : public ::testing::Test, protected morva::testing::CommandCalls {
 protected:
  // GoogleTest builds a new fixture for each test, so every test gets its own folder.
  std::filesystem::path dir = morva::testing::temp_folder("morva-pdf");
  // Runs even when a fatal assertion ends the test early, so the folder does not stay behind.
  ~PdfStatementCommands() override { std::filesystem::remove_all(dir); }
};

TEST_F(PdfStatementCommands, ARealPdfThroughBothCommands) {
  // The upper-case extension checks that the file is accepted whatever the case of ".pdf".
  auto path =
      morva::testing::write_file(dir / "extrato.PDF", morva::testing::make_pdf(statement_pages()));
  auto st = ok("parse_sicredi_x_pdf", {{"path", path}});
  EXPECT_EQ(st["metadata"]["period_days"], 31);
  EXPECT_EQ(st["account_holder"]["name"], "MARIA DA SILVA");
  ASSERT_EQ(st["transactions"].size(), 6u);
  EXPECT_EQ(st["transactions"][2]["description"], "COMPRA SACOLÃO DO ZÉ");
  EXPECT_EQ(st["future_transactions"].size(), 1u);

  // This command returns one flat list: the six posted entries first, then the single future one,
  // seven rows in all.
  auto rows = ok("parse_bank_statement", {{"path", path}});
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0]["fitid"], st["transactions"][0]["fitid"]);
  EXPECT_EQ(rows[0]["trntype"], "DEBIT");
  EXPECT_EQ(rows[0]["status"], "confirmed");
  EXPECT_EQ(rows[1]["trntype"], "CREDIT");
  // The suffix sets the scheduled row's id apart from the id the statement itself gives that
  // entry.
  EXPECT_EQ(rows[6]["fitid"], st["future_transactions"][0]["fitid"].get<std::string>() + ":future");
  EXPECT_EQ(rows[6]["status"], "scheduled");
  EXPECT_EQ(rows[6]["memo"], "Débito Automático previsto ENERGIA");
  EXPECT_DOUBLE_EQ(rows[6]["amount"].get<double>(), -200);
}

TEST_F(PdfStatementCommands, FilesThatAreNoStatement) {
  // One page prints only spaces and the other prints nothing. The PDF is well formed, but there is
  // no text to recognise, which has its own message.
  auto blank =
      morva::testing::write_file(dir / "branco.pdf", morva::testing::make_pdf({{"   "}, {}}));
  EXPECT_EQ(error("parse_sicredi_x_pdf", {{"path", blank}}),
            "PDF sem texto extraivel. OCR ainda nao esta implementado.");
  // Here text is found but it lacks the layout markers, so the error is about the layout and not
  // about extraction.
  auto other = morva::testing::write_file(dir / "outro.pdf",
                                          morva::testing::make_pdf({{"Boleto de cobranca"}}));
  EXPECT_EQ(error("parse_bank_statement", {{"path", other}}),
            "PDF bancario ainda nao suportado ou layout nao reconhecido.");
  std::string pdf = morva::testing::make_pdf(statement_pages());
  // The first 40 bytes keep the PDF header but lose the cross-reference table and trailer; the
  // other file is not a PDF at all. For both, only the presence of an error message is checked,
  // not its wording.
  auto cut = morva::testing::write_file(dir / "cortado.pdf", pdf.substr(0, 40));
  auto junk = morva::testing::write_file(dir / "lixo.pdf", "isto nao e um PDF");
  for (const auto& p : {cut, junk}) {
    auto e = error("parse_sicredi_x_pdf", {{"path", p}});
    EXPECT_FALSE(e.empty());
  }
  // A missing file reports the system's own error text.
  EXPECT_EQ(error("parse_sicredi_x_pdf", {{"path", (dir / "nao-existe.pdf").string()}}),
            "No such file or directory");
}

}  // namespace
