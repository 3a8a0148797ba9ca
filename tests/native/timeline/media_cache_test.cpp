// The pieces of the timeline media cache that need no FFmpeg: the key, the
// strip's tiles and rate, the peak count and the arguments.
#include "timeline/media_cache.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace zuvi::timeline {
namespace {

// Writes two lower-case digits a byte, high half first. The casts matter where char is signed:
// 0xff would shift to -1 and index before the table.
std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(digits[static_cast<unsigned char>(c) & 0xf]);
  }
  return out;
}

// Only the path passed as the second argument is fed; full.path, the duration and the workflow
// path leave no bytes. Text ends in ff, an optional member is led by an 8-byte 1, and numbers have
// their low byte first: 640 is 0x280, so 80 02 and then zeros.
TEST(MediaCacheKey, FeedsEveryMemberInItsFixedByteForm) {
  TimelineMediaCacheRequest full;
  full.kind = "Video";
  full.path = "ignored: the key takes the canonical path";
  full.clip_id = "c1";
  full.frame_count = 5;
  full.waveform_peak_count = 640;
  full.duration_seconds = 4;
  full.workflow_path = "/w/flow.zvw";
  const MediaFileStamp stamp{1234, 1700000000123};
  EXPECT_EQ(hex(media_cache_key_bytes(full, "/m/clip.mp4", stamp)),
            "2f6d2f636c69702e6d7034ff"          // path
            "566964656fff"                      // kind as received
            "01000000000000006331ff"            // clip id present
            "010000000000000005000000"          // frame count present, 4 bytes
            "73747269702d3936783534ff"          // strip size
            "01000000000000008002000000000000"  // peak count present, 8 bytes
            "d204000000000000"                  // size
            "7b68e5cf8b0100000000000000000000");  // time in ms, 16 bytes
  // Values from an independent SipHash-1-3 of the same bytes.
  EXPECT_EQ(media_cache_key(full, "/m/clip.mp4", stamp), "ee780065ac0b3ed6");

  // Here the optional members are unset, so this hash alone pins the bytes of an absent member.
  TimelineMediaCacheRequest bare;
  bare.kind = "image";
  EXPECT_EQ(media_cache_key(bare, "/m/clip.mp4", {}), "c25def0a7b3d4fa3");
}

TEST(MediaCacheKey, ChangesWithWhatTheRequestAsksButNotWithWhereItIsCached) {
  TimelineMediaCacheRequest base;
  base.kind = "image";
  const MediaFileStamp stamp{10, 20};
  const std::string key = media_cache_key(base, "/m/a.png", stamp);

  TimelineMediaCacheRequest spaced = base;
  // Differs in case and in a trailing space, so a key that trimmed and lower-cased the kind would
  // fail here.
  spaced.kind = "Image ";
  TimelineMediaCacheRequest empty_clip = base;
  // An empty id and a count of 0 are present values and must not share a key with an absent one.
  empty_clip.clip_id = "";
  TimelineMediaCacheRequest zero_frames = base;
  zero_frames.frame_count = 0;
  TimelineMediaCacheRequest zero_peaks = base;
  zero_peaks.waveform_peak_count = 0;
  for (const auto* other : {&spaced, &empty_clip, &zero_frames, &zero_peaks}) {
    EXPECT_NE(media_cache_key(*other, "/m/a.png", stamp), key);
  }
  EXPECT_NE(media_cache_key(base, "/m/b.png", stamp), key);
  EXPECT_NE(media_cache_key(base, "/m/a.png", {10, 21}), key);
  EXPECT_NE(media_cache_key(base, "/m/a.png", {11, 20}), key);

  TimelineMediaCacheRequest elsewhere = base;
  elsewhere.workflow_path = "/w/flow.zvw";
  elsewhere.duration_seconds = 9;
  EXPECT_EQ(media_cache_key(elsewhere, "/m/a.png", stamp), key);
}

