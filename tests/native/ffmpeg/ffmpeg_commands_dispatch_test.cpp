// set_ffmpeg_path and ffmpeg_status as the page reaches them: JSON in,
// JSON out, through the dispatcher, on a temporary user's folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ffmpeg/ffmpeg_home.hpp"
#include "ffmpeg/path_setting.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/peak_memory.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kStoredSettings =
    "{\n  \"schemaVersion\": \"2.0\",\n  \"storage\": {\n    \"defaultWorkflowDir\": \"/flows\",\n"
    "    \"outputMode\": \"workflowSidecar\",\n    \"cacheDir\": null,\n    \"tempDir\": null,\n"
    "    \"cacheLimitGb\": 2.5\n  },\n  \"ffmpegPath\": \"/old/ffmpeg\"\n}";

class FfmpegCommands : public DispatchFixture {
 protected:
  std::string set_path(const json& path) { return error_of("set_ffmpeg_path", json{{"path", path}}.dump()); }
  json status_after_set(const json& path) {
    auto outcome = call("set_ffmpeg_path", json{{"path", path}}.dump());
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error());
    return outcome ? json::parse(outcome->data) : json();
  }

  // Tests that shorten the limits leave the defaults to the suite's next test.
  void TearDown() override { ffmpeg::set_tool_time_limits({}); }

  FfmpegHome home_;
};

TEST_F(FfmpegCommands, ANullPathRemovesTheSettingWithoutRunningAnything) {
  const fs::path own = home_.fake_ffmpeg("ffmpeg");
  write_file(home_.settings, std::string(kStoredSettings));
  for (const std::string body : {R"({"path":null})", "{}"}) {
    auto outcome = call("set_ffmpeg_path", body);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->data,
              R"({"source":"none","path":null,"version":null,"downloaded":false,"downloadBytes":36842119,"found":null})");
  }
  EXPECT_THAT(read_file(home_.settings), ::testing::Not(::testing::HasSubstr("ffmpegPath")));
  EXPECT_THAT(read_file(home_.settings), ::testing::HasSubstr("\"cacheLimitGb\": 2.5"));
  EXPECT_FALSE(fs::exists(own.string() + ".log"));
}

TEST_F(FfmpegCommands, RefusesWhatIsNotAUsableFfmpegAndLeavesTheSettingsAsTheyWere) {
  home_.fake_ffmpeg("ffmpeg");
  const ScopedCurrentPath in_folder(home_.bin);
  ASSERT_EQ(::mkfifo((home_.root / "fifo").c_str(), 0600), 0);
  fs::create_symlink(home_.root / "nowhere", home_.root / "dangling");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "ffmpeg:not-found"},
      {"ffmpeg", "ffmpeg:not-found"},
      {"./ffmpeg", "ffmpeg:not-found"},
      {home_.bin.string(), "ffmpeg:not-found"},
      {home_.bin.string() + "/", "ffmpeg:not-found"},
      {(home_.root / "dangling").string(), "ffmpeg:not-found"},
      {"/" + std::string(5000, 'f'), "ffmpeg:not-found"},
      {(home_.bin / "ffmpeg").string() + std::string("\0/x", 3), "ffmpeg:not-found"},
      {" " + (home_.bin / "ffmpeg").string(), "ffmpeg:not-found"},
      {(home_.root / "fifo").string(), "ffmpeg:not-ffmpeg"},
      {"/dev/null", "ffmpeg:not-ffmpeg"},
      {home_.script("wrapper", "echo 'starting ffmpeg'\necho 'ffmpeg version 6.0'\n").string(), "ffmpeg:not-ffmpeg"},
      {home_.fake_ffmpeg("no-x264", "ffmpeg version 6.0-small", 1).string(), "ffmpeg:unusable"},
  };
  write_file(home_.settings, std::string(kStoredSettings));
  for (const auto& [path, code] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(set_path(path), code);
    EXPECT_EQ(read_file(home_.settings), kStoredSettings);
  }

  // The self-test ran with its exact arguments.
  std::vector<std::string> arguments;
  std::istringstream log(read_file(home_.bin / "no-x264.log"));
  for (std::string line; std::getline(log, line);) arguments.push_back(line);
  EXPECT_EQ(arguments, ffmpeg::ffmpeg_self_test_arguments());
  ASSERT_EQ(arguments.size(), 18u);
  EXPECT_EQ(arguments[4].size(), 692u);
  EXPECT_THAT(arguments[4], ::testing::StartsWith("color=c=black:s=64x36:r=24,trim=end_frame=3,"));
  EXPECT_THAT(arguments[4], ::testing::EndsWith("atrim=0:0.200,asetpts=PTS-STARTPTS[aout]"));
}

