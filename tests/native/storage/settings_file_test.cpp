// settings.json: its byte-exact written form, the strict reader under the
// lenient load, the FFmpeg path contract and a save that never loses the
// file it replaces.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/test_home.hpp"
#include "projects/child_process.hpp"
#include "storage/app_settings.hpp"
#include "storage/settings_document.hpp"
#include "storage/storage_settings.hpp"
#include "support/temp_dir.hpp"
#include "support/source_tree.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using storage::AppSettings;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The stored files are compared byte for byte, line ends included. The written form ends at its
// closing brace, so an editor that adds a final line break to a golden file makes the test fail.
std::string golden(const std::string& name) {
  return read_file(source_dir() / "tests" / "native" / "storage" / "golden" / name);
}

// A temporary user whose settings file lives at `file`.
struct SettingsHome : TestHome {
  // The initialiser may use config because the TestHome base is complete before this member is
  // set. It only names the path; a test that needs a file or folder there makes it.
  fs::path file = config / "studio.zuvi.desktop" / "settings.json";
};

TEST(SettingsFile, IsWrittenByteForByteInItsFixedForm) {
  SettingsHome home;

  ASSERT_TRUE(storage::save_app_settings(storage::default_app_settings()));
  EXPECT_EQ(read_file(home.file), golden("default.json"));

  AppSettings folders;
  folders.storage.default_workflow_dir = "/home/ana/Work Flows";
  folders.storage.cache_dir = "/mnt/快取/cache";
  // The actual text is /tmp/zuvi "temp"\x, with two quotes and a backslash that JSON has to
  // escape. The cache folder above covers characters outside ASCII.
  folders.storage.temp_dir = "/tmp/zuvi \"temp\"\\x";
  folders.storage.cache_limit_gb = 2.5;
  ASSERT_TRUE(storage::save_app_settings(folders));
  EXPECT_EQ(read_file(home.file), golden("folders.json"));

  // The version and the whole-number limit differ from the defaults in form or value, so a writer
  // that put its own constants there would not match the golden file.
  AppSettings with_ffmpeg;
  with_ffmpeg.schema_version = "1.0";
  with_ffmpeg.storage.cache_dir = "/data/cache";
  with_ffmpeg.storage.cache_limit_gb = 3;
  with_ffmpeg.ffmpeg_path = "/opt/ffmpeg/bin/ffmpeg";
  ASSERT_TRUE(storage::save_app_settings(with_ffmpeg));
  EXPECT_EQ(read_file(home.file), golden("ffmpeg.json"));
}

TEST(SettingsFile, WritesEachLimitInItsShortestFormThatReadsBack) {
  // A whole number keeps its ".0", and 1e21 switches to exponent form with an explicit plus sign.
  // Fractions get no digits beyond the shortest that give the same double, so 0.1 stays 0.1.
  const std::vector<std::pair<double, std::string>> cases = {{1.0, "1.0"},   {10000.0, "10000.0"}, {0.1, "0.1"},
                                                             {2.45, "2.45"}, {0.01, "0.01"},       {1e21, "1e+21"}};
  for (const auto& [limit, text] : cases) {
    AppSettings settings;
    settings.storage.cache_limit_gb = limit;
    const auto written = storage::serialize_app_settings(settings);
    ASSERT_TRUE(written);
    EXPECT_THAT(*written, HasSubstr("\"cacheLimitGb\": " + text + "\n")) << limit;
    const auto read = storage::parse_app_settings(*written);
    ASSERT_TRUE(read) << read.error();
    // Compared exactly, without a tolerance: reading back must give the very same double.
    EXPECT_EQ(read->storage.cache_limit_gb, limit);
  }
  AppSettings not_a_number;
  // JSON has no way to write NaN. Serialising must fail, because a null in its place would be
  // refused by the reader and make the whole file unusable.
  not_a_number.storage.cache_limit_gb = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(storage::serialize_app_settings(not_a_number));
}

