// download_ffmpeg and cancel_ffmpeg_download as the page reaches them:
// through the dispatcher, over https from a loopback server with a
// certificate made for the test, into a temporary user's tools folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app_update/download_cache.hpp"
#include "core/sha256.hpp"
#include "ffmpeg/download_task.hpp"
#include "ffmpeg/ffmpeg_home.hpp"
#include "ffmpeg/managed_install.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/unique_fd.hpp"
#include "shell/dispatch_fixture.hpp"
#include "shell/page_life.hpp"
#include "shell/test_hooks.hpp"
#include "support/cut_replies.hpp"
#include "support/media_server.hpp"
#include "support/processes.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// The path the command requests below the address in ZUVI_FFMPEG_BASE. Tests must register their
// replies at exactly this path to be asked for them.
constexpr const char* kDownloadPath = "/releases/tools/ffmpeg-8.1.1-linux64.gz";
// Passes its arguments on to the system's FFmpeg, so the installed copy answers -version like a
// real one while the archive stays tiny. The machine running the tests needs /usr/bin/ffmpeg.
constexpr const char* kScript = "#!/bin/sh\nexec /usr/bin/ffmpeg \"$@\"\n";
// The inner quotes belong to the value: HTTP entity tags are quoted, and the client must send this
// text back unchanged in If-Range.
constexpr const char* kEtag = "\"ffmpeg-811\"";
// What progress is divided by when the reply gives no length. It equals the downloadBytes that the
// status command reports.
constexpr std::uint64_t kUnknownSizeDivisor = 36842119;

// A compressed download as `gzip -n` makes it, with what it holds.
struct Archive {
  std::string content;
  std::string bytes;
  std::string sha256;
};

// The digest is taken over the compressed bytes, because that is what the download is checked
// against before anything is unpacked. gzip replaces the input by a file with .gz added, hence the
// name read back.
Archive gzip_of(std::string content) {
  const TempDir dir;
  write_file(dir / "ffmpeg", content);
  run_tool("/bin/gzip", {"-n", (dir / "ffmpeg").string()});
  Archive archive{std::move(content), read_file(dir / "ffmpeg.gz"), ""};
  archive.sha256 = core::sha256_hex(archive.bytes);
  return archive;
}

// Made on first use and kept for the process: gzip of 12 MiB takes a
// moment, and most tests need only the small file.
const Archive& script_archive() {
  static const Archive archive = gzip_of(kScript);
  return archive;
}

// The script, then random bytes the shell never reaches: it has exec'd.
const Archive& large_archive() {
  static const Archive archive = [] {
    std::string content = kScript;
    std::mt19937_64 random(811);
    // The fixed seed gives the same content on every run. Random words hardly compress, so the
    // archive stays near 12 MiB, which leaves room to drop it at 10 MiB or to cancel it halfway.
    while (content.size() < 12u * 1024 * 1024) {
      const std::uint64_t word = random();
      content.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
    return gzip_of(std::move(content));
  }();
  return archive;
}

// Cuts the bytes into consecutive pieces, the last one possibly shorter: 10 bytes in pieces of 4
// give 4, 4 and 2. Empty input gives no pieces. The size must not be zero, or the loop would not
// advance.
std::vector<std::string> pieces_of(std::string_view bytes, std::size_t size) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += size) pieces.emplace_back(bytes.substr(at, size));
  return pieces;
}

// The whole file as a file server sends it.
MediaResponse whole(const Archive& archive) {
  MediaResponse response = MediaResponse::body(archive.bytes, "application/octet-stream");
  response.headers.emplace_back("ETag", kEtag);
  response.headers.emplace_back("Accept-Ranges", "bytes");
  return response;
}

// The same, slowly: 256 KiB every 100 ms.
MediaResponse slowly(const Archive& archive) {
  MediaResponse response = whole(archive);
  // For the large archive this makes some 48 pieces and nearly five seconds of sending, enough
  // time for a test to act in the middle of the body. The small script fits in a single piece, so
  // it would not be slow.
  response.pieces = pieces_of(archive.bytes, 256 * 1024);
  response.piece_delay = 100ms;
  return response;
}

