// prepare_timeline_media_cache as the page reaches it: JSON in, JSON out,
// through the dispatcher, on a temporary user's folders, with media made by
// the system's FFmpeg and fake FFmpeg programs chosen through the settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg/ffmpeg_home.hpp"
#include "core/utf8.hpp"
#include "platform/process.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/pictures.hpp"
#include "timeline/sample_bytes.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// The output path goes last, where FFmpeg expects it. A failed ASSERT_TRUE returns from this
// function only, so the caller still goes on to its next file.
void make_media(const std::vector<std::string>& args, const fs::path& out) {
  std::vector<std::string> all = {"-hide_banner", "-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(out.native());
  auto run = platform::run_process(kFfmpeg, all);
  ASSERT_TRUE(run && run->exited_cleanly()) << out << ": " << (run ? run->err : "not started");
}

// "WIDTHxHEIGHT" of a picture's first stream, as ffprobe reads it.
std::string picture_size(const fs::path& picture) {
  // "p=0" drops the section name and "s=x" joins the two numbers with an x, which gives text such
  // as "320x240".
  auto run = platform::run_process("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "stream=width,height", "-of",
                                                        "csv=p=0:s=x", picture.native()});
  // This text can't equal a size, so an unreadable picture fails the caller's comparison.
  if (!run || run->exit_code != 0) return "<unreadable>";
  std::string size = run->out;
  while (!size.empty() && (size.back() == '\n' || size.back() == '\r')) size.pop_back();
  return size;
}

// 1000 rising samples, as octal escapes for a shell's printf.
std::string ramp_escapes() {
  std::vector<std::int16_t> ramp;
  // The highest sample is 999 * 32 = 31968, which still fits a signed 16-bit value.
  for (int i = 0; i < 1000; ++i) ramp.push_back(static_cast<std::int16_t>(i * 32));
  return printf_escapes(s16le(ramp));
}

// What a fake FFmpeg does in each of its three runs.
struct FakeSteps {
  std::string poster = "printf poster > \"$last\"";
  std::string strip = "printf strip > \"$last\"";
  std::string peaks = "printf '" + ramp_escapes() + "'";
};

// Makes the media once for the whole suite with the real FFmpeg, while each test gets its own home
// folder, settings and workflow. The media are shared, so a test that has to alter one works on a
// copy.
class MediaCacheCommand : public DispatchFixture {
 protected:
  static void SetUpTestSuite() {
    // The folder must exist first, because clip(), silent() and still() dereference media_.
    media_ = std::make_unique<TempDir>();
    // 4 s of test pattern with a tone, 1 s without sound, and a still.
    make_media({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-f", "lavfi", "-i", "sine=frequency=440",
                "-t", "4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"},
               clip());
    make_media({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=1", "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p"},
               silent());
    make_media({"-f", "lavfi", "-i", "testsrc=size=200x300", "-frames:v", "1"}, still());
  }
  static void TearDownTestSuite() { media_.reset(); }
  static fs::path clip() { return *media_ / "clip.mp4"; }
  static fs::path silent() { return *media_ / "silent.mp4"; }
  static fs::path still() { return *media_ / "still.png"; }

  MediaCacheCommand() {
    fs::create_directories(workflow_.parent_path());
    // A workflow path that names no file is refused, so the file has to be there before a request
    // mentions it.
    write_file(workflow_, "{}");
  }

  // Replaces the whole settings file. A test may call it again between two requests to switch
  // programs.
  void use_ffmpeg(const fs::path& program) {
    write_file(home_.settings, json{{"ffmpegPath", program.string()}}.dump());
  }

  // A fake FFmpeg that appends each run's arguments to <name>.log (runs
  // separated by "--") and then does what `steps` say.
  fs::path fake(const std::string& name, const FakeSteps& steps = {}) {
    // The loop leaves the last argument in $last, which is the output path for poster and strip.
    // The script then tells its runs apart by their arguments: "pipe:1" means peaks, "scale=320"
    // means the poster, and what remains is the strip. The first matching pattern wins.
    return home_.script(name, "for a; do last=$a; done\n{ printf '%s\\n' \"$@\"; echo --; } >> \"$0.log\"\n"
                              "case \"$*\" in\n  *pipe:1*) " + steps.peaks + " ;;\n  *scale=320*) " + steps.poster +
                                  " ;;\n  *) " + steps.strip + " ;;\nesac\n");
  }
  // A program that never ran has no log, which reads as an empty string here.
  std::string log_of(const std::string& name) const {
    const fs::path log = home_.bin / (name + ".log");
    return fs::exists(log) ? read_file(log) : "";
  }

  // `extra` is taken by value and extended, so the caller's object stays as it was.
  static json request(const fs::path& media, const std::string& kind, json extra = json::object()) {
    extra["path"] = media.string();
    extra["kind"] = kind;
    return extra;
  }
  // ASSERT can't be used in a function that returns a value, so a refused call is recorded as a
  // failure and answered with a null json.
  json prepare(const json& req) {
    auto outcome = call("prepare_timeline_media_cache", json{{"request", req}}.dump());
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error());
    return outcome ? json::parse(outcome->data) : json();
  }
  // For calls that must fail: returns the error text instead of the reply.
  std::string refusal(const json& req) { return error_of("prepare_timeline_media_cache", json{{"request", req}}.dump()); }