TEST(SettingsFile, ReaderDefaultsEachMissingMemberAndSkipsUnknownOnes) {
  // What the reader should give for one text. The default workflow folder and the version are not
  // listed, since no case sets them and they are checked against fixed values.
  struct Case {
    std::string text;
    std::optional<std::string> cache_dir;
    std::string output_mode;
    double limit;
    std::optional<std::string> ffmpeg;
  };
  // The reader checks types and not meaning: the mode "other" and the negative limit -2.5e1 come
  // through as they stand. Members it does not know are skipped with everything nested in them.
  const std::vector<Case> cases = {
      {"{}", std::nullopt, "workflowSidecar", 1.0, std::nullopt},
      {R"({"storage": {}})", std::nullopt, "workflowSidecar", 1.0, std::nullopt},
      {" \n{\"storage\": {\"cacheDir\": \"/c\"}} \n", "/c", "workflowSidecar", 1.0, std::nullopt},
      {R"({"storage": {"outputMode": "other", "cacheLimitGb": 3}, "ffmpegPath": null})", std::nullopt, "other", 3.0,
       std::nullopt},
      {R"({"extra": [1, {"a": null}], "storage": {"x": {}, "cacheLimitGb": -2.5e1}, "ffmpegPath": "/f"})", std::nullopt,
       "workflowSidecar", -25.0, "/f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = storage::parse_app_settings(c.text);
    ASSERT_TRUE(read) << read.error();
    // None of the texts has a schemaVersion, so each must get the current default.
    EXPECT_EQ(read->schema_version, "2.0");
    EXPECT_EQ(read->storage.cache_dir, c.cache_dir);
    EXPECT_EQ(read->storage.default_workflow_dir, std::nullopt);
    EXPECT_EQ(read->storage.output_mode, c.output_mode);
    EXPECT_EQ(read->storage.cache_limit_gb, c.limit);
    EXPECT_EQ(read->ffmpeg_path, c.ffmpeg);
  }
}

TEST(SettingsFile, ReaderRefusesWhatTheRecordCannotHoldAndSaysWhere) {
  // Columns count from 1. For a value of the wrong type the position is just past it: in
  // {"storage": null} the null fills columns 13 to 16, so 17 is reported. For a repeated key it is
  // the place after its colon: four blanks, ten characters of "cacheDir" and the colon make 15, so
  // 16 is reported.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"[]", "invalid type: sequence, expected struct AppSettings at line 1 column 3"},
      {"{\n  \"storage\": {\n    \"cacheDir\": \"/a\",\n    \"cacheDir\": \"/b\"\n  }\n}",
       "duplicate field `cacheDir` at line 4 column 16"},
      {R"({"ffmpegPath": "/a", "ffmpegPath": "/b"})", "duplicate field `ffmpegPath` at line 1 column 35"},
      {R"({"storage": {}, "storage": {}})", "duplicate field `storage` at line 1 column 27"},
      {R"({"storage": null})", "invalid type: null, expected struct StorageSettings at line 1 column 17"},
      {R"({"storage": {"outputMode": null}})", "invalid type: null, expected a string at line 1 column 32"},
      {R"({"storage": {"cacheLimitGb": null}})", "invalid type: null, expected f64 at line 1 column 34"},
      {R"({"storage": {"cacheLimitGb": "2"}})", "invalid type: string \"2\", expected f64 at line 1 column 33"},
      {R"({"storage": {"tempDir": 5}})", "invalid type: integer `5`, expected a string at line 1 column 26"},
      {R"({"schemaVersion": 2})", "invalid type: integer `2`, expected a string at line 1 column 20"},
      {R"({} {})", "trailing characters at line 1 column 4"},
      {R"({"storage": {"cacheDir": "/a"})", "EOF while parsing an object at line 1 column 31"},
      {R"({"storage": {"cacheDir": "/a" "x"}})", "expected `,` or `}` at line 1 column 31"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    const auto read = storage::parse_app_settings(text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), message);
  }
}

TEST(SettingsFile, LoadWithoutAFileGivesTheDefaultsAndCreatesNothing) {
  SettingsHome home;
  const auto loaded = storage::load_app_settings();
  ASSERT_TRUE(loaded) << loaded.error();
  // Both sides are compared in their written form, which covers each member that reaches the file.
  EXPECT_EQ(storage::serialize_app_settings(*loaded), storage::serialize_app_settings(storage::default_app_settings()));
  // Even the folder must not appear, since a load is only a read.
  EXPECT_FALSE(fs::exists(home.config / "studio.zuvi.desktop"));
  EXPECT_EQ(storage::load_ffmpeg_path(), std::nullopt);
}

