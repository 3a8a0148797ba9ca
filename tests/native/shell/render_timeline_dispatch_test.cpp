// render_timeline and cancel_timeline_render as the page reaches them: a
// real workflow folder on a temporary user, the real FFmpeg named in the
// settings, generated 480p media and a loopback server for remote clips.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg/ffmpeg_home.hpp"
#include "platform/process.hpp"
#include "shell/dispatch_fixture.hpp"
#include "shell/page_life.hpp"
#include "shell/test_hooks.hpp"
#include "support/flooding_ffmpeg.hpp"
#include "support/media_server.hpp"
#include "support/peak_memory.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

const fs::path kFfmpeg = "/usr/bin/ffmpeg";

// Every entry below `folder`, relative, sorted.
std::vector<std::string> tree_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).native());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::string> kWorkflowFolders = {".zuvi",      ".zuvi/metadata",      ".zuvi/metadata/outputs",
                                                   "exports",    "timeline",            "timeline/proxies",
                                                   "timeline/thumbnails", "timeline/waveforms"};

class RenderTimelineCommand : public DispatchFixture {
 protected:
  static void SetUpTestSuite() {
    media_ = std::make_unique<TempDir>();
    run_tool(kFfmpeg, {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                       "testsrc=size=854x480:rate=30", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                       "-t", "1", "-ac", "2", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                       "aac", (*media_ / "clip.mp4").native()});
    run_tool(kFfmpeg, {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v",
                       "1", (*media_ / "still.png").native()});
  }
  static void TearDownTestSuite() { media_.reset(); }

  RenderTimelineCommand() {
    write_file(home_.settings, R"({"ffmpegPath":")" + kFfmpeg.native() + R"("})");
    fs::create_directories(flow_ / "inputs");
    write_file(flow_ / "Cut.zvw", "{}");
    fs::copy_file(*media_ / "clip.mp4", flow_ / "inputs" / "clip.mp4");
    fs::copy_file(*media_ / "still.png", flow_ / "inputs" / "still.png");
  }
  ~RenderTimelineCommand() override { shell::test_hooks::clear_blocking_job_failures(); }

  static json clip(const std::string& kind, const std::string& name, json asset, double start, double duration) {
    json c = {{"kind", kind}, {"name", name}, {"startSeconds", start}, {"durationSeconds", duration}};
    if (!asset.is_null()) c["asset"] = std::move(asset);
    return c;
  }
  json local(const std::string& file) const { return {{"path", (flow_ / "inputs" / file).native()}}; }

  // Video with sound for 1 s, then the still for `still_seconds`.
  json timeline(double still_seconds = 1, const std::string& name = "My Cut") const {
    return {{"name", name},
            {"aspectRatio", "16:9"},
            {"durationSeconds", 1 + still_seconds},
            {"fps", 29.97},
            {"resolution", "480p"},
            {"tracks",
             {{{"kind", "video"},
               {"clips", {clip("video", "Clip", local("clip.mp4"), 0, 1),
                          clip("image", "Still", local("still.png"), 1, still_seconds)}}}}}};
  }

  std::string body(const json& timeline, json output_dir = nullptr, std::uint64_t channel = 7) const {
    return json{{"timeline", timeline},
                {"workflowPath", (flow_ / "Cut.zvw").native()},
                {"outputDir", std::move(output_dir)},
                {"onProgress", "__CHANNEL__:" + std::to_string(channel)}}
        .dump();
  }

  // Waits until the channel carried a first message.
  void await_progress(std::uint64_t channel) const {
    for (int i = 0; i < 6000; ++i) {
      for (const auto& [id, message] : channels_.messages()) {
        if (id == channel) return;
      }
      std::this_thread::sleep_for(10ms);
    }
    FAIL() << "no progress";
  }

