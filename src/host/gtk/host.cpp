#include "host/gtk/host.hpp"

#include <libsoup/soup.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "app_config/asset_table.hpp"
#include "app_config/endpoints.hpp"
#include "build_settings.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "host/asset_scope.hpp"
#include "host/asset_server.hpp"
#include "host/bridge_script.hpp"
#include "host/gtk/host_state.hpp"
#include "host/gtk/desktop_drops.hpp"
#include "host/gtk/main_loop.hpp"
#include "host/gtk/page_drags.hpp"
#include "host/gtk/stopped_page.hpp"
#include "host/gtk/window_background.hpp"
#include "platform/known_folders.hpp"
#include "platform/random.hpp"
#include "projects/workflow_file_roots.hpp"
#include "shell/runtime.hpp"
#include "shell/test_hooks.hpp"

namespace zuvi::host {

namespace {

constexpr const char* app_origin = "zuvi://localhost";
constexpr const char* app_page_prefix = "zuvi://localhost/";
// The page asks for the bulk road with this header: "reply" lets a large raw
// reply wait at the asset server, "upload" asks where to send a raw body.
constexpr const char* bulk_header = "X-Zuvi-Bulk";
// What answers with a ticket's URL instead of the reply itself.
constexpr const char* ticket_type = "application/x-zuvi-ticket";
// Below this a reply crosses the scheme road as fast as a second fetch would.
constexpr std::size_t bulk_reply_bytes = 64 * 1024;
// The script message handler that carries JSON commands.
constexpr const char* message_handler = "zuvi";

// The whole request body; nothing when the stream fails part-way, so a
// command never runs on a truncated body.
std::optional<std::string> read_stream(GInputStream* stream) {
  std::string data;
  if (stream == nullptr) return data;
  char buffer[64 * 1024];
  for (;;) {
    GError* error = nullptr;
    const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
    if (n == 0) return data;
    if (n < 0) {
      if (error != nullptr) g_error_free(error);
      return std::nullopt;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

void finish_request(WebKitURISchemeRequest* request, guint status, const char* content_type, std::string body) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Test builds count the pending replies held, and those released off the
// main loop, which the desktop tests require to be none.
void count_reply_made() {
#ifdef ZUVI_TEST_HOOKS
  shell::test_hooks::count_reply_made();
#endif
}

void count_reply_release() {
#ifdef ZUVI_TEST_HOOKS
  if (g_main_context_is_owner(g_main_context_default()) == FALSE) shell::test_hooks::count_reply_released_off_main_loop();
  shell::test_hooks::count_reply_released();
#endif
}

}  // namespace

struct HostResources {
  shell::Runtime runtime;
  projects::WorkflowFileRoots workflow_roots;
  std::shared_ptr<BulkTickets> tickets = std::make_shared<BulkTickets>();
  std::unique_ptr<AssetServer> asset_server;
};

// ---- channels ---------------------------------------------------------------

PageChannelSink::PageChannelSink(std::function<void(const std::string& script)> run_script)
    : queue_(on_main_loop, later_on_main_loop,
             [run_script = std::move(run_script)](std::uint64_t channel_id, const std::string& json) {
               run_script("window.__ZUVI_HOST__&&window.__ZUVI_HOST__.__deliver(" + std::to_string(channel_id) + "," +
                          json + ");");
             }) {}

void PageChannelSink::send(std::uint64_t channel_id, std::string json_message) {
  queue_.send(channel_id, std::move(json_message));
}

void PageChannelSink::send_progress(std::uint64_t channel_id, std::string json_message) {
  queue_.send_progress(channel_id, std::move(json_message));
}

// ---- IPC requests -----------------------------------------------------------

PendingRequest::PendingRequest(WebKitURISchemeRequest* request, std::optional<BulkReplies> bulk)
    : request_(static_cast<WebKitURISchemeRequest*>(g_object_ref(request))), bulk_(std::move(bulk)) {
  count_reply_made();
}

PendingRequest::~PendingRequest() {
  count_reply_release();
  if (!finished_) finish(std::unexpected(std::string("The command was dropped before it answered.")));
  g_object_unref(request_);
}

void PendingRequest::finish(zuvi::CommandOutcome outcome) {
  if (finished_) return;
  finished_ = true;
  if (bulk_ && outcome && outcome->kind == zuvi::CommandReply::Kind::bytes &&
      outcome->data.size() >= bulk_reply_bytes) {
    const std::string token = bulk_->tickets->hold_reply(std::move(outcome->data));
    finish_request(request_, 200, ticket_type, bulk_->url_prefix + token);
    return;
  }

  BulkAnswer answer = http_answer(std::move(outcome));
  finish_request(request_, static_cast<guint>(answer.status), answer.content_type.c_str(), std::move(answer.body));
}

PendingMessage::PendingMessage(WebKitScriptMessageReply* reply, std::optional<BulkReplies> bulk)
    : reply_(webkit_script_message_reply_ref(reply)), bulk_(std::move(bulk)) {
  count_reply_made();
}

PendingMessage::~PendingMessage() {
  count_reply_release();
  if (!finished_) finish(std::unexpected(std::string("The command was dropped before it answered.")));
  webkit_script_message_reply_unref(reply_);
}

void PendingMessage::finish(zuvi::CommandOutcome outcome) {
  if (finished_) return;
  finished_ = true;
  std::string answer;
  if (!outcome) {
    answer = "e" + outcome.error();
  } else if (outcome->kind == zuvi::CommandReply::Kind::json) {
    answer = "o" + outcome->data;
  } else if (bulk_) {
    // Raw bytes do not fit a string: they wait at the asset server.
    answer = "t" + bulk_->url_prefix + bulk_->tickets->hold_reply(std::move(outcome->data));
  } else {
    answer = "eThe local media server is not running.";
  }
  // The answer goes back as the reply's text, which the engine carries as a
  // plain string and hands the page as the message of an Error; the bridge
  // reads it there. A script value would have to belong to the engine's
  // current script context, which the engine drops after ten idle seconds
  // for a new one. A value made in the context the message came with and
  // answered after such a swap (any command that ran that long while nothing
  // else crossed the bridge) left the engine's string table pointing into
  // memory freed with the old context, and the studio crashed later on an
  // unrelated string.
  webkit_script_message_reply_return_error_message(reply_, message_reply_text(std::move(answer)).c_str());
}

void PendingRequest::finish_with_ticket(std::string url) {
  if (finished_) return;
  finished_ = true;
  finish_request(request_, 200, ticket_type, std::move(url));
}

bool Host::from_app_origin(WebKitURISchemeRequest* request) const {
  if (webkit_uri_scheme_request_get_web_view(request) != view_) return false;
  const char* view_uri = webkit_web_view_get_uri(view_);
  if (view_uri == nullptr || std::strncmp(view_uri, app_page_prefix, std::strlen(app_page_prefix)) != 0) {
    return false;
  }
  // WebKit leaves the Origin header out of same-origin requests to a custom
  // scheme; a request from any other origin always carries one.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (origin != nullptr) return std::strcmp(origin, app_origin) == 0;
  const char* referer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return referer == nullptr || std::strncmp(referer, app_page_prefix, std::strlen(app_page_prefix)) == 0;
}

std::optional<BulkReplies> Host::bulk_road() const {
  if (!resources_->asset_server) return std::nullopt;
  return BulkReplies{resources_->tickets, resources_->asset_server->ticket_url("")};
}

std::string Host::expect_upload(shell::Invocation invocation) {
  BulkReplies road = *bulk_road();
  // Runs on an asset server thread as soon as the body starts to come; the
  // command starts on the main loop as every other does, reads the body as it
  // arrives and answers that upload's request.
  const std::string token = road.tickets->expect_upload(
      [this, invocation = std::move(invocation)](std::shared_ptr<core::ByteSource> body, BulkAnswerFn answer) mutable {
        invocation.body_stream = std::move(body);
        invocation.raw_body = true;
        on_main_loop([this, invocation = std::move(invocation), answer = std::move(answer)]() mutable {
          shell::invoke_handler(std::move(invocation), services(),
                                [answer = std::move(answer)](zuvi::CommandOutcome outcome) {
                                  answer(http_answer(std::move(outcome)));
                                });
        });
      });
  return road.url_prefix + token;
}

bool Host::allowed(const std::string& command, bool trusted) const {
  if (!trusted) return false;
  return !command.starts_with("plugin:") || context_.capabilities.allows(command, "main", trusted);
}

void Host::dispatch(shell::Invocation invocation, shell::ReplyFn reply) {
  if (invocation.command.starts_with("plugin:")) {
    invoke_builtin(*this, std::move(invocation), *services_, std::move(reply));
  } else if (invocation.command == "install_studio_update") {
    // The installer replaces this program: once it runs, the page gets the
    // answer and then the application ends.
    shell::invoke_handler(std::move(invocation), *services_,
                          [this, reply = std::move(reply)](zuvi::CommandOutcome outcome) {
                            reply(std::move(outcome));
                            if (exit_after_reply_.exchange(false)) on_main_loop([this] { quit(0); });
                          });
  } else {
    shell::invoke_handler(std::move(invocation), *services_, std::move(reply));
  }
}

// "<key>\n<command>\n<JSON arguments>" from the bridge. The key proves the
// bridge sent it: a frame of another origin in the page can post to the
// handler too, but never reads the bridge's closure.
void Host::serve_message(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = make_main_loop_shared<PendingMessage>(reply, bulk_road());
  shell::ReplyFn answer = reply_on_main_loop(pending, channels_->flusher());
  std::string text;
  if (jsc_value_is_string(message)) {
    gchar* raw = jsc_value_to_string(message);
    text = raw != nullptr ? raw : "";
    g_free(raw);
  }
  const std::size_t key_end = text.find('\n');
  const std::size_t command_end = key_end == std::string::npos ? key_end : text.find('\n', key_end + 1);
  if (command_end == std::string::npos) {
    answer(std::unexpected(app_config::acl_refusal("")));
    return;
  }
  shell::Invocation invocation;
  invocation.command = text.substr(key_end + 1, command_end - key_end - 1);
  const char* view_uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  const bool trusted = view_uri != nullptr && std::string_view(view_uri).starts_with(app_page_prefix) &&
                       core::constant_time_equal(std::string_view(text).substr(0, key_end), message_key_);
  if (!allowed(invocation.command, trusted)) {
    answer(std::unexpected(app_config::acl_refusal(invocation.command)));
    return;
  }
  invocation.body = text.substr(command_end + 1);
  invocation.headers.emplace_back("content-type", "application/json");
  invocation.page = page_;
  dispatch(std::move(invocation), std::move(answer));
}

void Host::serve_ipc(WebKitURISchemeRequest* request, const std::string& path) {
  const std::string command = core::percent_decode_lenient(path.substr(std::strlen("/ipc/")));
  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* bulk = request_headers != nullptr ? soup_message_headers_get_one(request_headers, bulk_header) : nullptr;
  const bool bulk_reply = bulk != nullptr && std::strcmp(bulk, "reply") == 0;
  const bool bulk_upload = bulk != nullptr && std::strcmp(bulk, "upload") == 0;
  auto pending = make_main_loop_shared<PendingRequest>(request, bulk_reply ? bulk_road() : std::nullopt);
  shell::ReplyFn reply = reply_on_main_loop(pending, channels_->flusher());

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::strcmp(method, "POST") != 0) {
    reply(std::unexpected("Command " + command + " must be sent with POST"));
    return;
  }
  const bool builtin = command.starts_with("plugin:");
  if (!allowed(command, from_app_origin(request))) {
    reply(std::unexpected(app_config::acl_refusal(command)));
    return;
  }

  shell::Invocation invocation;
  invocation.command = command;
  invocation.page = page_;
  // The body stream belongs to the caller: without the unref every request's
  // bytes stayed in the process for good.
  GInputStream* body_stream = webkit_uri_scheme_request_get_http_body(request);
  auto body = read_stream(body_stream);
  if (body_stream != nullptr) g_object_unref(body_stream);
  if (!body) {
    reply(std::unexpected("Failed to read the arguments of command " + command + "."));
    return;
  }
  invocation.body = std::move(*body);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<shell::Invocation*>(data)->headers.emplace_back(core::ascii_lower(name), value);
        },
        &invocation);
  }
  for (const auto& [name, value] : invocation.headers) {
    if (name == "content-type" && value.starts_with("application/octet-stream")) invocation.raw_body = true;
  }
  // The body follows to the asset server; this request only learns where.
  // Built-ins take no raw bodies, so they keep to this road.
  if (bulk_upload && !builtin && bulk_road()) {
    pending->finish_with_ticket(expect_upload(std::move(invocation)));
    return;
  }

