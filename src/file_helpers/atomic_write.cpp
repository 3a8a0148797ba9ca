#include "file_helpers/atomic_write.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"

namespace zuvi::file_helpers {

namespace {

void make_parents(const std::filesystem::path& target, const AtomicWriteOptions& options) {
  if (options.create_parents && target.has_parent_path() && !platform::holds_nul(target.native())) {
    // A folder that cannot be made shows as the write's own failure.
    (void)platform::make_directories(target.parent_path());
  }
}

// Whether `path` is `folder` or lies below it, component by component.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto inside = path.begin();
  for (const auto& name : folder) {
    if (name.empty()) continue;  // a trailing separator
    if (inside == path.end() || *inside != name) return false;
    ++inside;
  }
  return true;
}

// The folder the target's name lies in as the system finds it, links
// resolved: for a parent that does not exist yet, its nearest existing
// ancestor.
std::optional<std::filesystem::path> real_parent_of(const std::filesystem::path& target) {
  for (std::filesystem::path folder = target.parent_path();; folder = folder.parent_path()) {
    if (auto real = platform::canonical(folder.empty() ? std::filesystem::path(".") : folder)) return *real;
    if (folder.empty() || folder == folder.parent_path()) return std::nullopt;
  }
}

// Whether the studio would use the folder as a workflow's (a workflow's
// folder is simply its document's parent, whatever it is named): a file with
// the ".zvw" extension in any letter case beside an `outputs` folder, which
// every workflow the studio writes into has. Its `inputs` folder may be
// missing (an empty folder a version-control pull or an archive dropped):
// the studio still opens, saves and writes outputs there. A stray document
// alone in a high folder does not make all below it one. The folder is asked
// first, so only a folder laid out as a workflow is listed. One that cannot
// be listed still counts when it holds the document named after it.
bool is_workflow_folder(const std::filesystem::path& folder) {
  if (!platform::is_directory(folder / "outputs")) return false;
  const auto is_document = [&](std::string_view name) {
    return core::has_extension(name, "zvw") && platform::is_regular_file(folder / std::string(name));
  };
  if (auto directory = platform::Directory::open(folder)) {
    if (const auto document = directory->first_name_where(is_document)) return document->has_value();
  }
  return folder.has_filename() && is_document(folder.filename().native() + ".zvw");
}

// Whether `folder` or a folder above it is a workflow folder. A folder in
// `seen` was asked about already, and so were those above it.
bool in_workflow_folder(std::filesystem::path folder, std::vector<std::filesystem::path>& seen) {
  for (; !folder.empty(); folder = folder.parent_path()) {
    if (std::ranges::find(seen, folder) != seen.end()) return false;
    seen.push_back(folder);
    if (is_workflow_folder(folder)) return true;
    if (folder == folder.parent_path()) return false;
  }
  return false;
}

bool in_application_folder(const std::filesystem::path& path, const std::optional<std::filesystem::path>& real_parent) {
  for (const auto kind : {platform::KnownFolder::app_config, platform::KnownFolder::app_data,
                          platform::KnownFolder::app_cache}) {
    const auto folder = platform::known_folder(kind);
    if (!folder) continue;
    if (lies_within(path, folder->lexically_normal())) return true;
    // Reached through a link to a folder above it, as well.
    const auto real_folder = platform::canonical(*folder);
    if (real_parent && real_folder && lies_within(*real_parent, *real_folder)) return true;
  }
  return false;
}

}  // namespace

platform::FinalLink final_link_for_chosen_path(const std::filesystem::path& target) {
  if (platform::holds_nul(target.native())) return platform::FinalLink::replace;
  const std::filesystem::path path = target.lexically_normal();
  const std::optional<std::filesystem::path> real_parent = real_parent_of(target);
  if (in_application_folder(path, real_parent)) return platform::FinalLink::replace;
  // The folders the path names and those it lands in, links resolved: a
  // link to a workflow folder on the way, or an `outputs` folder that is a
  // link out of its workflow, each leaves one of the two in the workflow.
  std::vector<std::filesystem::path> seen;
  if (in_workflow_folder(path.parent_path(), seen)) return platform::FinalLink::replace;
  if (real_parent && in_workflow_folder(*real_parent, seen)) return platform::FinalLink::replace;
  return platform::FinalLink::write_through;
}

std::expected<void, int> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                               const AtomicWriteOptions& options) {
  make_parents(target, options);
  return platform::replace_file(target, bytes, options.final_link, options.required_bits);
}

std::expected<void, int> write_file_atomically_with(const std::filesystem::path& target, const AtomicFill& fill,
                                                    const AtomicWriteOptions& options) {
  make_parents(target, options);
  return platform::replace_file_with(target, fill, options.final_link, options.required_bits, options.placement_gate);
}

}  // namespace zuvi::file_helpers
