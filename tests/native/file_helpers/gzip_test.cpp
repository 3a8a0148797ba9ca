// The gzip decoder on files made by gzip itself, whole and damaged.
#include "file_helpers/gzip.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

// The content decoded from `compressed`, or the decoder's error.
std::string decode(const TempDir& dir, const std::string& compressed, const char* out_path = nullptr) {
  // Every call reuses the same two file names in `dir`, so O_TRUNC below is what keeps one case's
  // output from showing up in the next.
  write_file(dir / "in.gz", compressed);
  const int in = ::open((dir / "in.gz").c_str(), O_RDONLY | O_CLOEXEC);
  const std::string target = out_path != nullptr ? out_path : (dir / "out").string();
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  auto decoded = file_helpers::gunzip(in, out);
  ::close(in);
  ::close(out);
  // An error returns before any output is read. The read below takes `out` whatever `out_path`
  // was, so a caller that passes `out_path` can check only a failure.
  if (!decoded) return "error: " + decoded.error();
  return read_file(dir / "out");
}

TEST(Gzip, DecodesWhatGzipMadeAndNamesEachKindOfDamage) {
  const TempDir dir;
  // Several deflate blocks and a length above one write piece.
  std::string content;
  // The terms run 0, 7919, 5831 and so on, and repeat only after 10007 of them, about 49 kB. That
  // is beyond deflate's 32 KiB window, so the repeats cannot be folded away and the compressed
  // file stays large. Some 41,000 terms are needed, which keeps the product near 324 million, well
  // inside an int.
  for (int i = 0; content.size() < 200000; ++i) content += std::to_string(i * 7919 % 10007) + ",";
  write_file(dir / "plain", content);
  // `-n` leaves the name and time out of the header, and `-k` keeps the plain file beside the
  // result.
  run_tool("/bin/gzip", {"-n", "-k", (dir / "plain").string()});
  const std::string good = read_file(dir / "plain.gz");
  const auto with_byte = [&](std::size_t at, char value) {
    std::string copy = good;
    copy[at] = value;
    return copy;
  };
  // A gzip member ends in eight bytes: four of CRC-32, then four of uncompressed length. Flipping
  // one bit in either is sure to change it, which a fixed byte would not be.
  const std::size_t crc_at = good.size() - 8;
  const std::size_t length_at = good.size() - 4;

  const std::vector<std::pair<std::string, std::string>> cases = {
      {good, content},
      // Bytes after the member are never read.
      {good + "trailing junk", content},
      {with_byte(0, 'x'), "error: incorrect header check"},
      {with_byte(crc_at, static_cast<char>(good[crc_at] ^ 1)), "error: incorrect data check"},
      {with_byte(length_at, static_cast<char>(good[length_at] ^ 1)), "error: incorrect length check"},
      {good.substr(0, good.size() - 4), "error: unexpected end of file"},
      {good.substr(0, good.size() / 2), "error: unexpected end of file"},
      {"", "error: unexpected end of file"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string got = decode(dir, cases[i].first);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 200 kB strings; 80
    // characters show which error came.
    EXPECT_TRUE(got == cases[i].second) << got.substr(0, 80);
  }
}

TEST(Gzip, AnswersTheSystemsTextWhenReadingOrWritingFails) {
  const TempDir dir;
  write_file(dir / "plain", std::string(100000, 'a'));
  run_tool("/bin/gzip", {"-n", "-k", (dir / "plain").string()});
  // Linux fails each write to /dev/full with ENOSPC, which is error 28.
  EXPECT_EQ(decode(dir, read_file(dir / "plain.gz"), "/dev/full"), "error: No space left on device (os error 28)");

  // Opening a folder read-only succeeds; only the read fails, with EISDIR, so the error has to
  // come from inside the decoder.
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  auto decoded = file_helpers::gunzip(folder, out);
  ::close(folder);
  ::close(out);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace zuvi::test
