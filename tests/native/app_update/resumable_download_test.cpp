/*
 * Drives a resumable download against a local scripted server and checks what it leaves behind. A
 * typical test seeds a partial file and its record on disk, scripts the server's replies, runs the
 * download, then compares the part file, the stored record, the progress reports and the requests
 * the server saw. Successive runs in one test share the cache directory, the server and the list
 * of reports, so a second run acts like a later launch that finds what the first one left. Replies
 * must be routed before the run that needs them, and hit counts taken beforehand serve as indexes
 * into the request log.
 */
#include "app_update/resumable_download.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "projects/child_process.hpp"
#include "support/cut_replies.hpp"
#include "support/decision_clock.hpp"
#include "support/media_server.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::app_update {
namespace {

using namespace std::chrono_literals;
using test::MediaResponse;
using test::MediaServer;
using test::read_file;
using test::TempDir;
using test::write_file;
using Report = std::pair<std::uint64_t, std::optional<std::uint64_t>>;

// The literal ranges such as "bytes 400000-999999/1000000" and the length 600000 are worked out
// from this size, so changing it means changing them too.
constexpr std::uint64_t kSize = 1'000'000;

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The i / 251 term shifts the sequence so that it does not repeat every 256 bytes: byte 0 is 0,
  // but byte 256 is (1792 + 1) & 0xFF = 1. Data appended at the wrong offset therefore shows up in
  // a comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Built once and kept for the whole process, so string views taken from it stay valid.
const std::string& file_bytes() {
  static const std::string bytes = pattern(kSize);
  return bytes;
}

// `bytes` in pieces of `piece` bytes.
std::vector<std::string> split(std::string_view bytes, std::size_t piece = 100'000) {
  std::vector<std::string> pieces;
  // The last piece may be shorter, because substr stops at the end. `piece` must not be zero, or
  // the loop would never advance.
  for (std::size_t at = 0; at < bytes.size(); at += piece) pieces.emplace_back(bytes.substr(at, piece));
  return pieces;
}

// The quotes are part of the ETag value, so the validator expected in records and in If-Range
// includes them.
MediaResponse whole(std::string etag = "\"v1\"") {
  MediaResponse response;
  response.headers = {{"ETag", std::move(etag)}};
  response.pieces = split(file_bytes());
  return response;
}

// The header text and the body offset are independent, which lets a test pair a body from 400,000
// with a Content-Range that claims something else. ETag stays the first header, since one test
// removes it by position.
MediaResponse partial(std::string content_range, std::uint64_t from, std::string etag = "\"v1\"") {
  MediaResponse response;
  response.status = 206;
  response.headers = {{"ETag", std::move(etag)}, {"Content-Range", std::move(content_range)}};
  response.pieces = split(std::string_view(file_bytes()).substr(from));
  return response;
}

class ResumableDownloadTest : public ::testing::Test {
 protected:
  // Reads temp_, so temp_ has to stay declared before paths_.
  ResumableDownloadTest() : paths_(download_cache_paths(temp_.path())) {}

  // The identity has to equal the one seed() writes, or the seeded record would belong to a
  // different download. The progress callback captures the fixture, so the returned object must
  // not outlive the test.
  ResumableDownload download(std::chrono::milliseconds read_timeout = 5s) {
    ResumableDownload d;
    d.paths = paths_;
    d.identity = "id-1";
    d.client.connect_timeout = 5s;
    d.client.read_timeout = read_timeout;
    d.url = server_.url("/file");
    d.headers = {{"Accept", "application/octet-stream"}};
    d.on_progress = [this](std::uint64_t received, std::optional<std::uint64_t> total) {
      reports_.emplace_back(received, total);
    };
    return d;
  }

  // Builds a new request object each time, so what carries over between two runs is the cache on
  // disk. Reports keep accumulating unless the test clears them.
  std::expected<void, DownloadFailure> run() { return download_resumable(download()); }

  // A part of the file's first `size` bytes and its record.
  void seed(std::size_t size, std::optional<std::uint64_t> total, std::optional<std::string> validator) {
    write_file(paths_.part_path, file_bytes().substr(0, size));
    // A failed ASSERT here leaves seed() but not the test that called it.
    ASSERT_TRUE(save_download_state(paths_.state_path, {"id-1", total, std::move(validator)}).has_value());
  }

  [[nodiscard]] std::optional<DownloadState> record() const {
    return parse_download_state(read_file(paths_.state_path));
  }

