/*
 * Runs a command's blocking job on the runtime and sorts its end into three cases: no answer, a
 * failure text, or the job's own result.
 */
#include "shell/command_context.hpp"

#include <stdexcept>

#ifdef ZUVI_TEST_HOOKS
#include "shell/test_hooks.hpp"
#endif

namespace zuvi::shell {

void CommandContext::before_job() const {
#ifdef ZUVI_TEST_HOOKS
  if (auto injected = test_hooks::blocking_job_failure(command())) throw std::runtime_error(*injected);
#endif
}

std::optional<CommandContext::DetachedAnswer> CommandContext::run_detached(std::function<CommandResult<void>()> job) {
  // The job owns a copy of the name because command() only views the invocation's string.
  auto handle = services.runtime.spawn_blocking([job = std::move(job), name = std::string(command())] {
#ifdef ZUVI_TEST_HOOKS
    if (auto injected = test_hooks::blocking_job_failure(name)) throw std::runtime_error(*injected);
#else
    (void)name;
#endif
    return job();
  });
  auto answered = handle.wait(stop_token());
  if (!answered) return std::nullopt;
  if (!*answered) {
    if (answered->error().kind == JobFailure::Kind::cancelled) return std::nullopt;
    return DetachedAnswer(std::unexpect, std::move(answered->error().text));
  }
  // The first star opens the optional, the second the runtime's result; the job's own error stays
  // inside.
  return DetachedAnswer(std::move(**answered));
}

}  // namespace zuvi::shell