// The rest from `offset`, as a 206.
MediaResponse rest_from(const Archive& archive, std::size_t offset) {
  MediaResponse response;
  response.status = 206;
  // Content-Range names the last byte inclusively, hence the minus one: offset 10 of a 100-byte
  // archive gives "bytes 10-99/100". The offset must lie below the archive's size.
  response.headers = {{"ETag", kEtag},
                      {"Content-Range", "bytes " + std::to_string(offset) + "-" +
                                            std::to_string(archive.bytes.size() - 1) + "/" +
                                            std::to_string(archive.bytes.size())}};
  response.pieces.push_back(archive.bytes.substr(offset));
  return response;
}

// Keeps every installation at its first step until opened; the first to
// arrive is recorded. Opens itself when the test ends, so that no held job
// outlives it.
class InstallGate {
 public:
  // Members are built in declaration order, so open_ must stay declared before opened_, which
  // takes its future from it. The hook captures this object, which therefore has to stay in place
  // until the destructor removes the hook.
  InstallGate() : opened_(open_.get_future().share()) {
    ffmpeg::set_install_hold([this] {
      // Several installations may pass here, but a promise accepts one value; the counter lets the
      // first alone set it. Once the gate is open the shared future stays ready, so later arrivals
      // go straight through.
      if (entries_++ == 0) entered_.set_value();
      opened_.wait();
    });
  }
  // Opening comes first to release jobs already waiting. Clearing the hook then keeps later
  // installations from calling into a destroyed gate.
  ~InstallGate() {
    open();
    ffmpeg::set_install_hold({});
  }
  // Call this once per gate: a promise hands out its future a single time, and a second request
  // throws. A failed assertion leaves this helper but not the calling test.
  void await_first() { ASSERT_EQ(entered_.get_future().wait_for(60s), std::future_status::ready); }
  void open() {
    // The exchange makes a repeated call harmless. A test that opens the gate itself is followed
    // by the destructor, and setting the promise twice would throw.
    if (!is_open_.exchange(true)) open_.set_value();
  }
  [[nodiscard]] int entries() const { return entries_.load(); }

 private:
  std::promise<void> entered_;
  std::promise<void> open_;
  std::shared_future<void> opened_;
  std::atomic<bool> is_open_{false};
  std::atomic<int> entries_{0};
};

// Gives each test a fresh temporary home and an https server, while one certificate serves the
// whole suite. The constructor points the command at both through environment variables. Replies
// are then routed on server_, the command goes through the dispatcher, and results are read from
// the channel messages, the cache folder and the managed copy.
class FfmpegDownload : public DispatchFixture {
 protected:
  static void SetUpTestSuite() { certificate_ = new LoopbackCertificate(); }
  static void TearDownTestSuite() {
    delete certificate_;
    certificate_ = nullptr;
  }

  FfmpegDownload() : server_(*certificate_) {
    home_.env.set("ZUVI_FFMPEG_BASE", server_.url(""));
    home_.env.set("ZUVI_TEST_CA_FILE", certificate_->cert.string());
    // The small script's digest is the default. A test that serves other bytes must set the digest
    // first, or the download ends as corrupt.
    expect_digest(script());
  }
  // Planted job failures are held outside the fixture, so they are cleared here to keep them from
  // reaching the next test.
  ~FfmpegDownload() override { shell::test_hooks::clear_blocking_job_failures(); }

  void expect_digest(const Archive& archive) { home_.env.set("ZUVI_FFMPEG_SHA256", archive.sha256); }
  static const Archive& script() { return script_archive(); }
  static const Archive& large() { return large_archive(); }

  // The progress channel travels as text: channel 3 becomes "__CHANNEL__:3". The same number is
  // what fractions() later filters by.
  static std::string body(std::uint64_t channel) {
    return json{{"onProgress", "__CHANNEL__:" + std::to_string(channel)}}.dump();
  }

