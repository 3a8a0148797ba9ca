/*
 * Makes the poster, thumbnail strip and waveform peaks of one media file, or finds those of an
 * earlier call. The request, the canonical path and the file's size and time are hashed into a key
 * that names the files. Each step runs only when its file is missing. Errors in resolving paths,
 * making folders or finding FFmpeg end the call, while errors in the later steps are gathered as
 * warnings. The result is then filled from what is on disk, not from what the steps answered.
 */
#include "timeline/media_cache.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>

#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "platform/random.hpp"
#include "core/siphash.hpp"
#include "core/utf8.hpp"
#include "ffmpeg/ffmpeg_location.hpp"
#include "ffmpeg/plain_input.hpp"
#include "platform/files.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "projects/workflow_folders.hpp"
#include "storage/storage_settings.hpp"
#include "timeline/ffmpeg_run.hpp"
#include "timeline/ffmpeg_text.hpp"
#include "timeline/waveform_peaks.hpp"

namespace zuvi::timeline {
namespace {

namespace fs = std::filesystem;

// The byte 0xFF never occurs in UTF-8, so it marks where a text ends: "ab" then "c" and "a" then
// "bc" give different bytes.
constexpr char field_end = '\xFF';
constexpr std::size_t max_warning_characters = 2000;

// Lowest byte first on every machine, so the key does not depend on the host's byte order: 258
// becomes 02 01 and six zero bytes.
void append_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void append_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void append_field(std::string& out, std::string_view text) {
  out.append(text);
  out.push_back(field_end);
}

std::string display(const fs::path& path) { return core::display_text(path.native()); }

std::optional<std::string> existing_file(const fs::path& path) {
  if (!platform::is_regular_file(path)) return std::nullopt;
  return display(path);
}

using ArgumentsFor = std::function<std::vector<std::string>(const std::string& output)>;

// One picture step. FFmpeg writes a fresh hidden file of the cache folder
// (still ending in ".jpg", which chooses its format), and that file takes the
// cache name only once FFmpeg succeeded: existence is all a later call checks,
// so a half-written file must never carry the name. FFmpeg runs inside the
// folder and is given the bare name, because it reads a '%' in an output path
// as a frame-number pattern and a folder such as "50%d" would send the
// picture elsewhere. Answers the failure's message, if any.
std::optional<std::string> make_picture(const fs::path& ffmpeg, const fs::path& folder, const std::string& name,
                                        const ArgumentsFor& arguments, std::string_view label) {
  const fs::path target = folder / name;
  if (platform::is_regular_file(target)) return std::nullopt;
  // `name` must end in ".jpg", as its last four characters are cut off without a check. For
  // "k-poster.jpg" the temporary is ".k-poster.", ten random characters and ".jpg"; the random
  // part keeps two runs for one key from writing into the same file.
  const std::string stem = name.substr(0, name.size() - std::string_view(".jpg").size());
  const std::string temporary = "." + stem + "." + platform::random_alphanumeric(10) + ".jpg";
  auto ran = run_ffmpeg(ffmpeg, arguments(temporary), label, folder);
  if (!ran) {
    (void)platform::remove_file(folder / temporary);
    return std::move(ran.error());
  }
  if (auto placed = platform::move_replacing(folder / temporary, target); !placed) {
    (void)platform::remove_file(folder / temporary);
    // FFmpeg can succeed without writing a picture (a stream without frames):
    // then there is simply none, as when it wrote nothing under the real name.
    if (placed.error() == ENOENT) return std::nullopt;
    return "Failed to write timeline cache file '" + display(target) + "': " + core::os_error_text(placed.error());
  }
  return std::nullopt;
}

CommandResult<void> make_folder(const fs::path& folder, std::string_view what) {
  if (auto made = platform::make_directories(folder); !made) {
    return std::unexpected("Failed to create timeline " + std::string(what) + " cache '" + display(folder) +
                           "': " + core::os_error_text(made.error()));
  }
  return {};
}

}  // namespace

MediaFileStamp media_file_stamp(const fs::path& path) {
  const auto info = platform::status(path);
  if (!info) return {};
  MediaFileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info->st_size);
  // A negative time would wrap to a huge unsigned number, so it is left at 0. The seconds are
  // widened to 128 bits before the multiplication. 2 s and 345678901 ns give 2345.
  if (info->st_mtim.tv_sec >= 0) {
    stamp.modified_ms = FileTimeMs{static_cast<std::uint64_t>(info->st_mtim.tv_sec)} * 1000 +
                        static_cast<std::uint64_t>(info->st_mtim.tv_nsec) / 1'000'000;
  }
  return stamp;
}

