#pragma once

// The page's built-in commands ("plugin:<module>|<command>"): the window's
// controls, its events and dialogs, paths and the process. They are rows of
// one table whose arguments are read by the command table's typed readers,
// so that every command answers argument faults in one grammar and refuses a
// body it cannot read. The window shell checks the capability table first and
// provides what the built-ins act on (WindowShell); nothing here knows GTK.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/invoke.hpp"
#include "shell/request_types.hpp"

namespace zuvi::host {

class Updater;

struct MessageDialog {
  std::optional<std::string> title;  // none: the product's name
  std::string message;
  std::string kind;                  // "info", "warning" or "error"
  std::vector<std::string> buttons;  // in reading order, the first the default; never empty
};

struct FileDialog {
  enum class Mode { open, save };
  Mode mode = Mode::open;
  std::optional<std::string> title;
  // A folder to start in, or (to save) a file name, perhaps with its folder.
  std::optional<std::string> default_path;
  std::vector<shell::DialogFilter> filters;
  bool multiple = false;   // open only
  bool directory = false;  // open only: choose folders
};

// The page's event listeners, each a channel: emitting an event sends every
// listener of it {"event", "id", "payload"}.
class EventListeners {
 public:
  explicit EventListeners(shell::ChannelSink& channels) : channels_(channels) {}

  // Answers the listener's id.
  std::uint64_t listen(const std::string& event, std::uint64_t channel);
  void unlisten(const std::string& event, std::uint64_t id);
  // `payload_json` is a complete JSON value.
  void emit(std::string_view event, std::string_view payload_json);
  [[nodiscard]] bool has_listeners(std::string_view event) const;
  // Drops every listener: the page that made them has gone, and a close
  // request must not wait on a listener nobody runs any more.
  void forget_all() { listeners_.clear(); }

 private:
  shell::ChannelSink& channels_;
  std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>, std::less<>> listeners_;  // (id, channel)
  std::uint64_t next_id_ = 1;
};

// What the built-ins act on. The window shell implements it; every call comes
// on the main loop.
class WindowShell {
 public:
  virtual ~WindowShell() = default;

  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  [[nodiscard]] virtual bool is_maximized() const = 0;
  // Asks the window to close; a close listener of the page may keep it.
  virtual void close() = 0;
  virtual void destroy() = 0;
  // Moves the window with the pointer press under way, if there is one.
  virtual void start_dragging() = 0;

  // Shows a dialog modal to the window and returns at once; `answer` gets
  // the pressed button's label (the last, dismissive one when the dialog is
  // closed otherwise), or the chosen paths (none when cancelled).
  virtual void show_message(MessageDialog dialog, std::function<void(std::string label)> answer) = 0;
  virtual void show_file_dialog(FileDialog dialog, std::function<void(std::vector<std::string> paths)> answer) = 0;

  // Ends the event loop; the process then exits with `status`.
  virtual void quit(int status) = 0;

  virtual EventListeners& events() = 0;
  // The window's updater; none in a shell without one.
  virtual Updater* updater() = 0;
};

// Runs the built-in `invocation.command`, answering through `reply` exactly
// once (a dialog answers when it is closed). A name that is not a built-in of
// this build answers "<command> is not available in this build.".
void invoke_builtin(WindowShell& window, shell::Invocation invocation, shell::AppServices& services,
                    shell::ReplyFn reply);

}  // namespace zuvi::host