  // Starts a call without waiting for it.
  std::future<zuvi::CommandOutcome> prepare_later(const json& req) {
    // The answer may come after this function has returned, so the callback shares ownership of
    // the promise instead of referring to a local one.
    auto promise = std::make_shared<std::promise<zuvi::CommandOutcome>>();
    auto answer = promise->get_future();
    shell::invoke_handler({"prepare_timeline_media_cache", json{{"request", req}}.dump(), false, {}}, services_,
                          [promise](zuvi::CommandOutcome outcome) { promise->set_value(std::move(outcome)); });
    return answer;
  }

  fs::path thumbnails() const { return workflow_.parent_path() / "outputs" / "timeline" / "thumbnails"; }
  fs::path waveforms() const { return workflow_.parent_path() / "outputs" / "timeline" / "waveforms"; }

  FfmpegHome home_;
  // Built from home_, so it has to be declared after it.
  fs::path workflow_ = home_.home / "Documents" / "Edit" / "Edit.zvw";
  static inline std::unique_ptr<TempDir> media_;
};

TEST_F(MediaCacheCommand, AnImageIsItsOwnPosterAndStripAndNeverStartsFfmpeg) {
  use_ffmpeg(fake("ffmpeg"));
  fs::create_directory_symlink(media_->path(), home_.root / "linked");
  // The capital letter and the trailing blank don't stop "Image " from counting as an image. The
  // media is named through a link so that the reply shows which path it gives back.
  const json reply = prepare(request(home_.root / "linked" / "still.png", "Image ", {{"workflowPath", workflow_.string()}}));
  EXPECT_THAT(reply["cacheKey"].get<std::string>(), ::testing::MatchesRegex("[0-9a-f]{16}"));
  // The canonical path, not the one through the link.
  EXPECT_EQ(reply["path"], still().string());
  EXPECT_EQ(reply["posterPath"], still().string());
  EXPECT_EQ(reply["thumbnailStripPath"], still().string());
  EXPECT_EQ(reply["waveformPeakPath"], nullptr);
  EXPECT_EQ(reply["waveformPath"], nullptr);
  EXPECT_EQ(reply["warning"], nullptr);
  // The fake creates its log on its first run, so a missing log means it was never started.
  EXPECT_FALSE(fs::exists(home_.bin / "ffmpeg.log"));
  // The workflow's folders are made, and nothing is written into them.
  EXPECT_EQ(entries_of(thumbnails()), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_directory(workflow_.parent_path() / "outputs" / "exports"));

  // The kind as received enters the key.
  EXPECT_NE(prepare(request(still(), "image", {{"workflowPath", workflow_.string()}}))["cacheKey"], reply["cacheKey"]);
}

