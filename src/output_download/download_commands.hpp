#pragma once

// The two streamed downloads into a workflow folder.
//
//   download_workflow_dependency  (async)  workflowPath, name, url, onProgress         -> stored path
//   download_output_media         (async)  workflowPath?, name, kind, url, onProgress  -> DownloadedMedia

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "core/download_progress.hpp"
#include "projects/project_replies.hpp"

namespace zuvi::output_download {

struct DownloadedMedia {
  projects::ProjectFileEntry file;
  std::optional<std::string> mime_type;  // the whole Content-Type as sent; left out when absent
  std::string sha256;
};

// Into the workflow's `inputs` folder under the content-addressed name;
// refused before any request when that folder's disk is low.
CommandResult<std::string> download_workflow_dependency(std::string_view workflow_path, std::string_view name,
                                                        std::string_view url, const core::ProgressFn& progress,
                                                        std::stop_token stop);

// Into the workflow's `outputs` folder under the first free name; a picture
// (`kind` exactly "image") without an extension gets one from the
// Content-Type. No disk check.
CommandResult<DownloadedMedia> download_output_media(const std::optional<std::string>& workflow_path,
                                                     std::string_view name, std::string_view kind,
                                                     std::string_view url, const core::ProgressFn& progress,
                                                     std::stop_token stop);

}  // namespace zuvi::output_download
