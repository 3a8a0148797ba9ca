/*
 * Streams a URL into a folder beside a workflow document and answers what was stored. Both
 * functions resolve the document first, derive the target folder from it, and leave transfer,
 * naming and hashing to stream_download, choosing its behaviour through the finalize mode. A
 * failure at any step ends the command with that step's error.
 */
#include "output_download/download_commands.hpp"

#include "core/propagate.hpp"
#include "output_download/stream_download.hpp"
#include "projects/item_names.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "storage/disk_space.hpp"

namespace zuvi::output_download {

using projects::display_text;

CommandResult<std::string> download_workflow_dependency(std::string_view workflow_path, std::string_view name,
                                                        std::string_view url, const core::ProgressFn& progress,
                                                        std::stop_token stop) {
  auto document = projects::resolve_workflow_path(workflow_path);
  if (!document) return document;
  auto folder = projects::workflow_dir_of(*document);
  if (!folder) return folder;
  const std::string inputs = projects::join_path(*folder, "inputs");
  // Checked before the request is built, so a refusal costs no transfer.
  ZUVI_CHECK(storage::ensure_disk_space(inputs));
  // The initializer is positional: the false stands where the other download passes its picture
  // test, so no extension is derived from the Content-Type here.
  auto downloaded = stream_download(DownloadRequest{std::string(url), inputs, std::string(name), false,
                                                    DownloadFinalizeMode::ContentAddressed, progress, std::move(stop)});
  if (!downloaded) return std::unexpected(std::move(downloaded.error()));
  return display_text(downloaded->path);
}

CommandResult<DownloadedMedia> download_output_media(const std::optional<std::string>& workflow_path,
                                                     std::string_view name, std::string_view kind,
                                                     std::string_view url, const core::ProgressFn& progress,
                                                     std::stop_token stop) {
  // An absent path is refused before the dereference in the next step.
  if (!workflow_path) return std::unexpected("Missing workflow storage path");
  ZUVI_TRY(document, projects::resolve_workflow_path(*workflow_path));
  const auto folder = projects::parent_path(*document);
  if (!folder) return std::unexpected("Missing workflow folder");
  // The comparison is exact: "image" turns the picture extension on, while "Image" or "video"
  // leaves it off.
  auto downloaded = stream_download(DownloadRequest{std::string(url), projects::join_path(*folder, "outputs"),
                                                    std::string(name), kind == "image",
                                                    DownloadFinalizeMode::SaveWorkflowOutput, progress,
                                                    std::move(stop)});
  if (!downloaded) return std::unexpected(std::move(downloaded.error()));
  // Name and kind are read from the stored path, not from the arguments, since the final name can
  // differ from the requested one when that is taken or gains an extension.
  DownloadedMedia media;
  media.file.path = display_text(downloaded->path);
  media.file.name = display_text(projects::final_name(downloaded->path).value_or(""));
  media.file.kind = projects::media_kind_for_path(downloaded->path);
  media.file.size_bytes = downloaded->size_bytes;
  media.mime_type = std::move(downloaded->content_type);
  media.sha256 = std::move(downloaded->sha256);
  return media;
}

}  // namespace zuvi::output_download
