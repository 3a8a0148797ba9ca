// The storage settings: resolution with the default folders, the checks of
// an update, the cache limit, and what an update stores.
#include "storage/storage_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/json_writer.hpp"
#include "host/test_home.hpp"
#include "storage/app_settings.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using storage::StorageSettingsUpdate;
using ::testing::HasSubstr;

// The two paths are built from the base's folders, which works because a base is constructed
// before the members of the derived type. TMPDIR is pointed below this home too, so the temporary
// folder a test sees does not depend on the machine's own TMPDIR.
struct StorageHome : TestHome {
  fs::path tmp = root / "tmp";
  fs::path file = config / "studio.zuvi.desktop" / "settings.json";
  StorageHome() { env.set("TMPDIR", tmp.string()); }
};

// The values are positional: workflow folder, output mode, cache folder, temp folder, limit in GB.
// The four strings share one type, so swapping two of them still compiles.
StorageSettingsUpdate good_update() { return {"/flows", "workflowSidecar", "/cache", "/scratch", 2.0}; }

TEST(CacheLimit, IsRoundedToOneDecimalAndKeptInRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Ties go up once scaled by ten: 1.05 becomes 10.5, then 11, then 1.1. What rounds to nothing or
  // below is raised to 0.1, so 0.04 and -3 both end there. NaN and both infinities give the
  // default 1.0 rather than a bound, while 1e308 is finite and must give 10000 even though ten
  // times it overflows a double.
  const std::vector<std::pair<double, double>> cases = {
      {0, 0.1},    {-3, 0.1},   {0.04, 0.1},  {0.05, 0.1},      {0.15, 0.2},      {1.04, 1.0},
      {1.05, 1.1}, {2.45, 2.5}, {-0.05, 0.1}, {20000, 10000.0}, {12345, 10000.0}, {10000.04, 10000.0},
      {nan, 1.0},  {inf, 1.0},  {-inf, 1.0},  {1e308, 10000.0}, {3, 3.0},         {0.01, 0.1},
  };
  for (const auto& [stored, expected] : cases) {
    // The comparison is exact, without a tolerance: the result has to be the very double that the
    // literal names.
    EXPECT_EQ(storage::normalize_cache_limit_gb(stored), expected) << stored;
  }
}

TEST(StorageSettings, DefaultsFollowTheUsersFoldersAndCreateNothing) {
  StorageHome home;
  const auto resolved = storage::get_app_storage_settings();
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(resolved->default_workflow_dir, home.home / "Documents" / "ZUVI Studio" / "Workflows");
  EXPECT_EQ(resolved->cache_dir, home.cache / "studio.zuvi.desktop");
  EXPECT_EQ(resolved->temp_dir, home.tmp / "ZUVI Studio");
  EXPECT_EQ(resolved->settings_path, home.file);
  EXPECT_EQ(resolved->output_mode, "workflowSidecar");
  EXPECT_EQ(resolved->cache_limit_gb, 1.0);
  // Resolving only works out paths. Neither the settings folder nor the documents folder may
  // appear as a side effect of asking.
  EXPECT_FALSE(fs::exists(home.config / "studio.zuvi.desktop"));
  EXPECT_FALSE(fs::exists(home.home / "Documents"));

  // The documents folder comes from the user's folder list, and the
  // temporary folder from TMPDIR alone.
  write_file(home.config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  home.env.unset("TMPDIR");
  // The second call runs in the same process, so it passes only if the folder list and TMPDIR are
  // looked up again and nothing is kept from the first call.
  const auto moved = storage::get_app_storage_settings();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->default_workflow_dir, home.home / "Papers" / "ZUVI Studio" / "Workflows");
  EXPECT_EQ(moved->temp_dir, fs::path("/tmp/ZUVI Studio"));
}

