/*
 * Connects the command table to the download functions. Each wrapper runs its download as a
 * blocking job, passes on that job's stop token, and turns the result into a command outcome; the
 * two that report progress also adapt the page's channel to a progress function. The JSON writer
 * here gives the media record its reply form.
 */
#include "output_download/commands.hpp"

#include "output_download/whole_download.hpp"
#include "outputs/commands.hpp"
#include "projects/project_replies.hpp"

namespace zuvi::output_download {

void write_json(core::JsonWriter& out, const DownloadedMedia& value) {
  out.begin_object().key("file");
  projects::write_json(out, value.file);
  out.member_if_present("mimeType", value.mime_type).member("sha256", value.sha256).end_object();
}

namespace commands {

CommandOutcome download_url_bytes(CommandRun& run, std::string url) {
  // The job borrows the arguments by reference, here and in the wrappers below, so it must have
  // ended before the wrapper returns.
  return run.run_blocking([&](std::stop_token stop) {
    // The namespace is spelled out because the wrapper of the same name would otherwise be found
    // first. The body goes out as file bytes, not through to_outcome as the other replies do.
    return outputs::commands::file_bytes_outcome(output_download::download_url_bytes(url, std::move(stop)));
  });
}

CommandOutcome download_url_to_file(CommandRun& run, std::string url, std::string target_path) {
  return run.run_blocking([&](std::stop_token stop) {
    return to_outcome(output_download::download_url_to_file(url, target_path, std::move(stop)));
  });
}

CommandOutcome download_workflow_dependency(CommandRun& run, std::string workflow_path, std::string name,
                                            std::string url, core::ProgressChannel on_progress) {
  return run.run_blocking([&](std::stop_token stop) {
    return to_outcome(output_download::download_workflow_dependency(workflow_path, name, url,
                                                                    core::progress_to(on_progress), std::move(stop)));
  });
}

CommandOutcome download_output_media(CommandRun& run, std::optional<std::string> workflow_path, std::string name,
                                     std::string kind, std::string url, core::ProgressChannel on_progress) {
  return run.run_blocking([&](std::stop_token stop) {
    return to_outcome(output_download::download_output_media(workflow_path, name, kind, url,
                                                             core::progress_to(on_progress), std::move(stop)));
  });
}

}  // namespace commands

}  // namespace zuvi::output_download
