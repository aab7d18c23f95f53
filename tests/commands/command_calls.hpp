#pragma once
// Calls through the real dispatcher, JSON in and out, for the command
// fixtures to mix in.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "commands/register.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::testing {

class CommandCalls {
 protected:
  using Json = dispatch::Json;

  // The start-up connection the asynchronous commands work on, when a test
  // sets one up.
  AppState* app_state = nullptr;

  // Waits for the answer, so commands on the worker threads read the same.
  dispatch::Reply call(const std::string& name, Json args = Json::object()) {
    dispatch::CommandContext ctx;
    ctx.state = app_state;
    std::promise<dispatch::Reply> done;
    auto answer = done.get_future();
    bool handled = dispatch::dispatch_command(
        commands::command_table(), name, dispatch::Payload{std::move(args)}, ctx,
        [&done](dispatch::Reply r) { done.set_value(std::move(r)); });
    EXPECT_TRUE(handled) << name;
    if (!handled) return {false, "no answer"};
    return answer.get();
  }
  // The parsed result of a call that must succeed.
  Json ok(const std::string& name, Json args = Json::object()) {
    auto r = call(name, std::move(args));
    EXPECT_TRUE(r.ok) << name << ": " << r.body;
    return r.ok ? Json::parse(r.body) : Json();
  }
  // The error text of a call that must fail.
  std::string error(const std::string& name, Json args = Json::object()) {
    auto r = call(name, std::move(args));
    EXPECT_FALSE(r.ok) << name << " answered " << r.body;
    return r.body;
  }
};

}  // namespace morva::testing
