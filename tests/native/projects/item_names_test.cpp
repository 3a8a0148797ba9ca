#include "projects/item_names.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "projects/path_text.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::projects {
namespace {

using test::TempDir;
using test::write_file;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::size_t characters(std::string_view text) { return code_points(text).size(); }

TEST(ValidateItemName, RefusesInCheckOrderWithTheLabel) {
  const std::string forbidden = "Name cannot contain < > : \" / \\ | ? *.";
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"", "Name is required."},
      {" \t\u3000", "Name is required."},
      {"..", "Name cannot be hidden or relative."},
      {".cache", "Name cannot be hidden or relative."},
      {".a/b", "Name cannot be hidden or relative."},
      {"a/b", forbidden},
      {"a\\b", forbidden},
      {"a\tb", forbidden},
      {"a\u0085b", forbidden},
      {"a\x7f", forbidden},
      {"what?", forbidden},
      {"photo.", "Name cannot end with a space or period."},
      {"NUL.png", "Name is reserved by Windows."},
      {"con.txt", "Name is reserved by Windows."},
      {"CON.txt", "Name is reserved by Windows."},
      {"Aux", "Name is reserved by Windows."},
      {"lpt9.tar.gz", "Name is reserved by Windows."},
      {"com1", "Name is reserved by Windows."},
  };
  for (const Case& c : cases) {
    auto result = validate_item_name(c.name, "Name");
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.message) << c.name;
  }
  EXPECT_EQ(validate_item_name("", "Folder name").error(), "Folder name is required.");
}

TEST(ValidateItemName, AcceptsTrimmedNamesAndCutsLongOnes) {
  for (const std::string name : {"console", "com10", "com0.txt", "lpt0", "New Folder", "Dist", "été"}) {
    auto result = validate_item_name(name, "Name");
    ASSERT_TRUE(result.has_value()) << name << ": " << result.error();
    EXPECT_EQ(*result, name);
  }
  EXPECT_EQ(*validate_item_name("  shots \n", "Name"), "shots");

  const std::string ascii = repeat("a", 200);
  EXPECT_EQ(*validate_item_name(ascii, "Name"), repeat("a", 180));

  // 200 three-byte characters: 180 characters would be 540 bytes, more than a
  // Linux name holds, so the cut stops at 85 whole characters (255 bytes).
  const std::string wide = repeat("\u6f22", 200);
  const std::string cut = *validate_item_name(wide, "Name");
  EXPECT_EQ(cut, repeat("\u6f22", 85));
  // Two-byte characters: 180 of them would be 360 bytes; 127 fit.
  const std::string accented = *validate_item_name(repeat("\u00e9", 200), "Name");
  EXPECT_EQ(characters(accented), 127U);
  EXPECT_TRUE(is_valid_utf8(accented));
}

