#pragma once

// Channel messages on their way from any thread to the one thread that
// hands them to the page (the window's main loop).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/progress_channel.hpp"

namespace zuvi::shell {

// Queues messages and has them delivered by one job at a time, which takes
// everything waiting. A progress message that still waits is replaced by a
// later progress message of its channel, so a job that reports faster than
// the page takes its messages costs one waiting message per channel instead
// of a queue without end; every other message is kept. Each channel's
// messages are delivered in the order they were sent.
class ChannelQueue final : public core::ChannelSink {
 public:
  // Has `job` run on the delivering thread.
  using Schedule = std::function<void(std::move_only_function<void()> job)>;
  using Deliver = std::function<void(std::uint64_t channel_id, const std::string& json_message)>;

  // `start` runs the job for a message that finds the queue idle: at once
  // when called on the delivering thread (a message sent there goes out
  // before whatever that thread does next, as it would unqueued), else
  // later. `later` always runs it in a later turn of that thread, so that
  // messages which keep coming while a batch is delivered never hold the
  // thread.
  ChannelQueue(Schedule start, Schedule later, Deliver deliver);

  void send(std::uint64_t channel_id, std::string json_message) override;
  void send_progress(std::uint64_t channel_id, std::string json_message) override;

  // What delivers everything waiting at once, to be run on the delivering
  // thread just before a command's answer goes: the messages a command sent
  // before it answered reach the page before that answer, even those that
  // would wait for a later turn. Usable from any owner, for as long as jobs
  // of this queue may still run.
  [[nodiscard]] std::function<void()> flusher() const;

 private:
  struct Message {
    std::uint64_t channel_id = 0;
    std::string json;
    bool progress = false;
  };
  // Shared with the scheduled job, which may outlive the queue's owner.
  struct State {
    Schedule start;
    Schedule later;
    Deliver deliver;
    std::mutex mutex;
    std::vector<Message> waiting;
    // Each channel's last waiting message, by its place in `waiting`.
    std::unordered_map<std::uint64_t, std::size_t> last_of_channel;
    bool scheduled = false;
  };

  void enqueue(Message message);
  // Takes everything waiting and hands it on, in order.
  static void deliver_batch(State& state);
  static void deliver_waiting(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace zuvi::shell
