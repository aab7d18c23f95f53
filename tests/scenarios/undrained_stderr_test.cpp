// A payment whose trace lines cannot be written (standard error a pipe that
// nobody reads, and full) holds up its own answer only: the write lock is
// free, so another process writes at once; once the pipe is read, the lines
// come in order and the payment answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "db_file.hpp"
#include "run_exec.hpp"

namespace morva::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kNow = "2025-03-10T15:00:00Z";

// morva-exec on `dir`, its standard error given, fed one line at a time.
class Runner {
 public:
  Runner(const std::filesystem::path& dir, int err_fd) {
    int in[2], out[2];
    // Close-on-exec: the runner keeps only the ends it is given.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err_fd, 2);
      ::execl(MORVA_EXEC, MORVA_EXEC, "--data-dir", dir.c_str(), "--now", kNow,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Runner() { finish(); }
  void send(const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(::write(to_, text.data(), text.size()), ssize_t(text.size()));
  }
  // The next answer line, or null when none comes within `limit`.
  Json answer(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
        Json j = Json::parse(buffered_.substr(0, nl));
        buffered_.erase(0, nl + 1);
        return j;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left <= 0ms) return nullptr;
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(from_, buf, sizeof buf);
      if (n <= 0) return nullptr;
      buffered_.append(buf, size_t(n));
    }
  }
  int finish() {
    if (pid_ <= 0) return status_;
    ::close(to_);
    ::close(from_);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffered_;
};

std::string line(const std::string& cmd, Json args) {
  return Json{{"cmd", cmd}, {"args", std::move(args)}}.dump();
}

// Everything the pipe holds now.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  return out;
}

TEST(UndrainedStandardError, APaymentWaitingOnItsTracesHoldsNoWriterBack) {
  const auto dir = scenario_dir("morva-stderr");
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(run_exec(dir, kNow, "").status, 0);
  file_sql(dir, R"(
INSERT INTO accounts (id, name, type, created_at, updated_at) VALUES
  ('bank', 'Corrente', 'checking', 't', 't'), ('visa-acc', 'Visa', 'credit_card', 't', 't');
INSERT INTO cards (id, name, color, credit_limit_cents, closing_day, due_day, created_at,
                   linked_account_id, credit_card_account_id) VALUES
  ('visa', 'Visa', '#fff', 500000, 5, 15, 't', 'bank', 'visa-acc');
INSERT INTO card_invoices (id, card_id, reference_month, status, total_cents, due_date,
                           closed_at, created_at) VALUES
  ('inv', 'visa', '2025-03', 'closed', 100000, '2025-03-15', 't', 't');)");

  // A pipe of one page, which nobody reads until the end.
  int err[2];
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  ASSERT_GE(::fcntl(err[1], F_SETPIPE_SZ, 4096), 4096);
  ::fcntl(err[0], F_SETFL, O_NONBLOCK);
  Runner payer(dir, err[1]);
  payer.send(line("get_accounts", Json::object()));  // start-up is over once it answers
  ASSERT_TRUE(payer.answer(10s).contains("ok"));
  drain(err[0]);
  // Room for the payment's first trace line and no more: an older build
  // wrote the next one inside its unit of work, and waited there holding
  // the write lock.
  const std::string first =
      "[create_invoice_payment] invoice=inv account=bank amount=40000 date=2025-03-10\n";
  const std::string filler(4096 - first.size(), '#');
  ASSERT_EQ(::write(err[1], filler.data(), filler.size()), ssize_t(filler.size()));

  payer.send(line("create_invoice_payment", {{"invoiceId", "inv"},
                                             {"accountId", "bank"},
                                             {"amountCents", 40000},
                                             {"date", "2025-03-10"}}));
  EXPECT_TRUE(payer.answer(1500ms).is_null()) << "the payment answered past a full stream";

  // Another process starts (repair and recomputation take the write lock)
  // and writes at once.
  const auto begin = std::chrono::steady_clock::now();
  auto other = run_exec(dir, kNow,
                        line("create_transaction", {{"input",
                                                     {{"account_id", "bank"},
                                                      {"transaction_type", "expense"},
                                                      {"amount_cents", 1500},
                                                      {"description", "Padaria"},
                                                      {"category", "cat-food"},
                                                      {"date", "2025-03-10"}}}}) +
                            "\n");
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
  EXPECT_EQ(other.status, 0);
  ASSERT_EQ(other.lines.size(), 1u);
  EXPECT_TRUE(other.lines[0].contains("ok")) << other.lines[0].dump();
  // The payment is in: committed before its traces were written.
  EXPECT_EQ(file_sql(dir,
                     "SELECT COUNT(*) FROM transactions WHERE notes LIKE 'CARD_INVOICE_%:inv' "
                     "AND status = 'confirmed'"),
            std::vector<std::string>{"2"});

  // Read, the stream lets the payment finish: its lines, in order, then the answer.
  std::string traces;
  Json paid;
  for (int i = 0; i < 100 && paid.is_null(); ++i) {
    traces += drain(err[0]);
    paid = payer.answer(50ms);
  }
  traces += drain(err[0]);
  ASSERT_TRUE(paid.contains("ok")) << paid.dump();
  EXPECT_EQ(traces.find(filler + first + "[create_invoice_payment] out tx created id=" +
                        paid["ok"]["tx_out_id"].get<std::string>() +
                        "\n[create_invoice_payment] in tx created id=" +
                        paid["ok"]["tx_in_id"].get<std::string>() +
                        "\n[create_invoice_payment] COMMIT OK group=" +
                        paid["ok"]["transfer_group"].get<std::string>() + "\n"),
            0u)
      << traces.substr(filler.size());
  EXPECT_EQ(payer.finish(), 0);
  ::close(err[0]);
  ::close(err[1]);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace morva::testing
