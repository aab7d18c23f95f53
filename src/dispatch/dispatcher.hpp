#pragma once
// The command table and dispatch_command: selects a command by exact name,
// reads its arguments by camelCase key in table order, runs the handler and
// answers exactly once with JSON or an error text.
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/connection.hpp"
#include "dispatch/app_state.hpp"
#include "dispatch/codec.hpp"
#include "dispatch/shape.hpp"
#include "support/error.hpp"

namespace morva::dispatch {

// The arguments of one call: a JSON value (normally an object) or a raw byte payload.
struct Payload {
  Json json = Json::object();
  bool bytes = false;
};

// The first part of a long streamed answer, set aside in a temporary file
// (removed when the last holder lets go) while the rest was being written.
using SpilledText = std::shared_ptr<std::FILE>;

struct Reply {
  bool ok = false;
  std::string body;  // JSON text when ok, else the error text
  // When set, the answer's text is this file's bytes followed by `body`.
  SpilledText head;
};

// Writes a reply's whole JSON text (the spilled part first) to `out`.
void write_reply_text(std::ostream& out, const Reply& r);
using ReplyFn = std::function<void(Reply)>;

// What a handler may need beyond its arguments.
struct CommandContext {
  AppState* state = nullptr;
  // Raises a named event to the interface (any thread).
  std::function<void(const std::string& event, const OutJson& payload)> emit;
  // Raises a named event to the pages of one window only (any thread). Left
  // empty where there is no window: the event is then dropped.
  std::function<void(const std::string& window, const std::string& event, const OutJson& payload)>
      emit_to;
  // A streamed list may set its text aside in a temporary file as it grows,
  // for callers that write the answer out in pieces (morva-exec) instead of
  // needing it whole.
  bool spill_long_answers = false;
};

template <class T>
struct Arg {
  const char* key;
};
template <class T>
constexpr Arg<T> arg(const char* key) {
  return {key};
}

std::string arg_error(const std::string& command, const std::string& key,
                      const std::string& reason);

template <class T>
std::expected<T, std::string> read_arg(const std::string& command, const Payload& p,
                                       const char* key) {
  if (p.bytes)
    return std::unexpected(arg_error(command, key,
                                     "command " + command + " expected a value for key " + key +
                                         " but the IPC call used a bytes payload"));
  const Json* value = nullptr;
  if (p.json.is_object()) {
    auto it = p.json.find(key);
    if (it != p.json.end()) value = &*it;
  }
  if (!value) {
    if constexpr (is_optional<T>::value)
      return T();
    else
      return std::unexpected(
          arg_error(command, key, "command " + command + " missing required key " + key));
  }
  auto r = Codec<T>::decode(*value);
  if (!r) return std::unexpected(arg_error(command, key, r.error()));
  return std::move(*r);
}

// Reads every argument in order; the first failure wins.
template <class... Ts>
std::expected<std::tuple<Ts...>, std::string> read_args(const std::string& command,
                                                        const Payload& p,
                                                        const std::tuple<Arg<Ts>...>& keys) {
  std::tuple<Ts...> out;
  std::string err;
  bool failed = false;
  [&]<size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          if (failed) return;
          using T = std::tuple_element_t<I, std::tuple<Ts...>>;
          auto r = read_arg<T>(command, p, std::get<I>(keys).key);
          if (!r) {
            failed = true;
            err = r.error();
          } else {
            std::get<I>(out) = std::move(*r);
          }
        }(),
        ...);
  }
  (std::index_sequence_for<Ts...>{});
  if (failed) return std::unexpected(err);
  return out;
}

// A list answered as its rows are read: `each` hands every row to its
// callback, in order, while the handler's statement steps on the connection
// the call holds. The answer is written straight from each row and is never
// held as records or as a tree. `Whole` is what the answer reads as: the
// list itself, or the record whose member the list is.
template <class T, class Whole = std::vector<T>>
struct RowStream {
  using value_type = T;
  std::function<Result<void>(const std::function<void(const T&)>&)> each;
  // The text around the rows: a bare list unless the list is the member of a
  // larger answer, whose closing text `each` may set as it runs.
  std::string before = "[";
  std::shared_ptr<std::string> after = std::make_shared<std::string>("]");
};
template <class T>
struct is_row_stream : std::false_type {};
template <class T, class W>
struct is_row_stream<RowStream<T, W>> : std::true_type {};
template <class T, class W>
struct Shape<RowStream<T, W>> : Shape<W> {};

// Holds a streamed answer's text; past a size, when allowed, it moves what
// it has to a temporary file so the answer is never held whole.
class StreamedText {
 public:
  explicit StreamedText(bool may_spill) : may_spill_(may_spill) {}
  std::string& text() { return text_; }
  // Called between rows.
  void maybe_spill();
  Reply finish() &&;

