#pragma once

// Internal state of the window shell, shared by its GTK translation units.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app_config/app_context.hpp"
#include "host/gtk/host.hpp"
#include "shell/invoke.hpp"

namespace zuvi::host {

class Host;

// Delivers channel messages by running a small script in the page on the main
// loop; messages posted from any thread keep their order.
class PageChannelSink final : public shell::ChannelSink {
 public:
  explicit PageChannelSink(Host& host) : host_(host) {}
  void send(std::uint64_t channel_id, std::string json_message) override;

 private:
  Host& host_;
};

// One IPC request in flight; finishes the WebKit request exactly once, on the
// main loop.
class PendingRequest {
 public:
  explicit PendingRequest(WebKitURISchemeRequest* request);
  ~PendingRequest();
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  void finish(shell::CommandOutcome outcome);

 private:
  WebKitURISchemeRequest* request_;
  bool finished_ = false;
};

struct PointerPress {
  int button = 0;
  int root_x = 0;
  int root_y = 0;
  guint32 time = 0;
};

class Host {
 public:
  Host(app_config::AppContext context, HostOptions options);
  ~Host();

  int run(std::function<void()> setup);
  // Ends the event loop; `run` then returns `status`.
  void quit(int status);

  // Runs `script` in the main view; dropped when the view has gone.
  void run_script(const std::string& script);

  // Built-in commands of the shell ("plugin:<module>|<command>"); answers
  // through `reply`, on the main loop.
  void handle_builtin(const std::string& command, const std::string& body, shell::ReplyFn reply);

  void emit(const std::string& event, const std::string& payload_json);
  [[nodiscard]] bool has_listeners(const std::string& event) const;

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
  void serve_scheme(WebKitURISchemeRequest* request);
  void serve_ipc(WebKitURISchemeRequest* request, const std::string& path);
  bool from_app_origin(WebKitURISchemeRequest* request) const;

  app_config::AppContext context_;
  HostOptions options_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<PageChannelSink> channels_;
  std::unique_ptr<struct HostResources> resources_;
  std::unique_ptr<shell::AppServices> services_;
  std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>> listeners_;  // event -> (id, channel)
  std::uint64_t next_listener_id_ = 1;
  int last_width_ = 0;
  int last_height_ = 0;
  int exit_status_ = 0;
};

}  // namespace zuvi::host
