#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/builtin_commands.hpp"
#include "shell/dispatch_fixture.hpp"

namespace zuvi::test {

// The window as the built-ins see it: every call is recorded, and dialogs
// wait until the test answers them.
class RecordingWindow final : public host::WindowShell {
 public:
  explicit RecordingWindow(shell::ChannelSink& channels) : events_(channels) {}

  void minimize() override { calls.emplace_back("minimize"); }
  void toggle_maximize() override {
    calls.emplace_back("toggle_maximize");
    maximized = !maximized;
  }
  [[nodiscard]] bool is_maximized() const override { return maximized; }
  void close() override { calls.emplace_back("close"); }
  void destroy() override { calls.emplace_back("destroy"); }
  void start_dragging() override { calls.emplace_back("start_dragging"); }
  void show_message(host::MessageDialog dialog, std::function<void(std::string)> answer) override {
    calls.emplace_back("message");
    message = std::move(dialog);
    message_answer = std::move(answer);
  }
  void show_file_dialog(host::FileDialog dialog, std::function<void(std::vector<std::string>)> answer) override {
    calls.emplace_back("file dialog");
    file_dialog = std::move(dialog);
    file_answer = std::move(answer);
  }
  void quit(int status) override { calls.emplace_back("quit " + std::to_string(status)); }
  host::EventListeners& events() override { return events_; }
  host::Updater* updater() override { return updater_service; }

  std::vector<std::string> calls;
  bool maximized = false;
  std::optional<host::MessageDialog> message;
  std::function<void(std::string)> message_answer;
  std::optional<host::FileDialog> file_dialog;
  std::function<void(std::vector<std::string>)> file_answer;
  host::Updater* updater_service = nullptr;

 private:
  host::EventListeners events_;
};

// Runs built-ins as the window shell does, after the capability check.
class BuiltinFixture : public DispatchFixture {
 protected:
  // The answer, if one came before the call returned (a dialog answers later).
  std::optional<zuvi::CommandOutcome> builtin(std::string command, std::string body, bool raw = false) {
    std::optional<zuvi::CommandOutcome> answer;
    host::invoke_builtin(window_, shell::Invocation{std::move(command), std::move(body), raw, {}}, services_,
                         [&answer](zuvi::CommandOutcome outcome) { answer = std::move(outcome); });
    return answer;
  }

  // The reply text of an answered call, or its error text after "error: ".
  std::string text_of(std::string command, std::string body, bool raw = false) {
    const auto answer = builtin(std::move(command), std::move(body), raw);
    if (!answer) return "<no answer>";
    return *answer ? (*answer)->data : "error: " + answer->error();
  }

  RecordingWindow window_{channels_};
};

}  // namespace zuvi::test