TEST(SettingsFile, AFileThatCannotBeReadOrParsedCountsAsNoFileForEveryCaller) {
  // In the second and third case the FFmpeg path itself is fine, but the fault in storage rejects
  // the whole file; no part of it is used. The byte FF can never occur in UTF-8, so the last case
  // fails as a read, before any parsing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Failed to parse '<file>': EOF while parsing a value at line 1 column 1"},
      {R"({"storage": {"cacheLimitGb": null}, "ffmpegPath": "/f"})",
       "Failed to parse '<file>': invalid type: null, expected f64 at line 1 column 34"},
      {R"({"storage": {"cacheDir": "/a", "cacheDir": "/b"}, "ffmpegPath": "/f"})",
       "Failed to parse '<file>': duplicate field `cacheDir` at line 1 column 43"},
      {"{\"ffmpegPath\": \"/f\xFF\"}", "Failed to read '<file>': stream did not contain valid UTF-8"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    SettingsHome home;
    write_file(home.file, text);
    const auto loaded = storage::load_app_settings();
    ASSERT_FALSE(loaded);
    std::string expected = message;
    // The real path is known only once the temporary home exists, so it replaces the six
    // characters of the placeholder here.
    expected.replace(expected.find("<file>"), 6, home.file.string());
    EXPECT_EQ(loaded.error(), expected);
    EXPECT_EQ(storage::load_ffmpeg_path(), std::nullopt);
    // load_app_settings reports the fault, while this call hides it and answers the defaults, so
    // the settings can still be shown.
    const auto shown = storage::get_app_storage_settings();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->cache_limit_gb, 1.0);
    EXPECT_EQ(shown->cache_dir, home.cache / "studio.zuvi.desktop");
    EXPECT_EQ(read_file(home.file), text) << "a read never rewrites the file";
  }
}

// A file that cannot be used is never overwritten with the defaults plus the
// change, which would throw away the user's folders, limit and FFmpeg path
// without a word.
TEST(SettingsFile, AFileThatCannotBeReadOrParsedIsNeverOverwritten) {
  const std::string kept = "{\n  \"storage\": {\"defaultWorkflowDir\": \"/mine\", \"cacheLimitGb\": 7.5},\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kept + "  \"ffmpegPath\": \"/f\",\n}", "Failed to parse '<file>': key must be a string at line 4 column 1"},
      {kept + "  \"ffmpegPath\": \"/f\xFF\"\n}", "Failed to read '<file>': stream did not contain valid UTF-8"},
      {kept + "  \"storage\": {}\n}", "Failed to parse '<file>': duplicate field `storage` at line 3 column 13"},
      {"", "Failed to parse '<file>': EOF while parsing a value at line 1 column 1"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    SettingsHome home;
    write_file(home.file, text);
    std::string expected = message;
    expected.replace(expected.find("<file>"), 6, home.file.string());

    // All three ways to change the settings load the file first. Each must pass on the load error
    // unchanged instead of saving on top of the defaults.
    const auto ffmpeg = storage::save_ffmpeg_path_setting("/new/ffmpeg");
    ASSERT_FALSE(ffmpeg);
    EXPECT_EQ(ffmpeg.error(), expected);
    // Clearing the path is a change as well, and must not be taken for harmless just because there
    // is nothing to store.
    const auto cleared = storage::save_ffmpeg_path_setting(std::nullopt);
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error(), expected);
    const auto updated = storage::update_app_storage_settings({"/flows", "workflowSidecar", "/cache", "/tmp/t", 2});
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error(), expected);
    EXPECT_EQ(read_file(home.file), text);
    // Nothing may be left beside the file, such as a half-finished copy from the refused save.
    EXPECT_THAT(entries_of(home.file.parent_path()), ::testing::ElementsAre("settings.json"));
  }

  // A missing file is no error: the change goes onto the defaults.
  SettingsHome home;
  ASSERT_TRUE(storage::save_ffmpeg_path_setting("/new/ffmpeg"));
  EXPECT_EQ(storage::load_ffmpeg_path(), "/new/ffmpeg");
}

