#pragma once

#include <expected>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/files.hpp"

namespace zuvi::file_helpers {

struct AtomicWriteOptions {
  // Create missing parent folders first.
  bool create_parents = false;
  // What becomes of a link at the target: replaced unless the file is the
  // user's own, which may be linked on purpose.
  platform::FinalLink final_link = platform::FinalLink::replace;
  // Permission bits added to those kept from the file replaced: S_IRUSR |
  // S_IWUSR for a file the application must be able to read and write again.
  mode_t required_bits = 0;
  // When set, the complete file replaces the target only through this gate:
  // a stop that came first leaves the target as it was (ECANCELED).
  core::StopGate* placement_gate = nullptr;
};

// Replaces (or creates) `target` with `bytes` so that readers see either the
// old or the new content, never a mix: a staged write of the platform layer
// (platform::replace_file, which says what it follows, keeps and refuses).
// On failure no temporary file is left behind and the target is untouched;
// temporaries that an earlier write of the target left when its process was
// killed are removed. The error is the errno value of the step that failed.
std::expected<void, int> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                               const AtomicWriteOptions& options = {});

// What a write does with a link at a path the user chose in a dialog (a
// layout export, a remote output saved): such a file may be kept as a link
// on purpose, to a synced folder say, so the write goes through the link to
// the file it names (platform::FinalLink::write_through). A path inside a
// workflow folder (any folder the studio opens a `.zvw` document in as its
// workflow, whatever the folder is named: a renamed or copied workflow is
// opened as one) or inside one of the application's own folders (settings,
// data, cache) is written there by the application as well, where a link can
// only have been planted: it keeps the replace rule of every other write
// there. Both the folders the path
// names and the folder it lands in with links resolved (for a folder not
// made yet, its nearest existing ancestor) are asked, so a link to such a
// folder on the way leads into it, not out of the rule.
platform::FinalLink final_link_for_chosen_path(const std::filesystem::path& target);

// Writes the content `fill` puts into the staged file's descriptor (a body
// streamed as it arrives), with the same guarantees; a fill that fails, with
// the errno value it answers, leaves the target untouched.
using AtomicFill = std::function<std::expected<std::uint64_t, int>(int fd)>;
std::expected<void, int> write_file_atomically_with(const std::filesystem::path& target, const AtomicFill& fill,
                                                    const AtomicWriteOptions& options = {});

}  // namespace zuvi::file_helpers
