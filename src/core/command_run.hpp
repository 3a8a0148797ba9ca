#pragma once

// What a command body sees of the call that runs it: the command's name, its
// stop request and the way to run its blocking jobs. The dispatcher gives
// each call one; the bodies know nothing else of the dispatcher.

#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/command_error.hpp"

namespace zuvi::core {

// The runtime's texts of a job that did not answer.
inline constexpr std::string_view job_cancelled_text = "job was cancelled";
inline constexpr std::string_view job_unknown_exception_text = "unknown exception";

class CommandRun {
 public:
  virtual ~CommandRun() = default;

  [[nodiscard]] virtual std::string_view command() const = 0;

  // Requested when an asynchronous command is to end early: by the
  // application's shut-down, and by its cancel command once the body has
  // handed `stop_source()` to the state that command reaches. Whatever the
  // body waits on (a transfer, a child process) must watch it. Synchronous
  // commands get a token that is never requested.
  [[nodiscard]] virtual const std::stop_source& stop_source() const = 0;
  [[nodiscard]] std::stop_token stop_token() const { return stop_source().get_token(); }

  // Runs `job()` or `job(std::stop_token)`, returning std::expected<T,
  // CommandError>, as the command's blocking job. Asynchronous bodies run on
  // the blocking pool already, so the job runs right here and no thread
  // waits on another. A job that throws, or whose command was stopped before
  // it began, answers with the runtime's text after the command's
  // job-failure prefix.
  template <class F>
  auto run_blocking(F job) {
    return run_job(job, true);
  }
  // The same for a step that runs whether or not the call was stopped.
  template <class F>
  auto run_blocking_past_stop(F job) {
    return run_job(job, false);
  }

  // The answer of a job that runs to its end on the blocking pool, or the
  // text of the failure that kept it from answering.
  using DetachedAnswer = std::expected<CommandResult<void>, std::string>;
  // Starts `job` on the blocking pool and waits for it; none when the call's
  // stop ends the wait first (the job runs on, unwatched).
  virtual std::optional<DetachedAnswer> run_detached(std::function<CommandResult<void>()> job) = 0;

 protected:
  [[nodiscard]] virtual std::string_view job_failure_prefix() const = 0;
  // Called inside the job's guard just before it begins; may throw.
  virtual void before_job() const {}

 private:
  template <class F>
  auto run_job(F& job, bool watch_stop) {
    using Result = std::conditional_t<std::is_invocable_v<F&, std::stop_token>, std::invoke_result<F&, std::stop_token>,
                                      std::invoke_result<F&>>::type;
    const auto failure = [&](std::string_view text) {
      return Result(std::unexpect, std::string(job_failure_prefix()) + std::string(text));
    };
    if (watch_stop && stop_source().stop_requested()) return failure(job_cancelled_text);
    try {
      before_job();
      if constexpr (std::is_invocable_v<F&, std::stop_token>) {
        return job(stop_token());
      } else {
        return job();
      }
    } catch (const std::exception& error) {
      return failure(error.what());
    } catch (...) {
      return failure(job_unknown_exception_text);
    }
  }
};

}  // namespace zuvi::core
