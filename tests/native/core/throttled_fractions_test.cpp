/*
 * Drives ThrottledFractions with a clock set by hand and checks which fractions reach the channel
 * and when. The loop sets the time for each step, calls report or flush, and notes any new
 * messages in the sink with that time. The last test instead uses an interval of an hour, so that
 * only the end of the throttle can release a waiting value.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/progress_channel.hpp"
#include "shell/dispatch_fixture.hpp"

namespace zuvi::core {
namespace {

using namespace std::chrono_literals;
using Clock = ThrottledFractions::Clock;

// One step of a case: at `ms` on the throttle's clock, report `fraction`,
// or flush when there is none.
struct Step {
  int ms;
  std::optional<double> fraction;
};

struct ThrottleCase {
  const char* name;
  std::vector<Step> steps;
  // What the channel carried, with the clock's time of each send.
  std::vector<std::pair<int, std::string>> sent;
};

TEST(ThrottledFractions, SendsAtMostOncePerIntervalAndNeverLosesTheLatest) {
  // The interval's end is inclusive: a report at 100 goes out after a send at 0. In the fifth case
  // the flush at 60 restarts the count, so 0.6 at 120 waits and 0.7 at 160 replaces it.
  const std::vector<ThrottleCase> cases = {
      {"the first report goes at once", {{0, 0.0}}, {{0, "0"}}},
      {"reports within the interval wait, the latest going out with the next one after it",
       {{0, 0.0}, {10, 0.1}, {50, 0.2}, {99, 0.3}, {100, 0.4}},
       {{0, "0"}, {100, "0.4"}}},
      {"a waiting value goes out at the flush", {{0, 0.0}, {30, 0.5}, {40, std::nullopt}}, {{0, "0"}, {40, "0.5"}}},
      {"a flush with nothing waiting sends nothing", {{0, 0.0}, {500, std::nullopt}}, {{0, "0"}}},
      {"the interval counts from the flush's send", {{0, 0.0}, {50, 0.5}, {60, std::nullopt}, {120, 0.6}, {160, 0.7}},
       {{0, "0"}, {60, "0.5"}, {160, "0.7"}}},
      {"a flood over a second: one message per interval",
       [] {
         std::vector<Step> steps;
         for (int ms = 0; ms < 1000; ++ms) steps.push_back({ms, ms / 1000.0});
         // This report is due and goes out at once, so the flush after it finds nothing waiting
         // and adds no twelfth message.
         steps.push_back({1000, 1.0});
         steps.push_back({1000, std::nullopt});
         return steps;
       }(),
       {{0, "0"},
        {100, "0.1"},
        {200, "0.2"},
        {300, "0.3"},
        {400, "0.4"},
        {500, "0.5"},
        {600, "0.6"},
        {700, "0.7"},
        {800, "0.8"},
        {900, "0.9"},
        {1000, "1"}}},
  };
  for (const ThrottleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sink and now_ms live outside the inner block because the throttle reads the clock
    // through a reference and may still send when it is destroyed.
    test::RecordingChannels sink;
    const Clock::time_point start{};
    int now_ms = 0;
    std::vector<std::pair<int, std::string>> sent;
    {
      ThrottledFractions throttle(ProgressChannel(sink, 9), 100ms, [&] { return start + std::chrono::milliseconds(now_ms); });
      for (const Step& step : c.steps) {
        now_ms = step.ms;
        const std::size_t before = sink.messages().size();
        if (step.fraction) {
          throttle.report(*step.fraction);
        } else {
          throttle.flush();
        }
        for (std::size_t i = before; i < sink.messages().size(); ++i) {
          EXPECT_EQ(sink.messages()[i].first, 9u);
          sent.emplace_back(now_ms, sink.messages()[i].second);
        }
      }
    }
    EXPECT_EQ(sent, c.sent);
    // Messages sent by the destructor are not in sent, so only this count would reveal one.
    EXPECT_EQ(sink.messages().size(), c.sent.size()) << "nothing more at the end";
  }
}

// The throttle going out of scope sends what still waits: the last value of
// a job that ends with it reaches the page.
TEST(ThrottledFractions, WhatWaitsGoesOutWhenTheThrottleEnds) {
  test::RecordingChannels sink;
  {
    ThrottledFractions throttle(ProgressChannel(sink, 4), 1h);
    throttle.report(0.25);
    // Within the hour 0.5 has to wait, and 1.0 then replaces it, so 0.5 is never sent.
    throttle.report(0.5);
    throttle.report(1.0);
    EXPECT_EQ(sink.messages(), (std::vector<std::pair<std::uint64_t, std::string>>{{4, "0.25"}}));
  }
  EXPECT_EQ(sink.messages(), (std::vector<std::pair<std::uint64_t, std::string>>{{4, "0.25"}, {4, "1"}}));
}

}  // namespace
}  // namespace zuvi::core
