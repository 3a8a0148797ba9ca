// The bare reference window of the start-up and IPC benchmarks: a GTK window
// of the application's size holding one web view with the same kind of data
// manager and settings, a custom scheme that serves a trivial page (or a
// folder, to tell the page's cost from the host's), the same first-paint
// report, and the roads a page can use to reach native code, each answered
// with the least work possible:
//
//   POST bench://localhost/echo          answered on the main thread
//   POST bench://localhost/echo-worker   answered from a worker thread
//   webkit.messageHandlers.bench.postMessage(text)            main thread
//   webkit.messageHandlers.bench.postMessage(["worker", text]) worker thread
//
// Echo replies carry the request's body back unchanged with its content type;
// a message's reply carries its text as the application's do.
// --automation hands the view to WebKitWebDriver, as the application does.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Main reads the options, starts the worker and queues create_window, which ties one web view to
// on_scheme for requests and to on_message for script messages. Each of those either answers in
// place or posts a job to the worker, which sends the answer back through on_main_loop, so the
// WebKit calls stay on the main thread. The callbacks are registered without user data, so they
// reach options, main_view and worker as globals, and these have to be set before the loop
// delivers anything to them.
constexpr const char* trivial_page =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Reference</title></head>"
    "<body><div id=\"root\"><p>Reference window</p></div></body></html>";

// The application's first-paint observer, reporting through a message.
constexpr const char* paint_observer = R"JS(
(function () {
  if (typeof PerformanceObserver === "undefined") return;
  new PerformanceObserver(function (list, observer) {
    list.getEntries().forEach(function (entry) {
      if (entry.name !== "first-contentful-paint") return;
      observer.disconnect();
      window.webkit.messageHandlers.bench.postMessage("paint:" + (performance.timeOrigin + entry.startTime)).catch(() => {});
    });
  }).observe({ type: "paint", buffered: true });
})();
)JS";

// Filled by main before the loop starts and only read afterwards. An empty serve_folder selects
// the trivial page.
struct Options {
  bool automation = false;
  std::string serve_folder;
};

Options options;
// Null until create_window has made the view; an automation session is given this view rather than
// a new one.
WebKitWebView* main_view = nullptr;

// One worker thread that runs what it is handed; answers go back to the main
// loop with one g_main_context_invoke, as a native side answering from a pool
// would.
class Worker {
 public:
  Worker() : thread_([this] { run(); }) {}
  // Jobs still queued are run before the join returns, because run leaves only once the queue is
  // empty. The flag is set under the mutex so that the worker cannot miss it between testing the
  // condition and going to sleep.
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    changed_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      // The condition is tested before sleeping as well as after waking, so a job posted while the
      // thread was busy is found without a further notify.
      changed_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
      // Waking with an empty queue can only mean closed_, so this is the way out.
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // Released while the job runs, so that post on the main thread does not wait for the job to
      // end.
      lock.unlock();
      job();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool closed_ = false;
  // Declared last because members are built in order: the thread starts in run at once and needs
  // the mutex, condition, queue and flag to exist already.
  std::thread thread_;
};

// Points at the pool on main's stack, which outlives the loop.
Worker* worker = nullptr;

// Moves the job to the heap because the call returns to the worker before the main loop gets to
// it. The destroy notify frees it after its single run.
void on_main_loop(std::function<void()> job) {
  auto* owned = new std::function<void()>(std::move(job));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// ---- the custom scheme ----------------------------------------------------

void finish(WebKitURISchemeRequest* request, guint status, const std::string& type, std::string body) {
  // The bytes wrap this string without copying it, and it is deleted when the last reference to
  // them goes. The stream holds its own reference, so the unref at the end of finish does not pull
  // the body away from WebKit.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The response takes ownership of these headers, so they are not released here, unlike the
  // response, stream and bytes.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Reads until the stream reports the end (0) or an error (negative), and returns what had arrived
// by then. A request without a body gives an empty string.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string data;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return data;
  char buffer[64 * 1024];
  for (gssize n; (n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0;) {
    data.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return data;
}

// Matches the end of the path, with case: "/app.js" gives text/javascript, while "/A.PNG" falls
// through to application/octet-stream.
std::string content_type_of(const std::string& path) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},   {".png", "image/png"},
      {".svg", "image/svg+xml"}, {".json", "application/json"}, {".woff2", "font/woff2"}, {".webp", "image/webp"},
  };
  for (const auto& [extension, type] : types) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

// Leaves out untouched when the file cannot be opened, which lets on_scheme try a second file into
// the same string.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  out = text.str();
  return true;
}

