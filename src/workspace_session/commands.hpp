#pragma once

// The workspace session commands as the command table calls them; the
// session file lies in the app's config folder.

#include <string>

#include "core/command_reply.hpp"
#include "core/command_run.hpp"

namespace zuvi::workspace_session::commands {

using core::CommandRun;

CommandOutcome write_workspace_session(CommandRun& run, std::string content);
CommandOutcome read_workspace_session(CommandRun& run);

}  // namespace zuvi::workspace_session::commands
