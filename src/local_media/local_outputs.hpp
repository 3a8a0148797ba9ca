#pragma once

// The output files of every workflow under the default workflow folder (and
// optionally one more workflow), each joined with what its metadata document
// says about it, newest first, at most 600. Every listed file and thumbnail
// is allowed in the asset scope before the reply goes out. Read-only; what
// cannot be read is passed over in silence.
//
//   list_local_outputs  (async)  workflowPath? -> [LocalOutputEntry]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_writer.hpp"
#include "local_media/allow_asset_file.hpp"
#include "projects/workflow_file_roots.hpp"

namespace zuvi::local_media {

struct LocalOutputEntry {
  std::string path;
  std::string name;
  std::string kind;
  std::uint64_t size_bytes = 0;
  std::uint64_t modified_at_ms = 0;
  std::string workflow_path;
  std::string workflow_name;
  std::optional<std::string> key;             // left out when absent
  std::optional<std::string> thumbnail_path;  // left out when absent
  std::optional<std::string> model_name;      // left out when absent
  std::optional<std::string> metadata_path;   // left out when absent
};

void write_json(core::JsonWriter& out, const LocalOutputEntry& value);

inline constexpr std::size_t kMaxLocalOutputs = 600;
// How far below the root workflow folders are looked for.
inline constexpr int kMaxWorkflowDepth = 4;

// The workflow documents under `root`, depth first: a folder holding a
// `.zvw` file and an `outputs` folder is a workflow and is not entered;
// `inputs`, `outputs`, `node_modules` and dot folders (but `.runtime`) are
// never entered; each folder is read once, however many links lead to it.
std::vector<std::string> find_workflow_files(std::string_view root);

// A path text for matching only: repeated '/' collapsed, "." components
// dropped, invalid UTF-8 shown as U+FFFD.
std::string normalize_path_text(std::string_view path);

// The whole job over the workflows under `root` and, when the resolver takes
// it, the workflow of `workflow_path`.
std::vector<LocalOutputEntry> list_local_outputs(const projects::WorkflowFileRoots& roots, std::string_view root,
                                                 std::optional<std::string_view> workflow_path,
                                                 const AllowAssetFile& allow);

}  // namespace zuvi::local_media
