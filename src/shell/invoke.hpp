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

#include "app_update/update_resource.hpp"
#include "core/byte_source.hpp"
#include "core/command_error.hpp"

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
};

struct CommandReply {
  enum class Kind { json, bytes };
  Kind kind = Kind::json;
  std::string data;  // JSON text or raw bytes

  static CommandReply json(std::string text) { return {Kind::json, std::move(text)}; }
  static CommandReply bytes(std::string raw) { return {Kind::bytes, std::move(raw)}; }
};

using CommandOutcome = std::expected<CommandReply, CommandError>;

// The raw body of an invocation as a source to read in order: the arriving
// stream, or the bytes that came whole. Takes it: call once.
std::shared_ptr<core::ByteSource> take_raw_body(Invocation& invocation);
// Called exactly once per accepted invocation, from any thread.
using ReplyFn = std::function<void(CommandOutcome)>;

// Delivers one message to a page channel ("__CHANNEL__:<id>"), in order per
// channel, from any thread. A message for a page that has gone is dropped.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual void send(std::uint64_t channel_id, std::string json_message) = 0;
};

// The window shell's updater as the update command reaches it. Unset
// members mean there is no updater: no update is found and none installs.
struct UpdaterAccess {
  // The update the window's resource table holds under `rid`; none when the
  // number names nothing or something else. The table is locked only for
  // the lookup.
  std::function<std::optional<app_update::UpdateResource>(std::uint32_t rid)> find_update;
  // The verifying key of the updater settings; none when not configured.
  std::function<std::optional<std::string>()> public_key;
  // Starts the installer with the verified package; the application then
  // exits once the command has answered.
  std::function<std::expected<void, std::string>(const app_update::UpdateResource&, std::string bytes)> install;
};

// Process-wide services the command bodies reach.
struct AppServices {
  ChannelSink& channels;
  projects::WorkflowFileRoots& workflow_roots;
  Runtime& runtime;
  // Lets the asset server serve one more file for the rest of the process;
  // the error is the reason the file could not be allowed.
  std::function<std::expected<void, std::string>(const std::string& path)> allow_asset_file;
  UpdaterAccess updater = {};
};

// Runs on the main thread. Synchronous commands answer before it returns;
// asynchronous ones answer later from the runtime.
void invoke_handler(Invocation invocation, AppServices& services, ReplyFn reply);

}  // namespace zuvi::shell