  TempDir temp_;
  DownloadCachePaths paths_;
  MediaServer server_;
  std::vector<Report> reports_;
};

TEST_F(ResumableDownloadTest, FreshDownloadReportsFromZeroToTheTotal) {
  server_.route("/file", whole());
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(read_file(paths_.part_path), file_bytes());
  ASSERT_GE(reports_.size(), 2u);
  // Even the first report knows the total, because it is taken from the reply's length.
  EXPECT_EQ(reports_.front(), Report(0, kSize));
  EXPECT_EQ(reports_.back(), Report(kSize, kSize));
  const auto state = record();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->total, kSize);
  EXPECT_EQ(state->validator, "\"v1\"");

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Range offsets count bytes of the stored file, so a compressed body could not be appended to
  // it; the request asks for none.
  EXPECT_EQ(requests[0].header("Accept-Encoding"), "identity");
  EXPECT_EQ(requests[0].header("Accept"), "application/octet-stream");
  EXPECT_FALSE(requests[0].header("Range").has_value());
  EXPECT_FALSE(requests[0].header("If-Range").has_value());
}

TEST_F(ResumableDownloadTest, DroppedTransferResumesWithRangeAndIfRange) {
  auto dropped = whole();
  // Four of the ten 100,000-byte pieces arrive before the connection drops.
  dropped.drop_after = 400'000;
  server_.route_once("/file", dropped);
  const auto first = run();
  ASSERT_FALSE(first.has_value());
  EXPECT_FALSE(first.error().cancelled);
  EXPECT_TRUE(first.error().text.starts_with("Update download failed: ")) << first.error().text;
  // The message must not expose the server's address.
  EXPECT_EQ(first.error().text.find("127.0.0.1"), std::string::npos) << first.error().text;
  EXPECT_EQ(read_file(paths_.part_path), file_bytes().substr(0, 400'000));
  // The total is on record although the transfer failed; the next run needs it to judge whether a
  // 206 describes the same file.
  EXPECT_EQ(record()->total, kSize);

  // Cleared so that the indexes below count the second run's reports from zero.
  reports_.clear();
  server_.route("/file", partial("bytes 400000-999999/1000000", 400'000, "\"v1\""));
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(read_file(paths_.part_path), file_bytes());
  ASSERT_GE(reports_.size(), 3u);
  // The first report comes from the stored state, the second from the accepted reply. They are
  // equal here because the resume was honoured; when the server sends the whole file instead, the
  // second falls back to 0.
  EXPECT_EQ(reports_[0], Report(400'000, kSize));
  EXPECT_EQ(reports_[1], Report(400'000, kSize));
  EXPECT_EQ(reports_.back(), Report(kSize, kSize));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Range"), "bytes=400000-");
  EXPECT_EQ(requests[1].header("If-Range"), "\"v1\"");
  EXPECT_EQ(requests[1].header("Accept-Encoding"), "identity");
}

// With no stored validator there is nothing to send as If-Range and nothing for the reply's ETag
// to contradict, so "v2" is accepted and recorded. The same ETag against a stored "v1" forces a
// restart.
TEST_F(ResumableDownloadTest, ResumedRecordTakesTheResponsesValidator) {
  seed(400'000, kSize, std::nullopt);
  server_.route("/file", partial("bytes 400000-999999/1000000", 400'000, "\"v2\""));
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(read_file(paths_.part_path), file_bytes());
  EXPECT_EQ(record()->validator, "\"v2\"");
  EXPECT_FALSE(server_.requests()[0].header("If-Range").has_value());
}

// A 206 may be appended only if it continues exactly where the part ends, reaches the end of the
// file and agrees with the recorded total and validator. Otherwise the download asks again without
// Range and takes the whole file, within the same run.
TEST_F(ResumableDownloadTest, PartialResponsesThatDoNotFitRestartFromZero) {
  struct Case {
    const char* name;
    MediaResponse reply;
    bool resumed;
  };
  auto with_length = [](MediaResponse reply, std::string length) {
    reply.headers.emplace_back("Content-Length", std::move(length));
    return reply;
  };
  auto encoded = partial("bytes 400000-999999/1000000", 400'000);
  encoded.headers.emplace_back("Content-Encoding", "gzip");
  // `resumed` decides the expected number of requests: one if the reply is used, two if it is
  // dropped. "matching length" is 1,000,000 - 400,000 = 600,000, and one byte more is refused.
  // "short range" stops at 499,999 and would leave the file incomplete, while "other total"
  // contradicts the recorded 1,000,000.
  const Case cases[] = {
      {"plain form", partial("bytes 400000-999999/1000000", 400'000), true},
      {"plus signs", partial("bytes +400000-+999999/+1000000", 400'000), true},
      {"matching length", with_length(partial("bytes 400000-999999/1000000", 400'000), "600000"), true},
      {"wrong length", with_length(partial("bytes 400000-999999/1000000", 400'000), "600001"), false},
      {"from zero", partial("bytes 0-999999/1000000", 0), false},
      {"short range", partial("bytes 400000-499999/1000000", 400'000), false},
      {"another ETag", partial("bytes 400000-999999/1000000", 400'000, "\"v2\""), false},
      {"unknown total", partial("bytes 400000-999999/*", 400'000), false},
      {"other total", partial("bytes 400000-1099999/1100000", 400'000), false},
      {"upper-case unit", partial("Bytes 400000-999999/1000000", 400'000), false},
      {"blank in number", partial("bytes 400000- 999999/1000000", 400'000), false},
      {"encoded", encoded, false},
      {"416", MediaResponse::status_only(416), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.route("/file", whole());
    // Seeded anew for each case, because the previous one ended with a complete part that would
    // need no request.
    seed(400'000, kSize, "\"v1\"");
    const int before = server_.total_hits();
    // Answers the first request; the whole file routed above answers the second, if there is one.
    server_.route_once("/file", c.reply);
    ASSERT_TRUE(run().has_value());
    EXPECT_EQ(read_file(paths_.part_path), file_bytes());
    const auto requests = server_.requests();
    ASSERT_EQ(server_.total_hits() - before, c.resumed ? 1 : 2);
    EXPECT_EQ(requests[before].header("Range"), "bytes=400000-");
    if (!c.resumed) {
      EXPECT_FALSE(requests[before + 1].header("Range").has_value());
      EXPECT_FALSE(requests[before + 1].header("If-Range").has_value());
    }
  }
}

// A download.part planted as a link, with a record that matches it, must not
// make a resume append the rest of the file to wherever the link leads.
TEST_F(ResumableDownloadTest, APartFilePlantedAsALinkIsStartedAfreshNeverAppendedThrough) {
  TempDir outside;
  write_file(outside / "victim", file_bytes().substr(0, 400'000));
  std::filesystem::create_directories(outside / "folder");
  // The targets are a file holding exactly the bytes the record describes, a path that does not
  // exist, and a directory.
  const std::vector<std::filesystem::path> planted = {outside / "victim", outside / "nothing", outside / "folder"};
  for (const auto& to : planted) {
    SCOPED_TRACE(to.string());
    // Removes the link itself or the regular file left by the previous round, not what a link
    // points to.
    std::filesystem::remove(paths_.part_path);
    std::filesystem::create_symlink(to, paths_.part_path);
    ASSERT_TRUE(save_download_state(paths_.state_path, {"id-1", kSize, "\"v1\""}).has_value());
    EXPECT_EQ(load_download_state(paths_, "id-1")->kind, ResumePlan::Kind::fresh);
    const auto before = test::snapshot_below(outside.path());
    // The first run receives the 206 and the second the whole file. The first does not retry,
    // since it had already asked from the start.
    server_.route("/file", whole());
    server_.route_once("/file", partial("bytes 400000-999999/1000000", 400'000));
    const int hits = server_.total_hits();
    // Asked from the start, the server's resumed reply is refused, and
    // nothing is appended to what the link leads to.
    const auto ran = run();
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error().text, "Update download failed (HTTP 206).");
    EXPECT_FALSE(server_.requests()[hits].header("Range").has_value());
    EXPECT_EQ(test::snapshot_below(outside.path()), before);
    ASSERT_TRUE(run().has_value());
    // The successful run has replaced the link with a regular file of its own.
    EXPECT_FALSE(std::filesystem::is_symlink(paths_.part_path));
    EXPECT_EQ(read_file(paths_.part_path), file_bytes());
    EXPECT_EQ(test::snapshot_below(outside.path()), before);
  }
}

TEST_F(ResumableDownloadTest, WholeBodyAnsweringAResumeRestartsThePart) {
  seed(400'000, kSize, "\"v1\"");
  write_file(paths_.part_path, std::string(400'000, 'x'));  // bytes the new response must not follow
  server_.route("/file", whole("\"v9\""));
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(read_file(paths_.part_path), file_bytes());
  // A 200 reply to a range request already carries the whole file, so it is used directly and no
  // second request is made.
  EXPECT_EQ(server_.total_hits(), 1);
  EXPECT_EQ(reports_.front(), Report(400'000, kSize));
  EXPECT_EQ(reports_[1], Report(0, kSize));
  EXPECT_EQ(record()->validator, "\"v9\"");
}

// The first 416 answers the resume and causes a restart from zero; the second answers that fresh
// request and ends the run. This keeps a server that refuses everything from being asked in a
// loop.
TEST_F(ResumableDownloadTest, TwoRefusalsEndAfterTwoRequests) {
  seed(400'000, kSize, "\"v1\"");
  server_.route("/file", MediaResponse::status_only(416));
  const auto result = run();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text, "Update download failed (HTTP 416).");
  EXPECT_EQ(server_.total_hits(), 2);
  EXPECT_FALSE(std::filesystem::exists(paths_.part_path));
}

TEST_F(ResumableDownloadTest, StoredValidatorWithAControlByteIsNotSent) {
  // A line feed inside a header value would end the header line early, so the validator is left
  // out while the range is still requested.
  seed(400'000, kSize, "\"v1\"\n");
  auto reply = partial("bytes 400000-999999/1000000", 400'000);
  reply.headers.erase(reply.headers.begin());  // no ETag: the stored one stands
  server_.route("/file", reply);
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(read_file(paths_.part_path), file_bytes());
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Range"), "bytes=400000-");
  EXPECT_FALSE(requests[0].header("If-Range").has_value());
}

// A strong ETag wins over Last-Modified. A weak one cannot vouch for byte-identical content, which
// If-Range requires, so the date is used in its place. A tag without quotes or with a byte outside
// ASCII counts as absent.
TEST_F(ResumableDownloadTest, ValidatorRules) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> validator;
  };
  const Case cases[] = {
      {"strong tag", {{"ETag", "\"a b\""}, {"Last-Modified", "Tue"}}, "\"a b\""},
      {"weak tag", {{"ETag", "W/\"a\""}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}},
       "Tue, 01 Dec 2026 10:00:00 GMT"},
      {"unquoted tag", {{"ETag", "abc"}}, std::nullopt},
      {"tag with a high byte", {{"ETag", "\"a\x80\""}}, std::nullopt},
      {"neither", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::http::ResponseHead head;
    head.status = 200;
    for (const auto& [name, value] : c.headers) head.headers.push_back({name, value});
    EXPECT_EQ(response_validator(head), c.validator);
  }
  // And the record keeps what the response gave.
  auto reply = whole();
  reply.headers = {{"ETag", "W/\"a\""}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}};
  server_.route("/file", reply);
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(record()->validator, "Tue, 01 Dec 2026 10:00:00 GMT");
}

// No route is set up: a part as long as its recorded total is finished without contacting the
// server. This is why a wrong total in the record would let a short file through.
TEST_F(ResumableDownloadTest, CompletePartNeedsNoRequest) {
  seed(kSize, kSize, "\"v1\"");
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(server_.total_hits(), 0);
  EXPECT_EQ(reports_, std::vector<Report>{Report(kSize, kSize)});
}

TEST_F(ResumableDownloadTest, ResponsesThatAreRefused) {
  struct Case {
    const char* name;
    MediaResponse reply;
    std::string text;
    std::size_t part_bytes;  // left in the part file
  };
  auto gzip = whole();
  gzip.headers.emplace_back("Content-Encoding", "gzip");
  auto zero = MediaResponse::body("");
  zero.headers.emplace_back("Content-Length", "0");
  auto short_body = MediaResponse::body("12345");
  short_body.headers.emplace_back("Content-Length", "10");
  auto empty_chunked = MediaResponse::body("");
  empty_chunked.send_length = false;
  auto too_large = whole();
  // 512 MiB is 536,870,912 bytes, so this announces one byte too many and is refused from the
  // header alone.
  too_large.headers.emplace_back("Content-Length", "536870913");
  const Case cases[] = {
      {"gzip", gzip, "The update server returned an invalid package.", 0},
      {"zero length", zero, "The update server returned an invalid package.", 0},
      {"announced above the limit", too_large, "The update server returned an invalid package.", 0},
      {"empty without length", empty_chunked, "The update download was interrupted before completion.", 0},
      {"404", MediaResponse::status_only(404), "Update download failed (HTTP 404).", 0},
      {"206 to a fresh request", partial("bytes 0-999999/1000000", 0), "Update download failed (HTTP 206).", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case without a part, so the request is a fresh one and a 206 has no range to
    // answer.
    std::filesystem::remove(paths_.part_path);
    server_.route("/file", c.reply);
    const auto result = run();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, c.text);
  }

  // A body short of its length is never a success, and its bytes stay.
  server_.route("/file", short_body);
  const auto result = run();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().text.starts_with("Update download failed: ")) << result.error().text;
  EXPECT_EQ(read_file(paths_.part_path), "12345");
}

// A reply that breaks off, or whose length cannot be read, never completes
// the download: the record never says the bytes are the whole file, so the
// next run resumes them (or starts afresh) instead of handing a short file
// on for checking and installation. What arrived stays for that resume.
TEST_F(ResumableDownloadTest, AReplyCutShortNeverCompletesTheDownload) {
  for (const test::CutReply& cut : test::cut_replies()) {
    SCOPED_TRACE(cut.name);
    ASSERT_TRUE(remove_cache_files(paths_).has_value());
    server_.route("/file", cut.response);
    const auto result = run();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "Update download failed: " + cut.detail);
    const auto plan = load_download_state(paths_, "id-1");
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_FALSE(plan->complete());
    // A failure in the head delivers no body, so there is nothing to resume. In the other cases
    // the five bytes of "hello" are kept.
    if (cut.fails_in_head) {
      EXPECT_EQ(plan->kind, ResumePlan::Kind::fresh);
    } else {
      EXPECT_EQ(read_file(paths_.part_path), "hello");
      EXPECT_EQ(plan->part_size, 5u);
      // A recorded total of 5 would equal the part's size and make the next run treat the fragment
      // as complete.
      EXPECT_NE(record()->total, std::optional<std::uint64_t>(5));
    }
  }
}

TEST_F(ResumableDownloadTest, IdentityEncodingIsAccepted) {
  auto reply = whole();
  reply.headers.emplace_back("Content-Encoding", "identity");
  server_.route("/file", reply);
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(read_file(paths_.part_path), file_bytes());
}

TEST_F(ResumableDownloadTest, ReportsArePacedWhileDataFlows) {
  auto reply = whole();
  // Fifty pieces at 10 ms spread the transfer over roughly half a second, long enough for several
  // 150 ms intervals.
  reply.pieces = split(file_bytes(), 20'000);  // 50 pieces, 10 ms apart
  reply.piece_delay = 10ms;
  server_.route("/file", reply);
  test::DecisionClock clock;
  std::vector<std::optional<std::chrono::steady_clock::time_point>> decided;
  auto d = download();
  d.now = clock.now();
  d.on_progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
    reports_.emplace_back(received, total);
    // Stores the instant the download last read from its clock, so a delay between its decision
    // and this callback cannot distort the measured gap.
    decided.push_back(clock.last());
  };
  ASSERT_TRUE(download_resumable(d).has_value());
  ASSERT_GE(reports_.size(), 3u);
  // Between the first and the last, no two reports decided closer than the
  // interval, by the instants the download read when it decided.
  for (std::size_t i = 1; i + 1 < decided.size(); ++i) {
    ASSERT_TRUE(decided[i - 1] && decided[i]) << "report " << i << " read no time";
    EXPECT_GE(*decided[i] - *decided[i - 1], 150ms) << "report " << i;
  }
  EXPECT_EQ(reports_.back(), Report(kSize, kSize));
  for (std::size_t i = 1; i < reports_.size(); ++i) EXPECT_GE(reports_[i].first, reports_[i - 1].first);
}

TEST_F(ResumableDownloadTest, StallEndsAtTheReadTimeout) {
  auto reply = whole();
  reply.pieces = {file_bytes().substr(0, 1000)};
  reply.stall = true;
  server_.route("/file", reply);
  const auto started = std::chrono::steady_clock::now();
  // The 300 ms read timeout has to be what ends this run: the 3 s bound below lies under the
  // fixture's default of 5 s, yet leaves room for a slow machine.
  const auto result = download_resumable(download(300ms));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().cancelled);
  EXPECT_TRUE(result.error().text.starts_with("Update download failed: ")) << result.error().text;
  EXPECT_LT(took, 3s);
  EXPECT_EQ(read_file(paths_.part_path), file_bytes().substr(0, 1000));
}

TEST_F(ResumableDownloadTest, CancelEndsQuicklyAndLeavesAResumableCache) {
  struct Case {
    const char* name;
    MediaResponse reply;
  };
  auto slow = whole();
  slow.pieces = split(file_bytes(), 10'000);
  slow.piece_delay = 20ms;
  auto stalled = whole();
  stalled.pieces = {file_bytes().substr(0, 50'000)};
  // Announces the full size although just 50,000 bytes follow, so the record can hold the total
  // the resume relies on.
  stalled.headers.emplace_back("Content-Length", std::to_string(kSize));
  stalled.stall = true;
  const Case cases[] = {{"mid-body", slow}, {"stalled", stalled}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(paths_.part_path);
    std::filesystem::remove(paths_.state_path);
    server_.route("/file", c.reply);
    auto lock = acquire_download_lock(temp_.path());
    ASSERT_TRUE(lock.has_value());
    std::atomic<bool> stop{false};
    // With a read timeout of 60 s, an end within one second of the request to stop can only come
    // from the abort callback, even when the server has gone silent.
    auto d = download(60s);
    d.abort = [&stop] { return stop.load(); };
    std::chrono::steady_clock::time_point asked;
    // Cancel once the first bytes are on disk, however busy the machine: a
    // fixed delay may end the download before it has kept anything.
    std::jthread canceller([&] {
      const auto kept_some = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(paths_.part_path, error);
        // Until the download creates the part file, file_size reports an error, which counts as
        // nothing kept yet.
        return !error && size > 0;
      };
      // Bounds the wait so that the thread finishes and the join below returns even if no byte
      // ever arrives.
      const auto give_up = std::chrono::steady_clock::now() + 30s;
      while (!kept_some() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(10ms);
      asked = std::chrono::steady_clock::now();
      stop = true;
    });
    const auto result = download_resumable(d);
    const auto ended = std::chrono::steady_clock::now();
    // `asked` is a plain variable written by the other thread; joining first makes it sound to
    // read.
    canceller.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().cancelled);
    EXPECT_LT(ended - asked, 1s);
    lock = std::unexpected(std::string());  // released
    EXPECT_TRUE(acquire_download_lock(temp_.path()).has_value());

    const std::string kept = read_file(paths_.part_path);
    ASSERT_GT(kept.size(), 0u);
    EXPECT_EQ(kept, file_bytes().substr(0, kept.size()));
    EXPECT_EQ(record()->total, kSize);

    // The cut can fall at any byte, so the range for the resume is built from the size actually
    // kept.
    const auto offset = kept.size();
    server_.route("/file", partial("bytes " + std::to_string(offset) + "-999999/1000000", offset));
    const int before = server_.total_hits();
    ASSERT_TRUE(run().has_value());
    EXPECT_EQ(server_.requests()[before].header("Range"), "bytes=" + std::to_string(offset) + "-");
    EXPECT_EQ(read_file(paths_.part_path), file_bytes());
  }
}

TEST_F(ResumableDownloadTest, DiskFullIsACacheErrorAndKeepsWhatWasWritten) {
  server_.route("/file", whole());
  // A cap on file size makes a write fail partway, as a full disk would. Error 27 is the system's
  // "file too large", and the message names the cache rather than the network as the cause.
  const std::string answer = test::run_with_file_size_limit(300'000, [&] {
    const auto result = run();
    return result ? std::string("success") : result.error().text;
  });
  EXPECT_EQ(answer, "Update cache error: File too large (os error 27)");
  const auto kept = read_file(paths_.part_path);
  EXPECT_LE(kept.size(), 300'000u);
  EXPECT_EQ(kept, file_bytes().substr(0, kept.size()));
  EXPECT_EQ(record()->total, kSize);
}

TEST_F(ResumableDownloadTest, BodyBeyondTheLimitIsNeverWritten) {
  MediaResponse reply;
  // Without a length nothing can be refused up front, so the limit has to be enforced as bytes
  // arrive: 513 pieces of 1 MiB against 512 MiB allowed. The record's total stays empty for the
  // same reason.
  reply.send_length = false;
  reply.pieces = {std::string(1 << 20, 'z')};
  reply.repeat = 513;  // one MiB past the limit
  server_.route("/file", reply);
  const auto result = run();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text, "The update download exceeded its expected size.");
  EXPECT_LE(std::filesystem::file_size(paths_.part_path), MAX_DOWNLOAD_BYTES);
  EXPECT_EQ(record()->total, std::nullopt);
}

}  // namespace
}  // namespace zuvi::app_update