  dispatch(std::move(invocation), std::move(reply));
}

void Host::serve_scheme(WebKitURISchemeRequest* request) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = raw_path != nullptr ? raw_path : "/";
  if (path.starts_with("/ipc/")) {
    serve_ipc(request, path);
    return;
  }
  auto asset = app_config::resolve_asset(context_.assets, path);
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "The page is missing from this build.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  finish_request(request, 200, asset->content_type.c_str(),
                 std::string(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size()));
}

// ---- page scripts -----------------------------------------------------------

void Host::run_script(const std::string& script) {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// ---- window -----------------------------------------------------------------

struct HostCallbacks {
  static void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
    static_cast<Host*>(data)->serve_scheme(request);
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data) {
    static_cast<Host*>(data)->serve_message(message, reply);
    return TRUE;
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    const PageEnd end = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? PageEnd::memory_limit
                        : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? PageEnd::on_request
                                                                          : PageEnd::crashed;
    static_cast<Host*>(data)->page_ended(end);
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* host = static_cast<Host*>(data);
    // With a close listener the page decides: it flushes its state and then
    // destroys the window itself, once it has had every key the view got
    // before this request (the view hands keys on one at a time, while this
    // request reaches the page at once).
    if (host->events_.has_listeners("window:close-requested")) {
      host->events_.emit("window:close-requested", "{\"keys\":" + std::to_string(host->key_presses_.count()) + "}");
      return TRUE;
    }
    return FALSE;
  }

  // Keys reach the view only when the window hands them on: none that the
  // window takes itself, nor any while another window has the focus.
  static gboolean on_view_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    static_cast<Host*>(data)->key_presses_.note(
        {event->time, event->hardware_keycode, event->keyval, static_cast<std::uint32_t>(event->state)});
    return FALSE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Host*>(data)->key_presses_.restart();
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* host = static_cast<Host*>(data);
    host->view_ = nullptr;
    host->window_ = nullptr;
    host->overlay_ = nullptr;
    gtk_main_quit();
  }

  static gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* host = static_cast<Host*>(data);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    if (width != host->last_width_ || height != host->last_height_) {
      host->last_width_ = width;
      host->last_height_ = height;
      host->events_.emit("window:resized",
                 "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}");
    }
    return FALSE;
  }

  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* host = static_cast<Host*>(data);
    host->last_press = {static_cast<int>(event->button), static_cast<int>(event->x_root),
                        static_cast<int>(event->y_root), event->time};
    return FALSE;
  }

  // A move starts a little after the press. It keeps the press point, so the
  // window follows the pointer's whole travel, but takes a current timestamp
  // for the pointer grab, and never starts after the button has gone up.
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* host = static_cast<Host*>(data);
    if (host->last_press.button != 0) host->last_press.time = event->time;
    return FALSE;
  }

  static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
    static_cast<Host*>(data)->last_press.button = 0;
    return FALSE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   [[maybe_unused]] gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string uri = webkit_uri_request_get_uri(request);
    // The window only ever shows the app's own page; links elsewhere open
    // through the explicit opener commands.
    bool allowed = uri.starts_with(app_page_prefix) || uri == "zuvi://localhost" || uri == "about:blank";