TEST(SafeImportFileName, CleansNamesFromOutside) {
  struct Case {
    std::string name;
    std::string safe;
  };
  const Case cases[] = {
      {"D:\\media\\clip?.mp4", "clip_.mp4"},
      {"a/b/photo.png", "photo.png"},
      {"C:clip.mp4", "C_clip.mp4"},
      {"/home/me/shots/", "shots"},
      {"D:\\media\\folder\\", "folder"},
      {" .. . ", "imported-file"},
      {"", "imported-file"},
      {"...hidden.txt..", "hidden.txt"},
      {"ab:c*d\"e<f>g|h.png", "ab_c_d_e_f_g_h.png"},
      // No drive letters here: a leading letter and colon is part of the
      // name, so "a:b" and "c:b" never become the same "b".
      {"a:b.png", "a_b.png"},
      {"a:b", "a_b"},
      {"c:b", "c_b"},
      {"x/a:b", "a_b"},
      {"Z:", "Z_"},
      {"D:\\", "D_"},
      {"1:b", "1_b"},
      {"tab\there.txt", "tab_here.txt"},
      {"c1\u0090.txt", "c1_.txt"},
      {"photo.png", "photo.png"},
      {"\u76f8\u7247.jpg", "\u76f8\u7247.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_import_file_name(c.name), c.safe) << c.name;

  EXPECT_EQ(safe_import_file_name(repeat("x", 300)), repeat("x", 180));
  const std::string wide = safe_import_file_name(repeat("\u6f22", 300) + ".png");
  EXPECT_LE(wide.size(), max_name_bytes);
  EXPECT_TRUE(is_valid_utf8(wide));
}

TEST(SanitizeFileName, ReplacesEveryForbiddenCharacterAndNothingElse) {
  EXPECT_EQ(sanitize_file_name("<>:\"/\\|?*"), "_________");
  EXPECT_EQ(sanitize_file_name("a b\u00a0c\u00e9"), "a b\u00a0c\u00e9");
  EXPECT_EQ(sanitize_file_name(std::string("a\0b", 3)), "a_b");
}

TEST(MediaKindForPath, KindsByExtensionIgnoringAsciiCase) {
  struct Case {
    std::string path;
    std::string kind;
  };
  const Case cases[] = {
      {"a.ZVW", "workflow"},
      {"/w/a.png", "image"},   {"a.JPG", "image"},  {"a.jpeg", "image"}, {"a.gif", "image"},
      {"a.bmp", "image"},      {"a.tif", "image"},  {"a.TIFF", "image"}, {"a.webp", "image"},
      {"a.avif", "image"},     {"clip.MP4", "video"}, {"a.mov", "video"}, {"a.mkv", "video"},
      {"a.avi", "video"},      {"a.m4v", "video"},  {"a.webm", "video"}, {"archive.tar.mp4", "video"},
      {"a.wav", "audio"},      {"a.mp3", "audio"},  {"a.ogg", "audio"},  {"a.aac", "audio"},
      {"a.m4a", "audio"},      {"a.FLAC", "audio"}, {"a.md", "text"},    {"a.txt", "text"},
      {"a.srt", "text"},       {"a.csv", "text"},   {"a.vtt", "text"},   {"a.jfif", "document"},
      {"a.json", "document"},  {"a.heic", "document"}, {"README", "document"}, {".png", "document"},
      {"photo.", "document"},  {"/w/png/", "document"}, {"a.\xff", "document"},
  };
  for (const Case& c : cases) EXPECT_EQ(media_kind_for_path(c.path), c.kind) << c.path;
}

TEST(UniqueNames, NumberedNamesForFilesAndFolders) {
  TempDir dir;
  const auto& folder = dir.path();
  write_file(folder / "a.png", "");
  write_file(folder / "a_2.png", "");
  write_file(folder / "a.tar.gz", "");
  write_file(folder / "notes", "");
  write_file(folder / "photo.", "");
  std::filesystem::create_directory(folder / "New Folder");
  std::filesystem::create_directory(folder / "New Folder 2");
  // A dangling link holds its name too.
  std::filesystem::create_symlink(folder / "nowhere", folder / "b.png");

  EXPECT_EQ(unique_destination_path(folder, "free.png"), folder / "free.png");
  EXPECT_EQ(unique_destination_path(folder, "a.png"), folder / "a_3.png");
  EXPECT_EQ(unique_destination_path(folder, "a.tar.gz"), folder / "a.tar_2.gz");
  EXPECT_EQ(unique_destination_path(folder, "notes"), folder / "notes_2");
  EXPECT_EQ(unique_destination_path(folder, "photo."), folder / "photo_2");
  EXPECT_EQ(unique_destination_path(folder, "b.png"), folder / "b_2.png");
  EXPECT_EQ(unique_item_name(folder, "New Folder"), folder / "New Folder 3");
  EXPECT_EQ(unique_item_name(folder, "Fresh"), folder / "Fresh");
}

TEST(UniqueNames, NumberedCandidatesStayWithinTheLinuxNameLimit) {
  TempDir dir;
  const std::string long_stem = repeat("\u6f22", 83);  // 249 bytes
  const std::string name = long_stem + ".png";          // 253 bytes
  write_file(dir.path() / name, "");
  const std::filesystem::path next = unique_destination_path(dir.path(), name);
  const std::string next_name = next.filename().string();
  EXPECT_LE(next_name.size(), max_name_bytes);
  EXPECT_TRUE(is_valid_utf8(next_name));
  EXPECT_TRUE(next_name.ends_with("_2.png")) << next_name;
  // And it can really be created.
  EXPECT_TRUE(platform::create_file_exclusive(next).has_value());
}

TEST(UniqueNames, AFullNumberRangeStillYieldsAFreeName) {
  TempDir dir;
  const auto& folder = dir.path();
  write_file(folder / "clip.mp4", "");
  for (int n = 2; n <= 9999; ++n) write_file(folder / ("clip_" + std::to_string(n) + ".mp4"), "");

  const std::filesystem::path timed = unique_destination_path(folder, "clip.mp4");
  EXPECT_FALSE(platform::name_is_taken(timed));
  const std::string timed_name = timed.filename().string();
  EXPECT_TRUE(timed_name.starts_with("clip_") && timed_name.ends_with(".mp4")) << timed_name;
  const std::string stamp = timed_name.substr(5, timed_name.size() - 9);
  EXPECT_GE(std::stoull(stamp), 1'700'000'000ULL);

  // Once the time-stamped name is taken too, the search goes on instead of
  // answering a name that is in use.
  write_file(timed, "");
  const std::filesystem::path after = unique_destination_path(folder, "clip.mp4");
  EXPECT_FALSE(platform::name_is_taken(after)) << after;
  EXPECT_NE(after, timed);
}

TEST(PlaceUnderFreeName, MovesOnWhenAnotherWriterTookTheName) {
  TempDir dir;
  int attempts = 0;
  // The first free-looking name is taken by someone else right before we create it.
  auto placed = place_under_free_name(dir.path(), "New Folder", NameStyle::folder,
                                      [&](const std::filesystem::path& candidate) -> std::expected<void, int> {
                                        if (++attempts == 1) std::filesystem::create_directory(candidate);
                                        return platform::make_directory(candidate);
                                      });
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(*placed, dir.path() / "New Folder 2");
  EXPECT_EQ(attempts, 2);

  auto failed = place_under_free_name(dir.path() / "missing", "x", NameStyle::folder, platform::make_directory);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().error, ENOENT);
  EXPECT_EQ(failed.error().path, dir.path() / "missing" / "x");
}

TEST(PlaceUnderFreeName, EndsWithAnErrorWhenEveryCandidateStaysTaken) {
  TempDir dir;
  std::uint64_t attempts = 0;
  std::filesystem::path last_tried;
  // As when the file system sees every candidate as taken: the search ends.
  auto failed = place_under_free_name(dir.path(), "clip.mp4", NameStyle::file,
                                      [&](const std::filesystem::path& candidate) -> std::expected<void, int> {
                                        ++attempts;
                                        last_tried = candidate;
                                        return std::unexpected(EEXIST);
                                      });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().error, EEXIST);
  EXPECT_EQ(failed.error().path, last_tried);
  EXPECT_EQ(attempts, max_free_name_candidates);
  EXPECT_TRUE(test::entries_of(dir.path()).empty());
}

std::expected<void, int> create_file(const std::filesystem::path& candidate) {
  auto created = platform::create_file_exclusive(candidate);
  if (!created) return std::unexpected(created.error());
  return {};
}

// Searches that go on from a memo give what searches from the start give in
// the same folder: the memo only spares testing again the names before the
// last one placed.
TEST(FreeNameMemo, SearchesOnGiveTheNamesOfSearchesFromTheStart) {
  struct Placing {
    std::string name;
    NameStyle style = NameStyle::file;
  };
  struct Case {
    std::string label;
    std::vector<std::string> existing;
    std::vector<Placing> placings;
  };
  const std::vector<Case> cases = {
      {"numbers taken", {"a.png", "a_2.png"}, {{"a.png"}, {"a.png"}, {"a.png"}}},
      {"a gap before a taken number", {"a.png", "a_3.png", "a_5.png"}, {{"a.png"}, {"a.png"}, {"a.png"}, {"a.png"}}},
      {"names interleaved", {}, {{"a.png"}, {"b.png"}, {"a.png"}, {"a"}, {"b.png"}, {"a.png"}}},
      {"one name in both styles", {"x"}, {{"x"}, {"x", NameStyle::folder}, {"x"}, {"x", NameStyle::folder}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    for (const std::string& name : c.existing) write_file(dir.path() / name, "");
    FreeNameMemo memo;
    for (const Placing& placing : c.placings) {
      const std::filesystem::path from_start = placing.style == NameStyle::file
                                                   ? unique_destination_path(dir.path(), placing.name)
                                                   : unique_item_name(dir.path(), placing.name);
      auto placed = place_under_free_name(dir.path(), placing.name, placing.style, create_file, &memo);
      ASSERT_TRUE(placed.has_value());
      EXPECT_EQ(*placed, from_start) << placing.name;
    }
    EXPECT_EQ(test::entries_of(dir.path()).size(), c.existing.size() + c.placings.size());
  }
}

// Past the numbered names the time-stamped ones go on while the clock gives
// the same second, and start again from the current second once it moved,
// as a search from the start does. The test sets the code's clock: a search
// through ten thousand taken names can outlast a second on a busy machine.
TEST(FreeNameMemo, TimeStampedNamesFollowTheClock) {
  TempDir dir;
  const auto& folder = dir.path();
  write_file(folder / "clip.mp4", "");
  for (int n = 2; n <= 9999; ++n) write_file(folder / ("clip_" + std::to_string(n) + ".mp4"), "");
  struct RealClockAfter {
    ~RealClockAfter() { set_epoch_seconds_for_tests(std::nullopt); }
  } real_clock_after;
  FreeNameMemo memo;
  const std::vector<std::pair<std::uint64_t, std::string>> placings = {
      {1700000000, "clip_1700000000.mp4"}, {1700000000, "clip_1700000000_2.mp4"},
      {1700000000, "clip_1700000000_3.mp4"}, {1700000001, "clip_1700000001.mp4"},
      {1700000001, "clip_1700000001_2.mp4"}, {1700000009, "clip_1700000009.mp4"},
  };
  for (const auto& [second, name] : placings) {
    set_epoch_seconds_for_tests(second);
    const std::filesystem::path from_start = unique_destination_path(folder, "clip.mp4");
    auto placed = place_under_free_name(folder, "clip.mp4", NameStyle::file, create_file, &memo);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(*placed, from_start);
    EXPECT_EQ(placed->filename(), name);
  }
  EXPECT_EQ(test::entries_of(folder).size(), 9999u + placings.size());
}

// When the memo stands on the very last candidate, the search ends on that
// one with EEXIST, as a search from the start does, and names a real path.
TEST(FreeNameMemo, EndsOnTheLastCandidateOnceEveryOneIsPlaced) {
  TempDir dir;
  // Names placed without an entry on disk, so that filling all of them
  // stays cheap; the place function alone knows them.
  std::set<std::filesystem::path> held;
  const PlaceFn hold = [&](const std::filesystem::path& candidate) -> std::expected<void, int> {
    if (!held.insert(candidate).second) return std::unexpected(EEXIST);
    return {};
  };
  FreeNameMemo memo;
  std::optional<PlaceFailure> failure;
  // The time-stamped names start again whenever the second moves on, so
  // the count it takes to run out is not fixed; it is bounded all the same.
  for (std::uint64_t placing = 0; placing < 10 * max_free_name_candidates && !failure; ++placing) {
    auto placed = place_under_free_name(dir.path(), "clip.mp4", NameStyle::file, hold, &memo);
    if (!placed) failure = placed.error();
  }
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->error, EEXIST);
  EXPECT_TRUE(held.contains(failure->path)) << failure->path;
  EXPECT_EQ(failure->path.parent_path(), dir.path());
}

TEST(EpochSecondsText, IsPlainDecimal) {
  const std::string text = epoch_seconds_text();
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.front(), '0');
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace
}  // namespace zuvi::projects