TEST(MediaCacheKey, StampsTheFilesSizeAndTimeInMilliseconds) {
  const test::TempDir dir;
  const auto file = dir / "clip.mp4";
  test::write_file(file, "12345");
  // The first entry is the access time, left alone; the second is the modification time.
  // 123,999,999 ns must be cut to 123 ms, where rounding would give 124.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123'999'999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const MediaFileStamp stamp = media_file_stamp(file);
  EXPECT_EQ(stamp.size, 5u);
  EXPECT_TRUE(stamp.modified_ms == FileTimeMs{1700000000123});

  // One day before 1970 is a negative time: it reads as 0 while the size is still reported.
  const struct timespec before_1970[2] = {{0, UTIME_OMIT}, {-86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), before_1970, 0), 0);
  EXPECT_TRUE(media_file_stamp(file).modified_ms == 0);
  EXPECT_EQ(media_file_stamp(file).size, 5u);

  const MediaFileStamp missing = media_file_stamp(dir / "missing.mp4");
  EXPECT_EQ(missing.size, 0u);
  EXPECT_TRUE(missing.modified_ms == 0);
}

// No count gives 8 tiles; a given count is held between 3 and 120.
TEST(MediaCacheStrip, ClampsTilesAndRate) {
  EXPECT_EQ(strip_tile_count(std::nullopt), 8u);
  EXPECT_EQ(strip_tile_count(0), 3u);
  EXPECT_EQ(strip_tile_count(1), 3u);
  EXPECT_EQ(strip_tile_count(5), 5u);
  EXPECT_EQ(strip_tile_count(500), 120u);

  struct Case {
    std::uint32_t tiles;
    std::optional<double> duration;
    std::string rate;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The rate is tiles divided by duration, held between 0.1 and 8: 10 / 3 s is 3.333333, and 120 /
  // 2 s is 60, cut to 8. An absent, non-finite or negative duration, and the 0.05 s and 0.1 s
  // here, count as 5 s, so 4 tiles give 4 / 5 = 0.8.
  for (const Case& c : {Case{4, 0.05, "0.800000"}, Case{8, std::nullopt, "1.600000"}, Case{5, 4.0, "1.250000"},
                        Case{3, 0.1, "0.600000"}, Case{120, 2.0, "8.000000"}, Case{3, 3600.0, "0.100000"},
                        Case{8, nan, "1.600000"}, Case{8, inf, "1.600000"}, Case{8, -2.0, "1.600000"},
                        Case{6, 0.75, "8.000000"}, Case{10, 3.0, "3.333333"}}) {
    SCOPED_TRACE(c.duration.value_or(-1));
    EXPECT_EQ(strip_rate_text(c.tiles, c.duration), c.rate);
  }
}

// No count gives 640; a given one is held between 96 and 12000. The 64-bit maximum must be clamped
// before any narrowing.
TEST(MediaCachePeaks, ClampsThePeakCount) {
  EXPECT_EQ(waveform_peak_count(std::nullopt), 640u);
  EXPECT_EQ(waveform_peak_count(0), 96u);
  EXPECT_EQ(waveform_peak_count(10), 96u);
  EXPECT_EQ(waveform_peak_count(2000), 2000u);
  EXPECT_EQ(waveform_peak_count(std::numeric_limits<std::uint64_t>::max()), 12000u);
}

TEST(MediaCacheArguments, AreTheStepsExactArguments) {
  // A path with a space stays one argument, with no quoting added.
  EXPECT_EQ(poster_arguments("/m/a b.mp4", ".k-poster.x.jpg"),
            (std::vector<std::string>{"-y", "-hide_banner", "-loglevel", "error", "-ss", "0", "-i", "/m/a b.mp4",
                                      "-frames:v", "1", "-vf", "scale=320:-2", ".k-poster.x.jpg"}));
  // Each picture is scaled to cover 96x54 and the excess cropped. The tile filter then joins four
  // into one frame, which is why a strip asks for a single output frame.
  EXPECT_EQ(strip_arguments("/m/a.mp4", ".k-strip.x.jpg", 4, "0.800000"),
            (std::vector<std::string>{"-y", "-hide_banner", "-loglevel", "error", "-i", "/m/a.mp4", "-vf",
                                      "fps=0.800000,scale=96:54:force_original_aspect_ratio=increase,crop=96:54,"
                                      "tile=4x1",
                                      "-frames:v", "1", ".k-strip.x.jpg"}));
}

}  // namespace
}  // namespace zuvi::timeline