#ifdef ZUVI_TEST_HOOKS
    // A driver may navigate where it needs to; only test builds accept one.
    allowed = allowed || static_cast<Host*>(data)->options_.automation;
#endif
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !allowed) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Host*>(data)->view_;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* host = static_cast<Host*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, host->context_.identity.main_binary_name.c_str());
    webkit_application_info_set_version(info, build_settings::version_major, build_settings::version_minor,
                                        build_settings::version_patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), host);
  }

  static gboolean on_edge_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* host = static_cast<Host*>(data);
    if (event->button != 1 || host->window_ == nullptr || gtk_window_is_maximized(host->window_)) return FALSE;
    const auto edge = static_cast<GdkWindowEdge>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "edge")));
    gtk_window_begin_resize_drag(host->window_, edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;
  }

  static void on_edge_realize(GtkWidget* widget, gpointer) {
    static constexpr const char* cursors[] = {"nw-resize", "n-resize", "ne-resize", "w-resize",
                                              "e-resize",  "sw-resize", "s-resize", "se-resize"};
    const int edge = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "edge"));
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), cursors[edge]);
    gdk_window_set_cursor(gtk_widget_get_window(widget), cursor);
    if (cursor != nullptr) g_object_unref(cursor);
  }
};

Host::Host(app_config::AppContext context, HostOptions options)
    : context_(std::move(context)),
      options_(std::move(options)),
      channels_(std::make_unique<PageChannelSink>([this](const std::string& script) { run_script(script); })),
      events_(*channels_),
      resources_(std::make_unique<HostResources>()),
      message_key_(platform::random_hex(32)) {
  AssetServerOptions server_options;
  server_options.tickets = resources_->tickets;
  auto server = AssetServer::start(AssetScope::from_patterns(context_.asset_scope_allow, context_.asset_scope_deny),
                                   std::move(server_options));
  if (server) {
    resources_->asset_server = std::move(*server);
  } else {
    // Media previews need it, but the rest of the studio works without it.
    std::fprintf(stderr, "ZUVI Studio: local media previews are unavailable: %s\n", server.error().c_str());
  }
  updater_ = std::make_unique<Updater>(
      context_.updater, context_.identity.version,
      [] { return platform::known_folder(platform::KnownFolder::app_data); }, [this] { exit_after_reply_ = true; });
  services_ = std::make_unique<shell::AppServices>(shell::AppServices{
      *channels_, resources_->workflow_roots, resources_->runtime,
      [resources = resources_.get()](const std::string& path) -> std::expected<void, std::string> {
        if (!resources->asset_server) return std::unexpected(std::string("the local media server is not running"));
        auto allowed = resources->asset_server->scope().allow_file(path);
        if (!allowed) return std::unexpected(allowed.error());
        return {};
      }});
  services_->updater = updater_->access();
}