TEST_F(MediaCacheCommand, AnyOtherKindAnswersOnlyItsKeyAndPath) {
  use_ffmpeg(fake("ffmpeg"));
  // A near miss such as "videos" and a non-ASCII kind are no errors: they are answered like plain
  // text.
  for (const std::string kind : {"text", "", "videos", "vid\xC3\xA9o"}) {
    SCOPED_TRACE(kind);
    auto outcome = call("prepare_timeline_media_cache", json{{"request", request(clip(), kind)}}.dump());
    ASSERT_TRUE(outcome) << outcome.error();
    const std::string key = json::parse(outcome->data)["cacheKey"];
    // Compares the raw reply rather than parsed JSON, so the order of the fields and the
    // written-out nulls count too.
    EXPECT_EQ(outcome->data, R"({"cacheKey":")" + key + R"(","path":")" + clip().string() +
                                 R"(","posterPath":null,"thumbnailStripPath":null,"waveformPeakPath":null,)"
                                 R"("waveformPath":null,"warning":null})");
  }
  EXPECT_FALSE(fs::exists(home_.bin / "ffmpeg.log"));
}

TEST_F(MediaCacheCommand, MakesAPosterAStripAndPeaksOfARealVideo) {
  use_ffmpeg(kFfmpeg);
  const json reply = prepare(request(clip(), "video",
                                     {{"durationSeconds", 4}, {"frameCount", 5}, {"workflowPath", workflow_.string()}}));
  const std::string key = reply["cacheKey"];
  const fs::path poster = thumbnails() / (key + "-poster.jpg");
  const fs::path strip = thumbnails() / (key + "-strip.jpg");
  const fs::path peaks = waveforms() / (key + "-peaks.json");
  EXPECT_EQ(reply, (json{{"cacheKey", key},
                         {"path", clip().string()},
                         {"posterPath", poster.string()},
                         {"thumbnailStripPath", strip.string()},
                         {"waveformPeakPath", peaks.string()},
                         {"waveformPath", nullptr},
                         {"warning", nullptr}}));
  EXPECT_EQ(picture_size(poster), "320x240");
  // Five frames of 96 by 54 side by side: 5 * 96 = 480.
  EXPECT_EQ(picture_size(strip), "480x54");
  const json document = json::parse(read_file(peaks));
  EXPECT_EQ(document["sampleRate"], 2000);
  // About 8000 samples (the sound's encoder pads its last frame) in at most 640 peaks.
  EXPECT_EQ(document["samplesPerPeak"], 13);
  EXPECT_EQ(document["peakCount"], document["peaks"].size());
  // 8000 / 13 is about 615 peaks. The bound is a little lower to leave room for a slightly
  // different sample count.
  EXPECT_GE(document["peakCount"].get<int>(), 610);
  // Peak 300 begins at sample 3900, about 1.95 s into the clip, where the tone is sounding.
  EXPECT_GT(document["peaks"][300].get<double>(), 0.1);
  // Only the finished files: no temporary file stays behind.
  EXPECT_EQ(entries_of(thumbnails()), (std::vector<std::string>{key + "-poster.jpg", key + "-strip.jpg"}));
  EXPECT_EQ(entries_of(waveforms()), std::vector<std::string>{key + "-peaks.json"});

  // Audio gets peaks only.
  const json audio = prepare(request(clip(), "audio", {{"workflowPath", workflow_.string()}}));
  // The clip does have a picture stream, so it is the kind, not the content, that rules out a
  // poster.
  EXPECT_EQ(audio["posterPath"], nullptr);
  EXPECT_EQ(audio["thumbnailStripPath"], nullptr);
  EXPECT_EQ(audio["waveformPeakPath"], (waveforms() / (audio["cacheKey"].get<std::string>() + "-peaks.json")).string());
  EXPECT_EQ(audio["warning"], nullptr);
}