void on_scheme(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/echo" || path == "/echo-worker") {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* type = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Type") : nullptr;
    std::string content_type = type != nullptr ? type : "application/json";
    // Read on the main thread for both echo paths, so the two differ by the trip through the
    // worker and not by how the body is taken in.
    std::string body = read_body(request);
    if (path == "/echo") {
      finish(request, 200, content_type, std::move(body));
      return;
    }
    // The request must outlive this callback. The reference is dropped on the main loop once
    // finish has answered.
    g_object_ref(request);
    worker->post([request, content_type, body = std::move(body)]() mutable {
      on_main_loop([request, content_type, body = std::move(body)]() mutable {
        finish(request, 200, content_type, std::move(body));
        g_object_unref(request);
      });
    });
    return;
  }
  std::string page;
  std::string type = "text/html";
  if (options.serve_folder.empty()) {
    page = trivial_page;
  } else {
    const std::string file = options.serve_folder + (path == "/" ? "/index.html" : path);
    // A path with no file gets index.html and keeps text/html, so a page route such as "/settings"
    // still loads the page. The type follows the extension only when the file itself was read.
    if (!read_file(file, page)) read_file(options.serve_folder + "/index.html", page);
    else type = content_type_of(file);
  }
  finish(request, 200, type, std::move(page));
}

// ---- the script message handler ---------------------------------------------

// The reply's text, as the application answers: the page reads it from the
// rejection's Error. A script value made in the message's context would be
// the engine's only while that context lasts.
void reply_text(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

// A plain string is answered at once; anything else is taken as an array and goes through the
// worker. Returning TRUE tells WebKit that the reply is handled here, now or later.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  if (jsc_value_is_string(message)) {
    gchar* text = jsc_value_to_string(message);
    const std::string value = text;
    g_free(text);
    if (value.starts_with("paint:")) {
      if (std::getenv("ZUVI_BENCH_STARTUP") != nullptr) {
        // Skips the six characters of "paint:" and turns milliseconds into nanoseconds:
        // "paint:1500.25" prints 1500250000.
        std::printf("first-paint-ns %lld\n", static_cast<long long>(std::atof(value.c_str() + 6) * 1e6));
        // Standard output is buffered in blocks when it is a pipe, so without the flush a waiting
        // script would not see the line while the window stays open.
        std::fflush(stdout);
      }
    }
    // Paint reports are answered too, so that the page's promise settles; the observer's empty
    // catch swallows the rejection.
    reply_text(reply, value);
    return TRUE;
  }
  // ["worker", text]: answered from the worker thread through the main loop.
  JSCValue* item = jsc_value_object_get_property_at_index(message, 1);
  gchar* text = jsc_value_to_string(item);
  std::string value = text;
  g_free(text);
  g_object_unref(item);
  // Keeps the reply alive after this handler returns, until the main loop has sent the text.
  webkit_script_message_reply_ref(reply);
  worker->post([reply, value = std::move(value)]() mutable {
    on_main_loop([reply, value = std::move(value)] {
      reply_text(reply, value);
      webkit_script_message_reply_unref(reply);
    });
  });
  return TRUE;
}

// ---- window -------------------------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) { return main_view; }

// Runs when a driver opens a session. The name and version are what the session reports as its
// browser, and the signal hands over the window's existing view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "reference-window");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

// The order matters: the scheme, its security flags, the message handler and the paint script are
// all in place before the page is loaded. It runs once, from the idle callback in main.
void create_window() {
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/reference-window/webview";
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/reference-window/webview";
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_register_uri_scheme(web_context, "bench", on_scheme, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Secure makes the page count as a secure context, and CORS-enabled lets requests to the scheme
  // pass cross-origin checks.
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The name must agree in three places: this registration, the signal detail after "::", and
  // messageHandlers.bench in the page's scripts.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);
  // Injected at document start so that the observer is there before the page's own content, and
  // into the top frame only, so that subframes send no paint reports.
  WebKitUserScript* script = webkit_user_script_new(paint_observer, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, options.automation ? TRUE : FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);

  // Built with g_object_new because the context, content manager and automation flag can be set
  // only during construction.
  main_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                           content, "settings", settings, "is-controlled-by-automation",
                                           options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, "Reference Window");
  gtk_window_set_default_size(window, 1440, 960);
  gtk_window_set_decorated(window, FALSE);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(main_view));
  gtk_container_add(GTK_CONTAINER(window), overlay);
  // Closing the window ends gtk_main, after which main returns and the pool is joined.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(main_view, "bench://localhost/");
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
}

}  // namespace

// Arguments it does not know are skipped, as is a --serve with no folder after it.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--automation") {
      options.automation = true;
    } else if (argument == "--serve" && i + 1 < argc) {
      options.serve_folder = argv[++i];
    }
  }
  // The checking form returns false without a display, where gtk_init would end the process
  // itself.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open a display\n");
    return 1;
  }
  Worker pool;
  worker = &pool;
  // Like the application: the window is made once the loop runs.
  g_idle_add_full(
      G_PRIORITY_HIGH, [](gpointer) -> gboolean {
        create_window();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  gtk_main();
  return 0;
}