  // `page`: the page that asks for it, which may end while it runs.
  std::future<zuvi::CommandOutcome> start(std::uint64_t channel, std::shared_ptr<shell::PageLife> page = nullptr) {
    // The answer can arrive after this function has returned, so the callback shares ownership of
    // the promise. The caller gets the future at once and can cancel or look around while the
    // download runs.
    auto promise = std::make_shared<std::promise<zuvi::CommandOutcome>>();
    auto future = promise->get_future();
    shell::Invocation invocation{"download_ffmpeg", body(channel), false, {}};
    invocation.page = std::move(page);
    shell::invoke_handler(std::move(invocation), services_,
                          [promise](zuvi::CommandOutcome outcome) { promise->set_value(std::move(outcome)); });
    return future;
  }
  static zuvi::CommandOutcome answer_of(std::future<zuvi::CommandOutcome>& call) {
    // A download that never answers turns into an error text instead of hanging the suite. get()
    // empties the future, so ask for each answer once.
    if (call.wait_for(100s) != std::future_status::ready) return std::unexpected("<no answer>");
    return call.get();
  }
  std::string error_of_download(std::uint64_t channel) {
    auto outcome = call("download_ffmpeg", body(channel));
    // A success is wrapped in text that no error code equals, so a test expecting a failure shows
    // the status it got instead.
    return outcome ? "<ok: " + outcome->data + ">" : outcome.error();
  }
  std::string cancel() {
    auto outcome = call("cancel_ffmpeg_download", "{}");
    return outcome ? outcome->data : "<error: " + outcome.error() + ">";
  }

  std::vector<double> fractions(std::uint64_t channel) const {
    std::vector<double> out;
    // One log holds the messages of all channels in the order they came, so filtering keeps the
    // order of this channel's reports.
    for (const auto& [id, message] : channels_.messages()) {
      if (id == channel) out.push_back(std::stod(message));
    }
    return out;
  }
  // Waits until the channel carried `count` messages.
  void await_reports(std::uint64_t channel, std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (fractions(channel).size() < count) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no progress";
      std::this_thread::sleep_for(5ms);
    }
  }

  void set_own_path(const fs::path& own) const {
    write_file(home_.settings, json{{"schemaVersion", "2.0"}, {"ffmpegPath", own.string()}}.dump(2));
  }
  std::string stored_own_path() const {
    const json settings = json::parse(read_file(home_.settings));
    return settings.contains("ffmpegPath") ? settings["ffmpegPath"].get<std::string>() : "<none>";
  }

  // The managed copy lies at 8.1.1/ffmpeg below the tools folder, so two steps up lead there. The
  // download cache is a sibling of the version folder.
  [[nodiscard]] fs::path tools() const { return home_.managed.parent_path().parent_path(); }
  [[nodiscard]] app_update::DownloadCachePaths cache() const {
    return app_update::download_cache_paths(tools() / "download");
  }
  // Whether another downloader could take the cache now.
  [[nodiscard]] bool lock_is_free() const { return app_update::acquire_download_lock(cache().folder).has_value(); }

  static LoopbackCertificate* certificate_;
  FfmpegHome home_;
  MediaServer server_;
};

LoopbackCertificate* FfmpegDownload::certificate_ = nullptr;

TEST_F(FfmpegDownload, InstallsAnExecutableManagedCopyThatReplacesTheUsersOwnAndRuns) {
  set_own_path(home_.fake_ffmpeg("own"));
  server_.route(kDownloadPath, whole(script()));
  auto outcome = call("download_ffmpeg", body(3));
  ASSERT_TRUE(outcome) << outcome.error();

  const json status = json::parse(outcome->data);
  EXPECT_EQ(status["source"], "studio");
  EXPECT_EQ(status["path"], home_.managed.string());
  EXPECT_EQ(status["downloaded"], true);
  EXPECT_EQ(stored_own_path(), "<none>");
  EXPECT_EQ(read_file(home_.managed), kScript);
  struct stat info {};
  ASSERT_EQ(::stat(home_.managed.c_str(), &info), 0);
  // The mask keeps the permission bits along with set-user-ID, set-group-ID and sticky, so a stray
  // special bit fails the check too.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_THAT(run_tool(home_.managed, {"-hide_banner", "-version"}), ::testing::StartsWith("ffmpeg version "));
  EXPECT_FALSE(fs::exists(home_.managed.parent_path() / "ffmpeg.part"));

  const auto reports = fractions(3);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), 0.0);
  EXPECT_EQ(reports.back(), 1.0);
  EXPECT_TRUE(std::ranges::is_sorted(reports));

  // One plain request, and the cache gone but for its lock file.
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The digest covers the archive as stored on the server, so the transfer must not be given an
  // encoding of its own.
  EXPECT_EQ(requests[0].header("Accept-Encoding"), "identity");
  // Nothing of the caller's beyond the encoding: the client's own Host and
  // Accept only.
  std::vector<std::string> names;
  for (const auto& [name, value] : requests[0].headers) names.push_back(name);
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("Host", "Accept", "Accept-Encoding"));
  EXPECT_EQ(entries_of(cache().folder), std::vector<std::string>{"download.lock"});
}

