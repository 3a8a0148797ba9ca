#pragma once

// The boundary between the window shell (src/host, GTK) and the application
// commands. The host hands every application command from the app's own
// page to `invoke_handler`; nothing here knows GTK.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_update/commands.hpp"
#include "core/byte_source.hpp"
#include "core/command_error.hpp"
#include "core/command_reply.hpp"
#include "core/progress_channel.hpp"
#include "shell/page_life.hpp"

namespace zuvi::projects {
class WorkflowFileRoots;
}

namespace zuvi::shell {

class Runtime;

// What a command took when it was dispatched, on the dispatching thread and
// before its task was queued: its place in an order that the commands sent
// after it must find taken (a cancel sent right behind an export, a read
// sent right behind a write), however late its task gets a thread. The
// invocation holds it for the command's whole life: it goes once the body
// has returned, or with the task when that is dropped unrun.
class DispatchClaim {
 public:
  DispatchClaim() = default;

  template <class T>
  static DispatchClaim of(T value) {
    DispatchClaim claim;
    claim.value_ = std::make_shared<T>(std::move(value));
    claim.type_ = &type_tag<T>;
    return claim;
  }

  // The claim as the T it was taken as; nullptr when none of that type was taken.
  template <class T>
  [[nodiscard]] T* get() const {
    return type_ == &type_tag<T> ? static_cast<T*>(value_.get()) : nullptr;
  }

 private:
  template <class T>
  static constexpr char type_tag = 0;

  std::shared_ptr<void> value_;
  const void* type_ = nullptr;
};

struct Invocation {
  std::string command;
  // The JSON argument object as text, or the raw bytes of a raw-body call.
  std::string body;
  bool raw_body = false;
  // Request headers with lower-cased names.
  std::vector<std::pair<std::string, std::string>> headers;
  // A raw body that is still arriving (the bulk road): read in order while
  // the command runs, in place of `body`.
  std::shared_ptr<core::ByteSource> body_stream = nullptr;
  // The life of the page that sent it: long work ends with that page. None
  // for a call that belongs to no page.
  std::shared_ptr<PageLife> page = nullptr;
  // Set by the dispatcher for a row that takes one.
  DispatchClaim claim = {};
};

// The raw body of an invocation as a source to read in order: the arriving
// stream, or the bytes that came whole. Takes it: call once.
std::shared_ptr<core::ByteSource> take_raw_body(Invocation& invocation);
// Called exactly once per accepted invocation, from any thread.
using ReplyFn = std::function<void(CommandOutcome)>;

// The page's channels, as the dispatcher reads them from a call's arguments.
using core::ChannelSink;
using core::ProgressChannel;

// Process-wide services the command bodies reach.
struct AppServices {
  ChannelSink& channels;
  projects::WorkflowFileRoots& workflow_roots;
  Runtime& runtime;
  // Lets the asset server serve one more file for the rest of the process;
  // the error is the reason the file could not be allowed.
  std::function<std::expected<void, std::string>(const std::string& path)> allow_asset_file;
  app_update::UpdaterAccess updater = {};
};

// Runs on the main thread. Synchronous commands answer before it returns;
// asynchronous ones answer later from the runtime.
void invoke_handler(Invocation invocation, AppServices& services, ReplyFn reply);

}  // namespace zuvi::shell
