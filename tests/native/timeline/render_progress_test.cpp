/*
 * Checks how encoded seconds become a fraction of the whole render's bar: each adaptor is called
 * with one time and must send its sink exactly one fraction, held within that adaptor's band.
 */
#include "timeline/render_progress.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zuvi::timeline {
namespace {

TEST(RenderProgress, AdaptorsMapEncodedTimeIntoTheirBand) {
  std::vector<double> sent;
  const ProgressSink sink = [&](double fraction) { sent.push_back(fraction); };
  struct Case {
    const char* name;
    EncodedTimeFn adaptor;
    double t;
    double expected;
  };
  // The first row is (6 + 3) / 12 * 0.85 = 0.6375. The final mix fills 0.85 to 0.97, so halfway is
  // 0.85 + 0.5 * 0.12 = 0.91.
  const Case cases[] = {
      {"a window 6 s into 12 s, 3 s encoded", scaled_progress(sink, 12, 0.85, 6), 3, 0.6375},
      {"a window far past the end stops at the band", scaled_progress(sink, 12, 0.85, 6), 600, 0.85},
      {"a negative time gives the lower end", scaled_progress(sink, 12, 0.85, 0), -2, 0},
      {"a time that is not a number gives the lower end", scaled_progress(sink, 12, 0.85, 0), std::nan(""), 0},
      {"the final mix halfway", banded_progress(sink, 0.85, 12), 6, 0.91},
      {"the final mix at its end stops below 1", banded_progress(sink, 0.85, 12), 13, 0.97},
      {"the final mix before it starts", banded_progress(sink, 0.85, 12), -1, 0.85},
  };
  for (const Case& c : cases) {
    // The adaptors share one list, so it is emptied before each call.
    sent.clear();
    c.adaptor(c.t);
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_NEAR(sent[0], c.expected, 1e-12) << c.name;
  }
}

}  // namespace
}  // namespace zuvi::timeline