TEST_F(MediaCacheCommand, ClampsTheStripAndThePeakCountItAsksFor) {
  use_ffmpeg(fake("ffmpeg"));
  struct Case {
    json extra;
    std::vector<std::string> in_strip_filter;
    int samples_per_peak;  // of the fake's 1000 samples
  };
  // The expected rate is the tile count over the duration: 500 frames are cut to 120, and 120 /
  // 100 s = 1.2. Without a duration, or with 0.05 s, the figures fit 5 s, as in 3 / 5 = 0.6 for a
  // frame count of 1 raised to 3. Samples per peak round up: 1000 / 96 gives 11, 1000 / 640 gives
  // 2, and 12000 peaks for 1000 samples leave 1.
  const std::vector<Case> cases = {
      {{{"frameCount", 1}}, {"fps=0.600000,", "tile=3x1"}, 2},
      {{{"frameCount", 500}, {"durationSeconds", 100}}, {"fps=1.200000,", "tile=120x1"}, 2},
      {{{"durationSeconds", 0.05}, {"frameCount", 4}}, {"fps=0.800000,", "tile=4x1"}, 2},
      {{{"durationSeconds", 2}}, {"fps=4.000000,", "tile=8x1"}, 2},
      {{{"waveformPeakCount", 10}}, {"tile=8x1"}, 11},  // 96 peaks asked
      {{{"waveformPeakCount", 640}}, {"tile=8x1"}, 2},
      {{{"waveformPeakCount", 1000000}}, {"tile=8x1"}, 1},  // 12000 asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    // The log has to show this case's own runs. A case answered from files of an earlier one would
    // leave no log and stop at the ASSERT_NE below, so a change of the peak count alone must also
    // lead to new files.
    fs::remove(home_.bin / "ffmpeg.log");
    const json reply = prepare(request(clip(), "video", c.extra));
    ASSERT_EQ(reply["warning"], nullptr);
    const std::string log = log_of("ffmpeg");
    const std::size_t filter = log.find("crop=96:54");
    ASSERT_NE(filter, std::string::npos) << log;
    // The fake logs one argument per line, so the line around the match is the complete filter
    // argument.
    const std::string strip_filter = log.substr(log.rfind('\n', filter) + 1, log.find('\n', filter) - log.rfind('\n', filter) - 1);
    for (const std::string& part : c.in_strip_filter) EXPECT_THAT(strip_filter, HasSubstr(part));
    const json document = json::parse(read_file(reply["waveformPeakPath"].get<std::string>()));
    EXPECT_EQ(document["samplesPerPeak"], c.samples_per_peak);
  }
}

TEST_F(MediaCacheCommand, AFailingStepOnlyWarnsAndLeavesNoFile) {
  // The script writes half a file before it fails, so the checks below also cover the removal of a
  // partial output.
  const std::string broken_poster = "echo 'poster broke' >&2; printf half > \"$last\"; exit 1";
  const std::string broken_strip = "echo 'strip broke' >&2; printf half > \"$last\"; exit 1";
  use_ffmpeg(fake("no-poster", {.poster = broken_poster}));
  const json first = prepare(request(clip(), "video", {{"workflowPath", workflow_.string()}}));
  const std::string key = first["cacheKey"];
  EXPECT_EQ(first["posterPath"], nullptr);
  EXPECT_EQ(first["thumbnailStripPath"], (thumbnails() / (key + "-strip.jpg")).string());
  EXPECT_EQ(first["warning"], "FFmpeg failed to prepare timeline poster: poster broke");
  // Neither the half-written poster nor a temporary name may be left; the strip is made although
  // the poster failed before it.
  EXPECT_EQ(entries_of(thumbnails()), std::vector<std::string>{key + "-strip.jpg"});

  // The same request gives the same key whichever program is set. Without this removal the strip
  // from the first call would be reused and the broken step would not run.
  fs::remove_all(thumbnails());
  use_ffmpeg(fake("no-strip", {.strip = broken_strip}));
  const json second = prepare(request(clip(), "video", {{"workflowPath", workflow_.string()}}));
  EXPECT_EQ(second["posterPath"], (thumbnails() / (key + "-poster.jpg")).string());
  // When only the strip fails, the poster stands in for it.
  EXPECT_EQ(second["thumbnailStripPath"], second["posterPath"]);
  EXPECT_EQ(second["warning"], "FFmpeg failed to prepare timeline thumbnail strip: strip broke");
  EXPECT_EQ(entries_of(thumbnails()), std::vector<std::string>{key + "-poster.jpg"});

  // Every step failing: the messages joined with one space, cut to 2000 characters.
  fs::remove_all(thumbnails());
  // The first call left valid peaks under this key; they have to go too, or the failing peaks step
  // would never run.
  fs::remove_all(waveforms());
  const std::string long_error = "echo " + std::string(1500, 'e') + " >&2; exit 1";
  use_ffmpeg(fake("all-broken", {.poster = long_error, .strip = long_error, .peaks = "exit 1"}));
  const json third = prepare(request(clip(), "video", {{"workflowPath", workflow_.string()}}));
  // Each step's error output is first cut from 1500 to 1200 characters. The poster message is then
  // 42 + 1200 = 1242 long and the strip's opening, with its joining space, adds 52, so the cut at
  // 2000 keeps 706 of the strip's letters. The message about the peaks would start after that and
  // is not expected.
  const std::string cut = "FFmpeg failed to prepare timeline poster: " + std::string(1200, 'e') +
                          " FFmpeg failed to prepare timeline thumbnail strip: " + std::string(1200, 'e');
  EXPECT_EQ(third["warning"], cut.substr(0, 2000));
  EXPECT_EQ(third["posterPath"], nullptr);
  EXPECT_EQ(third["thumbnailStripPath"], nullptr);
  EXPECT_EQ(third["waveformPeakPath"], nullptr);
  EXPECT_EQ(entries_of(thumbnails()), std::vector<std::string>{});
  EXPECT_EQ(entries_of(waveforms()), std::vector<std::string>{});
}

