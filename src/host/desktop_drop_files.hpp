#pragma once

// The files of a drag that comes from outside the application, as the page
// is told of them: the drag's URI list read into local paths, and the
// message that hands them to the page's drop code.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvi::host {

struct DraggedFiles {
  std::vector<std::string> paths;  // absolute, valid UTF-8, in the list's order
  std::size_t refused = 0;         // entries that name nothing on this machine
};

// Reads a `text/uri-list`: only `file:` URIs whose host is empty,
// "localhost" or `machine_name` are taken; other schemes, other machines,
// relative or undecodable names, and names that are not valid UTF-8 (which
// no command could carry) are counted as refused.
DraggedFiles local_files_of_uri_list(std::string_view uri_list, std::string_view machine_name);

struct DraggedFile {
  std::string path;
  std::string name;  // the path's last part
  std::string type;  // the MIME type its name suggests, or empty
  std::optional<std::uint64_t> size;  // known only once the drop is read
};

// The dragged files with names and types, which cost no file access.
std::vector<DraggedFile> described_files(const std::vector<std::string>& paths);

// Reads each file's size through its links; a file that cannot be read keeps
// none, and its import is what refuses it. Touches the disk: never on the
// main thread.
void read_sizes(std::vector<DraggedFile>& files);

enum class DragPhase { over, leave, drop };

// The page's drag message: {"phase","x","y","files":[{"path","name","type","size"}],"refused"}.
std::string desktop_drag_message(DragPhase phase, double x, double y, const std::vector<DraggedFile>& files,
                                 std::size_t refused);

// The effect the page answered, as a GDK drag action: "copy", "move" and
// "link" as such, anything else none.
enum class DropEffect { none, copy, move, link };
DropEffect drop_effect_of(std::string_view answer);

}  // namespace zuvi::host
