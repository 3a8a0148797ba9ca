// The shell's built-in commands that the page may call once the window's
// capabilities grant them: window controls, events and the process.
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/gtk/host_state.hpp"
#include "host/path_builtins.hpp"
#include "shell/command_context.hpp"
#include "core/channel_id.hpp"

extern char** environ;

namespace zuvi::host {

namespace {

using nlohmann::json;

shell::CommandOutcome ok_json(const json& value) { return shell::CommandReply::json(value.dump()); }
shell::CommandOutcome ok_null() { return shell::CommandReply::json("null"); }

// The process's own command line, for a restart with the same arguments.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\0') {
      args.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

bool spawn_own_copy() {
  char executable[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (n <= 0) return false;
  executable[n] = '\0';
  std::vector<std::string> args = own_arguments();
  if (args.empty()) args.emplace_back(executable);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int result = posix_spawn(&pid, executable, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0;
}

}  // namespace

void handle_dialog(Host& host, const std::string& command, const nlohmann::json& args, shell::ReplyFn reply);

void Host::handle_builtin(const std::string& command, const std::string& body, shell::ReplyFn reply) {
  json args = json::parse(body.empty() ? std::string("{}") : body, nullptr, false);
  if (args.is_discarded() || !args.is_object()) args = json::object();

  // ---- window ----
  if (command == "plugin:window|minimize") {
    if (window_ != nullptr) gtk_window_iconify(window_);
    reply(ok_null());
  } else if (command == "plugin:window|toggle_maximize" || command == "plugin:window|internal_toggle_maximize") {
    if (window_ != nullptr) {
      if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
      } else {
        gtk_window_maximize(window_);
      }
    }
    reply(ok_null());
  } else if (command == "plugin:window|is_maximized") {
    reply(ok_json(window_ != nullptr && gtk_window_is_maximized(window_)));
  } else if (command == "plugin:window|close") {
    reply(ok_null());
    if (window_ != nullptr) gtk_window_close(window_);  // goes through the close request
  } else if (command == "plugin:window|destroy") {
    reply(ok_null());
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
  } else if (command == "plugin:window|start_dragging") {
    if (window_ != nullptr && last_press.button != 0) {
      gtk_window_begin_move_drag(window_, last_press.button, last_press.root_x, last_press.root_y, last_press.time);
    }
    reply(ok_null());

    // ---- events ----
  } else if (command == "plugin:event|listen") {
    const std::string event = args.value("event", "");
    const auto handler = args.contains("handler") && args["handler"].is_string()
                             ? core::parse_channel_id(args["handler"].get<std::string>())
                             : std::nullopt;
    if (event.empty() || !handler) {
      reply(std::unexpected(shell::invalid_args("handler", "listen", "expected a channel")));
      return;
    }
    const std::uint64_t id = next_listener_id_++;
    listeners_[event].emplace_back(id, *handler);
    reply(ok_json(id));
  } else if (command == "plugin:event|unlisten") {
    const std::string event = args.value("event", "");
    const std::uint64_t id = args.value("eventId", std::uint64_t{0});
    if (auto it = listeners_.find(event); it != listeners_.end()) {
      std::erase_if(it->second, [id](const auto& entry) { return entry.first == id; });
    }
    reply(ok_null());
  } else if (command == "plugin:event|emit" || command == "plugin:event|emit_to") {
    const std::string event = args.value("event", "");
    const json payload = args.contains("payload") ? args["payload"] : json();
    emit(event, payload.dump());
    reply(ok_null());

    // ---- dialogs and paths ----
  } else if (command.starts_with("plugin:dialog|")) {
    handle_dialog(*this, command, args, std::move(reply));
  } else if (auto answer = path_builtins::invoke(command, args)) {
    if (*answer) {
      reply(ok_json(**answer));
    } else {
      reply(std::unexpected(answer->error()));
    }

    // ---- process ----
  } else if (command == "plugin:process|exit") {
    reply(ok_null());
    quit(args.value("code", 0));
  } else if (command == "plugin:process|restart") {
    if (!spawn_own_copy()) {
      reply(std::unexpected(std::string("Failed to restart the application.")));
      return;
    }
    reply(ok_null());
    quit(0);
  } else {
    reply(std::unexpected(command + " is not available in this build."));
  }
}

}  // namespace zuvi::host