TEST_F(MediaCacheCommand, AVideoWithoutSoundWarnsAndHasNoPeaks) {
  use_ffmpeg(kFfmpeg);
  const json reply = prepare(request(silent(), "video", {{"workflowPath", workflow_.string()}}));
  // The rest of the text is FFmpeg's own wording, which may differ between installations, so only
  // the opening is fixed.
  EXPECT_THAT(reply["warning"].get<std::string>(), StartsWith("FFmpeg failed to prepare timeline waveform peaks: "));
  EXPECT_EQ(reply["waveformPeakPath"], nullptr);
  // The source is 160x90: the poster is scaled up to a width of 320 and keeps its proportions.
  EXPECT_EQ(picture_size(reply["posterPath"].get<std::string>()), "320x180");
  EXPECT_EQ(entries_of(waveforms()), std::vector<std::string>{});
}

TEST_F(MediaCacheCommand, WithoutAWorkflowTheFilesGoToTheApplicationsCache) {
  use_ffmpeg(fake("ffmpeg"));
  const fs::path root = home_.cache / "studio.zuvi.desktop" / "timeline";
  // A missing, a null and a blank workflow path all have to mean "no workflow" rather than an
  // error.
  for (const json& extra : {json::object(), json{{"workflowPath", nullptr}}, json{{"workflowPath", " \t "}}}) {
    SCOPED_TRACE(extra.dump());
    const json reply = prepare(request(clip(), "video", extra));
    const std::string key = reply["cacheKey"];
    EXPECT_EQ(reply["posterPath"], (root / "thumbnails" / (key + "-poster.jpg")).string());
    EXPECT_EQ(reply["thumbnailStripPath"], (root / "thumbnails" / (key + "-strip.jpg")).string());
    EXPECT_EQ(reply["waveformPeakPath"], (root / "waveforms" / (key + "-peaks.json")).string());
    EXPECT_EQ(read_file(root / "thumbnails" / (key + "-poster.jpg")), "poster");
  }
  // The workflow file exists in this test too, but a request that doesn't name it must not create
  // folders beside it.
  EXPECT_FALSE(fs::exists(workflow_.parent_path() / "outputs"));
}

TEST_F(MediaCacheCommand, VideoAndAudioNeedFfmpegButImagesDoNot) {
  // No program is set at this point, so the request is refused as a whole instead of being
  // answered with a warning.
  EXPECT_EQ(refusal(request(clip(), "video", {{"workflowPath", workflow_.string()}})), "ffmpeg:missing");
  // The leading blank and the capital letter still make this the audio kind.
  EXPECT_EQ(refusal(request(clip(), " Audio")), "ffmpeg:missing");
  EXPECT_EQ(prepare(request(still(), "image"))["posterPath"], still().string());
  // A setting that names a missing program gives the same answer as no setting.
  use_ffmpeg(home_.bin / "not-there");
  EXPECT_EQ(refusal(request(clip(), "video")), "ffmpeg:missing");
}

