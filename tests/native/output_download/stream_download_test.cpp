// A streamed download of a large body: the digest is the body's whatever the
// pieces it arrives in, a body cut off or stopped part-way leaves no file
// under any name, the memory it takes does not grow with the body, and its
// progress is paced while the body flows.
#include "output_download/stream_download.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/sha256.hpp"
#include "file_helpers/file_digest.hpp"
#include "platform/files.hpp"
#include "support/decision_clock.hpp"
#include "support/media_server.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::output_download {
namespace {

namespace fs = std::filesystem;
using test::MediaResponse;

// A piece of `size` bytes that does not repeat within itself.
std::string piece_of(std::size_t size, std::uint32_t seed) {
  std::string piece(size, '\0');
  for (char& c : piece) {
    seed = seed * 1'103'515'245u + 12'345u;
    c = static_cast<char>(seed >> 24);
  }
  return piece;
}

class StreamDownload : public ::testing::Test {
 protected:
  void TearDown() override { platform::set_unnamed_staging_enabled(true); }

  // `stop_after`: the caller stops the download at the first report past
  // that many bytes.
  CommandResult<DownloadedFile> download(const std::string& path, std::optional<std::uint64_t> stop_after = {}) {
    std::stop_source stop;
    DownloadRequest request;
    request.url = server_.url(path);
    request.folder = folder_.path().native();
    request.name = "body.bin";
    request.mode = DownloadFinalizeMode::ReplaceCacheEntry;
    request.progress = [&](const core::DownloadProgress& p) {
      last_received_ = p.received_bytes;
      if (stop_after && p.received_bytes > *stop_after) stop.request_stop();
    };
    request.stop = stop.get_token();
    return stream_download(request);
  }

  test::TempDir folder_;
  test::MediaServer server_;
  std::uint64_t last_received_ = 0;
};

TEST_F(StreamDownload, TheDigestOfALargeBodyIsRightWhateverItsPieces) {
  struct Case {
    const char* name;
    std::vector<std::size_t> pieces;
    std::size_t repeat;
  };
  // About 40 MiB each: past the hash's ring and past a stretch of
  // write-back, in pieces small, odd and larger than the client's buffer.
  for (const Case& c : {Case{"small", {4096, 1, 8191}, 3'200}, Case{"odd", {65'537, 100'003}, 250},
                        Case{"large", {3 << 20, (1 << 20) + 1}, 10}}) {
    SCOPED_TRACE(c.name);
    MediaResponse response;
    std::uint32_t seed = 1;
    for (std::size_t size : c.pieces) response.pieces.push_back(piece_of(size, seed++));
    response.repeat = c.repeat;
    response.headers = {{"Content-Type", "application/octet-stream"}};
    server_.route("/body", response);

    core::Sha256 expected;
    std::uint64_t size = 0;
    for (std::size_t round = 0; round < c.repeat; ++round) {
      for (const std::string& piece : response.pieces) {
        expected.update(piece);
        size += piece.size();
      }
    }
    const auto done = download("/body");
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->sha256, expected.finish_hex());
    EXPECT_EQ(done->size_bytes, size);
    EXPECT_EQ(last_received_, size);
    EXPECT_EQ(fs::file_size(done->path), size);
    EXPECT_EQ(file_helpers::sha256_file_hex(done->path).value_or(""), done->sha256);
  }
}

TEST_F(StreamDownload, ABodyCutOffOrStoppedPartWayLeavesNoFile) {
  struct Case {
    const char* name;
    bool stopped;  // by the caller; otherwise the server drops the connection
    bool unnamed;
  };
  for (const Case& c : {Case{"cut, unnamed staging", false, true}, Case{"cut, named staging", false, false},
                        Case{"stopped, unnamed staging", true, true}, Case{"stopped, named staging", true, false}}) {
    SCOPED_TRACE(c.name);
    platform::set_unnamed_staging_enabled(c.unnamed);
    MediaResponse response;
    // Odd pieces: the stop comes with part of a span gathered, not yet written.
    response.pieces = {piece_of((1 << 20) + 4097, 7)};
    response.repeat = 48;
    if (c.stopped) {
      // Slow enough that a progress report comes long before the end.
      response.piece_delay = std::chrono::milliseconds(20);
    } else {
      response.drop_after = std::size_t{40} << 20;  // past a write-back stretch and many rings of hashing
    }
    server_.route("/cut", response);
    const auto done = download("/cut", c.stopped ? std::optional<std::uint64_t>(std::uint64_t{2} << 20) : std::nullopt);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with("Failed to read media download: ")) << done.error();
    if (c.stopped) {
      EXPECT_GT(last_received_, std::uint64_t{2} << 20);
      EXPECT_LT(last_received_, std::uint64_t{40} << 20);
    }
    EXPECT_TRUE(test::entries_of(folder_.path()).empty());
  }
}