Host::~Host() {
  // Running command bodies use the services, roots and channels below: stop
  // them (they watch their stop tokens) and join them before any goes.
  resources_->runtime.shutdown();
}

void Host::add_resize_edges(GtkOverlay* overlay) {
  // An undecorated X11 window has no frame to grab, so thin strips along the
  // border start the window manager's resize.
  constexpr int thickness = 5;
  struct Edge {
    GdkWindowEdge edge;
    GtkAlign halign;
    GtkAlign valign;
    int width;
    int height;
  };
  const Edge edges[] = {
      {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, thickness * 2, thickness * 2},
      {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, thickness},
      {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, thickness * 2, thickness * 2},
      {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, thickness, -1},
      {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, thickness, -1},
      {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, thickness * 2, thickness * 2},
      {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, thickness},
      {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, thickness * 2, thickness * 2},
  };
  // Sides first, corners last, so corners sit on top where they overlap.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Edge& edge : edges) {
      const bool corner = edge.width > 0 && edge.height > 0;
      if ((pass == 0) == corner) continue;
      GtkWidget* box = gtk_event_box_new();
      gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), TRUE);
      gtk_widget_set_opacity(box, 0.0);
      gtk_widget_set_halign(box, edge.halign);
      gtk_widget_set_valign(box, edge.valign);
      gtk_widget_set_size_request(box, edge.width, edge.height);
      g_object_set_data(G_OBJECT(box), "edge", GINT_TO_POINTER(static_cast<int>(edge.edge)));
      gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
      g_signal_connect(box, "button-press-event", G_CALLBACK(HostCallbacks::on_edge_press), this);
      g_signal_connect(box, "realize", G_CALLBACK(HostCallbacks::on_edge_realize), nullptr);
      gtk_overlay_add_overlay(overlay, box);
      gtk_overlay_set_overlay_pass_through(overlay, box, FALSE);
    }
  }
}