std::string media_cache_key_bytes(const TimelineMediaCacheRequest& request, std::string_view media_path,
                                  const MediaFileStamp& stamp) {
  // Order, field widths and markers all shape the key: after a change to them, files cached
  // earlier are no longer found.
  std::string bytes;
  append_field(bytes, media_path);
  append_field(bytes, request.kind);
  if (request.clip_id) {
    append_u64(bytes, 1);
    append_field(bytes, *request.clip_id);
  } else {
    append_u64(bytes, 0);
  }
  if (request.frame_count) {
    append_u64(bytes, 1);
    append_u32(bytes, *request.frame_count);
  } else {
    append_u64(bytes, 0);
  }
  // Stands for the strip's tile size, which strip_arguments sets on its own. If that size changes,
  // this text must change too, or strips of the old size would be found again.
  append_field(bytes, "strip-96x54");
  if (request.waveform_peak_count) {
    append_u64(bytes, 1);
    append_u64(bytes, *request.waveform_peak_count);
  } else {
    append_u64(bytes, 0);
  }
  append_u64(bytes, stamp.size);
  // The low 64 bits go first, then the high 64.
  append_u64(bytes, static_cast<std::uint64_t>(stamp.modified_ms));
  append_u64(bytes, static_cast<std::uint64_t>(stamp.modified_ms >> 64));
  return bytes;
}

std::string media_cache_key(const TimelineMediaCacheRequest& request, std::string_view media_path,
                            const MediaFileStamp& stamp) {
  return core::hex_u64(core::siphash_1_3(media_cache_key_bytes(request, media_path, stamp)));
}

std::uint32_t strip_tile_count(std::optional<std::uint32_t> frame_count) {
  return frame_count ? std::clamp<std::uint32_t>(*frame_count, 3, 120) : 8;
}

std::string strip_rate_text(std::uint32_t tiles, std::optional<double> duration_seconds) {
  // NaN fails the finite check and so falls back too. 8 tiles without a duration give 8 / 5 =
  // "1.600000"; 120 tiles over 10 s would be 12 and are held at "8.000000"; 3 tiles over 60 s
  // would be 0.05 and are raised to "0.100000".
  const double duration =
      duration_seconds && std::isfinite(*duration_seconds) && *duration_seconds > 0.1 ? *duration_seconds : 5.0;
  return fixed_text(std::clamp(static_cast<double>(tiles) / duration, 0.1, 8.0), 6);
}

std::uint64_t waveform_peak_count(std::optional<std::uint64_t> requested) {
  return requested ? std::clamp<std::uint64_t>(*requested, 96, 12000) : 640;
}

// The -2 lets FFmpeg pick the height that keeps the picture's shape, rounded to an even number.
std::vector<std::string> poster_arguments(const fs::path& media, const std::string& output) {
  return {"-y", "-hide_banner", "-loglevel", "error",        "-ss", "0", "-i", media.native(), "-frames:v", "1",
          "-vf", "scale=320:-2", output};
}

// Scaling with "increase" makes the frame cover 96 x 54 and the crop takes off the excess, so
// there are no bars. `tile` then joins the frames into one row, which leaves a single output
// frame: 8 tiles make 768 x 54.
std::vector<std::string> strip_arguments(const fs::path& media, const std::string& output, std::uint32_t tiles,
                                         std::string_view rate) {
  return {"-y", "-hide_banner", "-loglevel", "error", "-i", media.native(), "-vf",
          "fps=" + std::string(rate) + ",scale=96:54:force_original_aspect_ratio=increase,crop=96:54,tile=" +
              std::to_string(tiles) + "x1",
          "-frames:v", "1", output};
}

CommandResult<fs::path> timeline_cache_root(const std::optional<std::string>& workflow_path) {
  // A path of blanks alone counts as none.
  if (workflow_path && !projects::trim_text(*workflow_path).empty()) {
    ZUVI_TRY(document, projects::resolve_workflow_path(*workflow_path));
    ZUVI_CHECK(projects::ensure_workflow_folders(*document));
    const auto folder = projects::parent_path(*document);
    if (!folder) return std::unexpected("Missing workflow folder");
    return fs::path(*folder) / "outputs" / "timeline";
  }
  ZUVI_TRY(cache, storage::default_cache_dir());
  return *cache / "timeline";
}