// The settings file is the user's own: one linked into a folder of theirs
// keeps its link, and the linked file gets the change.
TEST(SettingsFile, ALinkedSettingsFileStaysLinked) {
  SettingsHome home;
  const fs::path dotfiles = home.root / "dotfiles" / "zuvi.json";
  write_file(dotfiles, R"({"storage": {"cacheDir": "/mine"}})");
  // Creating a link does not create the folders above it, so the folder has to exist first.
  fs::create_directories(home.file.parent_path());
  fs::create_symlink(dotfiles, home.file);
  ASSERT_TRUE(storage::save_ffmpeg_path_setting("/usr/bin/ffmpeg"));
  // A save that renamed a new file over the path would replace the link with a plain file and
  // leave the user's own copy outdated.
  EXPECT_TRUE(fs::is_symlink(home.file));
  // The old cache folder was read through the link and written back with the change.
  EXPECT_THAT(read_file(dotfiles), HasSubstr("\"cacheDir\": \"/mine\""));
  EXPECT_THAT(read_file(dotfiles), EndsWith("\"ffmpegPath\": \"/usr/bin/ffmpeg\"\n}"));

  // A link that leads nowhere yet: the file is made where it points.
  fs::remove(dotfiles);
  // The link now points at a missing file, which counts as no settings file: the load gives
  // defaults, and the save creates the target while keeping the link.
  ASSERT_TRUE(storage::save_ffmpeg_path_setting("/f"));
  EXPECT_TRUE(fs::is_symlink(home.file));
  EXPECT_EQ(storage::load_ffmpeg_path(), "/f");
}

TEST(SettingsFile, AnFfmpegPathSaveKeepsTheVersionAndDropsUnknownMembers) {
  SettingsHome home;
  // Version 1.0 is older than the default 2.0, and "theme" is no known member. The save must keep
  // the first and drop the second.
  write_file(home.file, R"({"schemaVersion": "1.0", "storage": {"cacheDir": "/old/cache"}, "theme": "dark"})");
  const auto loaded = storage::load_app_settings();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->storage.cache_dir, "/old/cache");
  EXPECT_EQ(loaded->storage.cache_limit_gb, 1.0);

  ASSERT_TRUE(storage::save_ffmpeg_path_setting("/usr/local/bin/ffmpeg"));
  // Folders that were never set are written as null, and the limit missing from the old file
  // appears as its default 1.0.
  EXPECT_EQ(read_file(home.file),
            "{\n  \"schemaVersion\": \"1.0\",\n  \"storage\": {\n    \"defaultWorkflowDir\": null,\n"
            "    \"outputMode\": \"workflowSidecar\",\n    \"cacheDir\": \"/old/cache\",\n    \"tempDir\": null,\n"
            "    \"cacheLimitGb\": 1.0\n  },\n  \"ffmpegPath\": \"/usr/local/bin/ffmpeg\"\n}");
  EXPECT_EQ(storage::load_ffmpeg_path(), "/usr/local/bin/ffmpeg");

  // Clearing takes the member out of the file altogether, unlike an unset folder, which stays as
  // null.
  ASSERT_TRUE(storage::save_ffmpeg_path_setting(std::nullopt));
  EXPECT_THAT(read_file(home.file), ::testing::Not(HasSubstr("ffmpegPath")));
  EXPECT_EQ(storage::load_ffmpeg_path(), std::nullopt);
}

// A limit written as 1e-400 is a valid JSON number: it made every settings
// update and FFmpeg path save fail while reads answered the defaults.
TEST(SettingsFile, ANumberTooSmallForADoubleReadsAsZeroAndEverySaveGoesThrough) {
  // The limit is expected as text because that shows the sign of a zero, which comparing doubles
  // would miss: 0.0 == -0.0 is true.
  struct Case {
    std::string text;
    std::string written_limit;
  };
  // The smallest positive double is about 4.9e-324, so 1e-400 becomes zero, and a negative number
  // keeps its sign as -0.0. In the last case the tiny numbers sit in an unknown member, where
  // skipping them must not fail either.
  const std::vector<Case> cases = {
      {R"({"storage": {"cacheDir": "/mine", "cacheLimitGb": 1e-400}})", "0.0"},
      {R"({"storage": {"cacheDir": "/mine", "cacheLimitGb": -2.5E-999}})", "-0.0"},
      {R"({"storage": {"cacheDir": "/mine", "cacheLimitGb": 4, "later": [1e-400, {"x": 0.1e-330}]}})", "4.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SettingsHome home;
    write_file(home.file, c.text);
    const auto loaded = storage::load_app_settings();
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->storage.cache_dir, "/mine");

    ASSERT_TRUE(storage::save_ffmpeg_path_setting("/opt/ffmpeg"));
    EXPECT_THAT(read_file(home.file), HasSubstr("\"cacheLimitGb\": " + c.written_limit + "\n"));
    EXPECT_EQ(storage::load_ffmpeg_path(), "/opt/ffmpeg");
    // The save above has already replaced the tiny number with an ordinary one. The original text
    // is put back so that the update meets it too.
    write_file(home.file, c.text);
    const auto updated = storage::update_app_storage_settings({"/flows", "workflowSidecar", "/cache", "/tmp/t", 2});
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_THAT(read_file(home.file), HasSubstr("\"cacheDir\": \"/cache\""));
  }
}