TEST(StorageSettings, StoredFoldersAreShownTrimmedAndUnchecked) {
  StorageHome home;
  write_file(home.file, R"({"storage": {"defaultWorkflowDir": " \t ", "cacheDir": "  relative/cache ",)"
                        R"( "tempDir": "/t\u00e9mp", "outputMode": "legacy", "cacheLimitGb": 0.01}})");
  const auto resolved = storage::get_app_storage_settings();
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(resolved->default_workflow_dir, home.home / "Documents" / "ZUVI Studio" / "Workflows");
  EXPECT_EQ(resolved->cache_dir, fs::path("relative/cache"));
  EXPECT_EQ(resolved->temp_dir, fs::path("/t\xC3\xA9mp"));
  EXPECT_EQ(resolved->output_mode, "workflowSidecar");
  EXPECT_EQ(resolved->cache_limit_gb, 0.1);

  const auto effective = storage::load_effective_storage();
  ASSERT_TRUE(effective);
  // The stored 0.01 is first raised to 0.1 GB, and 0.1 times 1073741824 is 107374182.4, cut to
  // 107374182.
  EXPECT_EQ(effective->cache_limit_bytes, 107374182u);
  EXPECT_EQ(effective->cache_dir, fs::path("relative/cache"));
  EXPECT_THAT(read_file(home.file), HasSubstr("0.01")) << "reading never rewrites the file";
}

TEST(StorageSettings, EffectiveLimitDropsTheFractionOfABytes) {
  StorageHome home;
  // The limit 10000 gives a byte count far above 32 bits, so the product must be held in a 64-bit
  // type. Only 0.1 leaves a fraction to drop; the other three are whole.
  const std::vector<std::pair<double, std::uint64_t>> cases = {
      {1.0, 1073741824u}, {0.1, 107374182u}, {10000, 10737418240000u}, {2.5, 2684354560u}};
  for (const auto& [limit, bytes] : cases) {
    write_file(home.file, "{\"storage\": {\"cacheLimitGb\": " + core::float_text(limit) + "}}");
    const auto effective = storage::load_effective_storage();
    ASSERT_TRUE(effective);
    EXPECT_EQ(effective->cache_limit_bytes, bytes) << limit;
  }
}

TEST(StorageSettingsUpdate, RefusesTheFirstBadValueInItsOrderAndWritesNothing) {
  struct Case {
    StorageSettingsUpdate update;
    std::string message;
  };
  // The row starting with "flows" has four bad values and must report the folder, not the mode or
  // the empty folders after it. U+3000 is trimmed like a plain space, Windows drive and share
  // paths are not absolute here, and the mode is case-sensitive. The NUL row passes its length of
  // 8, since a plain literal would end at "/c" and be accepted.
  const std::vector<Case> cases = {
      {{"", "workflowSidecar", "/c", "/t", 1}, "Default workflow folder is empty."},
      {{" \u3000 ", "workflowSidecar", "/c", "/t", 1}, "Default workflow folder is empty."},
      {{"flows", "nope", "", "", 1}, "Default workflow folder must be an absolute path."},
      {{"C:\\Flows", "workflowSidecar", "/c", "/t", 1}, "Default workflow folder must be an absolute path."},
      {{"\\\\nas\\share", "workflowSidecar", "/c", "/t", 1}, "Default workflow folder must be an absolute path."},
      {{"/f", "WorkflowSidecar", "/c", "/t", 1}, "Unsupported output storage mode."},
      {{"/f", "", "/c", "/t", 1}, "Unsupported output storage mode."},
      {{"/f", "workflowSidecar", "C:/cache", "/t", 1}, "Cache folder must be an absolute path."},
      {{"/f", "workflowSidecar", "/c", "cache", 1}, "Temp folder must be an absolute path."},
      {{"/f", "workflowSidecar", "/c", "   ", 1}, "Temp folder is empty."},
      {{"/f", "workflowSidecar", std::string("/c\0/../x", 8), "/t", 1},
       "Cache folder must not contain a NUL character."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case gets a fresh home and file, so a write made by one refusal cannot hide in the
    // next.
    StorageHome home;
    write_file(home.file, "{\"ffmpegPath\": \"/f\"}");
    const auto updated = storage::update_app_storage_settings(c.update);
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error(), c.message);
    EXPECT_EQ(read_file(home.file), "{\"ffmpegPath\": \"/f\"}");
  }
}

