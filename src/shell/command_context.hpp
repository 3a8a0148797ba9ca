#pragma once

#include <optional>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/command_error.hpp"
#include "core/command_run.hpp"
#include "core/json_read.hpp"
#include "shell/invoke.hpp"
#include "shell/runtime.hpp"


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
class CommandContext final : public core::CommandRun {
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

  [[nodiscard]] std::string_view command() const override { return invocation.command; }
  [[nodiscard]] const std::stop_source& stop_source() const override { return stop_; }
  std::optional<DetachedAnswer> run_detached(std::function<CommandResult<void>()> job) override;

 protected:
  [[nodiscard]] std::string_view job_failure_prefix() const override { return prefix_; }
  void before_job() const override;

 private:
  std::string_view prefix_;
  std::stop_source stop_;
};

// "invalid args `{key}` for command `{command}`: {inner}"
CommandError invalid_args(std::string_view key, std::string_view command, std::string_view inner);

}  // namespace zuvi::shell