// Too large, or nested past the bound, is still no settings file: refused
// with the reader's text, and the file stays as it was.
TEST(SettingsFile, ANumberTooLargeOrNestingTooDeepIsRefusedAndKept) {
  std::string deep = R"({"storage": {"cacheLimitGb": 2}, "later": )";
  // The brackets are balanced, so depth is the only thing wrong with this text. A reader that
  // called itself for each level without a bound could run out of stack.
  deep += std::string(200000, '[') + std::string(200000, ']') + "}";
  // In the first case 1e400 is beyond the largest double and is refused, where a number too small
  // becomes zero. In the second the first bracket stands in column 43, so column 171 is the 129th
  // of 200000: the reader gives up early, although the member is unknown and would only be
  // skipped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"storage": {"cacheLimitGb": 1e400}})", "number out of range at line 1 column 35"},
      {deep, "recursion limit exceeded at line 1 column 171"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(message);
    SettingsHome home;
    write_file(home.file, text);
    const auto loaded = storage::load_app_settings();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "Failed to parse '" + home.file.string() + "': " + message);
    // A save has to load first, so it fails for the same reason and never reaches the write.
    EXPECT_FALSE(storage::save_ffmpeg_path_setting("/opt/ffmpeg"));
    EXPECT_EQ(read_file(home.file), text);
  }
}

TEST(SettingsFile, AnIntegerLimitIsWrittenBackAsAFloat) {
  SettingsHome home;
  // The limit is held as a double, so the 3 read here no longer knows it was written without a
  // fraction and comes back as 3.0.
  write_file(home.file, R"({"storage": {"cacheLimitGb": 3}})");
  ASSERT_TRUE(storage::save_ffmpeg_path_setting("ffmpeg"));
  EXPECT_THAT(read_file(home.file), HasSubstr("\"cacheLimitGb\": 3.0\n"));
}

TEST(SettingsFile, AFolderAtTheFilesPlaceReadsAsDefaultsAndRefusesTheSave) {
  SettingsHome home;
  // Creates a folder under the file's own name, not just the folder that would hold it.
  fs::create_directories(home.file);
  const auto loaded = storage::load_app_settings();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "Failed to read '" + home.file.string() + "': Is a directory (os error 21)");
  EXPECT_EQ(storage::load_ffmpeg_path(), std::nullopt);

  // This save loads before it writes, so the error is about reading. save_app_settings below takes
  // complete settings and loads nothing, so there the same folder shows up as a write error.
  const auto saved = storage::save_ffmpeg_path_setting("/f");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Failed to read '" + home.file.string() + "': Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(home.file));
  const auto written = storage::save_app_settings(storage::default_app_settings());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Failed to write '" + home.file.string() + "': Is a directory (os error 21)");
  // The failed write must not have removed the folder to make room for the file.
  EXPECT_TRUE(fs::is_directory(home.file));
}

TEST(SettingsFile, ASpecialFileAtThePathIsNeverOpenedForItsBytes) {
  SettingsHome home;
  fs::create_directories(home.file.parent_path());
  // mkfifo does not create missing folders, hence the line before it. The ASSERT matters: without
  // a FIFO in place the load would find no file and the test would check something else.
  ASSERT_EQ(::mkfifo(home.file.c_str(), 0600), 0);
  const auto loaded = storage::load_app_settings();  // would block on a FIFO opened plainly
  ASSERT_FALSE(loaded);
  // The kind of file has to be found out without waiting on it, and the load must then end with an
  // error instead of the defaults.
  EXPECT_THAT(loaded.error(), EndsWith("not a regular file"));
}