TEST_F(MediaCacheCommand, ASecondCallReusesTheFilesAndANewFileTimeMakesNewOnes) {
  use_ffmpeg(fake("ffmpeg"));
  const fs::path media = home_.home / "Documents" / "moving.mp4";
  // The file time is changed below, so the test works on a copy and leaves the suite's shared clip
  // alone.
  fs::copy_file(clip(), media);
  const json req = request(media, "video", {{"workflowPath", workflow_.string()}, {"frameCount", 6}});
  const json first = prepare(req);
  ASSERT_FALSE(log_of("ffmpeg").empty());
  // With the old log gone, a log after the second call could only come from a new run.
  fs::remove(home_.bin / "ffmpeg.log");
  EXPECT_EQ(prepare(req), first);
  EXPECT_FALSE(fs::exists(home_.bin / "ffmpeg.log"));

  // UTIME_OMIT leaves the access time alone; only the modification time moves, to 2000000000 s and
  // 5 ms. The content stays the same, so a new key can only come from the time.
  const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 5'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, media.c_str(), later, 0), 0);
  const json touched = prepare(req);
  EXPECT_NE(touched["cacheKey"], first["cacheKey"]);
  EXPECT_FALSE(log_of("ffmpeg").empty());
  const std::string old_key = first["cacheKey"];
  const std::string new_key = touched["cacheKey"];
  // The files under the old key are kept beside the new ones. Which key sorts first can't be told
  // in advance, hence the sort before comparing.
  std::vector<std::string> both = {old_key + "-poster.jpg", old_key + "-strip.jpg", new_key + "-poster.jpg",
                                   new_key + "-strip.jpg"};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(entries_of(thumbnails()), both);
}

TEST_F(MediaCacheCommand, APosterTakesItsNameOnlyWhenWholeAndTwoCallsForOneKeyBothGetIt) {
  const fs::path go = home_.root / "go";
  const fs::path started = home_.root / "started";
  fs::create_directories(started);
  // The script writes "part", then leaves a mark named after its own process number, and waits for
  // the file `go` before adding "whole". Because the mark comes after the write, two marks mean
  // that two unfinished posters are on disk.
  use_ffmpeg(fake("slow", {.poster = "printf part > \"$last\"; : > '" + started.string() +
                                     "'/$$; while [ ! -e '" + go.string() +
                                     "' ]; do /bin/sleep 0.02; done; printf whole >> \"$last\""}));
  const json req = request(clip(), "video", {{"workflowPath", workflow_.string()}});
  auto one = prepare_later(req);
  auto two = prepare_later(req);
  // If the calls ran one after the other, the second mark would never appear, since the first
  // script waits for `go`. The deadline turns that into a failure instead of an endless wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (entries_of(started).size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(entries_of(started).size(), 2u) << "both posters did not start";
  // Both write, each into a name of its own, and the real name is free.
  const std::vector<std::string> writing = entries_of(thumbnails());
  // Exactly two names: both calls are still at the poster, and no strip has been started.
  ASSERT_EQ(writing.size(), 2u);
  for (const std::string& name : writing) {
    // The ten varying characters keep the two calls apart, and the ending stays .jpg because
    // FFmpeg chooses the output format by it.
    EXPECT_THAT(name, ::testing::MatchesRegex("\\.[0-9a-f]{16}-poster\\.[A-Za-z0-9]{10}\\.jpg"));
    EXPECT_EQ(read_file(thumbnails() / name), "part");
  }
  // Lets both scripts finish.
  write_file(go, "");

  for (auto* answer : {&one, &two}) {
    ASSERT_EQ(answer->wait_for(std::chrono::seconds(100)), std::future_status::ready);
    auto outcome = answer->get();
    ASSERT_TRUE(outcome) << outcome.error();
    const json reply = json::parse(outcome->data);
    const std::string key = reply["cacheKey"];
    EXPECT_EQ(reply["posterPath"], (thumbnails() / (key + "-poster.jpg")).string());
    // Had both calls written to one file, the parts would be mixed or doubled; "partwhole" shows
    // one complete run.
    EXPECT_EQ(read_file(reply["posterPath"].get<std::string>()), "partwhole");
    EXPECT_EQ(reply["warning"], nullptr);
  }
  // Whichever call finished last, both temporary names have become the one final name.
  EXPECT_EQ(entries_of(thumbnails()).size(), 2u);  // the poster and the strip
}

