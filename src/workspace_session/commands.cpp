/*
 * Runs the session write and read as blocking work of a command run, each resolving the config
 * folder first and passing on the ticket or mark it was given.
 */
#include "workspace_session/commands.hpp"

#include "platform/known_folders.hpp"
#include "workspace_session/workspace_session_commands.hpp"

namespace zuvi::workspace_session::commands {

CommandOutcome write_workspace_session(CommandRun& run, const SessionWriteTicket& ticket, std::string content) {
  // The lambda borrows `content` and `ticket` by reference, so it must finish before this function
  // returns.
  return run.run_blocking([&]() -> CommandOutcome {
    auto folder = platform::known_folder(platform::KnownFolder::app_config);
    if (!folder) return std::unexpected(folder.error());
    return to_outcome(workspace_session::write_workspace_session(content, *folder, ticket));
  });
}

CommandOutcome read_workspace_session(CommandRun& run, const SessionReadMark& mark) {
  return run.run_blocking([&]() -> CommandOutcome {
    auto folder = platform::known_folder(platform::KnownFolder::app_config);
    if (!folder) return std::unexpected(folder.error());
    auto content = workspace_session::read_workspace_session(*folder, mark);
    if (!content) return std::unexpected(content.error());
    // A missing session file arrives here as an empty optional, a successful reply and not an
    // error.
    return reply_optional_string(*content);
  });
}

}  // namespace zuvi::workspace_session::commands
