// The hash that runs beside a download: the digest is the body's whatever
// the pieces, the bytes waiting for it never pass the ring's size, and the
// spans it hands to the writer are the body, in order, each byte once.
#include "output_download/background_hash.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/sha256.hpp"

namespace zuvi::output_download {
namespace {

// 3 MiB and a bit that does not repeat within a piece or a ring.
std::string sample_body() {
  std::string body((std::size_t{3} << 20) + 12'345, '\0');
  std::uint32_t state = 12'345;
  for (char& c : body) {
    state = state * 1'103'515'245u + 12'345u;
    c = static_cast<char>(state >> 24);
  }
  return body;
}

// Hands `body` over in pieces of `piece` bytes; false at the first one refused.
bool add_in_pieces(BackgroundHash& hash, const std::string& body, std::size_t piece) {
  for (std::size_t at = 0; at < body.size(); at += piece) {
    if (!hash.add(std::span<const char>(body).subspan(at, std::min(piece, body.size() - at)))) return false;
  }
  return true;
}

TEST(BackgroundHash, TheDigestIsTheBodysAndTheWaitingBytesStayWithinTheRing) {
  const std::string whole = sample_body();
  // Cases that hand the bytes over one or a few at a time take a body of
  // their own size: a tenth of a megabyte still wraps their rings thousands
  // of times, and handing over the whole body bytewise took half a minute on
  // a busy machine.
  const std::string small = whole.substr(0, 100'000);
  struct Case {
    std::size_t capacity;
    std::size_t piece;
    const std::string* body;
  };
  // Pieces smaller than the ring, larger than it, and ones that wrap it
  // at odd places.
  for (const Case c : {Case{4096, 1, &small}, Case{4096, 100'000, &whole}, Case{65'536, 65'537, &whole},
                       Case{1'000'003, 524'288, &whole}, Case{default_hash_queue_bytes, 512 * 1024, &whole},
                       Case{1, 7, &small}}) {
    const std::string& body = *c.body;
    SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", pieces of " + std::to_string(c.piece) + ", " +
                 std::to_string(body.size()) + " bytes");
    BackgroundHash hash(c.capacity);
    ASSERT_TRUE(add_in_pieces(hash, body, c.piece));
    EXPECT_EQ(hash.finish_hex(), core::sha256_hex(body));
    // A first piece at least as large as the ring fills it: the writer then
    // waited for room rather than going past it.
    EXPECT_LE(hash.peak_waiting_bytes(), c.capacity);
    if (c.piece >= c.capacity) {
      EXPECT_EQ(hash.peak_waiting_bytes(), c.capacity);
    }
  }
}

TEST(BackgroundHash, NothingAddedIsTheEmptyDigestAndADroppedHashEnds) {
  BackgroundHash empty;
  EXPECT_EQ(empty.finish_hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Dropped with bytes waiting (a failed download): it ends without them.
  const std::string body = sample_body();
  BackgroundHash dropped(1 << 20);
  ASSERT_TRUE(dropped.add(body));
}

// Records every span handed over, as the download's file write would take it.
struct SpanLog {
  std::string bytes;
  std::vector<std::size_t> sizes;

  BackgroundHash::SpanHandler handler() {
    return [this](std::span<const char> span) -> std::expected<void, int> {
      bytes.append(span.data(), span.size());
      sizes.push_back(span.size());
      return {};
    };
  }
};

TEST(BackgroundHash, TheSpansAreTheBodyInOrderAndNeverLargerThanASpan) {
  const std::string whole = sample_body();
  const std::string small = whole.substr(0, 100'000);
  struct Case {
    std::size_t capacity;
    std::size_t span;
    std::size_t piece;
    const std::string* body;
  };
  // Small pieces into large spans (a transfer's usual), pieces larger than a
  // span or the ring, spans that do not divide the ring, and rings so small
  // that the writer waits on the hash all the time.
  for (const Case c : {Case{default_hash_queue_bytes, default_hash_span_bytes, 16'384, &whole},
                       Case{1 << 20, 65'536, 100'003, &whole}, Case{1'000'003, 300'007, 524'288, &whole},
                       Case{65'536, 1 << 20, 4096, &whole}, Case{4096, 1000, 7, &small}, Case{3, 2, 1, &small}}) {
    const std::string& body = *c.body;
    SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", spans of " + std::to_string(c.span) + ", pieces of " +
                 std::to_string(c.piece));
    SpanLog log;
    BackgroundHash hash(c.capacity, log.handler(), c.span);
    ASSERT_TRUE(add_in_pieces(hash, body, c.piece));
    ASSERT_TRUE(hash.flush());
    EXPECT_EQ(hash.finish_hex(), core::sha256_hex(body));
    EXPECT_TRUE(log.bytes == body);  // not EXPECT_EQ: a mismatch would print megabytes
    EXPECT_LE(hash.peak_waiting_bytes(), c.capacity);
    for (const std::size_t size : log.sizes) EXPECT_LE(size, std::min(c.span, c.capacity));
  }
}

TEST(BackgroundHash, SmallPiecesGoToTheWriterAsWholeSpans) {
  // A ring the body fits in never makes a span end early: the writes come a
  // whole span at a time, the last one short, whatever the piece size.
  const std::string body = sample_body();
  constexpr std::size_t span = 1 << 20;
  for (const std::size_t piece : {std::size_t{1}, std::size_t{16'384}, std::size_t{65'537}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    SpanLog log;
    BackgroundHash hash(std::size_t{4} << 20, log.handler(), span);
    const std::string& part = piece == 1 ? body.substr(0, (span * 2) + 5) : body;
    ASSERT_TRUE(add_in_pieces(hash, part, piece));
    ASSERT_TRUE(hash.flush());
    EXPECT_EQ(hash.finish_hex(), core::sha256_hex(part));
    std::vector<std::size_t> expected(part.size() / span, span);
    expected.push_back(part.size() % span);
    EXPECT_EQ(log.sizes, expected);
  }
}

TEST(BackgroundHash, AWriterErrorStopsTheAddThatHandedTheSpanOver) {
  const std::string body = sample_body();
  std::size_t spans = 0;
  BackgroundHash hash(
      1 << 20,
      [&spans](std::span<const char>) -> std::expected<void, int> {
        if (++spans == 2) return std::unexpected(ENOSPC);
        return {};
      },
      65'536);
  std::expected<void, int> added;
  std::size_t at = 0;
  for (; at < body.size() && added; at += 4096) added = hash.add(std::span<const char>(body).subspan(at, 4096));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), ENOSPC);
  // Stopped at the piece that completed the second span.
  EXPECT_EQ(at, std::size_t{2} * 65'536);
}

}  // namespace
}  // namespace zuvi::output_download