TEST(SettingsFile, FailsToCreateItsFolderWhenAFileHoldsTheName) {
  SettingsHome home;
  // The settings folder cannot be made while a plain file has its name, so the save fails before
  // it gets to settings.json.
  write_file(home.config / "studio.zuvi.desktop", "not a folder");
  const auto saved = storage::save_app_settings(storage::default_app_settings());
  ASSERT_FALSE(saved);
  // MatchesRegex has to match the whole message. The system's text and number are left open, so
  // the test fixes only the form of the error.
  EXPECT_THAT(saved.error(), MatchesRegex("Failed to create '.*studio\\.zuvi\\.desktop': .*\\(os error [0-9]+\\)"));
}

// A write that fails half-way (the file-size limit here) leaves the previous
// file whole: a truncated one would load as the defaults, and the next save
// would make the loss permanent.
TEST(SettingsFile, AFailedSaveLeavesThePreviousFileByteForByte) {
  // The first save runs without the limit, so a complete file is in place before the failing one
  // starts.
  SettingsHome home;
  AppSettings before;
  before.storage.cache_dir = "/kept/cache";
  before.ffmpeg_path = "/kept/ffmpeg";
  ASSERT_TRUE(storage::save_app_settings(before));
  const std::string old_bytes = read_file(home.file);

  // The folder name alone has 200 characters, so the new text cannot fit into 64 bytes and the
  // write is bound to break off. The outcome comes back as text, which gives the system error if
  // the save fails.
  const std::string answer = run_with_file_size_limit(64, [] {
    AppSettings longer;
    longer.storage.default_workflow_dir = std::string(200, 'w');
    const auto saved = storage::save_app_settings(longer);
    return saved ? std::string("saved") : saved.error();
  });
  EXPECT_EQ(answer, "Failed to write '" + home.file.string() + "': File too large (os error 27)");
  // Equal bytes mean the new text was never written over the old file, not even its first 64
  // bytes.
  EXPECT_EQ(read_file(home.file), old_bytes);
  EXPECT_EQ(storage::load_ffmpeg_path(), "/kept/ffmpeg");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(home.file.parent_path())) names.push_back(entry.path().filename());
  // The partly written text must be cleaned up as well; a leftover file would show here as a
  // second name.
  EXPECT_THAT(names, ::testing::ElementsAre("settings.json"));
}

// Each writer loads and saves under the lock, so neither saves what it had
// loaded over a change the other made in between.
TEST(SettingsFile, StorageUpdatesAndFfmpegSavesFromTwoThreadsNeverUndoEachOther) {
  SettingsHome home;
  constexpr int kRounds = 200;
  // One list for each thread, so neither needs a lock to note a failure. They are read only after
  // both threads have been joined.
  std::vector<std::string> failures[2];
  std::thread storage_writer([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::string folder = "/cache/" + std::to_string(i);
      // Changes the storage part and must carry over whatever FFmpeg path is in the file at that
      // moment. The other thread does the reverse.
      const auto updated = storage::update_app_storage_settings({"/flows", "workflowSidecar", folder, "/tmp/t", 2});
      if (!updated) failures[0].push_back(updated.error());
    }
  });
  std::thread ffmpeg_writer([&] {
    for (int i = 0; i < kRounds; ++i) {
      const auto saved = storage::save_ffmpeg_path_setting("/ffmpeg/" + std::to_string(i));
      if (!saved) failures[1].push_back(saved.error());
    }
  });
  storage_writer.join();
  ffmpeg_writer.join();
  EXPECT_THAT(failures[0], ::testing::IsEmpty());
  EXPECT_THAT(failures[1], ::testing::IsEmpty());

  const auto final_settings = storage::load_app_settings();
  ASSERT_TRUE(final_settings) << final_settings.error();
  // Each thread ends with round 199. If one finishes early, every later save by the other has to
  // load /cache/199 or /ffmpeg/199 and write it back; a save based on an older load would bring
  // back an earlier number.
  EXPECT_EQ(final_settings->storage.cache_dir, "/cache/" + std::to_string(kRounds - 1));
  EXPECT_EQ(final_settings->ffmpeg_path, "/ffmpeg/" + std::to_string(kRounds - 1));
  EXPECT_EQ(final_settings->schema_version, "2.0");
}

}  // namespace
}  // namespace zuvi::test