// The download clears the user's own path from the settings file; a file
// that cannot be parsed is never replaced by the defaults (which would reset
// every folder and the cache limit) but left as it is and named.
TEST_F(FfmpegDownload, LeavesASettingsFileThatCannotBeParsedAsItIsAndNamesIt) {
  // This is well-formed JSON with a value of the wrong type. The 7 is the 72nd character, and the
  // error names column 73, the position right after it.
  const std::string corrupt = "{\"storage\": {\"cacheDir\": \"/mine\", \"cacheLimitGb\": 40.0}, \"ffmpegPath\": 7}";
  write_file(home_.settings, corrupt);
  server_.route(kDownloadPath, whole(script()));
  EXPECT_EQ(error_of_download(3),
            "Failed to parse '" + home_.settings.string() + "': invalid type: integer `7`, expected a string at line 1 column 73");
  EXPECT_EQ(read_file(home_.settings), corrupt);
  EXPECT_EQ(read_file(home_.managed), kScript) << "the download itself was sound and stays installed";
}

TEST_F(FfmpegDownload, RefusesAPlainHttpAddressWithoutSendingAnything) {
  set_own_path(home_.fake_ffmpeg("own"));
  // Built without a certificate, this server speaks plain http. Its hit count shows whether a
  // request went out, which the error alone would not tell.
  MediaServer plain;
  plain.route(kDownloadPath, whole(script()));
  home_.env.set("ZUVI_FFMPEG_BASE", plain.url(""));
  EXPECT_THAT(error_of_download(1), ::testing::StartsWith("ffmpeg:download-failed "));
  EXPECT_EQ(plain.total_hits(), 0);
  EXPECT_EQ(stored_own_path(), (home_.bin / "own").string());
  EXPECT_FALSE(fs::exists(home_.managed.parent_path()));

  // A redirect to http is refused the same way.
  server_.route(kDownloadPath, MediaResponse::redirect(plain.url(kDownloadPath)));
  home_.env.set("ZUVI_FFMPEG_BASE", server_.url(""));
  EXPECT_THAT(error_of_download(2), ::testing::StartsWith("ffmpeg:download-failed "));
  EXPECT_EQ(plain.total_hits(), 0);
}

TEST_F(FfmpegDownload, ResumesADroppedTransferWithARangeRequestAndInstallsIt) {
  expect_digest(large());
  const std::size_t total = large().bytes.size();
  const std::size_t dropped_at = 10u * 1024 * 1024;
  MediaResponse dropping = whole(large());
  dropping.drop_after = dropped_at;
  // The first request gets the reply that breaks off at 10 MiB, and later ones get the 206. The
  // second call must therefore ask for "bytes=10485760-", with the stored entity tag in If-Range
  // so that a changed file would not be joined to the old part.
  server_.route_once(kDownloadPath, dropping);
  server_.route(kDownloadPath, rest_from(large(), dropped_at));

  const std::string first = error_of_download(1);
  EXPECT_THAT(first, ::testing::StartsWith("ffmpeg:download-failed Update download failed: ")) << first;
  EXPECT_EQ(fs::file_size(cache().part_path), dropped_at);
  EXPECT_FALSE(fs::exists(home_.managed));

  auto second = call("download_ffmpeg", body(2));
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(json::parse(second->data)["source"], "studio");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(dropped_at) + "-");
  EXPECT_EQ(requests[1].header("If-Range"), kEtag);
  const auto reports = fractions(2);
  ASSERT_FALSE(reports.empty());
  // A resumed download starts its reports at what the cache already holds, about 0.83 here,
  // instead of at zero.
  EXPECT_DOUBLE_EQ(reports.front(), static_cast<double>(dropped_at) / static_cast<double>(total));
  EXPECT_EQ(reports.back(), 1.0);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two 12 MiB strings.
  EXPECT_TRUE(read_file(home_.managed) == large().content);
  EXPECT_FALSE(fs::exists(cache().part_path));
}