void Host::install_bridge(WebKitUserContentManager* content, std::optional<shell::StoppedWork> stopped) {
  BridgeConfig bridge;
  bridge.api_base = app_config::api_base();
  bridge.web_base = app_config::web_base();
  bridge.version = context_.identity.version;
  bridge.message_key = message_key_;
  if (resources_->asset_server) bridge.asset_origin = resources_->asset_server->base_url();
#ifdef ZUVI_TEST_HOOKS
  bridge.test_build = true;
#endif
  bridge.reloaded_after_crash = stopped.has_value();
  if (stopped) bridge.stopped_work = *stopped;
  const std::string script = bridge_script(bridge);
  const char* allow_list[] = {"zuvi://localhost/*", nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_remove_all_scripts(content);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
}

void Host::page_ended(PageEnd end) {
  // The studio's own quit ends the page too, as does a window already gone.
  if (end == PageEnd::on_request || window_ == nullptr || view_ == nullptr) return;
  // Whatever the old page listened to went with it: a close request must
  // close the window again until a new page listens.
  events_.forget_all();
  // The long work the old page started ends with it, by the road a cancel
  // takes, and its dialogs close unanswered: nobody is left to follow either,
  // and an export holding the render would refuse the new page's.
  const shell::StoppedWork stopped = std::exchange(page_, std::make_shared<shell::PageLife>())->end();
  dialogs_.dismiss_all();
  const bool again = page_restarts_.note_end(PageRestarts::Clock::now());
  std::fprintf(stderr, "%s\n", page_end_line(end, again).c_str());
  if (!again) {
    // The studio can only end from here, and however it ends (the message's
    // button, or the window closed) its status says it did not end well.
    exit_status_ = page_gave_up_exit_status;
    show_stopped_page(overlay_, view_, [this] { quit(page_gave_up_exit_status); });
    return;
  }
  install_bridge(webkit_web_view_get_user_content_manager(view_), stopped);
  const std::string start = std::string(app_page_prefix) + context_.windows.front().url;
  webkit_web_view_load_uri(view_, start.c_str());
}

void Host::create_view() {
  const std::string storage = "/" + context_.identity.identifier + "/" + std::string(app_config::webview_storage_folder);
  const std::string data_dir = std::string(g_get_user_data_dir()) + storage;
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + storage;
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);

  webkit_web_context_register_uri_scheme(web_context_, "zuvi", HostCallbacks::on_scheme, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, "zuvi");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "zuvi");

