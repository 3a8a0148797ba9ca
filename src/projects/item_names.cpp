/*
 * Checks, cleans and numbers the names of files and folders. A typed name that breaks a rule is
 * refused with a message, while an imported one is repaired instead. Free names come from
 * `FreeNameCandidates`, a counter that turns each step into a path; `place_under_free_name` walks
 * it, lets the caller's function create the entry and moves on when the name is taken. A memo can
 * carry the last successful position from one placing to the next.
 */
#include "projects/item_names.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <initializer_list>
#include <limits>
#include <utility>

#include "platform/files.hpp"
#include "projects/path_text.hpp"

namespace zuvi::projects {

namespace {

bool is_forbidden(char32_t c) {
  switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
      return true;
    default:
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

// Only ASCII letters are raised, so "com1" matches as COM1; COM0, COM10 and a bare COM do not
// match.
bool is_reserved_device_name(std::string_view base) {
  static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  std::string upper(base);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const std::string_view name : plain) {
    if (upper == name) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

std::string decimal(std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string cut_name(std::string_view name) { return std::string(cut_text(name, max_name_chars, max_name_bytes)); }

// Candidate 0 is the name itself, 1 to 9998 the numbered names 2 to 9999;
// the time-stamped ones follow.
constexpr std::uint64_t first_timed_step = 9999;

#ifdef ZUVI_TEST_HOOKS
std::atomic<std::uint64_t> candidates_handed_out{0};
// The seconds a test set in place of the clock's; none while negative.
std::atomic<std::int64_t> fixed_epoch_seconds{-1};
#endif

}  // namespace

CommandResult<std::string> validate_item_name(std::string_view name, std::string_view label) {
  const std::string_view trimmed = trim_text(name);
  const std::string prefix(label);
  if (trimmed.empty()) return std::unexpected(prefix + " is required.");
  if (trimmed == ".." || trimmed.starts_with('.')) return std::unexpected(prefix + " cannot be hidden or relative.");
  const std::u32string characters = code_points(trimmed);
  for (const char32_t c : characters) {
    if (is_forbidden(c)) return std::unexpected(prefix + " cannot contain < > : \" / \\ | ? *.");
  }
  if (characters.back() == U' ' || characters.back() == U'.') {
    return std::unexpected(prefix + " cannot end with a space or period.");
  }
  // Just the part before the first period counts: "con.txt" is refused as CON, "console.txt"
  // passes. Without a period the whole name is tested.
  if (is_reserved_device_name(trimmed.substr(0, trimmed.find('.')))) {
    return std::unexpected(prefix + " is reserved by Windows.");
  }
  return cut_name(trimmed);
}

std::string sanitize_file_name(std::string_view text) {
  // On valid UTF-8 every forbidden character is one ASCII byte or a two-byte
  // C1 control (C2 80 to C2 9F), so a byte scan finds them all.
  const std::string valid = display_text(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t pos = 0; pos < valid.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(valid[pos]);
    // In valid UTF-8 a C2 byte is followed by 80 to BF, so the upper bound alone tells a C1
    // control; its two bytes become one '_', as `++pos` skips the second. Bytes of other
    // characters are copied one by one.
    if (byte < 0x80) {
      out += is_forbidden(byte) ? '_' : valid[pos];
    } else if (byte == 0xC2 && pos + 1 < valid.size() && static_cast<unsigned char>(valid[pos + 1]) <= 0x9F) {
      out += '_';
      ++pos;
    } else {
      out += valid[pos];
    }
  }
  return out;
}

std::string safe_import_file_name(std::string_view name) {
  // Text without a final name is kept whole, and the cleaning below turns its separators into '_'.
  // Periods and blanks are stripped from both ends afterwards, so " a?b. " becomes "a_b", and a
  // name made of nothing else becomes the default one.
  const auto final = portable_final_name(name);
  const std::string_view base = final ? *final : name;
  std::string clean = sanitize_file_name(base);
  std::size_t begin = 0;
  std::size_t end = clean.size();
  while (begin < end && (clean[begin] == '.' || clean[begin] == ' ')) ++begin;
  while (end > begin && (clean[end - 1] == '.' || clean[end - 1] == ' ')) --end;
  if (begin == end) return std::string(default_import_name);
  return cut_name(std::string_view(clean).substr(begin, end - begin));
}

std::string epoch_seconds_text() {
#ifdef ZUVI_TEST_HOOKS
  if (const std::int64_t fixed = fixed_epoch_seconds.load(); fixed >= 0) return decimal(static_cast<std::uint64_t>(fixed));
#endif
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return decimal(seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds));
}

std::string epoch_millis_text() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return decimal(millis < 0 ? 0 : static_cast<std::uint64_t>(millis));
}

// "Clip.MP4" is lowered to "mp4" and found among the videos. A path without a final name, or with
// a missing, unlisted or invalid UTF-8 extension, counts as a document.
std::string media_kind_for_path(std::string_view path) {
  const auto name = final_name(path);
  if (!name) return "document";
  const auto extension = name_extension(*name);
  if (!extension || !is_valid_utf8(*extension)) return "document";
  const std::string lower = ascii_lower(*extension);
  struct Kind {
    std::string_view kind;
    std::initializer_list<std::string_view> extensions;
  };
  static const Kind kinds[] = {
      {"workflow", {"zvw"}},
      {"image", {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "avif"}},
      {"video", {"mp4", "mov", "mkv", "avi", "m4v", "webm"}},
      {"audio", {"wav", "mp3", "ogg", "aac", "m4a", "flac"}},
      {"text", {"md", "txt", "srt", "csv", "vtt"}},
  };
  for (const Kind& kind : kinds) {
    for (const std::string_view known : kind.extensions) {
      if (lower == known) return std::string(kind.kind);
    }
  }
  return "document";
}

FreeNameCandidates::FreeNameCandidates(std::filesystem::path folder, std::string_view name, NameStyle style)
    : folder_(std::move(folder)), name_(name), style_(style) {
  // A file is numbered before its extension, a folder after its whole name: "v1.2" goes on as
  // "v1_2.2" in the one style and "v1.2 2" in the other. An unusable stem is replaced by the
  // default name, and an extension that is not valid UTF-8 is dropped.
  if (style_ == NameStyle::file) {
    const std::string_view stem = name_stem(name);
    stem_ = stem.empty() || !is_valid_utf8(stem) ? std::string(default_import_name) : std::string(stem);
    const auto extension = name_extension(name);
    if (extension && !extension->empty() && is_valid_utf8(*extension)) extension_ = *extension;
  } else {
    stem_ = name_;
  }
}

std::string FreeNameCandidates::name_for(std::uint64_t number, bool timed) const {
  const char separator = style_ == NameStyle::file ? '_' : ' ';
  std::string suffix(1, separator);
  if (timed) {
    suffix += time_;
    if (number > 1) {
      suffix += separator;
      suffix += decimal(number);
    }
  } else {
    suffix += decimal(number);
  }
  std::string tail;
  if (!extension_.empty()) {
    tail += '.';
    tail += extension_;
  }
  // The stem alone gives way to the byte limit. For "clip.mp4" with number 2, "_2" and ".mp4" take
  // 6 bytes and leave the stem 249. The guard keeps the unsigned subtraction from wrapping when
  // those parts fill the limit by themselves.
  const std::size_t fixed = suffix.size() + tail.size();
  const std::size_t budget = fixed >= max_name_bytes ? 0 : max_name_bytes - fixed;
  std::string out(cut_text(stem_, std::numeric_limits<std::size_t>::max(), budget));
  out += suffix;
  out += tail;
  return out;
}

FreeNameCandidates::FreeNameCandidates(std::filesystem::path folder, std::string_view name, NameStyle style,
                                       const Position& last)
    : FreeNameCandidates(std::move(folder), name, style) {
  // Steps 9999 and up carry a time stamp. Resuming after step 9998 leaves `time_` empty, so `next`
  // reads the clock; within the same second, step 10000 goes on to 10001 with the old text; once
  // the second has changed, the count returns to step 9999.
  if (last.step < first_timed_step) {
    step_ = last.step + 1;
  } else if (last.time == epoch_seconds_text()) {
    step_ = std::min(last.step + 1, max_free_name_candidates - 1);
    time_ = last.time;
  } else {
    step_ = first_timed_step;
  }
}

std::optional<std::filesystem::path> FreeNameCandidates::next() {
  // The bound is tested before the step is raised, so further calls after the end keep answering
  // none.
  if (step_ >= max_free_name_candidates) return std::nullopt;
#ifdef ZUVI_TEST_HOOKS
  candidates_handed_out.fetch_add(1, std::memory_order_relaxed);
#endif
  const std::uint64_t step = step_++;
  if (step == 0) return folder_ / name_;
  if (step < first_timed_step) return folder_ / name_for(step + 1, false);
  // The time is read once per search, so that numbers count up under one stamp. Step 9999 gives
  // number 1, which `name_for` leaves out, and step 10000 gives number 2.
  if (time_.empty()) time_ = epoch_seconds_text();
  return folder_ / name_for(step - (first_timed_step - 1), true);
}

// Needs an earlier `next`: on a fresh search `step_` is 0 and the subtraction would wrap.
FreeNameCandidates::Position FreeNameCandidates::position() const { return {step_ - 1, time_}; }

const FreeNameCandidates::Position* FreeNameMemo::last_placed(const std::filesystem::path& folder,
                                                              std::string_view name, NameStyle style) const {
  // The style belongs to the key because the two styles number the same name differently.
  const auto found = placed_.find({folder / name, style});
  return found == placed_.end() ? nullptr : &found->second;
}

void FreeNameMemo::remember(const std::filesystem::path& folder, std::string_view name, NameStyle style,
                            FreeNameCandidates::Position placed) {
  placed_.insert_or_assign({folder / name, style}, std::move(placed));
}

#ifdef ZUVI_TEST_HOOKS
std::uint64_t free_name_candidates_handed_out() { return candidates_handed_out.load(); }

void set_epoch_seconds_for_tests(std::optional<std::uint64_t> seconds) {
  fixed_epoch_seconds.store(seconds ? static_cast<std::int64_t>(*seconds) : -1);
}
#endif

namespace {

std::filesystem::path first_free(const std::filesystem::path& folder, std::string_view name, NameStyle style) {
  FreeNameCandidates candidates(folder, name, style);
  std::filesystem::path last;
  while (auto candidate = candidates.next()) {
    // Only an entry that is really there holds the name; a folder that cannot
    // be read answers its first candidate, and creating it reports why.
    if (!platform::name_is_taken(*candidate)) return std::move(*candidate);
    last = std::move(*candidate);
  }
  return last;
}

}  // namespace

std::filesystem::path unique_destination_path(const std::filesystem::path& folder, std::string_view name) {
  return first_free(folder, name, NameStyle::file);
}

std::filesystem::path unique_item_name(const std::filesystem::path& folder, std::string_view name) {
  return first_free(folder, name, NameStyle::folder);
}

std::expected<std::filesystem::path, PlaceFailure> place_under_free_name(const std::filesystem::path& folder,
                                                                         std::string_view name, NameStyle style,
                                                                         const PlaceFn& place, FreeNameMemo* memo) {
  // Points into the memo's map; the constructor copies what it needs before `remember` overwrites
  // the entry.
  const FreeNameCandidates::Position* resume = memo ? memo->last_placed(folder, name, style) : nullptr;
  FreeNameCandidates candidates =
      resume ? FreeNameCandidates(folder, name, style, *resume) : FreeNameCandidates(folder, name, style);
  std::filesystem::path last;
  while (auto candidate = candidates.next()) {
    last = std::move(*candidate);
    // This look spares a creation attempt on a name already held; the exclusive creation in
    // `place` decides, since the name can be taken in between.
    if (platform::name_is_taken(last)) continue;
    auto placed = place(last);
    if (placed) {
      if (memo) memo->remember(folder, name, style, candidates.position());
      return last;
    }
    // Only EEXIST speaks of the name; another error, such as a refused permission, ends the search
    // with the candidate it struck.
    if (placed.error() != EEXIST) return std::unexpected(PlaceFailure{std::move(last), placed.error()});
  }
  return std::unexpected(PlaceFailure{std::move(last), EEXIST});
}

}  // namespace zuvi::projects