TEST_F(FfmpegDownload, WithoutAContentLengthReportsAgainstTheKnownSizeAndEndsAtOne) {
  expect_digest(large());
  MediaResponse open = whole(large());
  open.send_length = false;
  // The pauses between the 1 MiB pieces give the download time to report in between; the checks
  // below need at least one report besides the first and the last.
  open.pieces = pieces_of(large().bytes, 1024 * 1024);
  open.piece_delay = 80ms;
  server_.route(kDownloadPath, open);
  auto outcome = call("download_ffmpeg", body(4));
  ASSERT_TRUE(outcome) << outcome.error();

  const auto reports = fractions(4);
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front(), 0.0);
  EXPECT_EQ(reports.back(), 1.0);
  // The archive is about a third of the divisor, so reports climb to roughly 0.34 at most and then
  // jump to the final 1.0. The loop leaves out the first and last for that reason.
  const double whole_file = static_cast<double>(large().bytes.size()) / static_cast<double>(kUnknownSizeDivisor);
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
    SCOPED_TRACE(i);
    // Bytes received over the fixed divisor: a whole number of bytes, never
    // more than the file.
    const double received = reports[i] * static_cast<double>(kUnknownSizeDivisor);
    // One MiB received is reported as about 0.02846, and multiplying back gives 1048576 again. The
    // tolerance absorbs rounding, since the number has travelled as text.
    EXPECT_NEAR(received, std::round(received), 1e-3);
    EXPECT_GT(reports[i], 0.0);
    EXPECT_LE(reports[i], whole_file);
  }
}

TEST_F(FfmpegDownload, RefusesAFileWhoseDigestDiffersAndForgetsIt) {
  set_own_path(home_.fake_ffmpeg("own"));
  std::string changed = script().bytes;
  // One flipped bit keeps the length as announced, so the transfer itself succeeds and the digest
  // is what gives the change away.
  changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 1);
  MediaResponse response = whole(script());
  response.pieces = {changed};
  server_.route(kDownloadPath, response);

  EXPECT_EQ(error_of_download(1), "ffmpeg:download-corrupt");
  // The digest is checked before the installation starts, so not even the version folder has been
  // created.
  EXPECT_FALSE(fs::exists(home_.managed.parent_path()));
  EXPECT_EQ(entries_of(cache().folder), std::vector<std::string>{"download.lock"});
  EXPECT_EQ(stored_own_path(), (home_.bin / "own").string());
}

TEST_F(FfmpegDownload, ATruncatedArchiveFailsWithTheDecodersTextAndInstallsNothing) {
  // A gzip file ends in eight bytes of checksum and length; dropping six cuts into them. The
  // digest set next is that of the shortened file, so the check passes and the decoder is what
  // meets the early end.
  const std::string truncated = script().bytes.substr(0, script().bytes.size() - 6);
  home_.env.set("ZUVI_FFMPEG_SHA256", core::sha256_hex(truncated));
  server_.route(kDownloadPath, MediaResponse::body(truncated));
  EXPECT_EQ(error_of_download(1), "ffmpeg:download-failed unexpected end of file");
  EXPECT_FALSE(fs::exists(home_.managed));
  // The cache goes whatever the installation answered.
  EXPECT_FALSE(fs::exists(cache().part_path));
}

