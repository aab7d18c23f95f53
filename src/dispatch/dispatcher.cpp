#include "dispatch/dispatcher.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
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

void CommandTable::put(const std::string& name, bool async, std::vector<std::string> keys,
                       std::function<Reply(const Payload&, CommandContext&)> run) {
  table_[name] = Command{name, std::move(keys), async, std::move(run)};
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

}  // namespace morva::dispatch