  std::vector<double> fractions(std::uint64_t channel) const {
    std::vector<double> out;
    for (const auto& [id, message] : channels_.messages()) {
      if (id == channel) out.push_back(std::stod(message));
    }
    return out;
  }

  fs::path renders() const { return outputs_ / ".zuvi" / "temp" / "renders"; }

  static std::unique_ptr<TempDir> media_;
  FfmpegHome home_;
  fs::path flow_ = home_.home / "Documents" / "Cut";
  fs::path outputs_ = flow_ / "outputs";
};

std::unique_ptr<TempDir> RenderTimelineCommand::media_;

TEST_F(RenderTimelineCommand, RendersAnMp4AndLeavesOnlyTheExport) {
  auto outcome = call("render_timeline", body(timeline()));
  ASSERT_TRUE(outcome) << outcome.error();
  const json reply = json::parse(outcome->data);
  const std::string name = reply["output"]["name"];
  ASSERT_TRUE(name.starts_with("My Cut_") && name.ends_with(".mp4")) << name;
  const std::string stamp = name.substr(7, name.size() - 11);
  EXPECT_EQ(reply.dump(), json({{"output",
                                 {{"path", (outputs_ / "exports" / name).native()},
                                  {"name", name},
                                  {"kind", "video"},
                                  {"sizeBytes", fs::file_size(outputs_ / "exports" / name)}}},
                                {"segmentCount", 2},
                                {"width", 854},
                                {"height", 480},
                                {"fps", 30},
                                {"skippedVisualClips", 0},
                                {"skippedAudioClips", 0}})
                              .dump());
  // The work folder carried the same stamp and is gone.
  EXPECT_GT(std::stoull(stamp), 1'600'000'000'000ULL);
  EXPECT_TRUE(fs::is_empty(renders()));

  const std::vector<double> progress = fractions(7);
  ASSERT_GE(progress.size(), 3U);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 1);
  EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 1);
  for (double f : progress) EXPECT_TRUE(f >= 0 && f <= 1) << f;

  const fs::path file = outputs_ / "exports" / name;
  EXPECT_EQ(run_tool("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                                           "-of", "csv=p=0", file.native()}),
            "h264\naac,48000,2\n");
  const double seconds = std::stod(run_tool(
      "/usr/bin/ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.native()}));
  EXPECT_NEAR(seconds, 2, 1.0 / 30);
  const std::string bytes = read_file(file);
  EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
}

TEST_F(RenderTimelineCommand, AnswersTheSameUnderACommaDecimalLocale) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not generated";
  auto outcome = call("render_timeline", body(timeline(0.5)));
  std::setlocale(LC_ALL, previous.c_str());
  ASSERT_TRUE(outcome) << outcome.error();
  const json reply = json::parse(outcome->data);
  EXPECT_EQ(reply["segmentCount"], 2);
  EXPECT_EQ(reply["fps"], 30);
  const std::string file = reply["output"]["path"];
  const double seconds = std::stod(
      run_tool("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file}));
  EXPECT_NEAR(seconds, 1.5, 1.0 / 30);
  for (double f : fractions(7)) EXPECT_TRUE(f >= 0 && f <= 1) << f;
}

TEST_F(RenderTimelineCommand, OneRenderAtATimeAndACancelStopsOnlyTheRunningOne) {
  // A cancel with nothing running answers null and does not reach the next render.
  auto cancelled = call("cancel_timeline_render", "{}");
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->data, "null");

  // Long enough to still be encoding when the second call comes.
  auto first = start("render_timeline", body(timeline(30), json(), 1));
  await_progress(1);
  EXPECT_EQ(error_of("render_timeline", body(timeline(), json(), 2)), "timeline-export:busy");
  EXPECT_TRUE(fractions(2).empty());
  ASSERT_EQ(first.wait_for(100s), std::future_status::ready);
  auto finished = first.get();
  ASSERT_TRUE(finished) << finished.error();

  auto second = start("render_timeline", body(timeline(30), json(), 3));
  await_progress(3);
  ASSERT_TRUE(call("cancel_timeline_render", "{}"));
  ASSERT_EQ(second.wait_for(100s), std::future_status::ready);
  EXPECT_EQ(second.get().error(), "timeline-export:cancelled");
  EXPECT_TRUE(fs::is_empty(renders()));
  EXPECT_EQ(tree_of(outputs_ / "exports").size(), 1U);

  auto third = call("render_timeline", body(timeline(0.2), json(), 4));
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(tree_of(outputs_ / "exports").size(), 2U);
}

// The page that asked for the render ended under the window: the render
// ends as its cancel ends it, FFmpeg and all, leaves neither its work folder
// nor a partial export, and frees the slot for the next page's render.
TEST_F(RenderTimelineCommand, ARenderEndsWithThePageThatAskedForIt) {
  const fs::path pids = home_.bin / "ffmpeg-pids";
  const fs::path wrapper = home_.script("logging-ffmpeg", "echo $$ >> " + pids.native() + "\nexec " + kFfmpeg.native() + " \"$@\"\n");
  write_file(home_.settings, R"({"ffmpegPath":")" + wrapper.native() + R"("})");
  auto page = std::make_shared<shell::PageLife>();
  shell::Invocation invocation{"render_timeline", body(timeline(30), json(), 1), false, {}};
  invocation.page = page;
  auto promise = std::make_shared<std::promise<zuvi::CommandOutcome>>();
  auto answer = promise->get_future();
  shell::invoke_handler(std::move(invocation), services_,
                        [promise](zuvi::CommandOutcome outcome) { promise->set_value(std::move(outcome)); });
  await_progress(1);
  // The first progress is sent as the render starts, before any FFmpeg: the
  // page ends once one is at work, so that there is one to end.
  for (int i = 0; i < 6000 && !read_file(pids).ends_with('\n'); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(read_file(pids).ends_with('\n')) << "no FFmpeg started";
  ASSERT_FALSE(fs::is_empty(renders())) << "the render is at work";

  const shell::StoppedWork stopped = page->end();
  EXPECT_EQ(stopped.count(shell::PageWork::timeline_export), 1U);
  EXPECT_EQ(stopped.count(shell::PageWork::media_download), 0U);
  ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(answer.get().error(), "timeline-export:cancelled");
  EXPECT_TRUE(fs::is_empty(renders()));
  EXPECT_TRUE(fs::is_empty(outputs_ / "exports")) << "no partial export";
  EXPECT_FALSE(timeline::timeline_render_state().timeline_render_busy());
  const std::string started = read_file(pids);
  std::istringstream lines(started);
  int count = 0;
  for (pid_t pid = 0; lines >> pid; ++count) EXPECT_EQ(process_state(pid), '\0') << "FFmpeg " << pid << " still runs";
  EXPECT_GT(count, 0);

  // The next page's render is admitted and completes.
  auto next = call("render_timeline", body(timeline(0.2), json(), 2));
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(tree_of(outputs_ / "exports").size(), 1U);
}

// Export asked again at once after a Cancel, while the cancelled render
// still ends: the new export waits for it. A Cancel during that wait reaches
// the waiting export, which answers cancelled and writes nothing; a wait
// that runs out is refused with its own words; a render that ends in time
// lets the new export run.
TEST_F(RenderTimelineCommand, AnExportWaitingForAStoppedOneHearsItsCancel) {
  enum class Then { cancel_then_end, end, stay };
  struct Case {
    const char* name;
    Then then;
    const char* answer;  // nullptr: the export is written
  };
  const Case cases[] = {
      {"a cancel while it waits, then the stopped one ends", Then::cancel_then_end, "timeline-export:cancelled"},
      {"the stopped one ends in time", Then::end, nullptr},
      {"the stopped one is still ending after the bound", Then::stay, "timeline-export:still-stopping"},
  };
  auto& state = timeline::timeline_render_state();
  std::uint64_t channel = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++channel;
    if (fs::exists(outputs_)) fs::remove_all(outputs_);
    std::optional held{state.try_begin(state.claim(), std::stop_source())};
    ASSERT_TRUE(*held);
    ASSERT_TRUE(call("cancel_timeline_render", "{}"));

    auto answer = start("render_timeline", body(timeline(0.2), json(), channel));
    bool waited = false;
    for (int i = 0; i < 20000 && !waited; ++i) {
      waited = state.renders_waiting() == 1;
      if (!waited) std::this_thread::sleep_for(1ms);
    }
    if (!waited) held.reset();
    ASSERT_TRUE(waited) << "the export did not wait for the stopped one";
    if (c.then == Then::cancel_then_end) {
      auto cancelled = call("cancel_timeline_render", "{}");
      ASSERT_TRUE(cancelled);
      EXPECT_EQ(cancelled->data, "null");
    }
    if (c.then != Then::stay) held.reset();
    const bool answered = answer.wait_for(100s) == std::future_status::ready;
    held.reset();
    ASSERT_TRUE(answered);
    auto outcome = answer.get();

    if (c.answer == nullptr) {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(tree_of(outputs_ / "exports").size(), 1U);
      EXPECT_TRUE(fs::is_empty(renders()));
      continue;
    }
    ASSERT_FALSE(outcome) << "the export ran: " << (outcome ? outcome->data : std::string());
    EXPECT_EQ(outcome.error(), c.answer);
    EXPECT_TRUE(fractions(channel).empty());
    EXPECT_FALSE(fs::exists(outputs_ / "exports") && !fs::is_empty(outputs_ / "exports")) << "an export was written";
    EXPECT_FALSE(fs::exists(renders()) && !fs::is_empty(renders())) << "a work folder was left";
    EXPECT_FALSE(state.timeline_render_busy());
  }
}

// The person pressed Export, then Stop at once: the page sends the Cancel
// right behind the export, which may not even have asked for the render slot
// yet. The Cancel is that export's, every time: it answers cancelled and
// leaves neither an export nor a work folder. The cancels those exports leave
// set were theirs: the next export, sent with no Cancel behind it, is written.
TEST_F(RenderTimelineCommand, ACancelSentRightBehindTheExportStopsThatExport) {
  constexpr int kRounds = 20;
  int cancelled = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto answer = start("render_timeline", body(timeline(0.2), json(), 100 + round));
    auto cancel = call("cancel_timeline_render", "{}");
    ASSERT_TRUE(cancel) << cancel.error();
    EXPECT_EQ(cancel->data, "null");
    ASSERT_EQ(answer.wait_for(100s), std::future_status::ready);
    const auto outcome = answer.get();
    if (!outcome && outcome.error() == "timeline-export:cancelled") {
      ++cancelled;
    } else {
      ADD_FAILURE() << "the export went on: " << (outcome ? outcome->data : outcome.error());
    }
    EXPECT_FALSE(fs::exists(outputs_ / "exports") && !fs::is_empty(outputs_ / "exports")) << "an export was written";
    EXPECT_FALSE(fs::exists(renders()) && !fs::is_empty(renders())) << "a work folder was left";
  }
  EXPECT_EQ(cancelled, kRounds);

  auto next = call("render_timeline", body(timeline(0.2), json(), 200));
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(tree_of(outputs_ / "exports").size(), 1U);
  EXPECT_TRUE(fs::is_empty(renders()));
}

TEST_F(RenderTimelineCommand, TheExportFolderMustBeAnExistingFolder) {
  write_file(home_.outside / "file", "x");
  const std::string long_name(300, 'n');
  for (const json& folder : {json(home_.outside / "file"), json((home_.outside / "missing").native()),
                             json(std::string("/tmp\0x", 6)), json("/" + long_name), json("/dev/null")}) {
    EXPECT_EQ(error_of("render_timeline", body(timeline(), folder)), "timeline-export:folder-missing") << folder;
  }
  EXPECT_EQ(tree_of(outputs_), kWorkflowFolders);

  // Blank means the default; a chosen folder is used as it is, links included.
  auto blank = call("render_timeline", body(timeline(0.2), "   "));
  ASSERT_TRUE(blank) << blank.error();
  EXPECT_EQ(tree_of(outputs_ / "exports").size(), 1U);
  fs::create_directory_symlink(home_.outside, home_.home / "out-link");
  auto chosen = call("render_timeline", body(timeline(0.2, "Final.mp4"), " " + (home_.home / "out-link").native()));
  ASSERT_TRUE(chosen) << chosen.error();
  const std::string name = json::parse(chosen->data)["output"]["name"];
  EXPECT_TRUE(name.starts_with("Final_") && name.ends_with(".mp4")) << name;
  EXPECT_TRUE(fs::exists(home_.outside / name));
}

// A relative folder would be taken against the process's working folder,
// and one starting with '-' would reach FFmpeg as an option: both are
// refused, also where such a folder exists.
TEST_F(RenderTimelineCommand, ARelativeExportFolderIsRefusedEvenWhereOneExists) {
  for (const char* name : {"-y", "exports", "out"}) fs::create_directories(home_.outside / name);
  const ScopedCurrentPath in_folder(home_.outside);
  const std::vector<std::string> folders = {"-y", " -y ", "exports", "./out", "out/",
                                            "../" + home_.outside.filename().native()};
  for (const std::string& folder : folders) {
    EXPECT_EQ(error_of("render_timeline", body(timeline(0.2), folder)), "timeline-export:folder-missing") << folder;
  }
  for (const char* name : {"-y", "exports", "out"}) EXPECT_TRUE(fs::is_empty(home_.outside / name)) << name;
  EXPECT_EQ(tree_of(outputs_), kWorkflowFolders);
}

TEST_F(RenderTimelineCommand, BadWorkflowPathsAreRefusedBeforeAnythingIsMade) {
  fs::create_directories(flow_ / "sub");
  for (const std::string& path : {(flow_ / "Missing.zvw").native(), (home_.outside / "x" / ".." / "y.zvw").native(),
                                 (flow_ / "sub" / ".." / ".." / "Cut" / "Nope.zvw").native(),
                                 std::string("/tmp/a\0b.zvw", 12), std::string("/dev/null"), "/" + std::string(5000, 'a')}) {
    const std::string reply =
        error_of("render_timeline", json{{"timeline", timeline()}, {"workflowPath", path}, {"onProgress", "__CHANNEL__:1"}}
                                        .dump());
    EXPECT_FALSE(reply.starts_with("<ok")) << path;
  }
  EXPECT_FALSE(fs::exists(outputs_));
  EXPECT_TRUE(fs::is_empty(home_.outside));
  EXPECT_TRUE(fractions(1).empty());
}

TEST_F(RenderTimelineCommand, ALinkInTheOutputsFolderLeadingOutGetsNothingMadeAtItsFarEnd) {
  fs::create_directories(outputs_ / ".zuvi");
  fs::create_directory_symlink(home_.outside, outputs_ / ".zuvi" / "temp");
  EXPECT_EQ(error_of("render_timeline", body(timeline())), "Project item path must stay inside the project root.");
  EXPECT_TRUE(fs::is_empty(home_.outside));
  EXPECT_TRUE(fs::is_empty(outputs_ / "exports"));
}

TEST_F(RenderTimelineCommand, FailuresBeforeTheJobLeaveNoWorkFolder) {
  json missing = timeline();
  missing["tracks"][0]["clips"][0]["asset"] = local("gone.mp4");
  const std::string text = error_of("render_timeline", body(missing));
  EXPECT_TRUE(text.starts_with("Clip 'Clip' media is unavailable: ")) << text;
  EXPECT_TRUE(fs::is_empty(renders()));
  EXPECT_TRUE(fs::is_empty(outputs_ / "exports"));

  shell::test_hooks::fail_blocking_jobs_of("render_timeline", "disk on fire");
  EXPECT_EQ(error_of("render_timeline", body(timeline())), "Timeline render task failed: disk on fire");
  EXPECT_TRUE(fs::is_empty(renders()));
  EXPECT_TRUE(fs::is_empty(outputs_ / "exports"));
  shell::test_hooks::clear_blocking_job_failures();

  fs::remove(home_.settings);
  EXPECT_EQ(error_of("render_timeline", body(timeline())), "ffmpeg:missing");
}

TEST_F(RenderTimelineCommand, RemoteClipsAreFetchedIntoTheWorkFolderAndGoWithIt) {
  MediaServer server;
  server.route("/media/remote.mp4", MediaResponse::body(read_file(*media_ / "clip.mp4"), "video/mp4"));
  json remote = timeline();
  remote["tracks"][0]["clips"][0]["asset"] = {{"url", server.url("/media/remote.mp4")}};
  auto outcome = call("render_timeline", body(remote));
  ASSERT_TRUE(outcome) << outcome.error();
  // Once for the pictures and once for the sound.
  EXPECT_EQ(server.hits("/media/remote.mp4"), 2);
  EXPECT_TRUE(fs::is_empty(renders()));
  EXPECT_EQ(json::parse(outcome->data)["skippedAudioClips"], 0);

  server.route("/media/broken.mp4", MediaResponse::status_only(404));
  remote["tracks"][0]["clips"][0]["asset"] = {{"url", server.url("/media/broken.mp4")}};
  const std::string text = error_of("render_timeline", body(remote));
  EXPECT_TRUE(text.starts_with("Clip 'Clip' media is unavailable: ")) << text;
  EXPECT_TRUE(fs::is_empty(renders()));
}

// An FFmpeg whose first progress run first floods its standard output, with
// lines or with bytes that never end a line, before doing its real work: the
// render still succeeds, costs the test's process no more memory than a
// quiet one, and its progress reaches the channel at most every 100 ms,
// ending with 1.
TEST_F(RenderTimelineCommand, AFloodOfProgressOutputCostsLittleAndReachesThePageAtMostEveryInterval) {
  const std::vector<test::StdoutFlood> floods = test::stdout_floods("out_time_us=500000");
  for (const test::StdoutFlood& c : floods) {
    SCOPED_TRACE(c.name);
    const fs::path flooded = home_.bin / "flooded";
    fs::remove(flooded);
    const fs::path wrapper = home_.script(
        "flooding-ffmpeg", test::flood_before_first_progress(flooded, c.command) + "exec " + kFfmpeg.native() + " \"$@\"\n");
    write_file(home_.settings, R"({"ffmpegPath":")" + wrapper.native() + R"("})");
    const std::uint64_t channel = 30 + (&c - floods.data());

    const PeakMemoryGrowth growth;
    ASSERT_TRUE(growth.usable());
    const auto started = std::chrono::steady_clock::now();
    auto outcome = call("render_timeline", body(timeline(), json(), channel));
    const auto call_took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(fs::exists(flooded)) << "the flood ran";
    EXPECT_LT(growth.bytes(), 48u << 20);

    const std::vector<double> progress = fractions(channel);
    ASSERT_GE(progress.size(), 2U);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 1);
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 1);
    // The throttle sends the first fraction at once and each later one it is
    // given at least 100 ms after the one before, all inside the call; the
    // last may follow at once, flushed at the render's end.
    EXPECT_LE(progress.size(), static_cast<std::size_t>(2 + call_took.count() / 100))
        << "over " << call_took.count() << " ms";
  }
}

}  // namespace
}  // namespace zuvi::test
