#pragma once

// Names the application gives to files and folders, and the kind of a file by
// its extension. Names keep the rules of other systems (reserved device
// names, forbidden characters, no trailing space or period, 180 characters)
// because workflow packages are carried between machines; on top of that a
// name never exceeds the 255 bytes a Linux name may hold.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/command_error.hpp"

namespace zuvi::projects {

inline constexpr std::size_t max_name_chars = 180;
inline constexpr std::string_view default_import_name = "imported-file";

// A name typed for a new folder or a rename. `label` starts every message.
CommandResult<std::string> validate_item_name(std::string_view name, std::string_view label);

// Every forbidden character (< > : " / \ | ? * and control characters) becomes '_'.
std::string sanitize_file_name(std::string_view text);

// A safe, non-empty file name from a name sent by the page (possibly a path).
std::string safe_import_file_name(std::string_view name);

// Whole seconds since 1970 as decimal text ("0" before 1970).
std::string epoch_seconds_text();
// Whole milliseconds since 1970 as decimal text ("0" before 1970).
std::string epoch_millis_text();

// "image", "video", "audio", "text", "workflow" or "document", by extension.
std::string media_kind_for_path(std::string_view path);

enum class NameStyle {
  file,    // stem_2.ext, stem_3.ext, ...
  folder,  // name 2, name 3, ...
};

// How many names the search for a free one tries before it gives up: every
// numbered name and as many time-stamped ones. A folder that really holds
// them all is answered with EEXIST instead of a search without end.
inline constexpr std::uint64_t max_free_name_candidates = 20000;

// The names tried for a new item, in order: the name itself, the numbered
// names 2 to 9999, a time-stamped name, then time-stamped names with a
// number, up to max_free_name_candidates in all. Each candidate is cut to
// fit the 255-byte limit.
class FreeNameCandidates {
 public:
  // Where a search stands: the candidate handed out last (0 is the name
  // itself) and the time text of the time-stamped ones, when it got there.
  struct Position {
    std::uint64_t step = 0;
    std::string time;
  };

  FreeNameCandidates(std::filesystem::path folder, std::string_view name, NameStyle style);
  // Goes on after `last`, a candidate of an earlier search for the same name
  // that is taken since. Past the numbered names that holds only while the
  // clock still gives the same time text; otherwise the time-stamped names
  // start again with the current time, as a search from the start would.
  // After the last candidate of all it hands out that one once more, so that
  // the search ends on it as a search from the start would.
  FreeNameCandidates(std::filesystem::path folder, std::string_view name, NameStyle style, const Position& last);
  // The next name to try; none once the bound is reached.
  std::optional<std::filesystem::path> next();
  // The position of the candidate `next` handed out last.
  [[nodiscard]] Position position() const;

 private:
  std::string name_for(std::uint64_t number, bool timed) const;

  std::filesystem::path folder_;
  std::string name_;
  std::string stem_;
  std::string extension_;  // without the '.'; empty when there is none
  NameStyle style_;
  std::uint64_t step_ = 0;
  std::string time_;
};

// A path in `folder` whose name nobody holds right now: the first candidate
// that is free (the last one tried when none is, so that creating it fails
// with EEXIST). Only a test; create with `place_under_free_name` to be safe
// against a second writer.
std::filesystem::path unique_destination_path(const std::filesystem::path& folder, std::string_view name);
std::filesystem::path unique_item_name(const std::filesystem::path& folder, std::string_view name);

// Where the searches of one run of placings (one import of many files) stand:
// each search for a name it has placed before starts after the candidate it
// placed last, instead of testing again every name before it, all of which
// it saw taken or took itself. So the names given are those that searches
// from the start give, as long as nobody else frees one of them meanwhile;
// such a name is not handed out again. Nothing is ever replaced either way.
class FreeNameMemo {
 public:
  [[nodiscard]] const FreeNameCandidates::Position* last_placed(const std::filesystem::path& folder,
                                                                std::string_view name, NameStyle style) const;
  void remember(const std::filesystem::path& folder, std::string_view name, NameStyle style,
                FreeNameCandidates::Position placed);

 private:
  std::map<std::pair<std::filesystem::path, NameStyle>, FreeNameCandidates::Position> placed_;
};

// Puts something under the first free candidate name: `place` must create the
// entry exclusively (mkdir, O_EXCL, move_no_replace) and answer EEXIST when
// the name was taken meanwhile, in which case the next candidate is tried.
// When every candidate is taken the failure is EEXIST for the last one. With
// a memo the search starts after the name it last placed for `name`.
struct PlaceFailure {
  std::filesystem::path path;  // the candidate that failed
  int error = 0;
};
using PlaceFn = std::function<std::expected<void, int>(const std::filesystem::path&)>;
std::expected<std::filesystem::path, PlaceFailure> place_under_free_name(const std::filesystem::path& folder,
                                                                         std::string_view name, NameStyle style,
                                                                         const PlaceFn& place,
                                                                         FreeNameMemo* memo = nullptr);

#ifdef ZUVI_TEST_HOOKS
// Test seam: how many candidates all searches for free names have handed out
// in this process, so that a test sees how much a search tests.
std::uint64_t free_name_candidates_handed_out();
// Test seam: while set, the seconds epoch_seconds_text gives in place of the
// clock's, so that a test sees the time-stamped names of one second and then
// of the next however long its searches take; none gives the clock back.
void set_epoch_seconds_for_tests(std::optional<std::uint64_t> seconds);
#endif

}  // namespace zuvi::projects
