/*
 * Turns a timeline request into the values and clip lists of a render plan. Free-form settings
 * such as resolution, aspect ratio and frame rate fall back to defaults or are clamped rather than
 * refused; only a failed media lookup is an error. Clips are gathered in two passes, pictures then
 * sound. The picture pass keeps one layer per track and cuts away what earlier layers cover, while
 * the sound pass keeps its clips whole.
 */
#include "timeline/render_request.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/propagate.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "projects/item_names.hpp"

namespace zuvi::timeline {

namespace {

constexpr double default_ratio = 16.0 / 9.0;
constexpr double shortest_piece = 0.001;

// Case and surrounding blanks don't matter. Anything not listed, an empty text included, gives
// 720.
std::uint32_t preset_height(std::string_view resolution) {
  const std::string preset = core::ascii_lower(core::trim_text(resolution));
  if (preset == "480p") return 480;
  if (preset == "1080p") return 1080;
  if (preset == "1440p") return 1440;
  if (preset == "2160p" || preset == "4k") return 2160;
  return 720;
}

std::optional<double> parse_positive(std::string_view text) {
  text = core::trim_text(text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number, so "16x" is refused; the negated test also refuses NaN.
  if (error != std::errc() || end != text.data() + text.size() || !(value > 0)) return std::nullopt;
  return value;
}

// "16/9" and "16:9" read alike, and whatever follows a second separator is ignored: "4:3:2" counts
// as 4:3.
double aspect_ratio_value(std::string_view text) {
  std::string ratio(text);
  std::replace(ratio.begin(), ratio.end(), '/', ':');
  const std::size_t colon = ratio.find(':');
  if (colon == std::string::npos) return default_ratio;
  const std::string_view rest = std::string_view(ratio).substr(colon + 1);
  const auto first = parse_positive(std::string_view(ratio).substr(0, colon));
  const auto second = parse_positive(rest.substr(0, rest.find(':')));
  if (!first || !second) return default_ratio;
  return *first / *second;
}

// The last component of the name read as a path; the whole name when it has
// none ("", "..", "/").
std::string_view last_component(std::string_view name) {
  std::string_view rest = name;
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  const std::size_t slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return name;
  return last;
}

std::string_view trim_dots_and_spaces(std::string_view text) {
  const auto unwanted = [](char c) { return c == '.' || c == ' '; };
  while (!text.empty() && unwanted(text.front())) text.remove_prefix(1);
  while (!text.empty() && unwanted(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
    std::size_t length = 1;
    core::decode_utf8_at(text, pos, length);
    // Advances by at least one byte, so the loop ends even if a decode reports no length. Whole
    // decoded steps keep the cut from splitting a character.
    pos += std::max<std::size_t>(length, 1);
  }
  return text.substr(0, std::min(pos, text.size()));
}

// Negative times become 0 and a missing volume becomes 1, with 4 as the upper limit. The source
// end is passed on unchecked.
RenderPlanClip plan_clip(const RenderTimelineClip& clip, std::optional<std::filesystem::path> media) {
  RenderPlanClip out;
  out.kind = clip.kind;
  out.media_path = std::move(media);
  out.start_seconds = std::max(clip.start_seconds, 0.0);
  out.duration_seconds = std::max(clip.duration_seconds, 0.0);
  out.source_in_seconds = std::max(clip.source_in_seconds.value_or(0), 0.0);
  out.source_out_seconds = clip.source_out_seconds;
  out.volume = std::clamp(clip.volume.value_or(1), 0.0, 4.0);
  return out;
}

struct Interval {
  double start = 0;
  double end = 0;
};

}  // namespace

RenderGeometry timeline_render_geometry(std::string_view resolution, std::string_view aspect_ratio) {
  const std::uint32_t height = preset_height(resolution);
  constexpr double largest = std::numeric_limits<std::uint32_t>::max();
  const double rounded = std::round(aspect_ratio_value(aspect_ratio) * height);
  // Clamped while still a double, because converting a value outside the integer's range is
  // undefined.
  auto width = static_cast<std::uint64_t>(std::clamp(rounded, 0.0, largest));
  // The width is made even, normally upwards: 16:9 at 480 gives 853.33, rounded to 853, then 854.
  // The largest 32-bit value is odd and has no room above it, so it steps down instead.
  if (width % 2 == 1) width = width == static_cast<std::uint64_t>(largest) ? width - 1 : width + 1;
  if (width < 3) width = 2;
  return {static_cast<std::uint32_t>(width), height};
}

std::string timeline_render_file_name(std::string_view name, std::string_view stamp) {
  const std::string safe = projects::sanitize_file_name(last_component(name));
  // The length limit is applied before the extension is removed, so a trailing ".mp4" counts
  // towards it and one cut in half stays in the stem.
  std::string_view stem = first_characters(trim_dots_and_spaces(safe), projects::max_name_chars);
  if (stem.size() >= 4 && core::equals_ignoring_ascii_case(stem.substr(stem.size() - 4), ".mp4")) {
    stem.remove_suffix(4);
  }
  // A stem left blank, for example by a name made only of dots, gets a fixed one.
  const std::string chosen = core::trim_text(stem).empty() ? std::string("timeline-render") : std::string(stem);
  return chosen + "_" + std::string(stamp) + ".mp4";
}

std::uint32_t timeline_render_fps(double fps) {
  if (!std::isfinite(fps)) return 24;
  return static_cast<std::uint32_t>(std::clamp(std::round(fps), 1.0, 120.0));
}

double timeline_plan_duration(double duration_seconds) { return duration_seconds > 0.1 ? duration_seconds : 0.1; }

// Each clip starts as one piece and is cut by every interval of the earlier layers in turn. A clip
// over 0–10 s with 3–5 s covered leaves 0–3 and 5–10; touching ends don't count as overlap, and a
// piece wholly covered vanishes.
std::vector<RenderPlanClip> plan_timeline_render(const std::vector<std::vector<RenderPlanClip>>& layers) {
  std::vector<Interval> covered;
  std::vector<RenderPlanClip> out;
  for (const std::vector<RenderPlanClip>& layer : layers) {
    std::vector<Interval> own;
    for (const RenderPlanClip& clip : layer) {
      const double start = clip.start_seconds;
      const double end = start + clip.duration_seconds;
      std::vector<Interval> pieces = {{start, end}};
      for (const Interval& cover : covered) {
        std::vector<Interval> next;
        for (const Interval& piece : pieces) {
          if (cover.end <= piece.start || piece.end <= cover.start) {
            next.push_back(piece);
          } else if (piece.start < cover.start) {
            next.push_back({piece.start, cover.start});
            if (piece.end > cover.end) next.push_back({cover.end, piece.end});
          } else if (cover.end < piece.end) {
            next.push_back({cover.end, piece.end});
          }
        }
        pieces = std::move(next);
      }
      for (const Interval& piece : pieces) {
        // Drops empty clips and the slivers that rounding leaves between nearly touching covers.
        if (piece.end - piece.start < shortest_piece) continue;
        RenderPlanClip visible = clip;
        visible.start_seconds = piece.start;
        visible.duration_seconds = piece.end - piece.start;
        // The source start moves along with the cut: the 5–10 piece of a clip starting at 0 with
        // source start 2 plays from 7.
        visible.source_in_seconds = clip.source_in_seconds + (piece.start - start);
        out.push_back(std::move(visible));
      }
      // The full extent counts as cover, even for a clip without media, whose time stays black
      // instead of showing a later track.
      own.push_back({start, end});
    }
    // Added only once the layer is done, so clips on the same track never cut each other.
    covered.insert(covered.end(), own.begin(), own.end());
  }
  return out;
}

CommandResult<PlanClips> collect_plan_clips(const RenderTimelineRequest& timeline, const ClipMediaFn& media) {
  // A clip without an asset has no media to look up; its pieces stay black.
  const auto media_of = [&](const RenderTimelineClip& clip, std::size_t index,
                            std::string_view message) -> CommandResult<std::optional<std::filesystem::path>> {
    if (!clip.asset) return std::nullopt;
    auto found = media(clip, index);
    if (!found) return std::unexpected("Clip '" + clip.name + "' " + std::string(message) + found.error());
    return found;
  };

  std::vector<std::vector<RenderPlanClip>> layers;
  std::size_t picture_index = 0;
  for (const RenderTimelineTrack& track : timeline.tracks) {
    if (track.hidden.value_or(false) || track.kind == "audio") continue;
    std::vector<RenderPlanClip>& layer = layers.emplace_back();
    for (const RenderTimelineClip& clip : track.clips) {
      if (clip.kind != "image" && clip.kind != "video") continue;
      // The index counts accepted picture clips across all tracks, before any cutting, and
      // advances for clips without an asset too.
      ZUVI_TRY(found, media_of(clip, picture_index++, "media is unavailable: "));
      layer.push_back(plan_clip(clip, std::move(*found)));
    }
  }

  PlanClips clips;
  clips.picture_clips = plan_timeline_render(layers);
  // Tracks of every kind are read here, so a video clip is looked up a second time for its sound.
  // Muting drops only the sound, hiding drops both.
  for (const RenderTimelineTrack& track : timeline.tracks) {
    if (track.hidden.value_or(false) || track.muted.value_or(false)) continue;
    for (const RenderTimelineClip& clip : track.clips) {
      if (clip.kind != "audio" && clip.kind != "video") continue;
      ZUVI_TRY(found, media_of(clip, clips.audio_clips.size(), "audio is unavailable: "));
      clips.audio_clips.push_back(plan_clip(clip, std::move(*found)));
    }
  }
  return clips;
}

}  // namespace zuvi::timeline