// A reply that breaks off, or whose length cannot be read, is a failed
// download, never handed to the installation: even when the bytes that did
// arrive are exactly those of the expected digest. They stay in the cache
// for the next call to resume.
TEST_F(FfmpegDownload, AReplyCutShortIsNeverInstalled) {
  home_.env.set("ZUVI_FFMPEG_SHA256", core::sha256_hex("hello"));
  for (const CutReply& cut : cut_replies()) {
    SCOPED_TRACE(cut.name);
    server_.route(kDownloadPath, cut.response);
    EXPECT_EQ(error_of_download(1), "ffmpeg:download-failed Update download failed: " + cut.detail);
    EXPECT_FALSE(fs::exists(home_.managed.parent_path()));
    // A reply that fails in its head delivers no body and so leaves no part file. The others leave
    // exactly the bytes that arrived.
    EXPECT_EQ(fs::exists(cache().part_path), !cut.fails_in_head);
    if (!cut.fails_in_head) {
      EXPECT_EQ(read_file(cache().part_path), "hello");
    }
    // Without this the next case would find the kept bytes and try to resume them instead of
    // starting afresh.
    ASSERT_TRUE(app_update::remove_cache_files(cache()).has_value());
  }
}

TEST_F(FfmpegDownload, AFailedInstallationJobKeepsTheCache) {
  server_.route(kDownloadPath, whole(script()));
  // The transfer completes and only the job that would install it fails, so the part file below
  // has the archive's full size.
  shell::test_hooks::fail_blocking_jobs_of("download_ffmpeg", "pool lost");
  EXPECT_EQ(error_of_download(1), "FFmpeg task failed: pool lost");
  EXPECT_EQ(fs::file_size(cache().part_path), script().bytes.size());
  EXPECT_FALSE(fs::exists(home_.managed));
}

TEST_F(FfmpegDownload, CancelWithNothingRunningAnswersNull) {
  EXPECT_EQ(cancel(), "null");
  EXPECT_FALSE(fs::exists(tools()));
}

TEST_F(FfmpegDownload, CancelMidBodyFreesTheLockAndKeepsWhatCameForTheNextCall) {
  expect_digest(large());
  server_.route(kDownloadPath, slowly(large()));
  auto running = start(5);
  await_reports(5, 1);
  // The state file exists by the first report. Its text is kept to show that cancelling does not
  // rewrite it: digest, total size and entity tag are what a later resume relies on.
  const std::string saved = read_file(cache().state_path);
  while (!fs::exists(cache().part_path) || fs::file_size(cache().part_path) == 0) std::this_thread::sleep_for(5ms);

  EXPECT_EQ(cancel(), "null");
  auto outcome = answer_of(running);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "ffmpeg:download-cancelled");
  EXPECT_TRUE(lock_is_free());
  const auto kept = fs::file_size(cache().part_path);
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, large().bytes.size());
  EXPECT_EQ(read_file(cache().state_path), saved);
  EXPECT_EQ(saved, app_update::serialize_download_state({large().sha256, large().bytes.size(), kEtag}));
  EXPECT_FALSE(fs::exists(home_.managed));
}

// The page that asked for the download ended: the download stops as its
// cancel stops it, and the cache keeps what came for the next call.
TEST_F(FfmpegDownload, EndsWithThePageThatAskedForItAndKeepsWhatCame) {
  expect_digest(large());
  server_.route(kDownloadPath, slowly(large()));
  auto page = std::make_shared<shell::PageLife>();
  auto running = start(6, page);
  await_reports(6, 1);
  while (!fs::exists(cache().part_path) || fs::file_size(cache().part_path) == 0) std::this_thread::sleep_for(5ms);

  // Ending the page returns the work it stopped by kind, and this download must be counted there
  // once.
  EXPECT_EQ(page->end().count(shell::PageWork::ffmpeg_download), 1U);
  auto outcome = answer_of(running);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "ffmpeg:download-cancelled");
  EXPECT_TRUE(lock_is_free());
  EXPECT_FALSE(ffmpeg::ffmpeg_download_task().busy());
  const auto kept = fs::file_size(cache().part_path);
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, large().bytes.size());
  EXPECT_FALSE(fs::exists(home_.managed));
}

