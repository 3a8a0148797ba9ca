/*
 * Searches a workflow's metadata documents for the one that describes a given media file. The
 * media path is resolved first, then its workflow folder is found by climbing, and the metadata
 * folder is listed and sorted into the order of trial. Each document is read and made absolute,
 * then compared by resolved path or, failing that, by file name; the first match ends the search.
 * A missing workflow or metadata folder means no answer, while an unresolvable media path or an
 * unreadable metadata folder is an error.
 */
#include "outputs/metadata_lookup.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "platform/files.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "projects/scoped_path.hpp"

namespace zuvi::outputs {

namespace {

using projects::display_text;

// Stands in for a document name that is not valid UTF-8 in the reply.
constexpr std::string_view kUnnamedDocument = "asset-metadata.json";

// Whether a listed entry is a workflow document (a `.zvw` name, file or folder).
bool folder_has_workflow_file(const std::vector<platform::DirectoryEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const platform::DirectoryEntry& entry) { return projects::has_extension(entry.name, "zvw"); });
}

// The nearest folder above the media whose listing holds a workflow document.
std::optional<std::string> workflow_folder_above(std::string_view media) {
  // For `/p/flow/outputs/cat.png` this looks in `/p/flow/outputs`, then `/p/flow`, and so on
  // upwards. A folder that cannot be opened is passed over and the climb goes on.
  for (auto folder = projects::parent_path(media); folder; folder = projects::parent_path(*folder)) {
    auto directory = platform::Directory::open(*folder);
    if (!directory) continue;
    if (folder_has_workflow_file(directory->read_all().entries)) return folder;
  }
  return std::nullopt;
}

// The last part of a recorded name, path or URL: no query or fragment, and
// nothing up to the last separator.
std::string_view last_name_of(std::string_view candidate) {
  // The query goes first because it may hold separators itself: `a/cat.png?v=1/2` must give
  // `cat.png`, not `2`.
  candidate = candidate.substr(0, candidate.find_first_of("?#"));
  const std::size_t separator = candidate.find_last_of("/\\");
  return separator == std::string_view::npos ? candidate : candidate.substr(separator + 1);
}

// Whether the document names a file called like `media_path`'s final name,
// through its recorded path, name, storage key or URL.
bool metadata_refers_to_file(const Json& document, std::string_view media_path) {
  const auto name = projects::final_name(media_path);
  if (!name || !projects::is_valid_utf8(*name)) return false;
  const Json& target = metadata_target(document);
  std::vector<const std::string*> candidates = {
      string_member(target, {"localPath"}),
      string_member(target, {"name"}),
      string_member(target, {"remote", "key"}),
      string_member(target, {"remote", "url"}),
  };
  const bool describes_a_record = document.is_object() && (document.contains("asset") || document.contains("localPath") ||
                                                           document.contains("remote"));
  // The task's output members count only when the document has none of `asset`, `localPath` and
  // `remote` at its top level.
  if (!describes_a_record) {
    for (const std::string_view key : {"outputKey", "outputUrl", "outputVideoUrl", "outputAudioUrl"}) {
      candidates.push_back(string_member(document, {"task", key}));
    }
  }
  return std::any_of(candidates.begin(), candidates.end(), [&](const std::string* candidate) {
    // A null candidate is a member that was absent or not a string.
    return candidate != nullptr && projects::equals_ignoring_ascii_case(last_name_of(*candidate), *name);
  });
}

// One listed `.json` entry with its sort keys. `modified` stays empty when the status cannot be
// read, and `position` is unique in the list.
struct MetadataCandidate {
  std::string name;
  std::string path;
  std::optional<std::tuple<std::int64_t, std::int64_t>> modified;
  std::size_t position = 0;
};

// Newest first, documents without a known time last; equal times by name
// bytes, then by listing position.
bool tried_before(const MetadataCandidate& a, const MetadataCandidate& b) {
  // The sort needs one consistent order, so the presence of a time is settled before times are
  // compared. Seconds weigh before nanoseconds: (10, 5) comes before (10, 3). As std::sort does
  // not keep equal elements in place, `position` settles what is left.
  if (a.modified.has_value() != b.modified.has_value()) return a.modified.has_value();
  if (a.modified && *a.modified != *b.modified) return *a.modified > *b.modified;
  if (a.name != b.name) return a.name < b.name;
  return a.position < b.position;
}

}  // namespace

