#pragma once

// Media fetched in one piece, without progress: for the page
// (`download_url_bytes`, the body held in memory), into a file the user chose
// (`download_url_to_file`) and into a render's work folder
// (`download_timeline_media`). Single media files only; large downloads into
// a workflow stream through stream_download.
//
//   download_url_bytes    (async)  url              -> OutputFileBytes
//   download_url_to_file  (async)  url, targetPath  -> null

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app_update/download_cache.hpp"
#include "app_update/resumable_download.hpp"
#include "core/command_error.hpp"
#include "core/http_client.hpp"
#include "outputs/output_replies.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::output_download {

// What a body that the page gets whole may cost, and how long a server may
// keep it waiting: those of the update download (512 MiB; 15 s to connect,
// 30 s for each wait for data, no limit on the whole transfer).
struct PageDownloadLimits {
  std::uint64_t max_bytes = app_update::MAX_DOWNLOAD_BYTES;
  core::http::ClientOptions client = app_update::download_client_options();
};

// A body above `limits.max_bytes` is refused as soon as it is announced or
// grows past it, without holding more of it; a server that falls silent
// ends the call by the read time-out. `stop` is the application's shut-down
// and the end of the page that asked for the body.
CommandResult<outputs::OutputFileBytes> download_url_bytes(std::string_view url, std::stop_token stop = {},
                                                           const PageDownloadLimits& limits = {});

// The body streams into a staged file beside `target_path`, which replaces
// the file there only once the body is complete: a failure leaves an
// existing file as it was. A link at the target is written through to the
// file it names, staged beside that file (outside a workflow folder or the
// application's own folders, where it is replaced). A target that is a
// folder, FIFO or device, or a link that leads to none of a file, is
// refused before the request. Any size; the time-outs of `client`. A stop
// that comes before the complete file takes the target's name leaves the
// target as it was and answers as a stopped transfer; one that comes while
// it does waits for it, and the save answers as finished.
CommandResult<void> download_url_to_file(std::string_view url, std::string_view target_path,
                                         std::stop_token stop = {},
                                         const core::http::ClientOptions& client = app_update::download_client_options());

// A clip's media reference as the render request carries it.
struct TimelineAssetRef {
  std::optional<std::string> project_path;
  std::optional<std::string> path;
  std::optional<std::string> url;
};

// What the renderer hands over for one clip.
struct TimelineMediaRequest {
  const projects::WorkflowFileRoots* roots = nullptr;
  std::string workflow_path;  // the workflow document
  std::string work_folder;    // the render's own folder; the file lands here
  TimelineAssetRef asset;
  std::string kind;       // the clip kind
  std::string name;       // the clip name
  unsigned sequence = 0;  // given by the renderer; part of the file name
  // 15 s to connect and 30 s for each wait for data, with no limit on the
  // whole transfer: a server that stops sending cannot hold a render (and
  // with it the one-render slot) for good, while a slow large clip still
  // arrives.
  core::http::ClientOptions client = app_update::download_client_options();
  // Application shut-down; a render's cancel request is not connected here.
  std::function<bool()> abort;
};

// A local file to use for the clip (a resolved path or the downloaded
// file), none when the clip has neither a usable path nor a URL, or the
// error text that the renderer turns into its clip message.
CommandResult<std::optional<std::string>> download_timeline_media(const TimelineMediaRequest& request);

}  // namespace zuvi::output_download
