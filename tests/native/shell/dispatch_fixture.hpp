#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "projects/workflow_file_roots.hpp"
#include "shell/invoke.hpp"
#include "shell/runtime.hpp"

namespace zuvi::test {

// Records channel messages in the order they arrive.
class RecordingChannels : public shell::ChannelSink {
 public:
  void send(std::uint64_t channel_id, std::string json_message) override {
    std::lock_guard lock(mutex_);
    messages_.emplace_back(channel_id, std::move(json_message));
  }
  std::vector<std::pair<std::uint64_t, std::string>> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::string>> messages_;
};

// A runtime and the process services, as the host provides them.
class DispatchFixture : public ::testing::Test {
 protected:
  DispatchFixture()
      : services_{channels_, roots_, runtime_, [this](const std::string& path) -> std::expected<void, std::string> {
                    std::lock_guard lock(allowed_mutex_);
                    allowed_assets_.push_back(path);
                    return {};
                  }} {}

  // The files the commands allowed into the asset scope, in order.
  std::vector<std::string> allowed_assets() const {
    std::lock_guard lock(allowed_mutex_);
    return allowed_assets_;
  }

  // Invokes and waits for the one answer. The wait only tells a hang from
  // slow work: a sanitizer build on a loaded builder reads a megabyte
  // argument for tens of seconds, so it stays below the test's own limit.
  zuvi::CommandOutcome call(std::string command, std::string body, bool raw = false,
                             std::vector<std::pair<std::string, std::string>> headers = {}) {
    return call_invocation(shell::Invocation{std::move(command), std::move(body), raw, std::move(headers)});
  }

  // A raw-body call whose body arrives as `body` hands it out, as an upload's does.
  zuvi::CommandOutcome call_streamed(std::string command, std::vector<std::pair<std::string, std::string>> headers,
                                      std::shared_ptr<core::ByteSource> body) {
    shell::Invocation invocation{std::move(command), {}, true, std::move(headers)};
    invocation.body_stream = std::move(body);
    return call_invocation(std::move(invocation));
  }

  // Dispatches a call, as the page sends one, and answers its future
  // without waiting: the test sends the next call while this one is under
  // way. `page`, when given, is the page that sent it.
  std::future<zuvi::CommandOutcome> start(std::string command, std::string body,
                                          std::shared_ptr<shell::PageLife> page = nullptr) {
    shell::Invocation invocation{std::move(command), std::move(body), false, {}};
    invocation.page = std::move(page);
    return start_invocation(std::move(invocation));
  }

  std::future<zuvi::CommandOutcome> start_invocation(shell::Invocation invocation) {
    auto promise = std::make_shared<std::promise<zuvi::CommandOutcome>>();
    auto future = promise->get_future();
    shell::invoke_handler(std::move(invocation), services_,
                          [promise](zuvi::CommandOutcome outcome) { promise->set_value(std::move(outcome)); });
    return future;
  }

  zuvi::CommandOutcome call_invocation(shell::Invocation invocation) {
    auto future = start_invocation(std::move(invocation));
    if (future.wait_for(std::chrono::seconds(100)) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return std::unexpected("<no answer>");
    }
    return future.get();
  }

  // The error text of a failed call, or a marker when it succeeded.
  std::string error_of(std::string command, std::string body) {
    auto outcome = call(std::move(command), std::move(body));
    if (outcome) return "<ok: " + outcome->data + ">";
    return outcome.error();
  }

  RecordingChannels channels_;
  mutable std::mutex allowed_mutex_;
  std::vector<std::string> allowed_assets_;
  projects::WorkflowFileRoots roots_;
  shell::Runtime runtime_;
  shell::AppServices services_;
};

}  // namespace zuvi::test
