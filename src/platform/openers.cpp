#include "platform/openers.hpp"

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/os_error.hpp"
#include "core/url.hpp"
#include "platform/glib_text.hpp"
#include "platform/process.hpp"

namespace zuvi::platform {

namespace {

#ifdef ZUVI_TEST_HOOKS
std::atomic<OpenerRecorder*> recorder{nullptr};
#endif

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GVariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

using Connection = std::unique_ptr<GDBusConnection, GObjectUnref>;
using Error = std::unique_ptr<GError, GErrorFree>;
using Variant = std::unique_ptr<GVariant, GVariantUnref>;

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr int kBusCallTimeoutMs = 2000;
// A file manager that the bus starts first may take a while to answer.
constexpr int kShowItemsTimeoutMs = 10000;
// How long a fallback opener is watched. One that cannot open the folder
// says so at once; one still running by then has started a file manager in
// its own foreground, which counts as shown.
constexpr std::chrono::milliseconds kOpenerPatience{5000};

// A private connection to the session bus, so that the address in the
// environment is read at each use and nothing outlives the call.
Connection connect_session_bus() {
  GError* raw_error = nullptr;
  GText address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  Error error(raw_error);
  if (!address) return nullptr;
  raw_error = nullptr;
  Connection connection(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw_error));
  error.reset(raw_error);
  return connection;
}

Variant call_bus_daemon(GDBusConnection* connection, const char* method, GVariant* parameters,
                        const GVariantType* reply_type) {
  GError* raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", method, parameters, reply_type,
                                                G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, &raw_error);
  Error error(raw_error);
  return Variant(reply);
}

// Someone answers for the file manager: a running owner, or a service the
// bus can start.
bool file_manager_available(GDBusConnection* connection) {
  Variant owned = call_bus_daemon(connection, "NameHasOwner", g_variant_new("(s)", kFileManagerName),
                                  G_VARIANT_TYPE("(b)"));
  if (owned) {
    gboolean has_owner = FALSE;
    g_variant_get(owned.get(), "(b)", &has_owner);
    if (has_owner) return true;
  }
  Variant activatable = call_bus_daemon(connection, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"));
  if (!activatable) return false;
  Variant names(g_variant_get_child_value(activatable.get(), 0));
  gsize count = 0;
  const gchar** list = g_variant_get_strv(names.get(), &count);
  bool found = false;
  for (gsize i = 0; i < count && !found; ++i) found = g_strcmp0(list[i], kFileManagerName) == 0;
  g_free(list);
  return found;
}

// Asks the file manager to show the item and waits for its answer; fails
// with the reason when nobody serves FileManager1 or the call fails.
std::expected<void, std::string> show_items(const std::string& uri, std::stop_token stop) {
  Connection connection = connect_session_bus();
  if (!connection) return std::unexpected(std::string("no session bus"));
  if (!file_manager_available(connection.get())) {
    return std::unexpected(std::string("no file manager on the session bus"));
  }
  std::unique_ptr<GCancellable, GObjectUnref> cancellable(g_cancellable_new());
  const std::stop_callback cancel(stop, [&] { g_cancellable_cancel(cancellable.get()); });
  const gchar* uris[] = {uri.c_str(), nullptr};
  GError* raw_error = nullptr;
  Variant reply(g_dbus_connection_call_sync(connection.get(), kFileManagerName, "/org/freedesktop/FileManager1",
                                            kFileManagerName, "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, cancellable.get(),
                                            &raw_error));
  Error error(raw_error);
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  if (!reply) {
    return std::unexpected("the file manager did not show it: " + std::string(error ? error->message : "no answer"));
  }
  return {};
}

// Opens `uri` with GIO's default handler, else with xdg-open (desktops
// without a GIO handler usually still have it). Unwatched, xdg-open is left
// to run and reaped when it ends; watched, it is waited for a while (until
// `watch` is stopped at the latest), so that one that cannot open the URI
// is heard of.
std::expected<void, std::string> launch_default_handler(std::string_view uri,
                                                        std::optional<std::stop_token> watch = std::nullopt) {
  const std::string text(uri);
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw_error)) return {};
  Error error(raw_error);
  std::string gio_message = error ? error->message : "no default application";
  if (!watch) {
    auto spawned = spawn_detached("xdg-open", {text});
    if (spawned) return {};
    if (spawned.error() == ENOENT) return std::unexpected(std::move(gio_message));
    return std::unexpected(core::os_error_text(spawned.error()));
  }
  auto watched = spawn_watched("xdg-open", {text}, kOpenerPatience, std::move(*watch));
  if (!watched) {
    if (watched.error() == ENOENT) return std::unexpected(std::move(gio_message));
    return std::unexpected("xdg-open could not start: " + core::os_error_text(watched.error()));
  }
  if (watched->running || watched->exit_code == 0) return {};
  if (!watched->exit_code) return std::unexpected(std::string("xdg-open was ended by a signal"));
  return std::unexpected("xdg-open exited with status " + std::to_string(*watched->exit_code));
}

}  // namespace

#ifdef ZUVI_TEST_HOOKS
void set_opener_recorder(OpenerRecorder* next) { recorder.store(next); }
#endif

std::string file_uri(const std::filesystem::path& path) { return "file://" + core::percent_encode_path(path.native()); }

std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& path, std::stop_token stop) {
  const std::string uri = file_uri(path);
#ifdef ZUVI_TEST_HOOKS
  if (OpenerRecorder* active = recorder.load()) {
    active->record("reveal " + uri);
    return {};
  }
#endif
  auto shown = show_items(uri, stop);
  if (shown || stop.stop_requested()) return shown;
  // Nobody shows it selected: open the containing folder instead.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : path;
  auto opened = launch_default_handler(file_uri(folder), stop);
  if (opened) return {};
  return std::unexpected(shown.error() + "; " + opened.error());
}

std::expected<void, std::string> open_with_default_handler(std::string_view uri) {
#ifdef ZUVI_TEST_HOOKS
  if (OpenerRecorder* active = recorder.load()) {
    active->record("open " + std::string(uri));
    return {};
  }
#endif
  return launch_default_handler(uri);
}

}  // namespace zuvi::platform
