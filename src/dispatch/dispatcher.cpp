#include "dispatch/dispatcher.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <ostream>
#include <thread>

namespace morva::dispatch {
namespace {

// A small pool for the asynchronous commands.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned n) {
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { loop(); });
  }
  ~WorkerPool() {
    {
      std::lock_guard l(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void submit(std::function<void()> job) {
    {
      std::lock_guard l(mu_);
      ++pending_;
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }
  void wait_idle() {
    std::unique_lock l(mu_);
    idle_.wait(l, [&] { return pending_ == 0; });
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock l(mu_);
        cv_.wait(l, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
      {
        std::lock_guard l(mu_);
        --pending_;
      }
      idle_.notify_all();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_, idle_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t pending_ = 0;
  bool stop_ = false;
};

WorkerPool& pool() {
  static WorkerPool p(4);
  return p;
}

// The dispatcher's edge: an unexpected exception becomes an error text.
Reply run_guarded(const Command& c, const Payload& p, CommandContext& ctx) {
  try {
    return c.run(p, ctx);
  } catch (const std::exception& e) {
    return {false, std::string("erro interno: ") + e.what()};
  } catch (...) {
    return {false, "erro interno"};
  }
}

}  // namespace

std::string arg_error(const std::string& command, const std::string& key,
                      const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

void CommandTable::put(const std::string& name, std::vector<std::string> keys,
                       std::vector<ShapeFn> arg_shapes, ShapeFn result_shape,
                       std::function<Reply(const Payload&, CommandContext&)> run) {
  table_[name] =
      Command{name, std::move(keys), false, std::move(run), std::move(arg_shapes), result_shape};
}

const Command* CommandTable::find(const std::string& name) const {
  auto it = table_.find(name);
  return it == table_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [n, _] : table_) out.push_back(n);
  return out;
}

std::string not_found_text(const std::string& name) {
  return "Command " + name + " not found";
}

bool dispatch_command(const CommandTable& table, const std::string& name, Payload payload,
                      CommandContext& ctx, ReplyFn reply) {
  const Command* c = table.find(name);
  if (!c) return false;
  if (!c->async) {
    reply(run_guarded(*c, payload, ctx));
    return true;
  }
  // The context must outlive the task: the shell's and the runner's do.
  pool().submit([c, payload = std::move(payload), &ctx, reply = std::move(reply)] {
    reply(run_guarded(*c, payload, ctx));
  });
  return true;
}

void wait_async_idle() {
  pool().wait_idle();
}

namespace {

// Text moves to the file in pieces of about this size.
constexpr size_t kSpillPiece = size_t(1) << 20;

// Hands what the file holds, from its start, to `take`; false on a read error.
template <class Take>
bool read_spilled(std::FILE* f, Take&& take) {
  std::rewind(f);
  char piece[1 << 16];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) take(piece, n);
  return std::ferror(f) == 0;
}

}  // namespace

void StreamedText::maybe_spill() {
  if (!may_spill_ || text_.size() < kSpillPiece) return;
  if (!head_) {
    std::FILE* f = std::tmpfile();
    // Without a temporary file the answer simply stays in memory.
    if (!f) {
      may_spill_ = false;
      return;
    }
    head_ = SpilledText(f, &std::fclose);
  }
  if (std::fwrite(text_.data(), 1, text_.size(), head_.get()) == text_.size())
    text_.clear();
  else
    take_back();
}

// A failed write (a full disk): what the file holds comes back in front of
// the text and the rest stays in memory, so the answer is still whole.
void StreamedText::take_back() {
  std::string whole;
  lost_ = !read_spilled(head_.get(), [&](const char* p, size_t n) { whole.append(p, n); });
  whole += text_;
  text_ = std::move(whole);
  head_.reset();
  may_spill_ = false;
}

Reply StreamedText::finish() && {
  if (head_ && std::fflush(head_.get()) != 0) take_back();
  // Never a piece of a list given as the whole of it.
  if (lost_) return {false, "Não foi possível montar a resposta", {}};
  return {true, std::move(text_), std::move(head_)};
}

void write_reply_text(std::ostream& out, const Reply& r) {
  if (r.head) read_spilled(r.head.get(), [&](const char* p, size_t n) { out.write(p, n); });
  out << r.body;
}

}  // namespace morva::dispatch
