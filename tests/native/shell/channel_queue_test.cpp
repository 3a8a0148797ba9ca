#include "shell/channel_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace zuvi::shell {
namespace {

using Delivered = std::vector<std::pair<std::uint64_t, std::string>>;

// A delivering thread that the test turns by hand: jobs wait until `turn`,
// except a job started while the test stands for that thread (`on_loop`).
struct ManualLoop {
  std::deque<std::move_only_function<void()>> jobs;
  Delivered delivered;
  bool on_loop = false;

  ChannelQueue queue() {
    return ChannelQueue(
        [this](std::move_only_function<void()> job) {
          if (on_loop) {
            job();
          } else {
            jobs.push_back(std::move(job));
          }
        },
        [this](std::move_only_function<void()> job) { jobs.push_back(std::move(job)); },
        [this](std::uint64_t id, const std::string& json) { delivered.emplace_back(id, json); });
  }
  // Runs the jobs waiting now; those they schedule wait for the next turn.
  void turn() {
    std::deque<std::move_only_function<void()>> now;
    now.swap(jobs);
    for (auto& job : now) job();
  }
};

// What waits when the loop turns, sent as (channel, text, progress?), and
// what the page then gets.
struct MergeCase {
  const char* name;
  std::vector<std::tuple<std::uint64_t, std::string, bool>> sent;
  Delivered delivered;
};

TEST(ChannelQueue, AWaitingProgressMessageGivesWayToItsChannelsNextAndNothingElseDoes) {
  const std::vector<MergeCase> cases = {
      {"progress of one channel: the latest", {{1, "0.1", true}, {1, "0.2", true}, {1, "0.3", true}}, {{1, "0.3"}}},
      {"other messages all arrive", {{1, "\"a\"", false}, {1, "\"b\"", false}}, {{1, "\"a\""}, {1, "\"b\""}}},
      {"an event between progress values keeps both sides",
       {{1, "0.1", true}, {1, "0.2", true}, {1, "\"e\"", false}, {1, "0.3", true}, {1, "0.4", true}},
       {{1, "0.2"}, {1, "\"e\""}, {1, "0.4"}}},
      {"progress never replaces an event", {{1, "\"e\"", false}, {1, "0.5", true}}, {{1, "\"e\""}, {1, "0.5"}}},
      {"channels do not merge with each other",
       {{1, "0.1", true}, {2, "0.7", true}, {1, "0.2", true}, {2, "0.8", true}},
       {{1, "0.2"}, {2, "0.8"}}},
      {"another channel's event does not split a channel's progress",
       {{1, "0.1", true}, {2, "\"x\"", false}, {1, "0.2", true}},
       {{1, "0.2"}, {2, "\"x\""}}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ManualLoop loop;
    ChannelQueue queue = loop.queue();
    for (const auto& [id, text, progress] : c.sent) {
      if (progress) {
        queue.send_progress(id, text);
      } else {
        queue.send(id, text);
      }
    }
    EXPECT_TRUE(loop.delivered.empty()) << "nothing is delivered on the sender's thread";
    EXPECT_EQ(loop.jobs.size(), 1u) << "one delivery job at a time";
    loop.turn();
    EXPECT_EQ(loop.delivered, c.delivered);
    EXPECT_TRUE(loop.jobs.empty());
  }
}

// Messages sent while a batch is being delivered (here by the delivery
// itself, on the delivering thread) wait for a later turn, so a steady
// stream never keeps the delivering thread from its other work.
TEST(ChannelQueue, MessagesSentDuringADeliveryWaitForTheNextTurn) {
  ManualLoop loop;
  std::optional<ChannelQueue> queue;
  const auto later = [&](std::move_only_function<void()> job) { loop.jobs.push_back(std::move(job)); };
  queue.emplace(later, later, [&](std::uint64_t id, const std::string& json) {
    loop.delivered.emplace_back(id, json);
    if (json == "\"first\"") queue->send(id, "\"second\"");
  });
  queue->send(3, "\"first\"");
  queue->send(3, "\"after\"");
  loop.turn();
  EXPECT_EQ(loop.delivered, (Delivered{{3, "\"first\""}, {3, "\"after\""}}));
  ASSERT_EQ(loop.jobs.size(), 1u);
  loop.turn();
  EXPECT_EQ(loop.delivered, (Delivered{{3, "\"first\""}, {3, "\"after\""}, {3, "\"second\""}}));
  EXPECT_TRUE(loop.jobs.empty());
  // Idle again: the next message schedules a new job.
  queue->send_progress(3, "1");
  EXPECT_EQ(loop.jobs.size(), 1u);
}

// On the delivering thread, a message that finds the queue idle goes out at
// once, before that thread does anything else; one that finds messages
// waiting joins them, behind them.
TEST(ChannelQueue, OnTheDeliveringThreadAMessageGoesAtOnceUnlessOthersWait) {
  ManualLoop loop;
  ChannelQueue queue = loop.queue();
  loop.on_loop = true;
  queue.send(1, "\"now\"");
  EXPECT_EQ(loop.delivered, (Delivered{{1, "\"now\""}}));
  EXPECT_TRUE(loop.jobs.empty());

  loop.on_loop = false;
  queue.send_progress(1, "0.5");
  loop.on_loop = true;
  queue.send(1, "\"after\"");
  EXPECT_EQ(loop.delivered, (Delivered{{1, "\"now\""}}));
  loop.turn();
  EXPECT_EQ(loop.delivered, (Delivered{{1, "\"now\""}, {1, "0.5"}, {1, "\"after\""}}));
}

// Many senders at once while the loop turns now and then: each channel's
// events arrive complete and in order, and its progress ends with its last value.
TEST(ChannelQueue, SendersOnManyThreadsKeepEachChannelsOrder) {
  std::mutex mutex;
  std::deque<std::move_only_function<void()>> jobs;
  Delivered delivered;
  const auto later = [&](std::move_only_function<void()> job) {
    const std::lock_guard lock(mutex);
    jobs.push_back(std::move(job));
  };
  ChannelQueue queue(later, later, [&](std::uint64_t id, const std::string& json) { delivered.emplace_back(id, json); });
  constexpr int senders = 4;
  constexpr int per_sender = 20000;
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int s = 0; s < senders; ++s) {
    threads.emplace_back([&, s] {
      for (int i = 1; i <= per_sender; ++i) {
        if (i % 1000 == 0) {
          queue.send(s, "\"e" + std::to_string(i) + "\"");
        } else {
          queue.send_progress(s, std::to_string(i));
        }
      }
      ++done;
    });
  }
  const auto turn = [&] {
    std::deque<std::move_only_function<void()>> now;
    {
      const std::lock_guard lock(mutex);
      now.swap(jobs);
    }
    for (auto& job : now) job();
    const std::lock_guard lock(mutex);
    return jobs.empty();
  };
  while (done < senders) turn();
  for (std::thread& thread : threads) thread.join();
  while (!turn()) {
  }
  for (std::uint64_t s = 0; s < senders; ++s) {
    SCOPED_TRACE(s);
    std::vector<std::string> events;
    int last_progress = 0;
    bool rising = true;
    for (const auto& [id, json] : delivered) {
      if (id != s) continue;
      if (json.starts_with('"')) {
        events.push_back(json);
      } else {
        const int value = std::stoi(json);
        rising = rising && value > last_progress;
        last_progress = value;
      }
    }
    std::vector<std::string> expected;
    for (int i = 1000; i <= per_sender; i += 1000) expected.push_back("\"e" + std::to_string(i) + "\"");
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(rising);
    EXPECT_EQ(last_progress, per_sender - 1);
  }
}

}  // namespace
}  // namespace zuvi::shell
