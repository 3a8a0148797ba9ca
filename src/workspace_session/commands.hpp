#pragma once

// The workspace session commands as the command table calls them; the
// session file lies in the app's config folder.

#include <string>

#include "core/command_reply.hpp"
#include "core/command_run.hpp"
#include "workspace_session/workspace_session_commands.hpp"

namespace zuvi::workspace_session::commands {

using core::CommandRun;

// Each under what it took when it was dispatched: the write its ticket, the
// read its mark, so that a read waits for the writes sent before it.
CommandOutcome write_workspace_session(CommandRun& run, const SessionWriteTicket& ticket, std::string content);
CommandOutcome read_workspace_session(CommandRun& run, const SessionReadMark& mark);

}  // namespace zuvi::workspace_session::commands