#ifdef ZUVI_TEST_HOOKS
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(HostCallbacks::on_automation_started), this);
  }
#endif

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, message_handler, nullptr);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + message_handler).c_str(),
                   G_CALLBACK(HostCallbacks::on_message), this);
  install_bridge(content, std::nullopt);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
#ifdef ZUVI_TEST_HOOKS
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("ZUVI_CONSOLE") != nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content, "settings", settings, "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(HostCallbacks::on_decide_policy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(HostCallbacks::on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(HostCallbacks::on_load_changed), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(HostCallbacks::on_view_key_press), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(HostCallbacks::on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(HostCallbacks::on_button_release), this);
  g_signal_connect(view_, "motion-notify-event", G_CALLBACK(HostCallbacks::on_motion), this);
  release_button_after_page_drags(view_);
  take_desktop_drops(view_, services_->runtime);
}

void Host::create_window() {
  const auto& settings = context_.windows.front();
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_widget_set_name(GTK_WIDGET(window_), settings.label.c_str());
  gtk_window_set_title(window_, settings.title.c_str());
  gtk_window_set_default_size(window_, settings.width, settings.height);
  GdkGeometry hints{};
  hints.min_width = settings.min_width;
  hints.min_height = settings.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(window_, settings.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(window_, settings.resizable ? TRUE : FALSE);

  auto* pixels = new std::array<std::uint8_t, 16 * 16 * 4>(context_.default_icon_rgba);
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(
      pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, 16, 16, 16 * 4,
      [](guchar*, gpointer data) { delete static_cast<std::array<std::uint8_t, 16 * 16 * 4>*>(data); }, pixels);
  gtk_window_set_icon(window_, icon);
  g_object_unref(icon);

  create_view();
  paint_window_background(window_, view_);
  GtkWidget* overlay = gtk_overlay_new();
  overlay_ = GTK_OVERLAY(overlay);
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
  add_resize_edges(GTK_OVERLAY(overlay));
  gtk_container_add(GTK_CONTAINER(window_), overlay);

  // Files dragged from the desktop reach the page through the view (see
  // take_desktop_drops); the window itself accepts no native drops.
  gtk_drag_dest_unset(GTK_WIDGET(window_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(HostCallbacks::on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(HostCallbacks::on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(HostCallbacks::on_configure), this);

  const std::string start = std::string(app_page_prefix) + settings.url;
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

int Host::run(std::function<void()> setup) {
  // The window is created once the loop runs, and the setup hook only after it.
  struct Start {
    Host* host;
    std::function<void()> setup;
  };
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* start = static_cast<Start*>(data);
        start->host->create_window();
        if (start->setup) start->setup();
        return G_SOURCE_REMOVE;
      },
      new Start{this, std::move(setup)}, [](gpointer data) { delete static_cast<Start*>(data); });
  gtk_main();
  return exit_status_;
}

void Host::quit(int status) {
  exit_status_ = status;
  if (window_ != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(window_));  // ends the loop through "destroy"
  } else {
    gtk_main_quit();
  }
}

bool init_toolkit(int* argc, char*** argv) { return gtk_init_check(argc, argv) != FALSE; }

int run_host(app_config::AppContext context, const HostOptions& options, std::function<void()> setup) {
  Host host(std::move(context), options);
  return host.run(std::move(setup));
}

}  // namespace zuvi::host