TEST_F(MediaCacheCommand, APercentSignInTheFolderNeverSendsAPictureElsewhere) {
  // FFmpeg reads "%d" in an output path as a frame number: "w%d" would become "w1".
  use_ffmpeg(kFfmpeg);
  const fs::path pattern = home_.root / "w%d" / "Edit.zvw";
  const fs::path numbered = home_.root / "w1" / "outputs" / "timeline" / "thumbnails";
  fs::create_directories(pattern.parent_path());
  // The folder that "w%d" would turn into exists beforehand, so a picture sent there by mistake
  // would be written without any error and be found by the last check.
  fs::create_directories(numbered);
  write_file(pattern, "{}");
  const json reply = prepare(request(clip(), "video", {{"workflowPath", pattern.string()}}));
  EXPECT_EQ(reply["warning"], nullptr);
  const std::string key = reply["cacheKey"];
  EXPECT_EQ(reply["posterPath"], (pattern.parent_path() / "outputs" / "timeline" / "thumbnails" / (key + "-poster.jpg")).string());
  // ffprobe would read the path as a pattern too: it looks at a copy.
  fs::copy_file(reply["posterPath"].get<std::string>(), home_.root / "poster.jpg");
  EXPECT_EQ(picture_size(home_.root / "poster.jpg"), "320x240");
  EXPECT_EQ(entries_of(numbered), std::vector<std::string>{});
}

// The media itself goes to FFmpeg as the file named: one it would read as a
// frame-number pattern gets its own poster, not a numbered sibling's.
TEST_F(MediaCacheCommand, APercentSignInTheMediaNameNeverReadsASibling) {
  use_ffmpeg(kFfmpeg);
  // Temporary files of the call go to this otherwise empty folder, so the last check can see
  // whether any are left.
  home_.env.set("TMPDIR", home_.outside.string());
  const fs::path folder = home_.root / "media";
  fs::create_directories(folder);
  // Read as a pattern, "%03d.png" would lead to 000.png. The named file is red and that sibling
  // blue, so the colour of the poster tells which one was read.
  make_still(folder / "%03d.png", "red");
  make_still(folder / "000.png", "blue");
  fs::copy_file(folder / "000.png", folder / "001.png");
  fs::copy_file(folder / "%03d.png", folder / "my%20dog.png");
  fs::copy_file(folder / "000.png", folder / ("my" + std::string(20, '0') + "dog.png"));
  for (const fs::path& media : {folder / "%03d.png", folder / "my%20dog.png"}) {
    SCOPED_TRACE(media);
    const json reply = prepare(request(media, "video", {{"workflowPath", workflow_.string()}}));
    ASSERT_TRUE(reply["posterPath"].is_string()) << reply.dump();
    EXPECT_EQ(colour_at(reply["posterPath"].get<std::string>()), "red");
  }
  EXPECT_TRUE(fs::is_empty(home_.outside)) << "the links went with the call";
}

