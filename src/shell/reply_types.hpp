#pragma once

// Structured replies of the application commands and the download progress
// payload. Members that a reply may lack are optionals; whether a missing one
// is left out or written as null is fixed per member by its writer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/download_progress.hpp"
#include "output_download/download_commands.hpp"
#include "projects/project_replies.hpp"
#include "timeline/media_cache.hpp"
#include "timeline/timeline_render.hpp"
#include "workflow_package/drafts.hpp"

namespace zuvi::shell {

// The project replies are owned by the project commands.
using projects::CopyProjectItemsResult;
using projects::ImportProjectFilesResult;
using projects::ProjectFileEntry;
using projects::ProjectTreeNode;
using projects::WorkflowTree;

// Owned by the subsystems that answer them.
using core::DownloadProgress;
using output_download::DownloadedMedia;
using timeline::TimelineMediaCacheResult;
using workflow_package::WorkflowPackageFile;

struct MediaProbeResult {
  std::optional<double> duration_seconds;  // null when absent or not finite
};

using RenderTimelineResult = timeline::RenderOutcome;

}  // namespace zuvi::shell
