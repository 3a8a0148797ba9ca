/*
 * Converts metadata documents between their stored form, with relative media paths, and the form
 * readers use, with absolute ones, and writes them to the workflow's metadata folder. Text is
 * parsed, its media-path members are rewritten in one direction, and the value is either handed
 * back or serialized. Writing runs the same rewrite towards relative paths before anything is
 * stored, so a document with a path outside its workflow is refused. The small accessors for
 * members and folder are shared with the lookup, which keeps both sides agreeing on where and how
 * a document is laid out.
 */
#include "outputs/metadata_document.hpp"

#include <algorithm>
#include <span>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/propagate.hpp"
#include "file_helpers/atomic_write.hpp"
#include "core/os_error.hpp"
#include "platform/files.hpp"
#include "projects/item_names.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"

namespace zuvi::outputs {

namespace {

using projects::display_text;

// Both directions give this same text, so it does not tell which member or direction failed.
constexpr std::string_view kInvalidMediaPath = "Invalid workflow media path";
constexpr std::string_view kUnnamedDocument = "asset-metadata.json";

using MemberPath = std::span<const std::string_view>;

// The media-path members, in the order they are rewritten.
constexpr std::string_view kAssetLocalPath[] = {"asset", "localPath"};
constexpr std::string_view kLocalPath[] = {"localPath"};
constexpr std::string_view kFirstFramePath[] = {"asset", "localFrames", "firstFramePath"};
constexpr std::string_view kLastFramePath[] = {"asset", "localFrames", "lastFramePath"};
constexpr std::string_view kThumbnailPath[] = {"asset", "localFrames", "thumbnailPath"};
constexpr MemberPath kMediaPathMembers[] = {kAssetLocalPath, kLocalPath, kFirstFramePath, kLastFramePath,
                                            kThumbnailPath};

// The member at `path` through objects only; none when a step is missing or
// is not an object.
const Json* member_at(const Json& document, MemberPath path) {
  const Json* at = &document;
  for (const std::string_view key : path) {
    if (!at->is_object()) return nullptr;
    const auto& members = at->get_ref<const Json::object_t&>();
    const auto found = members.find(std::string(key));
    if (found == members.end()) return nullptr;
    at = &found->second;
  }
  return at;
}

Json* member_at(Json& document, MemberPath path) {
  // The cast is sound because `document` is not const here; the const overload does the walk, and
  // one set of rules serves both.
  return const_cast<Json*>(member_at(std::as_const(document), path));
}

std::string with_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// A stored reference: relative, every component a plain name, the first one
// `inputs` or `outputs` exactly. References are portable (they may come from
// a package made on another system), so both separators split them.
bool is_workflow_media_reference(std::string_view reference) {
  const projects::PortableComponents parts = projects::portable_components(reference);
  if (parts.has_prefix || parts.has_root || parts.has_parent || parts.names.empty()) return false;
  // Without a separator `first_end` is npos, and the whole reference is compared.
  const std::size_t first_end = reference.find_first_of("/\\");
  if (reference.substr(0, first_end) == ".") return false;  // a leading current-folder component
  return parts.names.front() == "inputs" || parts.names.front() == "outputs";
}

// Skipping by count works only because the prefix was checked first: the value's leading names are
// then the folder's. For the folder `/p/flow`, the value `/p/flow/outputs/cat.png` leaves
// `outputs/cat.png`.
CommandResult<std::string> relative_media_path(const std::string& value, std::string_view folder) {
  if (!projects::path_starts_with(value, folder)) return std::unexpected("Media is outside this workflow: " + value);
  const auto names = projects::path_names(value);
  const std::size_t skipped = projects::path_names(folder).size();
  std::string relative;
  for (std::size_t i = skipped; i < names.size(); ++i) {
    if (!relative.empty()) relative += '/';
    relative.append(names[i]);
  }
  relative = with_slashes(std::move(relative));
  // Checked after the join and the separator change, so it judges exactly the text that will be
  // stored. A value equal to the folder itself leaves an empty text and is refused, as is
  // `/p/flow/other/cat.png`, whose first name is neither `inputs` nor `outputs`.
  if (!is_workflow_media_reference(relative)) return std::unexpected(std::string(kInvalidMediaPath));
  return relative;
}

// Takes only a stored reference: a value that is already absolute is refused, so the rewrite
// cannot be applied twice. With the folder `/p/flow`, `outputs\cat.png` becomes
// `/p/flow/outputs/cat.png`.
CommandResult<std::string> absolute_media_path(const std::string& value, std::string_view folder) {
  if (!is_workflow_media_reference(value)) return std::unexpected(std::string(kInvalidMediaPath));
  return display_text(projects::join_path(folder, with_slashes(value)));
}

// On failure the members before the failing one are already changed, so the document must then be
// dropped, as read_metadata_document does.
CommandResult<void> rewrite_members(Json& document, std::string_view folder, MediaPathDirection direction) {
  for (const MemberPath path : kMediaPathMembers) {
    Json* member = member_at(document, path);
    // An absent member, or one holding null or another non-string, is left as it is and is no
    // failure.
    if (member == nullptr || !member->is_string()) continue;
    // This refers to the string inside the member, so the new text is built separately and
    // assigned only once it is complete.
    const std::string& value = member->get_ref<const std::string&>();
    auto rewritten = direction == MediaPathDirection::to_relative ? relative_media_path(value, folder)
                                                                  : absolute_media_path(value, folder);
    if (!rewritten) return std::unexpected(std::move(rewritten.error()));
    *member = std::move(*rewritten);
  }
  return {};
}

// A file name that, with ".json" added, still fits in one Linux name.
std::string metadata_file_name(std::string_view name) {
  std::string file_name = projects::safe_import_file_name(name);
  // A name ending in `.JSON` is kept with its own spelling, so no second suffix is added;
  // `cat.png` becomes `cat.png.json`.
  if (projects::ascii_lower(file_name).ends_with(".json")) return file_name;
  constexpr std::string_view suffix = ".json";
  // The cut comes before the suffix is added and leaves room for its five bytes; cutting
  // afterwards could remove `.json`, and the lookup would then pass the file over.
  file_name = std::string(projects::cut_text(file_name, file_name.size(), projects::max_name_bytes - suffix.size()));
  return file_name + std::string(suffix);
}

}  // namespace

// The result refers into `document`, which must outlive it.
const Json& metadata_target(const Json& document) {
  if (document.is_object()) {
    const auto& members = document.get_ref<const Json::object_t&>();
    if (const auto asset = members.find("asset"); asset != members.end()) return asset->second;
  }
  return document;
}

// The pointer leads into `value` and holds only while that document lives and is not changed.
const std::string* string_member(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* member = member_at(value, MemberPath(keys.begin(), keys.size()));
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

// The writer and the lookup both take the folder from here; a change that reached only one of them
// would hide stored documents.
std::string metadata_folder_of(std::string_view workflow_folder) {
  return projects::join_path(workflow_folder, "outputs/.zuvi/metadata/outputs");
}

std::string stored_document_text(const Json& document) {
  // Invalid UTF-8 inside a string is written as the replacement character; the default handler
  // would throw instead. The `false` keeps non-ASCII text unescaped.
  return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

CommandResult<Json> read_metadata_document(std::string_view text, std::string_view workflow_folder,
                                           MediaPathDirection direction) {
  ZUVI_TRY(document, core::json_read::parse_document(text));
  if (auto rewritten = rewrite_members(*document, workflow_folder, direction); !rewritten) {
    return std::unexpected(std::move(rewritten.error()));
  }
  return std::move(*document);
}

CommandResult<std::string> rewrite_metadata_media_paths(std::string_view text, std::string_view workflow_folder,
                                                        MediaPathDirection direction) {
  ZUVI_TRY(document, read_metadata_document(text, workflow_folder, direction));
  return stored_document_text(*document);
}

// The steps run from resolving the workflow, through the folder and the rewrite, to the size check
// and the write. Any failure before the write leaves an earlier document of that name untouched.
// The folder is made before the content is parsed, so it can exist even when the content is
// refused.
CommandResult<projects::ProjectFileEntry> write_workflow_asset_metadata_file(std::string_view workflow_path,
                                                                             std::string_view name,
                                                                             std::string_view content) {
  ZUVI_TRY(document, projects::resolve_workflow_path(workflow_path));
  const auto folder = projects::parent_path(*document);
  if (!folder) return std::unexpected("Missing workflow folder");
  const std::string metadata_folder = metadata_folder_of(*folder);
  const std::string file = projects::join_path(metadata_folder, metadata_file_name(name));

  if (auto made = platform::make_directories(metadata_folder); !made) {
    return std::unexpected("Failed to create workflow metadata folder '" + display_text(metadata_folder) +
                           "': " + core::os_error_text(made.error()));
  }
  // The size is measured on this rewritten text, not on `content`, since indentation and changed
  // paths alter the length. A text of exactly 16777216 bytes still passes.
  ZUVI_TRY(text, rewrite_metadata_media_paths(content, *folder, MediaPathDirection::to_relative));
  // A document that the lookup passes over would leave it answering an older
  // one for the same media: stale provenance, and no word of it.
  if (text->size() > max_metadata_document_bytes) {
    return std::unexpected("Workflow asset metadata is too large: " + std::to_string(text->size()) +
                           " bytes when stored, above the limit of 16 MiB (" +
                           std::to_string(max_metadata_document_bytes) + " bytes)");
  }
  // Replaced whole: a reader skips a document it cannot parse, so a torn
  // write would lose the output's provenance.
  if (auto written = file_helpers::write_file_atomically(file, *text); !written) {
    return std::unexpected("Failed to write workflow asset metadata '" + display_text(file) +
                           "': " + core::os_error_text(written.error()));
  }

  projects::ProjectFileEntry entry;
  entry.path = display_text(file);
  const auto file_name = projects::final_name(file);
  // The reply carries text, so a name that is not valid UTF-8 is replaced by the fixed one; the
  // file on disk keeps its own name.
  entry.name = file_name && projects::is_valid_utf8(*file_name) ? std::string(*file_name) : std::string(kUnnamedDocument);
  entry.kind = "document";
  const auto info = platform::status(file);
  // The document is already stored here, so a failed status gives a size of 0 rather than turning
  // a finished write into an error.
  entry.size_bytes = info ? static_cast<std::uint64_t>(info->st_size) : 0;
  return entry;
}

}  // namespace zuvi::outputs
