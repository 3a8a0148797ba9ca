#include "shell/invoke.hpp"

#include <exception>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "shell/command_context.hpp"
#include "shell/command_table.hpp"
#include "shell/runtime.hpp"

namespace zuvi::shell {

namespace {

// Holds an asynchronous invocation's responder. Whatever becomes of the task
// (it answers, or the runtime drops it unrun at shut-down), the page gets
// exactly one answer.
class AnswerOnce {
 public:
  AnswerOnce(ReplyFn reply, std::string_view command) : reply_(std::move(reply)), command_(command) {}
  AnswerOnce(AnswerOnce&& other) noexcept
      : reply_(std::exchange(other.reply_, nullptr)), command_(other.command_) {}
  AnswerOnce& operator=(AnswerOnce&&) = delete;
  ~AnswerOnce() {
    if (reply_) {
      try {
        answer(std::unexpected(std::string(command_) + " was cancelled before it finished."));
      } catch (...) {
      }
    }
  }

  void answer(CommandOutcome outcome) {
    ReplyFn reply = std::exchange(reply_, nullptr);
    if (reply) reply(std::move(outcome));
  }

 private:
  ReplyFn reply_;
  std::string_view command_;  // a row's name: static
};

// No exception crosses the command boundary.
CommandOutcome run_guarded(const CommandRow& row, CommandContext& ctx) noexcept {
  try {
    return row.run(ctx);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(row.name) + " failed: " + error.what());
  } catch (...) {
    return std::unexpected(std::string(row.name) + " failed.");
  }
}

}  // namespace

std::shared_ptr<core::ByteSource> take_raw_body(Invocation& invocation) {
  if (invocation.body_stream) return std::exchange(invocation.body_stream, nullptr);
  return std::make_shared<core::MemoryByteSource>(std::exchange(invocation.body, std::string()));
}

void invoke_handler(Invocation invocation, AppServices& services, ReplyFn reply) {
  const CommandRow* row = find_command(invocation.command);
  if (row == nullptr) {
    reply(std::unexpected("Command " + invocation.command + " not found"));
    return;
  }
  // Taken here, on the thread that handles every command as it comes, so
  // that a command sent later finds it taken whenever this one's task runs.
  if (row->run.dispatch != nullptr) {
    try {
      invocation.claim = row->run.dispatch();
    } catch (...) {
      reply(std::unexpected(std::string(row->name) + " failed."));
      return;
    }
  }
  if (row->mode == CommandMode::sync) {
    CommandOutcome outcome = [&]() -> CommandOutcome {
      try {
        CommandContext ctx(services, invocation, row->job_failure_prefix);
        return run_guarded(*row, ctx);
      } catch (...) {
        return std::unexpected(std::string(row->name) + " failed.");
      }
    }();
    reply(std::move(outcome));
    return;
  }
  // The body may wait on the network, a child process or a large file, so it
  // runs on the blocking pool, where it holds a thread of its own. The
  // closure owns the invocation and the responder from here on; nothing keeps
  // its handle.
  try {
    services.runtime.spawn_blocking_task(
        [row, &services, invocation = std::move(invocation),
         answer = AnswerOnce(std::move(reply), row->name)](std::stop_token shutdown) mutable {
          // The command's own stop source, so that a cancel command can reach it
          // too; the runtime's shut-down is forwarded into it.
          std::stop_source stop;
          const std::stop_callback forward(shutdown, [&stop] { stop.request_stop(); });
          // Long work ends with its page as well; anything else finishes.
          std::unique_ptr<PageLife::Running> page_work;
          if (row->ends_with_page != PageWork::none && invocation.page) {
            page_work = invocation.page->enter(row->ends_with_page, stop);
          }
          CommandContext ctx(services, invocation, row->job_failure_prefix, stop);
          // Sent once this thread is free again: the page's next call, which
          // often waits for this answer, then finds it idle instead of
          // starting a thread of its own, which is slow on a busy machine.
          Runtime::after_current_work(
              [answer = std::move(answer), outcome = run_guarded(*row, ctx)]() mutable {
                answer.answer(std::move(outcome));
              });
        });
  } catch (...) {
    // The task could not be queued; destroying it has already answered.
  }
}

}  // namespace zuvi::shell
