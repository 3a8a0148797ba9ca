// Early write-back of a file that ends in a sync: every full stretch is
// handed to the disk as the writes pass it, never past what was written,
// and the file the sync closes holds every byte.
#include "output_download/write_back.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/sha256.hpp"
#include "file_helpers/file_digest.hpp"
#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::output_download {
namespace {

constexpr std::uint64_t stretch = write_back_stretch_bytes;

TEST(WriteBack, EachFullStretchStartsOnceAndTheTailIsLeftToTheSync) {
  struct Case {
    const char* name;
    std::size_t piece;
    std::uint64_t total;
  };
  // Pieces that meet the stretch exactly, fall short of it at odd places,
  // and each pass it alone.
  for (const Case& c : {Case{"1 MiB pieces", std::size_t{1} << 20, 2 * stretch + (std::uint64_t{5} << 20)},
                        Case{"odd pieces", (std::size_t{5} << 20) + 3, 2 * stretch + 17},
                        Case{"pieces above a stretch", static_cast<std::size_t>(stretch + 1), 2 * (stretch + 1)},
                        Case{"less than a stretch", 4096, stretch - 1}}) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    const auto path = folder.path() / "body.bin";
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    WriteBack write_back(fd.get());
    std::string piece(c.piece, '\0');
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>(i * 131 >> 7);
    core::Sha256 expected;
    std::uint64_t written = 0;
    std::uint64_t stretches = 0;
    std::uint64_t last_started = 0;
    while (written < c.total) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(c.piece, c.total - written));
      // Each piece starts with its offset: a piece written twice or left out
      // changes the digest.
      std::memcpy(piece.data(), &written, std::min(count, sizeof written));
      ASSERT_TRUE(platform::write_all(fd.get(), piece.data(), count));
      expected.update(piece.data(), count);
      written += count;
      write_back.wrote(count);
      // Never ahead of the writes, never a whole stretch behind them.
      EXPECT_LE(write_back.started_bytes(), written);
      EXPECT_LT(written - write_back.started_bytes(), stretch);
      if (write_back.started_bytes() != last_started) {
        // Each start covers at least a stretch past the one before.
        EXPECT_GE(write_back.started_bytes() - last_started, stretch);
        last_started = write_back.started_bytes();
        ++stretches;
      }
    }
    EXPECT_EQ(stretches > 0, c.total >= stretch);
    ASSERT_TRUE(platform::sync_and_close(std::move(fd)));
    EXPECT_EQ(std::filesystem::file_size(path), c.total);
    EXPECT_EQ(file_helpers::sha256_file_hex(path).value_or(""), expected.finish_hex());
  }
}

}  // namespace
}  // namespace zuvi::output_download
