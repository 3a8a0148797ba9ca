#pragma once

#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/command_error.hpp"
#include "core/json_read.hpp"
#include "shell/invoke.hpp"
#include "shell/runtime.hpp"

#ifdef ZUVI_TEST_HOOKS
#include "shell/test_hooks.hpp"
#endif

namespace zuvi::shell {

// Finds the members of one invocation's JSON argument object. The body is
// parsed on the first lookup only, so commands without arguments never look
// at it.
class ArgumentSource {
 public:
  explicit ArgumentSource(Invocation& invocation) : invocation_(invocation) {}

  struct Lookup {
    enum class Kind { value, missing, raw_body, unreadable_body };
    Kind kind;
    const core::json_read::Json* value = nullptr;  // set for Kind::value (may be null JSON)
    std::string error;                             // set for Kind::unreadable_body
  };

  Lookup find(std::string_view key);

  // A key that the body gave more than once inside `object` (a value this
  // source handed out), or none. The value keeps the last one given.
  [[nodiscard]] std::optional<std::string_view> repeated_member(const core::json_read::Json& object) const;

 private:
  Invocation& invocation_;
  bool parsed_ = false;
  core::json_read::Json body_;
  std::string parse_error_;
  std::vector<core::json_read::RepeatedMember> repeated_;
};

// What a row's body sees of its invocation: the process services, the
// invocation itself, its stop request and the way to run blocking jobs.
class CommandContext {
 public:
  CommandContext(AppServices& services, Invocation& invocation, std::string_view job_failure_prefix,
                 std::stop_source stop = std::stop_source(std::nostopstate))
      : services(services),
        invocation(invocation),
        args(invocation),
        prefix_(job_failure_prefix),
        stop_(std::move(stop)) {}

  AppServices& services;
  Invocation& invocation;
  ArgumentSource args;

  [[nodiscard]] std::string_view command() const { return invocation.command; }

  // Requested when an asynchronous command is to end early: by the
  // application's shut-down, and by its cancel command once the body has
  // handed `stop_source()` to the state that command reaches. Whatever the
  // body waits on (a transfer, a child process) must watch it. Synchronous
  // commands get a token that is never requested.
  [[nodiscard]] std::stop_token stop_token() const { return stop_.get_token(); }
  [[nodiscard]] const std::stop_source& stop_source() const { return stop_; }

  // Runs `job()` or `job(std::stop_token)`, returning std::expected<T,
  // CommandError>, as the command's blocking job. Asynchronous bodies run on
  // the blocking pool already, so the job runs right here and no thread
  // waits on another. A job that throws, or whose command was stopped before
  // it began, answers with the runtime's text after the command's
  // job-failure prefix.
  template <class F>
  auto run_blocking(F job) {
    using Result = std::conditional_t<std::is_invocable_v<F&, std::stop_token>, std::invoke_result<F&, std::stop_token>,
                                      std::invoke_result<F&>>::type;
    const auto failure = [&](std::string_view text) {
      return Result(std::unexpect, std::string(prefix_) + std::string(text));
    };
    if (stop_.stop_requested()) return failure(JobFailure::cancelled_text);
    try {
#ifdef ZUVI_TEST_HOOKS
      if (auto injected = test_hooks::blocking_job_failure(command())) throw std::runtime_error(*injected);
#endif
      if constexpr (std::is_invocable_v<F&, std::stop_token>) {
        return job(stop_token());
      } else {
        return job();
      }
    } catch (const std::exception& error) {
      return failure(error.what());
    } catch (...) {
      return failure(JobFailure::unknown_exception_text);
    }
  }

 private:
  std::string_view prefix_;
  std::stop_source stop_;
};

// "invalid args `{key}` for command `{command}`: {inner}"
CommandError invalid_args(std::string_view key, std::string_view command, std::string_view inner);

}  // namespace zuvi::shell
