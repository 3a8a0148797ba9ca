#include "workflow_package/package_save.hpp"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "platform/random.hpp"
#include "platform/files.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "projects/workflow_folders.hpp"
#include "workflow_package/atomic_text.hpp"
#include "workflow_package/dependencies.hpp"

namespace zuvi::workflow_package {

namespace {

using projects::display_text;
using projects::join_path;

#ifdef ZUVI_TEST_HOOKS
std::atomic<int> failure_before_rename{0};
#endif

constexpr std::string_view staging_prefix = ".workflow-save-";

CommandResult<std::string> canonical_text(const std::string& path) {
  auto resolved = platform::canonical(path);
  if (!resolved) return std::unexpected(core::os_error_text(resolved.error()));
  return std::move(*resolved);
}

// The staging folder of one save: removed with everything in it unless the
// save hands it over.
class StagingFolder {
 public:
  static CommandResult<StagingFolder> create(const std::string& container) {
    std::string path;
    for (int attempt = 0; attempt < 32; ++attempt) {
      path = join_path(container, std::string(staging_prefix) + platform::random_alphanumeric(6));
      auto made = platform::make_directory(path);
      if (made) return StagingFolder(std::move(path));
      if (made.error() != EEXIST) return std::unexpected(creation_failure(made.error(), path));
    }
    return std::unexpected(creation_failure(EEXIST, path));
  }

  StagingFolder(StagingFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  StagingFolder& operator=(StagingFolder&&) = delete;
  ~StagingFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Links inside are removed as links; nothing outside is touched.
    std::filesystem::remove_all(path_, ignored);
  }

  [[nodiscard]] const std::string& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  explicit StagingFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Copies a file or a whole folder (names beginning with '.' included),
// keeping permission bits and modification times. A link anywhere answers
// "Linked files cannot be packaged: <it>"; anything that is neither a file
// nor a folder (a FIFO would block the copy, a device would never end)
// answers "Special files cannot be packaged: <it>"; both before a byte of it
// is read.
CommandResult<void> copy_package_tree(const std::string& from, const std::string& to) {
  const auto entry = platform::link_status(from);
  if (!entry) return std::unexpected(core::os_error_text(entry.error()));
  if (S_ISLNK(entry->st_mode)) return std::unexpected("Linked files cannot be packaged: " + display_text(from));
  if (S_ISREG(entry->st_mode)) {
    auto source = platform::open_regular_file(platform::current_folder, from, false);
    if (!source) {
      // Replaced by something else since it was looked at.
      if (source.error().not_regular) return std::unexpected("Special files cannot be packaged: " + display_text(from));
      return std::unexpected(core::os_error_text(source.error().error));
    }
    auto copy = platform::create_file_exclusive(to, source->info.st_mode & 07777);
    if (!copy) return std::unexpected(core::os_error_text(copy.error()));
    if (auto copied = platform::copy_of(*source)(copy->get()); !copied) {
      return std::unexpected(core::os_error_text(copied.error()));
    }
    return {};
  }
  if (!S_ISDIR(entry->st_mode)) return std::unexpected("Special files cannot be packaged: " + display_text(from));

  if (auto made = platform::make_directories(to); !made) return std::unexpected(core::os_error_text(made.error()));
  auto directory = platform::Directory::open(from);
  if (!directory) return std::unexpected(core::os_error_text(directory.error()));
  const auto listing = directory->read_all();
  if (listing.error != 0) return std::unexpected(core::os_error_text(listing.error));
  for (const platform::DirectoryEntry& child : listing.entries) {
    if (auto copied = copy_package_tree(join_path(from, child.name), join_path(to, child.name)); !copied) return copied;
  }
  return {};
}

CommandResult<void> save_in_place(const std::string& target, std::string_view content) {
  ZUVI_TRY(folder, projects::workflow_dir_of(target));
  if (auto checked = validate_workflow_dependencies(*folder, content); !checked) return checked;
  return write_text_atomically(target, content);
}

CommandResult<void> save_new_package(const std::string& source, const std::string& target, std::string_view content) {
  const auto folder = projects::parent_path(target);
  const auto container = folder ? projects::parent_path(*folder) : std::nullopt;
  if (!container) return std::unexpected("Missing workflow directory");
  if (platform::exists(*folder)) {
    return std::unexpected("Choose a new workflow folder; '" + display_text(*folder) + "' already exists.");
  }
  ZUVI_TRY(source_folder, projects::workflow_dir_of(source));
  ZUVI_TRY(real_source, canonical_text(*source_folder));
  const auto inside_source = [&](const std::string& real_container) -> CommandResult<void> {
    if (projects::path_starts_with(real_container, *real_source)) {
      return std::unexpected("Choose a destination outside the current workflow folder.");
    }
    return {};
  };
  // Judged before the container is made, so a refused destination leaves no
  // empty folder behind in the current workflow.
  const auto planned_container = projects::canonical_through_ancestors(*container);
  if (!planned_container) return std::unexpected(core::os_error_text(ENOENT));
  if (auto outside = inside_source(*planned_container); !outside) return outside;
  if (auto made = platform::make_directories(*container); !made) {
    return std::unexpected(core::os_error_text(made.error()));
  }
  // Once more as made: a link put in its way meanwhile may lead elsewhere.
  ZUVI_TRY(real_container, canonical_text(*container));
  if (auto outside = inside_source(*real_container); !outside) return outside;

  ZUVI_TRY(staging, StagingFolder::create(*container));
  if (auto made = projects::create_workflow_package_dirs(staging->path()); !made) return made;
  for (const std::string_view part : {"inputs", "outputs"}) {
    const std::string from = join_path(*real_source, part);
    if (!platform::exists(from)) continue;
    if (auto copied = copy_package_tree(from, join_path(staging->path(), part)); !copied) return copied;
  }
  if (auto checked = validate_workflow_dependencies(staging->path(), content); !checked) return checked;
  if (auto written = write_text_atomically(join_path(staging->path(), *projects::final_name(target)), content);
      !written) {
    return written;
  }
#ifdef ZUVI_TEST_HOOKS
  if (const int injected = failure_before_rename.load(); injected != 0) {
    return std::unexpected(core::os_error_text(injected));
  }
#endif
  // Never a plain rename: it would replace an empty folder that appeared
  // meanwhile, merging this package into someone else's.
  if (auto moved = platform::move_no_replace(staging->path(), *folder); !moved) {
    return std::unexpected(core::os_error_text(moved.error()));
  }
  staging->keep();
  return {};
}

// `source` is the resolved current document, `target` the document to
// write (already placed in a folder named after its stem).
CommandResult<void> save_workflow_as(const std::string& source, const std::string& target, std::string_view content) {
  if (platform::exists(target)) {
    ZUVI_TRY(real_source, canonical_text(source));
    ZUVI_TRY(real_target, canonical_text(target));
    if (projects::paths_equal(*real_source, *real_target)) return save_in_place(target, content);
  }
  return save_new_package(source, target, content);
}

}  // namespace

#ifdef ZUVI_TEST_HOOKS
void set_save_failure_before_rename(int error_number) { failure_before_rename = error_number; }
#endif

CommandResult<std::string> save_workflow_package(std::string_view source, std::string_view destination,
                                                 std::string_view content) {
  auto current = projects::resolve_workflow_path(source);
  if (!current) return current;
  auto target = destination == source ? current : projects::workflow_save_path(destination);
  if (!target) return target;
  ZUVI_CHECK(save_workflow_as(*current, *target, content));
  return display_text(*target);
}

}  // namespace zuvi::workflow_package
