// Channel messages reach the page as scripts run on the main loop. A job that
// reports progress faster than the loop turns must not pile work onto it.

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtk/owned_context.hpp"
#include "host/gtk/host_state.hpp"
#include "host/gtk/main_loop.hpp"
#include "support/peak_memory.hpp"

namespace zuvi::host {
namespace {

using test::drain_default_context;
using test::OwnedContext;

// The scripts the page was given, as (channel, payload).
struct PageScripts {
  std::vector<std::pair<std::uint64_t, std::string>> delivered;

  void record(const std::string& script) {
    const std::string head = "window.__ZUVI_HOST__&&window.__ZUVI_HOST__.__deliver(";
    ASSERT_TRUE(script.starts_with(head) && script.ends_with(");")) << script;
    const std::string call = script.substr(head.size(), script.size() - head.size() - 2);
    const std::size_t comma = call.find(',');
    delivered.emplace_back(std::stoull(call.substr(0, comma)), call.substr(comma + 1));
  }
  [[nodiscard]] std::vector<std::string> of(std::uint64_t channel) const {
    std::vector<std::string> out;
    for (const auto& [id, payload] : delivered) {
      if (id == channel) out.push_back(payload);
    }
    return out;
  }
};

// What the window itself sends on the loop (an event it emits) reaches the
// page before the loop goes on, ahead of the answer of the call that raised it.
TEST(PageChannels, AMessageSentOnTheLoopGoesOutAtOnce) {
  drain_default_context();
  PageScripts page;
  PageChannelSink sink([&page](const std::string& script) { page.record(script); });
  OwnedContext owned;
  ASSERT_TRUE(owned.acquired());
  sink.send(3, R"({"event":"window:resized"})");
  EXPECT_EQ(page.delivered, (std::vector<std::pair<std::uint64_t, std::string>>{{3, R"({"event":"window:resized"})"}}));
}

// A render thread reports a million fractions while the loop is busy
// elsewhere, with an event on another channel now and then: when the loop
// turns, the page gets every event in order and the latest fraction, and
// the waiting cost no memory to speak of.
TEST(PageChannels, AFloodOfProgressWaitsAsItsLatestValueAndEventsAllArrive) {
  drain_default_context();
  PageScripts page;
  PageChannelSink sink([&page](const std::string& script) { page.record(script); });
  const core::ProgressChannel progress(sink, 5);
  const core::ProgressChannel events(sink, 6);
  constexpr int reports = 1'000'000;

  const test::PeakMemoryGrowth growth;
  ASSERT_TRUE(growth.usable());
  std::thread([&] {
    for (int i = 1; i <= reports; ++i) {
      progress.send_fraction(static_cast<double>(i) / reports);
      if (i % 100'000 == 0) events.send_json("\"event " + std::to_string(i / 100'000) + "\"");
    }
  }).join();
  const std::uint64_t waiting_growth = growth.bytes();
  EXPECT_TRUE(page.delivered.empty()) << "delivered only on the loop";
  drain_default_context();

  std::vector<std::string> expected_events;
  for (int i = 1; i <= 10; ++i) expected_events.push_back("\"event " + std::to_string(i) + "\"");
  EXPECT_EQ(page.of(6), expected_events);
  EXPECT_EQ(page.of(5), std::vector<std::string>{"1"});
  EXPECT_LT(waiting_growth, 16u << 20);
}

// Each channel's messages keep their order, progress included, when the loop
// turns while they come.
TEST(PageChannels, MessagesKeepTheirOrderWhileTheLoopTurns) {
  drain_default_context();
  PageScripts page;
  PageChannelSink sink([&page](const std::string& script) { page.record(script); });
  const core::ProgressChannel channel(sink, 8);
  std::atomic<bool> done{false};
  std::thread sender([&] {
    for (int i = 1; i <= 20'000; ++i) {
      if (i % 100 == 0) {
        channel.send_json("\"mark " + std::to_string(i) + "\"");
      } else {
        channel.send_fraction(i);
      }
    }
    done = true;
  });
  while (!done) g_main_context_iteration(nullptr, FALSE);
  sender.join();
  drain_default_context();

  int marks = 0;
  double last = 0;
  bool rising = true;
  for (const std::string& payload : page.of(8)) {
    if (payload.starts_with('"')) {
      ++marks;
      EXPECT_EQ(payload, "\"mark " + std::to_string(marks * 100) + "\"");
      continue;
    }
    const double value = std::stod(payload);
    rising = rising && value > last;
    last = value;
  }
  EXPECT_EQ(marks, 200);
  EXPECT_TRUE(rising);
  EXPECT_EQ(last, 19'999);
}

// What the page had been given when a command's answer reached it.
struct AnswerProbe {
  AnswerProbe(const PageScripts& page, std::optional<std::size_t>& delivered_before)
      : page(page), delivered_before(delivered_before) {}
  void finish(zuvi::CommandOutcome /*outcome*/) { delivered_before = page.delivered.size(); }

  const PageScripts& page;
  std::optional<std::size_t>& delivered_before;
};

// A command on a worker sends messages while the loop is delivering its
// first one, then answers: the later messages wait for a later turn of the
// loop, which the answer, queued first, would overtake. The page must get
// every message the command sent before its answer.
TEST(PageChannels, ACommandsAnswerFollowsEveryMessageItSent) {
  drain_default_context();
  OwnedContext owned;
  ASSERT_TRUE(owned.acquired());
  std::mutex mutex;
  std::condition_variable changed;
  bool first_on_page = false;
  bool answered = false;
  PageScripts page;
  PageChannelSink sink([&](const std::string& script) {
    page.record(script);
    std::unique_lock lock(mutex);
    if (first_on_page) return;
    first_on_page = true;
    changed.notify_all();
    // Holds the loop inside this delivery until the command has answered.
    changed.wait(lock, [&] { return answered; });
  });
  std::optional<std::size_t> delivered_before;
  shell::ReplyFn reply = reply_on_main_loop(make_main_loop_shared<AnswerProbe>(page, delivered_before), sink.flusher());
  const core::ProgressChannel channel(sink, 4);
  constexpr int messages = 50;
  std::thread command([&] {
    channel.send_json("0");
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return first_on_page; });
    }
    for (int i = 1; i < messages; ++i) channel.send_json(std::to_string(i));
    reply(zuvi::CommandReply::json("1"));
    const std::lock_guard lock(mutex);
    answered = true;
    changed.notify_all();
  });
  while (!delivered_before) g_main_context_iteration(nullptr, TRUE);
  command.join();
  drain_default_context();
  EXPECT_EQ(delivered_before, std::optional<std::size_t>(messages));
  std::vector<std::string> expected;
  for (int i = 0; i < messages; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(page.of(4), expected);
}

}  // namespace
}  // namespace zuvi::host
