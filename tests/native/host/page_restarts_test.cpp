/*
 * Checks when a page that keeps ending is loaded again and what is logged about it. The first test
 * feeds made-up times to a fresh `PageRestarts` for each case, so it needs no waiting; the second
 * compares whole log lines from `page_end_line`, which gets the decision as an argument.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/page_restarts.hpp"

namespace zuvi::host {
namespace {

using namespace std::chrono_literals;
using Clock = PageRestarts::Clock;

// The third end within 60 s is refused. With ends at 0, 30 and 59 s all three still count at the
// last one, so it answers false; with 0, 10 and 60 s the first is exactly 60 s old, no longer
// counts, and the answer is true.
TEST(PageRestarts, StopsReloadingAPageThatKeepsEnding) {
  struct Case {
    const char* name;
    std::vector<Clock::duration> ends;  // after the first, each from the start
    // One answer for each entry of `ends`, in the same order.
    std::vector<bool> answers;
  };
  const Case cases[] = {
      {"one end", {0s}, {true}},
      {"two quickly", {0s, 1s}, {true, true}},
      {"the third within the period", {0s, 1s, 2s}, {true, true, false}},
      {"the third just inside the period", {0s, 30s, 59s}, {true, true, false}},
      {"ends spread wider than the period", {0s, 40s, 70s, 110s}, {true, true, true, true}},
      {"the oldest leaves the period exactly at its length", {0s, 10s, 60s}, {true, true, true}},
      {"a quick burst after a long calm", {0s, 200s, 201s, 202s}, {true, true, true, false}},
      {"a page that went on ending", {0s, 1s, 2s, 3s}, {true, true, false, false}},
  };
  for (const Case& c : cases) {
    PageRestarts restarts;
    // A fixed starting point works because `note_end` is given the time of each end.
    const Clock::time_point start{};
    std::vector<bool> answers;
    for (const auto& at : c.ends) answers.push_back(restarts.note_end(start + at));
    EXPECT_EQ(answers, c.answers) << c.name;
  }
}

TEST(PageRestarts, LogsOneLineThatSaysWhyAndWhatFollows) {
  struct Case {
    PageEnd end;
    bool again;
    std::string line;
  };
  const Case cases[] = {
      {PageEnd::crashed, true,
       "ZUVI Studio: the window's page stopped unexpectedly (the web engine's page process crashed); it is loaded "
       "again"},
      {PageEnd::memory_limit, true,
       "ZUVI Studio: the window's page stopped unexpectedly (the web engine's page process reached its memory "
       "limit); it is loaded again"},
      {PageEnd::crashed, false,
       "ZUVI Studio: the window's page stopped unexpectedly (the web engine's page process crashed), 3 times within "
       "60 s; it is not loaded again"},
  };
  for (const Case& c : cases) {
    const std::string line = page_end_line(c.end, c.again);
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(line.starts_with(page_end_prefix)) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace zuvi::host
