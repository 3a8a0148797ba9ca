/*
 * Gives FFmpeg a path it reads literally. A path without '%' passes through and the object owns
 * nothing; for any other, make creates a private folder with one link in it, and the destructor
 * removes both, so the object has to outlive the FFmpeg run that uses its path. is_gif_file stands
 * apart and judges a file by its first six bytes.
 */
#include "ffmpeg/plain_input.hpp"

#include <cctype>
#include <system_error>
#include <utility>

#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "platform/links.hpp"

namespace zuvi::ffmpeg {
namespace {

// The media's extension with its dot, which tells FFmpeg the picture format,
// when it is a plain one: 1 to 12 ASCII letters or digits.
std::string plain_extension(const std::filesystem::path& media) {
  const std::string extension = media.filename().extension().native();
  // The size counts the dot, so ".png" is 4; an empty answer leaves the link named just "input".
  if (extension.size() < 2 || extension.size() > 13) return {};
  for (std::size_t i = 1; i < extension.size(); ++i) {
    if (std::isalnum(static_cast<unsigned char>(extension[i])) == 0) return {};
  }
  return extension;
}

}  // namespace

bool may_read_as_pattern(std::string_view path) { return path.find('%') != std::string_view::npos; }

std::expected<PlainInput, int> PlainInput::make(const std::filesystem::path& media) {
  PlainInput input;
  if (!may_read_as_pattern(media.native())) {
    input.path_ = media;
    return input;
  }
  // A relative target would be read from the link's own folder.
  std::error_code error;
  const std::filesystem::path target = std::filesystem::absolute(media, error);
  if (error) return std::unexpected(error.value());
  std::filesystem::path parent = platform::temp_dir();
  // The link's own path must be free of '%' as well, or FFmpeg would again take it for a pattern.
  if (may_read_as_pattern(parent.native())) parent = "/tmp";
  auto folder = platform::make_private_folder(parent, ".zuvi-ffmpeg-input-");
  if (!folder) return std::unexpected(folder.error());
  // Set before the link is made, so that when linking fails the destructor still removes the
  // folder.
  input.folder_ = *folder;
  input.path_ = *folder / ("input" + plain_extension(media));
  if (auto linked = platform::make_symlink(target, input.path_); !linked) return std::unexpected(linked.error());
  return input;
}

// Emptying the source's folder_ leaves a single owner; otherwise the moved-from object would
// delete the link while it is in use.
PlainInput::PlainInput(PlainInput&& other) noexcept
    : path_(std::move(other.path_)), folder_(std::exchange(other.folder_, {})) {}

PlainInput::~PlainInput() {
  // The link goes before its folder, since only an empty folder can be removed.
  if (folder_.empty()) return;
  (void)platform::remove_file(path_);
  (void)platform::remove_empty_directory(folder_);
}

std::string plain_input_failure(const std::filesystem::path& media, int error) {
  return "Failed to prepare '" + core::display_text(media.native()) + "' for FFmpeg: " + core::os_error_text(error);
}

bool is_gif_file(const std::filesystem::path& path) {
  auto file = platform::open_regular_file(platform::current_folder, path, true);
  if (!file) return false;
  char head[6];
  std::size_t filled = 0;
  // One read may give fewer bytes than asked, so reading goes on until six are there; a shorter
  // file is no GIF.
  while (filled < sizeof head) {
    auto got = platform::read_some(file->fd.get(), head + filled, sizeof head - filled);
    if (!got || *got == 0) return false;
    filled += *got;
  }
  const std::string_view signature(head, sizeof head);
  return signature == "GIF87a" || signature == "GIF89a";
}

}  // namespace zuvi::ffmpeg
