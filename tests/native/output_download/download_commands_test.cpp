// The streamed downloads into a workflow, through the dispatcher as the page
// calls them, against a loopback server.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sha256.hpp"
#include "host/test_home.hpp"
#include "output_download/stream_download.hpp"
#include "platform/files.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/cut_replies.hpp"
#include "support/media_server.hpp"
#include "support/mount_points.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using zuvi::CommandOutcome;

// Counts the staged files that are ever created, named or not.
std::atomic<int> staged_files{0};
// Counts the created step and ignores other steps, so a file that is staged and later removed
// still shows in the total.
void count_staging(platform::StagingStep step, const fs::path&) {
  if (step == platform::StagingStep::created) ++staged_files;
}

// Writes past `bytes` fail with EFBIG (instead of a signal) while it lives.
class FileSizeLimit {
 public:
  // The limit holds for the whole process, so an instance should live just around the call under
  // test.
  explicit FileSizeLimit(rlim_t bytes) {
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write returns
    // an error the download can report. This comes before the limit is lowered, so no write meets
    // the limit with the default action in place.
    previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // Lowers the soft limit and keeps the hard one, since an unprivileged process could not raise
    // a hard limit again in the destructor.
    const rlimit limited{bytes, previous_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Undoes the constructor in reverse: the limit goes back first, while the signal is still
  // ignored.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit previous_{};
  sighandler_t previous_handler_ = nullptr;
};

// Fixture for both download commands: a workflow document in a temporary folder, a loopback server
// to fetch from, and helpers that build the command arguments. It also installs the staging
// counter and puts back the global settings that tests change.
class Downloads : public DispatchFixture {
 protected:
  void SetUp() override {
    // Measured for dependencies: a free gibibyte, whatever this machine's disk holds.
    env_.set("ZUVI_TEST_FREE_BYTES", "1073741824");
    write_file(document(), "{}");
    // The counter is global and keeps its value between tests, so it is zeroed before the observer
    // starts counting.
    staged_files = 0;
    platform::set_staging_observer(&count_staging);
  }
  // These settings live outside the fixture object, so a value left by one test would carry over
  // into the next one run in the same process.
  void TearDown() override {
    platform::set_staging_observer(nullptr);
    platform::set_unnamed_staging_enabled(true);
    output_download::set_download_time_limit(std::chrono::milliseconds(0));
  }

  [[nodiscard]] fs::path folder() const { return temp_.path() / "Trip"; }
  [[nodiscard]] std::string document() const { return (folder() / "Trip.zvw").string(); }
  [[nodiscard]] fs::path outputs() const { return folder() / "outputs"; }

  // Returns the raw outcome so that a test can look at either the reply or the error. Progress
  // goes to channel 5, where dependency() uses 6.
  CommandOutcome media(const std::string& url, const std::string& name = "a.png", const std::string& kind = "image") {
    return call("download_output_media", json{{"workflowPath", document()},
                                              {"name", name},
                                              {"kind", kind},
                                              {"url", url},
                                              {"onProgress", "__CHANNEL__:5"}}
                                             .dump());
  }
  CommandOutcome dependency(const std::string& url, const std::string& name) {
    return call("download_workflow_dependency",
                json{{"workflowPath", document()}, {"name", name}, {"url", url}, {"onProgress", "__CHANNEL__:6"}}.dump());
  }

  // The progress payloads, parsed, in order.
  [[nodiscard]] std::vector<json> reports() const {
    // Channel ids are dropped, so after several downloads in one test their reports would be mixed
    // in this list.
    std::vector<json> out;
    for (const auto& [id, text] : channels_.messages()) out.push_back(json::parse(text));
    return out;
  }

  // An unknown total is an explicit null in the payload, not a missing key, and the comparison
  // with a report tells the two apart.
  static json progress(std::uint64_t received, std::optional<std::uint64_t> total) {
    return json{{"receivedBytes", received}, {"totalBytes", total ? json(*total) : json(nullptr)}};
  }

  TempDir temp_;
  MediaServer server_;
  ScopedEnv env_;
};

TEST_F(Downloads, OutputMediaIsStoredAndDescribed) {
  const std::string body = "picture bytes";
  server_.route("/shot.png", MediaResponse::body(body, "image/png; charset=binary"));
  // Blanks around the URL and a scheme in capitals are fine.
  const std::string url = "  HTTP://" + server_.url("/shot.png").substr(7) + "\n";
  auto outcome = media(url, "a.png");
  ASSERT_TRUE(outcome) << outcome.error();
  const json reply = json::parse(outcome->data);
  // The whole reply is compared, so an extra field fails too. The content type is reported with
  // its parameter, not cut at the semicolon.
  EXPECT_EQ(reply, (json{{"file", {{"path", (outputs() / "a.png").string()}, {"name", "a.png"}, {"kind", "image"}, {"sizeBytes", body.size()}}},
                         {"mimeType", "image/png; charset=binary"},
                         {"sha256", core::sha256_hex(body)}}));
  EXPECT_EQ(read_file(outputs() / "a.png"), body);
  // One quick piece: the first report and the last, nothing between.
  EXPECT_EQ(reports(), (std::vector<json>{progress(0, body.size()), progress(body.size(), body.size())}));
}

TEST_F(Downloads, RefusedUrlsMakeNoRequest) {
  EXPECT_EQ(media("ftp://127.0.0.1/a.png").error(), "Only HTTP or HTTPS media URLs can be downloaded.");
  EXPECT_EQ(media("file:///etc/passwd").error(), "Only HTTP or HTTPS media URLs can be downloaded.");
  const std::string invalid = media("not a url").error();
  EXPECT_TRUE(invalid.starts_with("Invalid media URL: ")) << invalid;
  // The URL is a good one here; the missing workflowPath alone causes the refusal.
  EXPECT_EQ(call("download_output_media", json{{"name", "a"}, {"kind", "image"}, {"url", server_.url("/a")}, {"onProgress", "__CHANNEL__:1"}}.dump()).error(),
            "Missing workflow storage path");
  // Checked after the five calls, the last of which named a reachable server, so the workflow path
  // must be looked at before connecting.
  EXPECT_EQ(server_.total_hits(), 0);
  EXPECT_EQ(staged_files, 0);
  EXPECT_FALSE(fs::exists(outputs()));
}

TEST_F(Downloads, ErrorStatusesFailBeforeAnyPartFile) {
  server_.route("/missing", MediaResponse::status_only(404));
  server_.route("/down", MediaResponse::status_only(503));
  server_.route("/moved", MediaResponse::redirect("/missing", 302));
  EXPECT_EQ(media(server_.url("/missing")).error(), "Failed to download media: HTTP status client error (404 Not Found)");
  EXPECT_EQ(media(server_.url("/down")).error(),
            "Failed to download media: HTTP status server error (503 Service Unavailable)");
  // The redirect is followed first, and the status that counts is the 404 at its target, not the
  // 302.
  EXPECT_EQ(media(server_.url("/moved")).error(), "Failed to download media: HTTP status client error (404 Not Found)");
  // The status is judged before a file is staged and before the first progress report, so a
  // refused reply leaves no trace in either. The refused connection below comes after these checks
  // and is not covered by them.
  EXPECT_EQ(staged_files, 0);
  EXPECT_TRUE(channels_.messages().empty());
  const std::string refused = media("http://127.0.0.1:9/a.png").error();
  EXPECT_TRUE(refused.starts_with("Failed to download media: ")) << refused;
}

TEST_F(Downloads, AnEmptyBodyLeavesNothing) {
  // An unnamed staged file would not show in a directory listing; with named staging, a leftover
  // part file would appear in outputs.
  platform::set_unnamed_staging_enabled(false);
  server_.route("/empty", MediaResponse::body("", "image/png"));
  EXPECT_EQ(media(server_.url("/empty")).error(), "Downloaded output media is empty.");
  // Unlike an error status, an empty body is noticed after staging has begun: one file is created,
  // then removed.
  EXPECT_EQ(staged_files, 1);
  EXPECT_TRUE(entries_of(outputs()).empty());
}

TEST_F(Downloads, WithoutALengthTheTotalIsUnknownUntilTheLastReport) {
  MediaResponse response;
  // 30 pieces 10 ms apart: several reports while they flow, far fewer than pieces.
  for (const char c : {'a', 'b', 'c'}) response.pieces.insert(response.pieces.end(), 10, std::string(100, c));
  response.piece_delay = std::chrono::milliseconds(10);
  response.send_length = false;
  server_.route("/chunked", response);
  const auto started = std::chrono::steady_clock::now();
  auto outcome = media(server_.url("/chunked"), "clip.mp4", "video");
  // Whole milliseconds, rounded down, and the bound below divides in whole numbers too: a call of
  // 350 ms allows 2 + 350 / 100 = 5 reports.
  const auto call_took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  ASSERT_TRUE(outcome) << outcome.error();
  const auto seen = reports();
  // The first, the last and at least one between them; with fewer, the loop below would check
  // nothing.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), progress(0, std::nullopt));
  // Skips the first and last reports, which are compared exactly on either side of it.
  for (std::size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_TRUE(seen[i]["totalBytes"].is_null()) << seen[i];
  // The end of the body settles the total: 30 pieces of 100 bytes make 3000, reported as both
  // received and total.
  EXPECT_EQ(seen.back(), progress(3000, 3000));

  // Between the head's report and the last, the download decides on each
  // report at least 100 ms after the one before (the first 100 ms after the
  // head), all inside the call: no more of them than the call's time holds
  // intervals. The pacing's own instants are checked with the download itself.
  EXPECT_LE(seen.size(), static_cast<std::size_t>(2 + call_took.count() / 100))
      << "over " << call_took.count() << " ms";
}

TEST_F(Downloads, RedirectsAreFollowed) {
  server_.route("/real", MediaResponse::body("moved bytes", "video/mp4"));
  // The target here is a full URL, where the redirect in the error status test gives just a path;
  // both forms have to work.
  server_.route("/short", MediaResponse::redirect(server_.url("/real"), 302));
  auto outcome = media(server_.url("/short"), "clip.mp4", "video");
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(read_file(outputs() / "clip.mp4"), "moved bytes");
}

TEST_F(Downloads, PicturesWithoutAnExtensionTakeOneFromTheContentType) {
  struct Case {
    std::string kind;
    std::string name;
    std::string content_type;
    std::string stored;
    bool mime_reported;
  };
  // Blanks and parameters around the type are ignored, but its case matters: IMAGE/JPEG is not
  // recognized and falls back to png. A type with bytes outside ASCII falls back as well and is
  // left out of the reply. The kind must be exactly "image" for an extension to be added, and a
  // name that has one keeps it. In the last case the folders are dropped and the colon becomes an
  // underscore before .gif is added.
  const std::vector<Case> cases = {
      {"image", "shot", "image/jpeg; q=1", "shot.jpg", true},
      {"image", "shot", " image/webp ", "shot.webp", true},
      {"image", "shot", "IMAGE/JPEG", "shot.png", true},
      {"image", "shot", "image/jp\xC3\xA9g", "shot.png", false},
      {"Image", "shot", "image/jpeg", "shot", true},
      {"video", "shot", "image/jpeg", "shot", true},
      {"image", "shot.gif", "image/jpeg", "shot.gif", true},
      {"image", "../../shot:1", "image/gif", "shot_1.gif", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.name + " " + c.content_type);
    // Two cases in a row store shot.png; without a fresh folder the second would find the name
    // taken, and the listing would hold files of earlier cases.
    fs::remove_all(outputs());
    server_.route("/p", MediaResponse::body("pixels", c.content_type));
    auto outcome = media(server_.url("/p"), c.name, c.kind);
    ASSERT_TRUE(outcome) << outcome.error();
    const json reply = json::parse(outcome->data);
    EXPECT_EQ(reply["file"]["name"], c.stored);
    EXPECT_EQ(reply.contains("mimeType"), c.mime_reported) << reply;
    EXPECT_EQ(entries_of(outputs()), std::vector<std::string>{c.stored});
  }
}

TEST_F(Downloads, ParallelDownloadsOfOneNameEachGetTheirOwn) {
  MediaResponse slow = MediaResponse::body("", "image/png");
  // The pause between the two pieces keeps both downloads open at once, so they compete for the
  // name and do not simply run one after the other.
  slow.pieces = {"first ", "second"};
  slow.piece_delay = std::chrono::milliseconds(100);
  server_.route("/a", slow);
  CommandOutcome first;
  CommandOutcome second;
  {
    // Each thread writes its own outcome, and both are joined at the end of this block, so reading
    // the outcomes afterwards is no race.
    std::jthread one([&] { first = media(server_.url("/a"), "a.png"); });
    std::jthread two([&] { second = media(server_.url("/a"), "a.png"); });
  }
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  // Which call gets which name is left open; both bodies are the same, so the content check below
  // holds either way.
  EXPECT_EQ(entries_of(outputs()), (std::vector<std::string>{"a.png", "a_2.png"}));
  EXPECT_EQ(read_file(outputs() / "a_2.png"), "first second");
}

TEST_F(Downloads, DependenciesAreStoredByContent) {
  const std::string body = "dependency bytes";
  server_.route("/x", MediaResponse::body(body, "image/png"));
  // The stored name is the body's digest plus the extension in lower case: "x.PNG" gives ".png".
  const std::string stored = (folder() / "inputs" / (core::sha256_hex(body) + ".png")).string();
  // The second round downloads content that is already stored and must answer the same path,
  // without a numbered copy.
  for (int round = 0; round < 2; ++round) {
    auto outcome = dependency(server_.url("/x"), "x.PNG");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(json::parse(outcome->data), stored);
  }
  // The same bytes under a name without an extension get ".bin", which makes a second file, since
  // the extension is part of the stored name.
  auto plain = dependency(server_.url("/x"), "noext");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(json::parse(plain->data), (folder() / "inputs" / (core::sha256_hex(body) + ".bin")).string());
  // Three downloads, two files: the repeated one added nothing.
  EXPECT_EQ(entries_of(folder() / "inputs").size(), 2u);
  EXPECT_EQ(read_file(stored), body);
}

TEST_F(Downloads, ADependencyOnALowDiskIsRefusedBeforeAnyRequest) {
  server_.route("/x", MediaResponse::body("bytes", "image/png"));
  // One byte less than the gibibyte set in SetUp, which is enough for the other dependency tests,
  // so this pins the exact limit.
  env_.set("ZUVI_TEST_FREE_BYTES", "1073741823");
  auto outcome = dependency(server_.url("/x"), "x.png");
  ASSERT_FALSE(outcome);
  // The error names the mount point of the disk that is short, not the workflow folder.
  EXPECT_EQ(outcome.error(), "DISK_SPACE_LOW: " + system_mount_point(folder()));
  EXPECT_EQ(server_.total_hits(), 0);
  EXPECT_FALSE(fs::exists(folder() / "inputs"));
  EXPECT_TRUE(channels_.messages().empty());
}

// Both streamed roads, into `outputs` and into `inputs`, with named staging
// so that a part file left behind would show: a reply cut short or with a
// length nobody can read stores nothing under any name.
TEST_F(Downloads, AReplyCutShortStoresNothing) {
  platform::set_unnamed_staging_enabled(false);
  // Already holds the name the cut reply asks for. The old bytes must survive, and a wrongly
  // stored reply would show as a second entry.
  write_file(outputs() / "a.png", "kept");
  // Made beforehand so that the folder can be listed even if the failed download does not create
  // it.
  fs::create_directories(folder() / "inputs");
  for (const CutReply& cut : cut_replies()) {
    SCOPED_TRACE(cut.name);
    server_.route("/cut.png", cut.response);
    // The prefix tells where the reply broke: while its head was awaited, or later while the body
    // was read.
    const std::string expected =
        (cut.fails_in_head ? "Failed to download media: " : "Failed to read media download: ") + cut.detail;
    const auto stored = media(server_.url("/cut.png"), "a.png");
    // A download that wrongly succeeds is turned into text as well, so the failure message shows
    // what was stored.
    EXPECT_EQ(stored ? "<stored " + stored->data + ">" : stored.error(), expected);
    const auto kept = dependency(server_.url("/cut.png"), "d.png");
    EXPECT_EQ(kept ? "<stored " + kept->data + ">" : kept.error(), expected);
    EXPECT_EQ(entries_of(outputs()), std::vector<std::string>{"a.png"});
    EXPECT_EQ(read_file(outputs() / "a.png"), "kept");
    EXPECT_EQ(entries_of(folder() / "inputs"), std::vector<std::string>{});
  }
}

TEST_F(Downloads, AWriteFailureLeavesNoPartFile) {
  platform::set_unnamed_staging_enabled(false);
  server_.route("/big", MediaResponse::body(std::string(256 * 1024, 'b'), "video/mp4"));
  CommandOutcome outcome;
  {
    // The body is four times this limit, so some of it can be written before a write fails. The
    // block ends before the checks, so later writes by the process are not limited.
    const FileSizeLimit limit(64 * 1024);
    outcome = media(server_.url("/big"), "big.mp4", "video");
  }
  ASSERT_FALSE(outcome);
  // 27 is EFBIG on Linux, the error a write past the limit gives once the signal is ignored.
  EXPECT_EQ(outcome.error(), "Failed to write output: File too large (os error 27)");
  EXPECT_EQ(staged_files, 1);
  EXPECT_TRUE(entries_of(outputs()).empty());
}

TEST_F(Downloads, AStalledBodyFailsAtTheTimeLimitAndLeavesNoPartFile) {
  platform::set_unnamed_staging_enabled(false);
  // Short enough to keep the test quick; TearDown resets it for later tests.
  output_download::set_download_time_limit(std::chrono::milliseconds(400));
  MediaResponse stalled = MediaResponse::body("some bytes", "video/mp4");
  stalled.stall = true;
  server_.route("/stall", stalled);
  const std::string answer = media(server_.url("/stall"), "clip.mp4", "video").error();
  // The head had arrived, so the time limit is reported as a failed read and not as a failed
  // download. The rest of the message is left open.
  EXPECT_TRUE(answer.starts_with("Failed to read media download: ")) << answer;
  // The part file had been created before the body stalled, so the empty folder below shows that
  // it was removed.
  EXPECT_EQ(staged_files, 1);
  EXPECT_TRUE(entries_of(outputs()).empty());
}

}  // namespace
}  // namespace zuvi::test