std::optional<std::string> read_metadata_document_text(const std::string& path) {
  auto text = platform::read_regular_file_up_to(path, max_metadata_document_bytes);
  if (!text || !projects::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

CommandResult<std::string> resolve_metadata_media_path(const projects::WorkflowFileRoots& roots, std::string_view text) {
  const std::string_view trimmed = projects::trim_text(text);
  if (const auto parts = projects::parse_project_scoped_path(trimmed)) {
    // Tested before the join, so a relative part that climbs out never reaches the file system and
    // ends in an error rather than in the fallback below.
    if (!projects::relative_part_stays_inside(parts->relative)) {
      return std::unexpected("Metadata media path must stay inside the project root.");
    }
    std::string relative = parts->relative;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    std::string joined = projects::join_path(parts->root, relative);
    if (platform::exists(joined)) return joined;
  }
  // Reached by unscoped text and also by scoped text whose joined path does not exist; the output
  // path rules then decide.
  return projects::resolve_output_path(roots, trimmed);
}

CommandResult<std::optional<WorkflowPackageFile>> find_output_metadata_for_media(
    const projects::WorkflowFileRoots& roots, std::string_view path) {
  ZUVI_TRY(media, projects::resolve_output_path(roots, path));
  const auto workflow_folder = workflow_folder_above(*media);
  if (!workflow_folder) return std::nullopt;
  const std::string metadata_folder = metadata_folder_of(*workflow_folder);
  if (!platform::is_directory(metadata_folder)) return std::nullopt;
  auto directory = platform::Directory::open(metadata_folder);
  if (!directory) {
    return std::unexpected("Failed to read '" + display_text(metadata_folder) +
                           "': " + core::os_error_text(directory.error()));
  }

  std::vector<MetadataCandidate> candidates;
  for (platform::DirectoryEntry& entry : directory->read_all().entries) {
    if (!projects::has_extension(entry.name, "json")) continue;
    MetadataCandidate candidate;
    // The path is built before the next line moves the name out of the entry; the other order
    // would join an emptied name.
    candidate.path = projects::join_path(metadata_folder, entry.name);
    candidate.name = std::move(entry.name);
    candidate.position = candidates.size();
    if (const auto info = platform::link_status(candidate.path)) {
      candidate.modified = std::tuple(static_cast<std::int64_t>(info->st_mtim.tv_sec),
                                      static_cast<std::int64_t>(info->st_mtim.tv_nsec));
    }
    candidates.push_back(std::move(candidate));
  }
  std::sort(candidates.begin(), candidates.end(), tried_before);

  // Computed once for the whole loop; each recorded path goes through the same function, so both
  // sides are compared in the same form.
  const std::string media_form = projects::canonical_or_unchanged(*media);
  for (const MetadataCandidate& candidate : candidates) {
    const auto text = read_metadata_document_text(candidate.path);
    if (!text) continue;
    auto document = read_metadata_document(*text, *workflow_folder, MediaPathDirection::to_absolute);
    // One document that fails to parse or rewrite must not hide a match in an older one, so the
    // loop goes on.
    if (!document) continue;

    bool matches = false;
    const std::string* local_path = string_member(metadata_target(*document), {"localPath"});
    // Without a recorded path this is an empty success, which is why the next condition tests
    // `local_path` as well.
    auto recorded = local_path ? resolve_metadata_media_path(roots, *local_path) : CommandResult<std::string>();
    if (local_path && recorded) {
      // A recorded path that resolves decides alone: if it leads to `a/cat.png`, the media
      // `b/cat.png` is not matched by its name. Names are compared only when there is no usable
      // path.
      matches = projects::canonical_or_unchanged(*recorded) == media_form;
    } else {
      matches = metadata_refers_to_file(*document, *media);
    }
    if (!matches) continue;
    return WorkflowPackageFile{
        display_text(candidate.path),
        projects::is_valid_utf8(candidate.name) ? candidate.name : std::string(kUnnamedDocument),
        stored_document_text(*document),
    };
  }
  return std::nullopt;
}

}  // namespace zuvi::outputs
