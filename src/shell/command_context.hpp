#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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

 private:
  Invocation& invocation_;
  bool parsed_ = false;
  core::json_read::Json body_;
  std::string parse_error_;
};

// What a row's body sees of its invocation: the process services, the
// invocation itself and the way to run blocking jobs.
class CommandContext {
 public:
  CommandContext(AppServices& services, Invocation& invocation, std::string_view job_failure_prefix)
      : services(services), invocation(invocation), args(invocation), prefix_(job_failure_prefix) {}

  AppServices& services;
  Invocation& invocation;
  ArgumentSource args;

  [[nodiscard]] std::string_view command() const { return invocation.command; }

  // Runs `job` (returning std::expected<T, CommandError>) on the blocking
  // pool and waits for it. A job that throws or is cancelled answers with the
  // runtime's text, after the command's job-failure prefix where it has one.
  template <class F>
  auto run_blocking(F job) -> std::invoke_result_t<F&> {
    using Result = std::invoke_result_t<F&>;
#ifdef ZUVI_TEST_HOOKS
    auto handle = services.runtime.spawn_blocking(
        [job = std::move(job), injected = test_hooks::blocking_job_failure(command())]() mutable -> Result {
          if (injected) throw std::runtime_error(*injected);
          return job();
        });
#else
    auto handle = services.runtime.spawn_blocking(std::move(job));
#endif
    auto result = handle.wait();
    if (!result) return Result(std::unexpect, std::string(prefix_) + result.error().text);
    return std::move(*result);
  }

 private:
  std::string_view prefix_;
};

// "invalid args `{key}` for command `{command}`: {inner}"
CommandError invalid_args(std::string_view key, std::string_view command, std::string_view inner);

}  // namespace zuvi::shell