CommandResult<TimelineMediaCacheResult> build_timeline_media_cache(const projects::WorkflowFileRoots& roots,
                                                                   const TimelineMediaCacheRequest& request) {
  ZUVI_TRY(resolved, projects::resolve_media_path(roots, request.path));
  const fs::path media = *resolved;
  // The key is made from the canonical path, so that different spellings of one file's path can
  // share their cache files.
  const std::string canonical = projects::canonical_or_unchanged(*resolved);

  TimelineMediaCacheResult result;
  result.cache_key = media_cache_key(request, canonical, media_file_stamp(canonical));
  result.path = core::display_text(canonical);

  ZUVI_TRY(root, timeline_cache_root(request.workflow_path));
  const fs::path thumbnails = *root / "thumbnails";
  const fs::path waveforms = *root / "waveforms";
  ZUVI_CHECK(make_folder(thumbnails, "thumbnail"));
  ZUVI_CHECK(make_folder(waveforms, "waveform"));

  // Trimmed and lower-cased only for the choice of steps. The key was made from the kind as
  // received, so "Video" and "video" run the same steps under different keys.
  const std::string kind = projects::ascii_lower(projects::trim_text(request.kind));
  // An image is its own poster and strip, so FFmpeg is not needed.
  if (kind == "image") {
    result.poster_path = result.path;
    result.thumbnail_strip_path = result.path;
    return result;
  }
  // Other kinds get the key and path alone, with no error.
  if (kind != "video" && kind != "audio") return result;

  ZUVI_TRY(ffmpeg, ffmpeg::require_ffmpeg());
  std::vector<std::string> warnings;
  const auto note = [&warnings](std::optional<std::string> failure) {
    if (failure) warnings.push_back(std::move(*failure));
  };

  const fs::path poster = thumbnails / (result.cache_key + "-poster.jpg");
  const fs::path strip = thumbnails / (result.cache_key + "-strip.jpg");
  const fs::path peaks = waveforms / (result.cache_key + "-peaks.json");
  // Each step below skips a file it already made; the media is handed over
  // all the same (a path without '%' is taken as it is, at no cost).
  std::optional<ffmpeg::PlainInput> input;
  if (auto made = ffmpeg::PlainInput::make(media)) {
    input.emplace(std::move(*made));
  } else {
    note(ffmpeg::plain_input_failure(media, made.error()));
  }
  // `input` stays alive to the end of the function because the steps read through its path.
  // Without it no step runs, yet files from an earlier call are still reported below.
  if (input && kind == "video") {
    note(make_picture(
        *ffmpeg, thumbnails, poster.filename().native(),
        [&](const std::string& output) { return poster_arguments(input->path(), output); }, "prepare timeline poster"));
    const std::uint32_t tiles = strip_tile_count(request.frame_count);
    const std::string rate = strip_rate_text(tiles, request.duration_seconds);
    note(make_picture(
        *ffmpeg, thumbnails, strip.filename().native(),
        [&](const std::string& output) { return strip_arguments(input->path(), output, tiles, rate); },
        "prepare timeline thumbnail strip"));
  }
  // Runs for audio and video alike.
  if (input && !platform::is_regular_file(peaks)) {
    auto built = build_waveform_peaks(*ffmpeg, input->path(), peaks, waveform_peak_count(request.waveform_peak_count));
    if (!built) warnings.push_back(std::move(built.error()));
  }
  if (kind == "video") {
    result.poster_path = existing_file(poster);
    result.thumbnail_strip_path = existing_file(strip);
    // A missing strip is replaced by the poster, which may itself be missing.
    if (!result.thumbnail_strip_path) result.thumbnail_strip_path = result.poster_path;
  }
  result.waveform_peak_path = existing_file(peaks);

  if (!warnings.empty()) {
    std::string joined;
    for (const std::string& warning : warnings) joined += (joined.empty() ? "" : " ") + warning;
    result.warning = std::string(
        core::cut_text(joined, max_warning_characters, std::numeric_limits<std::size_t>::max()));
  }
  return result;
}

}  // namespace zuvi::timeline
