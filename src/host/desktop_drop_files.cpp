/*
 * Turns a drag's URI list into local paths, the paths into file records, and the records into the
 * JSON message for the page, then reads the page's answer back as a drop effect. Names and types
 * come from the path text alone; sizes are a separate step because that one has to ask the file
 * system. Nothing is kept between calls.
 */
#include "host/desktop_drop_files.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <memory>

#include "core/json_writer.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "platform/glib_text.hpp"

namespace zuvi::host {

namespace {

struct GStrvFree {
  void operator()(gchar** list) const { g_strfreev(list); }
};

// The path a `file:` URI names on this machine, or nothing.
std::optional<std::string> local_path_of(const char* uri, std::string_view machine_name) {
  gchar* host = nullptr;
  platform::GText path(g_filename_from_uri(uri, &host, nullptr));
  const platform::GText owned_host(host);
  if (!path) return std::nullopt;
  if (host != nullptr) {
    const std::string_view named(host);
    if (!named.empty() && named != "localhost" && named != machine_name) return std::nullopt;
  }
  std::string text(path.get());
  if (text.empty() || text.front() != '/' || !core::is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Trailing slashes go first, or a folder would get an empty name: "/home/a/" becomes "/home/a" and
// gives "a". The root "/" keeps its slash in the loop and gives an empty name.
std::string last_part(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// What the system's type table says of a name alone, as a browser types a
// dropped file; names it cannot tell get no type.
std::string type_of_name(const std::string& name) {
  gboolean uncertain = FALSE;
  // With no data passed, the guess rests on the name and the file is not opened.
  const platform::GText content_type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
  if (!content_type || uncertain != FALSE) return {};
  const platform::GText mime(g_content_type_get_mime_type(content_type.get()));
  if (!mime) return {};
  std::string type(mime.get());
  return type == "application/octet-stream" ? std::string() : type;
}

}  // namespace

DraggedFiles local_files_of_uri_list(std::string_view uri_list, std::string_view machine_name) {
  DraggedFiles files;
  const std::string text(uri_list);
  // GLib skips the list's "#" comment lines and ends the array with a null entry, which is what
  // stops the loop below.
  const std::unique_ptr<gchar*, GStrvFree> uris(g_uri_list_extract_uris(text.c_str()));
  if (!uris) return files;
  for (gchar** uri = uris.get(); *uri != nullptr; ++uri) {
    if (auto path = local_path_of(*uri, machine_name)) {
      files.paths.push_back(std::move(*path));
    } else {
      ++files.refused;
    }
  }
  return files;
}

std::vector<DraggedFile> described_files(const std::vector<std::string>& paths) {
  std::vector<DraggedFile> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) {
    DraggedFile file;
    file.path = path;
    file.name = last_part(path);
    file.type = type_of_name(file.name);
    files.push_back(std::move(file));
  }
  return files;
}

void read_sizes(std::vector<DraggedFile>& files) {
  for (DraggedFile& file : files) {
    const auto info = platform::status(file.path);
    // Folders, devices and failed lookups get no size, which the message writes as null, so an
    // empty file's 0 stays distinct.
    file.size = info && S_ISREG(info->st_mode) ? std::optional<std::uint64_t>(info->st_size) : std::nullopt;
  }
}

std::string desktop_drag_message(DragPhase phase, double x, double y, const std::vector<DraggedFile>& files,
                                 std::size_t refused) {
  core::JsonWriter writer;
  writer.begin_object();
  writer.member("phase", phase == DragPhase::over ? "over" : phase == DragPhase::leave ? "leave" : "drop");
  writer.member("x", x).member("y", y);
  writer.key("files").begin_array();
  for (const DraggedFile& file : files) {
    writer.begin_object().member("path", file.path).member("name", file.name).member("type", file.type);
    writer.key("size");
    if (file.size) {
      writer.unsigned_integer(*file.size);
    } else {
      writer.null();
    }
    writer.end_object();
  }
  writer.end_array();
  writer.member("refused", static_cast<std::uint64_t>(refused));
  writer.end_object();
  return writer.take();
}

// Matches are case-sensitive, and an empty answer counts as none.
DropEffect drop_effect_of(std::string_view answer) {
  if (answer == "copy") return DropEffect::copy;
  if (answer == "move") return DropEffect::move;
  if (answer == "link") return DropEffect::link;
  return DropEffect::none;
}

}  // namespace zuvi::host