TEST(StorageSettingsUpdate, StoresTrimmedFoldersTheModeAndTheNormalisedLimit) {
  StorageHome home;
  write_file(home.file, R"({"schemaVersion": "1.0", "ffmpegPath": "/opt/ffmpeg", "storage": {"cacheLimitGb": 7}})");
  // The mode is trimmed like the folders, and 1.05 comes back already rounded to 1.1.
  const auto updated = storage::update_app_storage_settings(
      {"\t/home/ana/Flows ", " workflowSidecar ", "  /mnt/cache  ", "/tmp/z", 1.05});
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(updated->default_workflow_dir, fs::path("/home/ana/Flows"));
  EXPECT_EQ(updated->cache_dir, fs::path("/mnt/cache"));
  EXPECT_EQ(updated->temp_dir, fs::path("/tmp/z"));
  EXPECT_EQ(updated->cache_limit_gb, 1.1);
  EXPECT_EQ(updated->settings_path, home.file);

  // The whole text is compared, so key order, indentation and the missing final newline all count.
  // The schema version moves from 1.0 to 2.0, and ffmpegPath survives although the update never
  // mentions it.
  EXPECT_EQ(
      read_file(home.file),
      "{\n  \"schemaVersion\": \"2.0\",\n  \"storage\": {\n    \"defaultWorkflowDir\": \"/home/ana/Flows\",\n"
      "    \"outputMode\": \"workflowSidecar\",\n    \"cacheDir\": \"/mnt/cache\",\n    \"tempDir\": \"/tmp/z\",\n"
      "    \"cacheLimitGb\": 1.1\n  },\n  \"ffmpegPath\": \"/opt/ffmpeg\"\n}");

  // This second update goes over the file just written, and the result is read back with
  // load_app_settings instead of being taken from the update's reply.
  StorageSettingsUpdate same = good_update();
  same.cache_limit_gb = 20000;
  ASSERT_TRUE(storage::update_app_storage_settings(same));
  const auto stored = storage::load_app_settings();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->storage.cache_limit_gb, 10000.0);
  EXPECT_EQ(stored->storage.temp_dir, "/scratch");
}

TEST(StorageSettingsUpdate, LeavesAFileThatCouldNotBeReadAsItWasAndSaysWhich) {
  StorageHome home;
  // The null fills columns 36 to 39 of this single line, and the error expected below names column
  // 40, the one just after it. A null storage is an error, not the same as a missing one.
  const std::string text = "{\"ffmpegPath\": \"/kept\", \"storage\": null}";
  write_file(home.file, text);
  // The update itself is valid, so the refusal can only come from the existing file. Starting over
  // from defaults would lose its ffmpegPath.
  const auto updated = storage::update_app_storage_settings(good_update());
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error(), "Failed to parse '" + home.file.string() +
                                 "': invalid type: null, expected struct StorageSettings at line 1 column 40");
  EXPECT_EQ(read_file(home.file), text);
}

TEST(StorageSettingsReply, WritesEveryMemberInItsOrder) {
  // The output mode is left unset on purpose: the reply still shows workflowSidecar, which comes
  // from the type's own default.
  storage::ResolvedStorageSettings value;
  value.default_workflow_dir = "/w";
  // A Linux path may hold any bytes, but JSON text must be valid UTF-8, so the lone FF is written
  // as U+FFFD, the bytes EF BF BD.
  value.cache_dir = std::string("/c\xFF");
  value.temp_dir = "/t";
  value.cache_limit_gb = 2.5;
  value.settings_path = "/s/settings.json";
  core::JsonWriter out;
  storage::write_json(out, value);
  EXPECT_EQ(out.text(),
            "{\"defaultWorkflowDir\":\"/w\",\"outputMode\":\"workflowSidecar\",\"cacheDir\":\"/c\xEF\xBF\xBD\","
            "\"tempDir\":\"/t\",\"cacheLimitGb\":2.5,\"settingsPath\":\"/s/settings.json\"}");
}

}  // namespace
}  // namespace zuvi::test
