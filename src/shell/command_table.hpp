#pragma once

#include <span>
#include <string_view>

#include "shell/command_context.hpp"
#include "shell/invoke.hpp"

namespace zuvi::shell {

enum class CommandMode { sync, async };

// A row's steps: reading its arguments and running its body, and, for a row
// with an argument taken when the command is dispatched, the taking. Only
// `claimed_row` (command_args.hpp) makes the second, from the same argument
// kinds as the first, so the two cannot disagree.
struct RowRun {
  CommandOutcome (*body)(CommandContext&) = nullptr;
  DispatchClaim (*dispatch)() = nullptr;

  // A row with nothing to take at dispatch; implicit, so that such a row
  // names its body alone.
  constexpr RowRun(CommandOutcome (*run)(CommandContext&)) : body(run) {}
  constexpr RowRun(CommandOutcome (*run)(CommandContext&), DispatchClaim (*take)()) : body(run), dispatch(take) {}

  CommandOutcome operator()(CommandContext& ctx) const { return body(ctx); }
};

struct CommandRow {
  std::string_view name;
  CommandMode mode;
  // Put before the runtime's text when a blocking job of the command throws
  // or is cancelled; empty for "the failure text alone".
  std::string_view job_failure_prefix;
  // Reads the row's arguments in order and runs its body; takes what the
  // row claims at dispatch.
  RowRun run;
  // Long work that ends with the page that asked for it, and its kind; none
  // for a command that just finishes.
  PageWork ends_with_page = PageWork::none;
};

// The row whose name equals `name` byte for byte, or nullptr. Allocates nothing.
const CommandRow* find_command(std::string_view name);

// Every application command, in the order of the table.
std::span<const CommandRow> command_rows();

#ifdef ZUVI_TEST_HOOKS
// The commands of builds with test hooks ("__test_…", "__bench_…"); found by
// find_command too. A build without hooks has none of them.
std::span<const CommandRow> test_rows();
#endif

}  // namespace zuvi::shell
