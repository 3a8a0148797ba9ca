#pragma once

// The storage commands as the command table calls them, and the reader of
// the settings update they take. Saving an update is a command of the local
// media cache, which applies a new limit or folder at once.

#include <optional>
#include <string>

#include "core/command_reply.hpp"
#include "core/command_run.hpp"
#include "core/json_read.hpp"
#include "storage/storage_settings.hpp"

namespace zuvi::storage {

core::json_read::Read<StorageSettingsUpdate> deserialize_storage_settings_update(const core::json_read::Json& value);

namespace commands {

using core::CommandRun;

CommandOutcome storage_space(CommandRun& run, std::optional<std::string> workflow_path);
CommandOutcome get_app_storage_settings(CommandRun& run);

}  // namespace commands

}  // namespace zuvi::storage
