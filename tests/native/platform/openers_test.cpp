#include "platform/openers.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

extern char** environ;

namespace zuvi::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(FileUri, PercentEncodesEverythingButUnreservedCharactersAndSlashes) {
  EXPECT_EQ(file_uri("/home/a/b.png"), "file:///home/a/b.png");
  EXPECT_EQ(file_uri("/tmp/a b/#1?x=%y"), "file:///tmp/a%20b/%231%3Fx%3D%25y");
  EXPECT_EQ(file_uri("/d/caf\xC3\xA9~_-.txt"), "file:///d/caf%C3%A9~_-.txt");
  EXPECT_EQ(file_uri("/d/\xFF\n"), "file:///d/%FF%0A");
}

// A private session bus (dbus-daemon) for the length of one test.
class PrivateBus {
 public:
  explicit PrivateBus(const fs::path& folder) {
    address_ = "unix:path=" + (folder / "bus").string();
    std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork",
                                     "--nopidfile", "--address=" + address_};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pid_ > 0 && !fs::exists(folder / "bus") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] bool running() const { return pid_ > 0; }
  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// Serves org.freedesktop.FileManager1 on the bus from a thread of its own and
// records each ShowItems call.
class FakeFileManager {
 public:
  explicit FakeFileManager(const std::string& address) {
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return ready_ || failed_; });
  }
  ~FakeFileManager() {
    if (loop_ != nullptr) g_main_loop_quit(loop_);
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] bool ready() {
    std::lock_guard lock(mutex_);
    return ready_;
  }
  std::optional<std::pair<std::vector<std::string>, std::string>> wait_for_call() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return call_.has_value(); });
    return call_;
  }

 private:
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_pointer) {
    auto* self = static_cast<FakeFileManager*>(self_pointer);
    if (g_strcmp0(method, "ShowItems") == 0) {
      GVariantIter* uris = nullptr;
      const gchar* startup = nullptr;
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      std::vector<std::string> list;
      const gchar* uri = nullptr;
      while (g_variant_iter_next(uris, "&s", &uri)) list.emplace_back(uri);
      g_variant_iter_free(uris);
      {
        std::lock_guard lock(self->mutex_);
        self->call_.emplace(std::move(list), startup);
      }
      self->changed_.notify_all();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = nullptr;
    guint registration = 0;
    if (connection != nullptr) {
      node = g_dbus_node_info_new_for_xml(
          "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
          "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
          "</method></interface></node>",
          nullptr);
      static const GDBusInterfaceVTable vtable = {&FakeFileManager::on_method_call, nullptr, nullptr, {}};
      registration = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                       node->interfaces[0], &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      if (reply != nullptr) g_variant_unref(reply);
    }
    loop_ = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(mutex_);
      (connection != nullptr && registration != 0 ? ready_ : failed_) = true;
    }
    changed_.notify_all();
    if (connection != nullptr) g_main_loop_run(loop_);
    if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (connection != nullptr) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    if (error != nullptr) g_error_free(error);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool failed_ = false;
  std::optional<std::pair<std::vector<std::string>, std::string>> call_;
};

TEST(RevealInFileManager, AsksTheFileManagerOverTheSessionBus) {
  test::TempDir dir;
  PrivateBus bus(dir.path());
  if (!bus.running()) GTEST_SKIP() << "dbus-daemon is not available";
  FakeFileManager manager(bus.address());
  ASSERT_TRUE(manager.ready());

  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  test::write_file(dir / "shown file.txt", "x");
  auto shown = reveal_in_file_manager(dir / "shown file.txt");
  if (saved != nullptr) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ASSERT_TRUE(shown) << shown.error();

  auto call = manager.wait_for_call();
  ASSERT_TRUE(call);
  EXPECT_EQ(call->first, std::vector<std::string>{file_uri(dir / "shown file.txt")});
  EXPECT_EQ(call->second, "");
}

}  // namespace
}  // namespace zuvi::platform
