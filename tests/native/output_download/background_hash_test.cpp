// The hash that runs beside a download: the digest is the body's whatever
// the pieces, and the bytes waiting for it never pass the ring's size.
#include "output_download/background_hash.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>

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
    for (std::size_t at = 0; at < body.size(); at += c.piece) {
      hash.add(std::span<const char>(body).subspan(at, std::min(c.piece, body.size() - at)));
    }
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
  dropped.add(body);
}

}  // namespace
}  // namespace zuvi::output_download