// A link or a FIFO left at the lock file's name must not make every
// download "busy" until someone removes it by hand: only a lock another
// download holds is busy; a stray entry is replaced and the download goes
// on, and a folder there is named.
TEST_F(FfmpegDownload, TheCacheIsBusyOnlyWhileAnotherDownloadHoldsItsLock) {
  server_.route(kDownloadPath, whole(script()));
  const fs::path lock_file = cache().folder / "download.lock";
  fs::create_directories(cache().folder);
  // The target of the planted link. Its text must survive, which shows that the link was replaced
  // and not written through.
  write_file(tools() / "elsewhere", "theirs");
  {
    const auto held = app_update::acquire_download_lock(cache().folder);
    ASSERT_TRUE(held.has_value()) << held.error();
    // The test itself holds the lock in this block, so the call is turned away before any request.
    // Leaving the block releases it for the cases below.
    EXPECT_EQ(error_of_download(1), "ffmpeg:download-busy");
  }
  EXPECT_EQ(server_.total_hits(), 0);

  struct Case {
    std::string kind;
    std::function<void()> plant;
  };
  const std::vector<Case> cases = {
      {"a link to a file", [&] { fs::create_symlink(tools() / "elsewhere", lock_file); }},
      {"a dangling link", [&] { fs::create_symlink(tools() / "nothing", lock_file); }},
      {"a link loop", [&] { fs::create_symlink(lock_file, lock_file); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock_file.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::remove(lock_file);
    // Otherwise the copy installed by the previous case would satisfy the check below.
    fs::remove(home_.managed);
    c.plant();
    const auto outcome = call("download_ffmpeg", body(2));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(read_file(home_.managed), kScript);
    // symlink_status looks at the entry itself; following it would let a link to a regular file
    // pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock_file)));
  }
  EXPECT_EQ(read_file(tools() / "elsewhere"), "theirs");
  EXPECT_FALSE(fs::exists(tools() / "nothing"));

  fs::remove(lock_file);
  fs::create_directories(lock_file);
  const int hits = server_.total_hits();
  EXPECT_EQ(error_of_download(3),
            "ffmpeg:download-failed Update cache error: '" + lock_file.string() + "': Is a directory (os error 21)");
  EXPECT_EQ(server_.total_hits(), hits);
}

TEST_F(FfmpegDownload, ASecondCallIsBusyAndTheFirstStaysCancellable) {
  expect_digest(large());
  server_.route(kDownloadPath, slowly(large()));
  auto first = start(6);
  await_reports(6, 1);

  EXPECT_EQ(error_of_download(7), "ffmpeg:download-busy");
  // The refused call must not report on its own channel, nor disturb the first, which is still
  // unanswered after a wait of zero.
  EXPECT_TRUE(fractions(7).empty());
  EXPECT_EQ(server_.total_hits(), 1);
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);

  EXPECT_EQ(cancel(), "null");
  auto outcome = answer_of(first);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "ffmpeg:download-cancelled");
}

TEST_F(FfmpegDownload, ACancelDuringInstallationLeavesItRunningAndTheNextInstallationWaitsForIt) {
  server_.route(kDownloadPath, whole(script()));
  InstallGate gate;
  auto first = start(8);
  gate.await_first();
  // The cancel answers the caller at once, although the installation is still held at the gate and
  // will finish later.
  EXPECT_EQ(cancel(), "null");
  auto cancelled = answer_of(first);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "ffmpeg:download-cancelled");
  EXPECT_TRUE(lock_is_free());
  // The complete file stays for the next call.
  EXPECT_EQ(fs::file_size(cache().part_path), script().bytes.size());

  auto second = start(9);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (ffmpeg::installations_waiting() == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the second installation never came";
    std::this_thread::sleep_for(5ms);
  }
  // The second installation waits its turn ahead of the gate, so one entry is recorded until the
  // first has finished.
  EXPECT_EQ(gate.entries(), 1);
  EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);

  gate.open();
  auto outcome = answer_of(second);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(json::parse(outcome->data)["source"], "studio");
  EXPECT_EQ(gate.entries(), 2);
  // The complete cache: no request, one report of 1, then gone.
  EXPECT_EQ(server_.total_hits(), 1);
  EXPECT_EQ(fractions(9), std::vector<double>{1.0});
  EXPECT_EQ(entries_of(cache().folder), std::vector<std::string>{"download.lock"});
  EXPECT_EQ(read_file(home_.managed), kScript);
}

