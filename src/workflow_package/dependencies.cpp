#include "workflow_package/dependencies.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/propagate.hpp"
#include "platform/files.hpp"
#include "projects/path_text.hpp"

namespace zuvi::workflow_package {

namespace {

using core::json_read::Json;

// A reference is relative to the workflow folder and names a file inside
// `inputs` or `outputs` (with their letter case); '/' and '\' both separate,
// repeated separators and inner "." count for nothing, and anything that
// could climb out or start elsewhere (a drive, a root, "..", a leading ".")
// is refused.
std::optional<std::string> inside_package(std::string_view reference) {
  const projects::PortableComponents parts = projects::portable_components(reference);
  if (parts.has_prefix || parts.has_root || parts.has_parent || parts.names.empty()) return std::nullopt;
  const std::size_t first = reference.find_first_of("/\\");
  if (reference.substr(0, first) == ".") return std::nullopt;
  if (parts.names.front() != "inputs" && parts.names.front() != "outputs") return std::nullopt;
  std::string relative;
  for (const std::string_view name : parts.names) {
    if (!relative.empty()) relative += '/';
    relative.append(name);
  }
  return relative;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto& members = object.get_ref<const Json::object_t&>();
  const auto found = members.find(key);
  return found == members.end() ? nullptr : &found->second;
}

// Calls `visit` for each element of `array` while it succeeds; a value that
// is missing or not an array has none.
template <class Visit>
CommandResult<void> each_element(const Json* array, Visit&& visit) {
  if (array == nullptr || !core::json_read::is_sequence(*array)) return {};
  CommandResult<void> result;
  core::json_read::for_each_element(*array, [&](const Json& element) {
    result = visit(element);
    return result.has_value();
  });
  return result;
}

template <class Visit>
CommandResult<void> each_of(const Json& object, std::string_view key, Visit&& visit) {
  return each_element(member(object, key), std::forward<Visit>(visit));
}

// A clip's or a director source's `asset`, then its `source`.
CommandResult<void> check_asset_then_source(std::string_view folder, const Json& holder) {
  for (const std::string_view key : {"asset", "source"}) {
    if (const Json* record = member(holder, key)) {
      if (auto checked = check_workflow_dependency(folder, *record); !checked) return checked;
    }
  }
  return {};
}

}  // namespace

CommandResult<void> check_workflow_dependency(std::string_view folder, const Json& record) {
  static constexpr std::array<std::string_view, 6> keys = {"path",          "projectPath",    "metadataPath",
                                                           "thumbnailPath", "firstFramePath", "lastFramePath"};
  for (const std::string_view key : keys) {
    const Json* value = member(record, key);
    if (value == nullptr || !value->is_string()) continue;
    const std::string& reference = value->get_ref<const std::string&>();
    const auto relative = inside_package(reference);
    if (!relative || !platform::is_regular_file(projects::join_path(folder, *relative))) {
      return std::unexpected("Missing or external workflow dependency: " + projects::display_text(reference));
    }
  }
  return {};
}

CommandResult<void> validate_workflow_dependencies(std::string_view folder, std::string_view text) {
  ZUVI_TRY(parsed, core::json_read::parse_compact(text));
  const Json& document = *parsed;
  const Json* kind = member(document, "kind");
  if (kind == nullptr || !kind->is_string() || kind->get_ref<const std::string&>() != "zuvi.workflow") {
    return std::unexpected("Invalid workflow document");
  }
  const auto check = [&](const Json& record) { return check_workflow_dependency(folder, record); };

  if (auto checked = each_of(document, "assets", check); !checked) return checked;

  static const Json none;
  const Json* graph = member(document, "graph");
  auto nodes = each_of(graph ? *graph : none, "nodes", [&](const Json& node) -> CommandResult<void> {
    const Json* inputs = member(node, "directInputAssets");
    if (inputs == nullptr || !inputs->is_object()) return {};
    // The object's members are held in byte order of their names.
    for (const auto& entry : inputs->get_ref<const Json::object_t&>()) {
      if (auto checked = each_element(&entry.second, check); !checked) return checked;
    }
    return {};
  });
  if (!nodes) return nodes;

  const Json* timeline = member(document, "timeline");
  const Json& line = timeline ? *timeline : none;
  auto tracks = each_of(line, "tracks", [&](const Json& track) {
    return each_of(track, "clips", [&](const Json& clip) { return check_asset_then_source(folder, clip); });
  });
  if (!tracks) return tracks;
  return each_of(line, "directorClips", [&](const Json& clip) {
    return each_of(clip, "sources", [&](const Json& source) { return check_asset_then_source(folder, source); });
  });
}

}  // namespace zuvi::workflow_package
