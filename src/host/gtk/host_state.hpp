#pragma once

// Internal state of the window shell, shared by its GTK translation units.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app_config/app_context.hpp"
#include "host/builtin_commands.hpp"
#include "host/bulk_tickets.hpp"
#include "host/gtk/host.hpp"
#include "host/gtk/main_loop.hpp"
#include "host/key_presses.hpp"
#include "host/page_restarts.hpp"
#include "host/updater.hpp"
#include "shell/channel_queue.hpp"
#include "shell/invoke.hpp"
#include "shell/page_life.hpp"

namespace zuvi::host {

class Host;

// Delivers channel messages by running a small script in the page on the main
// loop; messages posted from any thread keep their order, and a flood of
// progress waits there as one message per channel (shell::ChannelQueue).
class PageChannelSink final : public shell::ChannelSink {
 public:
  explicit PageChannelSink(std::function<void(const std::string& script)> run_script);
  void send(std::uint64_t channel_id, std::string json_message) override;
  void send_progress(std::uint64_t channel_id, std::string json_message) override;
  // Run on the main loop before an answer goes to the page.
  [[nodiscard]] std::function<void()> flusher() const { return queue_.flusher(); }

 private:
  shell::ChannelQueue queue_;
};

// Where a large raw reply waits for the page to fetch it from the asset
// server, instead of crossing the scheme road.
struct BulkReplies {
  std::shared_ptr<BulkTickets> tickets;
  std::string url_prefix;  // a token appended makes the ticket's URL
};

// One IPC request in flight; finishes the WebKit request exactly once, on the
// main loop.
class PendingRequest {
 public:
  PendingRequest(WebKitURISchemeRequest* request, std::optional<BulkReplies> bulk);
  ~PendingRequest();
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  void finish(zuvi::CommandOutcome outcome);
  // Answers where the page sends or fetches the bytes of a bulk transfer.
  void finish_with_ticket(std::string url);

 private:
  WebKitURISchemeRequest* request_;
  std::optional<BulkReplies> bulk_;
  bool finished_ = false;
};

// One command that came through the script message handler; answers the
// page exactly once, on the main loop, with one tagged string. It holds no
// script value or context of the engine's: those belong to the moment the
// message arrived, and a command may answer long after.
class PendingMessage {
 public:
  PendingMessage(WebKitScriptMessageReply* reply, std::optional<BulkReplies> bulk);
  ~PendingMessage();
  PendingMessage(const PendingMessage&) = delete;
  PendingMessage& operator=(const PendingMessage&) = delete;

  void finish(zuvi::CommandOutcome outcome);

 private:
  WebKitScriptMessageReply* reply_;
  std::optional<BulkReplies> bulk_;
  bool finished_ = false;
};

// Wraps a pending reply into a reply function callable once from any thread:
// the answer is marshalled to the main loop, where `flush_channels` first
// hands the page the channel messages still waiting, so that none a command
// sent overtakes its answer. A copy of the function may be the last owner of
// the pending object when a worker drops it, so the object must come from
// make_main_loop_shared, which releases it on the main loop all the same.
template <class Pending>
shell::ReplyFn reply_on_main_loop(std::shared_ptr<Pending> pending, std::function<void()> flush_channels) {
  return [pending, flush_channels = std::move(flush_channels)](zuvi::CommandOutcome outcome) {
    on_main_loop([pending, flush_channels, outcome = std::move(outcome)]() mutable {
      flush_channels();
      pending->finish(std::move(outcome));
    });
  };
}

// The native dialogs open over the page, each with the way to close it
// unanswered. A dialog belongs to the page that asked for it: when that page
// ends, its dialogs go with it. Used on the main loop only.
class PageDialogs {
 public:
  // Notes an open dialog; answers the id that `answered` forgets it by.
  std::uint64_t opened(std::function<void()> dismiss);
  void answered(std::uint64_t id) { open_.erase(id); }
  // Closes every dialog still open; none answers.
  void dismiss_all();
  [[nodiscard]] bool empty() const { return open_.empty(); }

 private:
  std::map<std::uint64_t, std::function<void()>> open_;
  std::uint64_t next_id_ = 1;
};

struct PointerPress {
  int button = 0;
  int root_x = 0;
  int root_y = 0;
  guint32 time = 0;
};

class Host final : public WindowShell {
 public:
  Host(app_config::AppContext context, HostOptions options);
  ~Host() override;

  int run(std::function<void()> setup);
  // Runs `script` in the main view; dropped when the view has gone.
  void run_script(const std::string& script);

  // What the built-in commands act on (builtins.cpp, dialogs.cpp).
  void minimize() override;
  void toggle_maximize() override;
  [[nodiscard]] bool is_maximized() const override;
  void close() override;
  void destroy() override;
  void start_dragging() override;
  void show_message(MessageDialog dialog, std::function<void(std::string label)> answer) override;
  void show_file_dialog(FileDialog dialog, std::function<void(std::vector<std::string> paths)> answer) override;
  // Ends the event loop; `run` then returns `status`.
  void quit(int status) override;
  EventListeners& events() override { return events_; }
  Updater* updater() override { return updater_.get(); }

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const app_config::AppContext& context() const { return context_; }
  shell::AppServices& services() { return *services_; }
  PointerPress last_press;

 private:
  friend struct HostCallbacks;
  void create_window();
  void create_view();
  void add_resize_edges(GtkOverlay* overlay);
  // The bridge script the page gets at document start, in place of any before.
  // `stopped` is what the page before it, which ended unexpectedly, left
  // unfinished; none for the first page.
  void install_bridge(WebKitUserContentManager* content, std::optional<shell::StoppedWork> stopped);
  // The web engine's page process has ended: unless the studio asked for it,
  // the long work and the dialogs of the page end with it, and the page is
  // loaded again, or once it keeps ending, a plain message shows.
  void page_ended(PageEnd end);
  void serve_scheme(WebKitURISchemeRequest* request);
  void serve_ipc(WebKitURISchemeRequest* request, const std::string& path);
  void serve_message(JSCValue* message, WebKitScriptMessageReply* reply);
  // Whether the page may run `command`: an app command from the app's own
  // page, a built-in only when the capabilities grant it too.
  [[nodiscard]] bool allowed(const std::string& command, bool trusted) const;
  void dispatch(shell::Invocation invocation, shell::ReplyFn reply);
  bool from_app_origin(WebKitURISchemeRequest* request) const;
  // The bulk road's ticket store and URL prefix; nothing without the asset server.
  [[nodiscard]] std::optional<BulkReplies> bulk_road() const;
  std::string expect_upload(shell::Invocation invocation);

  app_config::AppContext context_;
  HostOptions options_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  GtkOverlay* overlay_ = nullptr;
  PageRestarts page_restarts_;
  // The life of the page the view shows now; each command of the page
  // carries it.
  std::shared_ptr<shell::PageLife> page_ = std::make_shared<shell::PageLife>();
  PageDialogs dialogs_;
  std::unique_ptr<PageChannelSink> channels_;
  EventListeners events_;
  std::unique_ptr<struct HostResources> resources_;
  std::unique_ptr<shell::AppServices> services_;
  std::unique_ptr<Updater> updater_;
  // Set once an installer has started: the application ends right after the
  // install command's answer has reached the page.
  std::atomic<bool> exit_after_reply_{false};
  // The keys handed to the view's page since it loaded; each close request carries their count.
  KeyPresses key_presses_;
  int last_width_ = 0;
  int last_height_ = 0;
  int exit_status_ = 0;
  const std::string message_key_;
};

}  // namespace zuvi::host
