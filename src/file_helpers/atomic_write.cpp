#include "file_helpers/atomic_write.hpp"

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

bool is_workflow_folder(const std::filesystem::path& folder) {
  return folder.has_filename() && platform::name_is_taken(folder / (folder.filename().native() + ".zvw"));
}

bool in_application_folder(const std::filesystem::path& path) {
  const auto real_parent = platform::canonical(path.parent_path());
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
  if (in_application_folder(path)) return platform::FinalLink::replace;
  for (std::filesystem::path folder = path.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
    if (is_workflow_folder(folder)) return platform::FinalLink::replace;
  }
  return platform::FinalLink::write_through;
}

std::expected<void, int> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                               const AtomicWriteOptions& options) {
  make_parents(target, options);
  return platform::replace_file(target, bytes, options.final_link);
}

std::expected<void, int> write_file_atomically_with(const std::filesystem::path& target, const AtomicFill& fill,
                                                    const AtomicWriteOptions& options) {
  make_parents(target, options);
  return platform::replace_file_with(target, fill, options.final_link);
}

}  // namespace zuvi::file_helpers