TEST_F(MediaCacheCommand, HostilePathsAreRefusedAndNothingOutsideChanges) {
  use_ffmpeg(fake("ffmpeg"));
  const fs::path outside = home_.outside;
  write_file(outside / "kept.txt", "kept");
  // The snapshot below reads every file, so the FIFO lies beside `outside`.
  const fs::path pipe = home_.root / "pipe.mp4";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A link is judged by what it leads to: neither a pipe nor a device counts as a file. A plain
  // open of a pipe without a writer would block, so the refusal can't wait until the media is
  // read.
  fs::create_symlink(pipe, home_.home / "link-to-pipe.mp4");
  fs::create_symlink("/dev/zero", home_.home / "zero.mp4");
  const auto before = snapshot_below(outside);
  // The length is given because a C string would end at the NUL. Cut off there, this path would
  // name the real clip, so it must be refused instead of shortened.
  const std::string nul_path = clip().string() + std::string("\0.png", 5);
  // Too long for the file system, which reports a different error than for a missing file; the
  // answer is the same text all the same.
  const std::string long_path = "/" + std::string(5000, 'a') + ".mp4";

  struct Case {
    json req;
    std::string error;
  };
  // The workflow cases use a good clip, so the error has to come from the workflow path. It is
  // quoted as received, with its ".." still in place, and kept.txt exists, so only its ending is
  // wrong.
  const std::vector<Case> cases = {
      {request("", "video"), "Media path is empty."},
      {request("   ", "video"), "Media path is empty."},
      {request("clip.mp4", "video"), "Media path must be absolute or project-scoped."},
      {request("../outside/kept.txt", "video"), "Media path must be absolute or project-scoped."},
      {request(nul_path, "video"), "Media file '" + core::display_text(nul_path) + "' does not exist."},
      {request(long_path, "video"), "Media file '" + long_path + "' does not exist."},
      {request(pipe, "video"), "Media path '" + pipe.string() + "' is not a file."},
      {request(home_.home / "link-to-pipe.mp4", "video"),
       "Media path '" + (home_.home / "link-to-pipe.mp4").string() + "' is not a file."},
      {request(home_.home / "zero.mp4", "video"), "Media path '" + (home_.home / "zero.mp4").string() + "' is not a file."},
      {request("/dev/null", "audio"), "Media path '/dev/null' is not a file."},
      {request(outside, "video"), "Media path '" + outside.string() + "' is not a file."},
      {request(clip(), "video", {{"workflowPath", "flow.zvw"}}), "Workflow reference path must be absolute."},
      {request(clip(), "video", {{"workflowPath", (outside / ".." / "none.zvw").string()}}),
       "Workflow file '" + (outside / ".." / "none.zvw").string() + "' does not exist."},
      {request(clip(), "video", {{"workflowPath", (outside / "kept.txt").string()}}), "Workflow files must use .zvw."},
      {request(clip(), "video", {{"workflowPath", "/" + std::string(5000, 'w') + ".zvw"}}),
       "Workflow file '/" + std::string(5000, 'w') + ".zvw' does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.req.dump());
    // A working fake is set, so none of these refusals can be the one about a missing FFmpeg.
    EXPECT_EQ(refusal(c.req), c.error);
  }
  // A NUL inside the workflow path names no file either.
  const std::string nul_workflow = workflow_.parent_path().string() + "/Edit" + std::string("\0", 1) + "x.zvw";
  // The name still ends in .zvw and so passes as far as its ending goes. The message shows it in
  // the form display_text gives.
  EXPECT_EQ(refusal(request(clip(), "video", {{"workflowPath", nul_workflow}})),
            "Workflow file '" + core::display_text(nul_workflow) + "' does not exist.");
  // Arguments of the wrong shape never reach the body.
  EXPECT_EQ(error_of("prepare_timeline_media_cache", R"({"request":{"kind":"video"}})"),
            "invalid args `request` for command `prepare_timeline_media_cache`: missing field `path`");
  EXPECT_EQ(error_of("prepare_timeline_media_cache", R"({"request":{"kind":"video","path":"/a","frameCount":-1}})"),
            "invalid args `request` for command `prepare_timeline_media_cache`: invalid value: integer `-1`, expected u32");

  // Content below `outside` must be the same as before the first request, kept.txt included.
  EXPECT_EQ(snapshot_below(outside), before);
  EXPECT_FALSE(fs::exists(home_.bin / "ffmpeg.log"));
  // Many of the cases name no workflow and would use the application's cache. That its folder is
  // missing shows that the paths are checked before any folder is made.
  EXPECT_FALSE(fs::exists(home_.cache / "studio.zuvi.desktop"));
}

}  // namespace
}  // namespace zuvi::test