TEST_F(FfmpegDownload, RemovesOtherVersionFoldersAndLinksButNothingOutside) {
  const fs::path outside = home_.outside / "kept";
  write_file(outside / "precious.txt", "mine");
  write_file(tools() / "7.1" / "ffmpeg", "old");
  // Deleting the old version folder must remove this link without descending into its target,
  // where precious.txt lies.
  fs::create_directory_symlink(outside, tools() / "7.1" / "inner-link");
  write_file(tools() / "old" / "deep" / "file", "old");
  write_file(tools() / "notes.txt", "notes");
  // A leftover far longer than the script: if it were overwritten without being shortened, its
  // tail would end up in the installed copy.
  write_file(tools() / "8.1.1" / "ffmpeg.part", std::string(100000, 'x'));
  fs::create_directories(tools() / "download");
  fs::create_directory_symlink(outside, tools() / "outside-link");
  fs::create_symlink(tools() / "notes.txt", tools() / "file-link");
  server_.route(kDownloadPath, whole(script()));

  auto outcome = call("download_ffmpeg", body(1));
  ASSERT_TRUE(outcome) << outcome.error();
  // Other folders and the link to a folder are gone, while plain files and links to files stay.
  EXPECT_EQ(entries_of(tools()), (std::vector<std::string>{"8.1.1", "download", "file-link", "notes.txt"}));
  EXPECT_EQ(entries_of(tools() / "8.1.1"), std::vector<std::string>{"ffmpeg"});
  EXPECT_EQ(read_file(home_.managed), kScript);
  EXPECT_EQ(read_file(outside / "precious.txt"), "mine");
  EXPECT_EQ(read_file(tools() / "notes.txt"), "notes");
}

TEST_F(FfmpegDownload, ReplacesAManagedCopyWhileItRuns) {
  fs::create_directories(home_.managed.parent_path());
  // A real binary is needed here. The script would exec the system's FFmpeg, and the managed file
  // would then not be the one running. Linux refuses writes into a running executable, so the
  // installation has to put a new file in its place.
  fs::copy_file("/usr/bin/ffmpeg", home_.managed);
  fs::permissions(home_.managed, fs::perms(0755));
  // The running copy reads its input from a FIFO, so it cannot end before
  // the test closes it, after the installation.
  const fs::path fifo = home_.root / "audio";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto running = std::async(std::launch::async, [&] {
    return platform::run_process(home_.managed, {"-hide_banner", "-nostdin", "-f", "s16le", "-ar", "8000", "-ac", "1",
                                                 "-i", fifo.string(), "-f", "null", "-"});
  });
  {
    // The write end opens once the running copy has opened its end (a
    // copy that failed to start ends the wait).
    platform::UniqueFd audio;
    while (!audio) {
      // Opening a FIFO for writing without blocking fails while nobody reads it, so success means
      // the old copy has started and opened its input.
      audio.reset(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      ASSERT_EQ(running.wait_for(5ms), std::future_status::timeout) << "the old copy did not start";
    }
    // Less than the pipe holds: the writes never wait for the reader.
    const std::string silence(8000, '\0');
    ASSERT_TRUE(platform::write_all(audio.get(), silence.data(), silence.size()));
    server_.route(kDownloadPath, whole(script()));
    auto outcome = call("download_ffmpeg", body(1));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(json::parse(outcome->data)["source"], "studio");
    EXPECT_EQ(read_file(home_.managed), kScript);
    EXPECT_EQ(running.wait_for(0s), std::future_status::timeout);
    // The old copy must still be reading after its file was replaced. Leaving the block closes the
    // write end, which ends its input and lets it exit normally.
    ASSERT_TRUE(platform::write_all(audio.get(), silence.data(), silence.size()));
  }
  ASSERT_EQ(running.wait_for(60s), std::future_status::ready);
  const auto ended = running.get();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->exited_cleanly()) << ended->err;
}

}  // namespace
}  // namespace zuvi::test
