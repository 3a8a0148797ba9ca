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