// The stop comes once the whole body is in, before the file is placed (the
// page that asked for it ended then): nothing is placed under any name.
TEST_F(StreamDownload, AStopWithTheWholeBodyInPlacesNothing) {
  const std::string body = piece_of(1000, 11);
  server_.route("/whole", MediaResponse::body(body, "application/octet-stream"));
  std::stop_source stop;
  auto ticks = std::chrono::steady_clock::time_point{};
  DownloadRequest request;
  request.url = server_.url("/whole");
  request.folder = folder_.path().native();
  request.name = "body.bin";
  request.mode = DownloadFinalizeMode::SaveWorkflowOutput;
  // A second passes between any two readings: every piece is reported.
  request.now = [&ticks] { return ticks += std::chrono::seconds(1); };
  std::vector<std::uint64_t> reports;
  request.progress = [&](const core::DownloadProgress& p) {
    reports.push_back(p.received_bytes);
    if (p.received_bytes == body.size()) stop.request_stop();
  };
  request.stop = stop.get_token();
  const auto done = stream_download(request);
  ASSERT_FALSE(done) << done->path;
  EXPECT_EQ(done.error(), "Failed to read media download: The transfer was stopped.");
  EXPECT_EQ(reports, (std::vector<std::uint64_t>{0, body.size()})) << "the body was whole when it stopped";
  EXPECT_TRUE(test::entries_of(folder_.path()).empty());
}

// Pieces 10 ms apart: after the head's report, the reports while the body
// flows were each decided at least 100 ms after the one before (the first
// after the head), by the instants the download read when it decided.
TEST_F(StreamDownload, ReportsWhileTheBodyFlowsAreDecidedAtLeastTheIntervalApart) {
  MediaResponse response;
  response.pieces = std::vector<std::string>(50, piece_of(4096, 5));
  response.piece_delay = std::chrono::milliseconds(10);
  server_.route("/paced", response);
  test::DecisionClock clock;
  std::vector<std::pair<std::uint64_t, std::optional<test::DecisionClock::Clock::time_point>>> seen;
  DownloadRequest request;
  request.url = server_.url("/paced");
  request.folder = folder_.path().native();
  request.name = "body.bin";
  request.mode = DownloadFinalizeMode::ReplaceCacheEntry;
  request.now = clock.now();
  request.progress = [&](const core::DownloadProgress& p) { seen.emplace_back(p.received_bytes, clock.last()); };
  const auto done = stream_download(request);
  ASSERT_TRUE(done) << done.error();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front().first, 0u);
  EXPECT_EQ(seen.back().first, 50u * 4096);
  auto previous = clock.first();
  for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
    ASSERT_TRUE(previous && seen[i].second) << "report " << i << " read no time";
    EXPECT_GE(*seen[i].second - *previous, std::chrono::milliseconds(100)) << "report " << i;
    previous = seen[i].second;
  }
}

TEST_F(StreamDownload, MemoryStaysBoundedWhateverTheBodysSize) {
  MediaResponse response;
  response.pieces = {piece_of(1 << 20, 3)};
  response.repeat = 256;  // 256 MiB, never held whole by the server either
  server_.route("/large", response);
  const test::PeakMemoryGrowth growth;
  ASSERT_TRUE(growth.usable());
  const auto done = download("/large");
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->size_bytes, std::uint64_t{256} << 20);
  // The client's buffer, the hash's ring and the server's piece, with room
  // to spare; far from the body.
  EXPECT_LT(growth.bytes(), std::uint64_t{48} << 20);
}

}  // namespace
}  // namespace zuvi::output_download