 private:
  void take_back();
  bool may_spill_;
  bool lost_ = false;
  std::string text_;
  SpilledText head_;
};

// Replies are written straight from the values; a streamed list that fails
// part-way answers its error, never a partial list.
template <class R>
Reply encode_outcome(Result<R>&& r, bool may_spill = false) {
  if (!r) return {false, r.error().text, {}};
  if constexpr (std::is_void_v<R>) {
    return {true, "null", {}};
  } else if constexpr (is_row_stream<R>::value) {
    using T = typename R::value_type;
    StreamedText out(may_spill);
    out.text() = r->before;
    bool first = true;
    auto done = r->each([&](const T& row) {
      if (!first) out.text() += ',';
      first = false;
      Codec<T>::write(out.text(), row);
      out.maybe_spill();
    });
    if (!done) return {false, done.error().text, {}};
    out.text() += *r->after;
    return std::move(out).finish();
  } else {
    std::string out;
    Codec<R>::write(out, *r);
    return {true, std::move(out), {}};
  }
}

struct Command {
  std::string name;
  std::vector<std::string> keys;
  bool async = false;
  std::function<Reply(const Payload&, CommandContext&)> run;
  // What the interface sends (one shape per key) and gets back.
  std::vector<ShapeFn> arg_shapes;
  ShapeFn result_shape = nullptr;
};

// The value a handler's Result<R> carries.
template <class F, class... Xs>
using answer_of = typename std::invoke_result_t<F, Xs...>::value_type;

class CommandTable {
 public:
  // Handler without the database: fn(args...) -> Result<R>.
  template <class F, class... Ts>
  void add(const std::string& name, F fn, Arg<Ts>... args) {
    put(name, {args.key...}, {&Shape<Ts>::of...}, &Shape<answer_of<F, Ts...>>::of,
        [name, fn, keys = std::tuple(args...)](const Payload& p, CommandContext&) {
          auto a = read_args(name, p, keys);
          if (!a) return Reply{false, a.error()};
          return encode_outcome(std::apply(fn, std::move(*a)));
        });
  }
  // Handler on its own new connection: fn(conn, args...) -> Result<R>.
  template <class F, class... Ts>
  void add_db(const std::string& name, F fn, Arg<Ts>... args) {
    put(name, {args.key...}, {&Shape<Ts>::of...}, &Shape<answer_of<F, db::Connection&, Ts...>>::of,
        [name, fn, keys = std::tuple(args...)](const Payload& p, CommandContext& ctx) {
          auto a = read_args(name, p, keys);
          if (!a) return Reply{false, a.error(), {}};
          auto conn = db::open_connection();
          if (!conn) return Reply{false, conn.error().text, {}};
          return encode_outcome(
              std::apply([&](auto&&... xs) { return fn(*conn, std::move(xs)...); }, std::move(*a)),
              ctx.spill_long_answers);
        });
  }
  // Handler that needs the context (application state, events): fn(ctx, args...).
  template <class F, class... Ts>
  void add_ctx(const std::string& name, F fn, Arg<Ts>... args) {
    put(name, {args.key...}, {&Shape<Ts>::of...}, &Shape<answer_of<F, CommandContext&, Ts...>>::of,
        [name, fn, keys = std::tuple(args...)](const Payload& p, CommandContext& ctx) {
          auto a = read_args(name, p, keys);
          if (!a) return Reply{false, a.error()};
          return encode_outcome(
              std::apply([&](auto&&... xs) { return fn(ctx, std::move(xs)...); }, std::move(*a)));
        });
  }
  // Runs on a worker thread, decoding included: fn(ctx, args...).
  template <class F, class... Ts>
  void add_async(const std::string& name, F fn, Arg<Ts>... args) {
    add_ctx(name, fn, args...);
    table_[name].async = true;
  }

  const Command* find(const std::string& name) const;
  std::vector<std::string> names() const;
  size_t size() const { return table_.size(); }

 private:
  void put(const std::string& name, std::vector<std::string> keys, std::vector<ShapeFn> arg_shapes,
           ShapeFn result_shape, std::function<Reply(const Payload&, CommandContext&)> run);
  std::map<std::string, Command> table_;
};

// Answers through `reply` exactly once and returns true when `name` is a
// command; returns false (without answering) for any other name, which the
// caller answers with not_found_text(name). Asynchronous commands answer later,
// from a worker thread.
bool dispatch_command(const CommandTable& table, const std::string& name, Payload payload,
                      CommandContext& ctx, ReplyFn reply);
std::string not_found_text(const std::string& name);

// Waits until every asynchronous command started so far has answered.
void wait_async_idle();

}  // namespace morva::dispatch