TEST_F(FfmpegCommands, StoresTheSystemsFfmpegExactlyAsGiven) {
  const std::string given = "/usr/bin/../bin/ffmpeg";
  const json status = status_after_set(given);
  EXPECT_EQ(status["source"], "own");
  EXPECT_EQ(status["path"], given);
  ASSERT_TRUE(status["version"].is_string()) << status.dump();
  EXPECT_FALSE(status["version"].get<std::string>().empty());
  EXPECT_EQ(status["found"], nullptr);
  EXPECT_THAT(read_file(home_.settings), ::testing::EndsWith(",\n  \"ffmpegPath\": \"" + given + "\"\n}"));
  EXPECT_EQ(json::parse(call("ffmpeg_status", "")->data), status);
}

// A chosen path is never saved over the defaults, which would drop the
// user's folders and limit: the file stays as it is and the answer names it.
TEST_F(FfmpegCommands, ACorruptSettingsFileIsLeftAsItIsAndNamed) {
  const fs::path own = home_.fake_ffmpeg("ffmpeg", "ffmpeg version 7.0-fake");
  const std::string corrupt = "{\"storage\": {\"cacheDir\": \"/kept?\"}, \"storage\": {}}";
  write_file(home_.settings, corrupt);
  EXPECT_EQ(set_path(own.string()),
            "Failed to parse '" + home_.settings.string() + "': duplicate field `storage` at line 1 column 47");
  EXPECT_EQ(read_file(home_.settings), corrupt);
  // Unreadable, the file names no FFmpeg of the user's.
  EXPECT_EQ(json::parse(call("ffmpeg_status", "")->data)["source"], "none");
}

// Each limit is long enough for a loaded machine to start the script and
// let it do its part (note its processes, answer the version); what must
// never be waited for is the rest.
TEST_F(FfmpegCommands, AProgramThatNeverAnswersIsNotFfmpegOnceItsTimeIsUp) {
  ffmpeg::set_tool_time_limits({.version_probe = 2s, .self_test = 300ms});
  const fs::path pids = home_.root / "pids";
  const fs::path endless = home_.script("endless", "/bin/sleep 1000 &\necho $$ $! > '" + pids.string() + "'\nwait\n");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(set_path(endless.string()), "ffmpeg:not-ffmpeg");
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 2s) << "the program ended by itself";
  EXPECT_LT(waited, 10s);
  std::istringstream numbers(read_file(pids));
  int shell = 0;
  int sleeper = 0;
  numbers >> shell >> sleeper;
  EXPECT_TRUE(process_dies(shell));
  EXPECT_TRUE(process_dies(sleeper));

  // One that answers the version at once but never ends its self-test.
  ffmpeg::set_tool_time_limits({.version_probe = 30s, .self_test = 300ms});
  const fs::path stuck = home_.script("stuck", "[ \"$2\" = -version ] && { echo 'ffmpeg version 1'; exit 0; }\nexec /bin/sleep 1000\n");
  const auto stuck_started = std::chrono::steady_clock::now();
  EXPECT_EQ(set_path(stuck.string()), "ffmpeg:unusable");
  EXPECT_GE(std::chrono::steady_clock::now() - stuck_started, 300ms) << "the self-test ended by itself";
  EXPECT_FALSE(fs::exists(home_.settings));
}

// What such a program prints is read and dropped past a small cap: neither
// the memory it costs nor its time limit gives way to output without end.
TEST_F(FfmpegCommands, AProgramThatPrintsWithoutEndCostsLittleAndStillMeetsItsTimeLimit) {
  const std::string answers_version = "[ \"$2\" = -version ] && { echo 'ffmpeg version 1'; exit 0; }\n";
  // The run that floods gets half a second; one that answers its version at
  // once is given all the time a loaded machine may need to start it.
  const ffmpeg::ToolTimeLimits flooded_version{.version_probe = 500ms, .self_test = 500ms};
  const ffmpeg::ToolTimeLimits flooded_self_test{.version_probe = 30s, .self_test = 500ms};
  struct Case {
    std::string name;
    std::string body;
    ffmpeg::ToolTimeLimits limits;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"zeros for a version", "exec /bin/cat /dev/zero\n", flooded_version, "ffmpeg:not-ffmpeg"},
      {"the version, then lines", "echo 'ffmpeg version 1'\nexec /usr/bin/yes 'more and more'\n", flooded_version,
       "ffmpeg:not-ffmpeg"},
      {"errors through the self-test", answers_version + "exec /bin/cat /dev/zero >&2\n", flooded_self_test,
       "ffmpeg:unusable"},
      {"lines through the self-test", answers_version + "exec /usr/bin/yes 'frame='\n", flooded_self_test,
       "ffmpeg:unusable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ffmpeg::set_tool_time_limits(c.limits);
    const fs::path program = home_.script("flood", c.body);
    const PeakMemoryGrowth growth;
    ASSERT_TRUE(growth.usable());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(set_path(program.string()), c.code);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 500ms) << "the program ended by itself";
    EXPECT_LT(waited, 10s);
    EXPECT_LT(growth.bytes(), 32u << 20);
  }
  EXPECT_FALSE(fs::exists(home_.settings));
}

}  // namespace
}  // namespace zuvi::test
