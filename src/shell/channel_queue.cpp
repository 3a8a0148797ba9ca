#include "shell/channel_queue.hpp"

#include <utility>

namespace zuvi::shell {

ChannelQueue::ChannelQueue(Schedule start, Schedule later, Deliver deliver) : state_(std::make_shared<State>()) {
  state_->start = std::move(start);
  state_->later = std::move(later);
  state_->deliver = std::move(deliver);
}

void ChannelQueue::send(std::uint64_t channel_id, std::string json_message) {
  enqueue({channel_id, std::move(json_message), false});
}

void ChannelQueue::send_progress(std::uint64_t channel_id, std::string json_message) {
  enqueue({channel_id, std::move(json_message), true});
}

void ChannelQueue::enqueue(Message message) {
  {
    const std::lock_guard lock(state_->mutex);
    const auto last = state_->last_of_channel.find(message.channel_id);
    if (message.progress && last != state_->last_of_channel.end() && state_->waiting[last->second].progress) {
      state_->waiting[last->second].json = std::move(message.json);
      return;
    }
    state_->last_of_channel[message.channel_id] = state_->waiting.size();
    state_->waiting.push_back(std::move(message));
    if (state_->scheduled) return;
    state_->scheduled = true;
  }
  state_->start([state = state_] { deliver_waiting(state); });
}

std::function<void()> ChannelQueue::flusher() const {
  // A job already scheduled then finds nothing, or only what came after.
  return [state = state_] { deliver_batch(*state); };
}

void ChannelQueue::deliver_batch(State& state) {
  std::vector<Message> batch;
  {
    const std::lock_guard lock(state.mutex);
    batch.swap(state.waiting);
    state.last_of_channel.clear();
  }
  for (const Message& message : batch) {
    try {
      state.deliver(message.channel_id, message.json);
    } catch (...) {
      // A message that cannot be handed on is dropped; the rest still go.
    }
  }
}

void ChannelQueue::deliver_waiting(const std::shared_ptr<State>& state) {
  // Messages sent meanwhile (the queue counts as busy until the batch is
  // out) wait for a later job: delivering never runs ahead of what came
  // before, and a steady stream of messages cannot hold the thread here.
  deliver_batch(*state);
  {
    const std::lock_guard lock(state->mutex);
    if (state->waiting.empty()) {
      state->scheduled = false;
      return;
    }
  }
  state->later([state] { deliver_waiting(state); });
}

}  // namespace zuvi::shell
