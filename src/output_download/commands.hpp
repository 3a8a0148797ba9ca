#pragma once

// The download commands as the command table calls them: parsed arguments
// in, the reply or one error text out; and the writer of the downloaded
// media record they answer.

#include <optional>
#include <string>

#include "core/command_reply.hpp"
#include "core/command_run.hpp"
#include "core/json_writer.hpp"
#include "core/progress_channel.hpp"
#include "output_download/download_commands.hpp"

namespace zuvi::output_download {

// {file, mimeType?, sha256}
void write_json(core::JsonWriter& out, const DownloadedMedia& value);

namespace commands {

using core::CommandRun;

// A transfer holds its thread until the server answers: each is a blocking job.
CommandOutcome download_url_bytes(CommandRun& run, std::string url);
CommandOutcome download_url_to_file(CommandRun& run, std::string url, std::string target_path);
CommandOutcome download_workflow_dependency(CommandRun& run, std::string workflow_path, std::string name,
                                            std::string url, core::ProgressChannel on_progress);
CommandOutcome download_output_media(CommandRun& run, std::optional<std::string> workflow_path, std::string name,
                                     std::string kind, std::string url, core::ProgressChannel on_progress);

}  // namespace commands

}  // namespace zuvi::output_download
