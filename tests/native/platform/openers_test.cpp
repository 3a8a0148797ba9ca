#include "platform/openers.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/test_home.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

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

// A session bus (dbus-daemon) of the test's own for the length of one test.
// Its configuration is the test's too, with one service folder that holds
// nothing: a daemon started with the standard session configuration would
// activate what the machine has installed (a desktop's file manager answers
// FileManager1), and a test would then see the machine instead of the
// desktop it built.
class PrivateBus {
 public:
  explicit PrivateBus(const fs::path& folder) {
    address_ = "unix:path=" + (folder / "bus").string();
    fs::create_directories(folder / "services");
    const fs::path config = folder / "bus.conf";
    test::write_file(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>" + address_ + "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <servicedir>" + (folder / "services").string() + "</servicedir>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n");
    // The daemon prints its address once it is set up and about to take
    // clients; its socket exists before that, when a connection is still
    // refused or its greeting left unanswered. A loaded machine may take
    // seconds to start it.
    daemon_.emplace("dbus-daemon", std::vector<std::string>{"--config-file=" + config.string(), "--nofork",
                                                            "--nopidfile", "--print-address=1"});
    listening_ = daemon_->started() && daemon_->next_line(60s).has_value();
  }

  // scripts/deps.sh installs dbus-daemon: a bus that does not come up is a
  // failure of the test, never a reason to leave its cases out.
  [[nodiscard]] bool running() const { return listening_; }
  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  std::optional<test::ChildProcess> daemon_;
  bool listening_ = false;
  std::string address_;
};

// Serves org.freedesktop.FileManager1 on the bus from a thread of its own and
// records each ShowItems call.
class FakeFileManager {
 public:
  // A refusing one answers every ShowItems with an error, as a file manager
  // that cannot show the item does.
  explicit FakeFileManager(const std::string& address, bool refuse = false)
      : refuse_(refuse), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 60s, [&] { return ready_ || failed_; });
  }
  ~FakeFileManager() {
    // Queued on the loop's own context, the quit ends the loop whether it
    // runs already or starts later, when its set-up was slow.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_,
        nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    if (thread_.joinable()) thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;
  [[nodiscard]] bool ready() {
    std::lock_guard lock(mutex_);
    return ready_;
  }
  [[nodiscard]] bool called() {
    std::lock_guard lock(mutex_);
    return call_.has_value();
  }
  std::optional<std::pair<std::vector<std::string>, std::string>> wait_for_call() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 60s, [&] { return call_.has_value(); });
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
      if (self->refuse_) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "cannot show it");
        return;
      }
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve(const std::string& address) {
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = nullptr;
    guint registration = 0;
    bool named = false;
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
          60000, nullptr, nullptr);
      if (reply != nullptr) {
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        named = answer == 1;  // the primary owner
        g_variant_unref(reply);
      }
    }
    {
      std::lock_guard lock(mutex_);
      (registration != 0 && named ? ready_ : failed_) = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (connection != nullptr) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    if (error != nullptr) g_error_free(error);
    g_main_context_pop_thread_default(context_);
  }

  bool refuse_ = false;
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool failed_ = false;
  std::optional<std::pair<std::vector<std::string>, std::string>> call_;
};

// The data folders of a machine with a desktop file manager installed, named
// in the environment for the object's life: a D-Bus service that activates
// it for FileManager1 (it fails to start, as a removed program's leftover
// service file does) and the default handler for folders. Nothing of it may
// answer a test that built a desktop of its own.
class MachineWithAFileManager {
 public:
  MachineWithAFileManager() {
    fs::create_directories(dir_ / "dbus-1" / "services");
    fs::create_directories(dir_ / "applications");
    test::write_file(dir_ / "dbus-1" / "services" / "files.service",
                     "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=/bin/false\n");
    test::write_file(dir_ / "applications" / "files.desktop",
                     "[Desktop Entry]\nType=Application\nName=Files\nExec=/bin/false %U\nMimeType=inode/directory;\n");
    test::write_file(dir_ / "applications" / "mimeapps.list", "[Default Applications]\ninode/directory=files.desktop\n");
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    env_.set("XDG_DATA_DIRS", dir_.path().string() + ":" + (data_dirs != nullptr ? data_dirs : "/usr/local/share:/usr/share"));
    env_.set("XDG_DATA_HOME", dir_.path().string());
  }

 private:
  test::TempDir dir_;
  test::ScopedEnv env_;
};

TEST(RevealInFileManager, AsksTheFileManagerOverTheSessionBus) {
  test::TempDir dir;
  PrivateBus bus(dir.path());
  ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
  FakeFileManager manager(bus.address());
  ASSERT_TRUE(manager.ready());

  test::write_file(dir / "shown file.txt", "x");
  std::expected<void, std::string> shown;
  {
    test::ScopedEnv env;
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    shown = reveal_in_file_manager(dir / "shown file.txt");
  }
  ASSERT_TRUE(shown) << shown.error();

  auto call = manager.wait_for_call();
  ASSERT_TRUE(call);
  EXPECT_EQ(call->first, std::vector<std::string>{file_uri(dir / "shown file.txt")});
  EXPECT_EQ(call->second, "");
}

// A desktop where nobody serves FileManager1 and GIO knows no handler for
// folders, so that a reveal falls to xdg-open: the one on PATH is a script of
// the test's that notes its process id and arguments and then ends as told
// ("exit 4", "exec /bin/sleep 60", ...), or there is none at all.
class BareDesktop {
 public:
  BareDesktop() {
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "no-applications");
    env_.set("PATH", (dir_ / "bin").string());
    env_.set("XDG_DATA_HOME", (dir_ / "no-applications").string());
    env_.set("XDG_DATA_DIRS", (dir_ / "no-applications").string());
    env_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "no-bus").string());
  }
  ~BareDesktop() = default;
  BareDesktop(const BareDesktop&) = delete;
  BareDesktop& operator=(const BareDesktop&) = delete;

  [[nodiscard]] const test::TempDir& dir() const { return dir_; }

  void use_bus(const std::string& address) { env_.set("DBUS_SESSION_BUS_ADDRESS", address); }

  void install_opener(const std::string& ending) {
    const fs::path script = dir_ / "bin" / "xdg-open";
    const std::string noted = (dir_ / "opened").string();
    test::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$$\" \"$@\" > '" + noted + ".tmp' && /bin/mv '" + noted +
                                 ".tmp' '" + noted + "'\n" + ending + "\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  // The opener's process id and arguments, once it has noted them.
  std::optional<std::vector<std::string>> opener_call() const {
    if (!fs::exists(dir_ / "opened")) return std::nullopt;
    std::vector<std::string> lines;
    std::istringstream in(test::read_file(dir_ / "opened"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Its arguments alone.
  std::optional<std::vector<std::string>> opener_arguments() const {
    auto call = opener_call();
    if (call && !call->empty()) call->erase(call->begin());
    return call;
  }

 private:
  test::TempDir dir_;
  test::ScopedEnv env_;
};

enum class Bus { none, without_file_manager, refusing_file_manager, answering_file_manager };

// Where neither the file manager nor the opener shows the item, the reveal
// fails with both reasons; where either does, it succeeds, and the opener
// only runs when the file manager did not show it.
TEST(RevealInFileManager, FailsWithTheReasonsWhenNeitherTheFileManagerNorTheOpenerShowsIt) {
  struct Case {
    const char* name;
    Bus bus;
    std::optional<std::string> opener;  // the end of the fake xdg-open; none: no xdg-open at all
    std::string error;                  // empty: the reveal succeeds
    bool opener_runs;
  };
  const std::vector<Case> cases = {
      {"failing opener", Bus::none, "exit 4", "no session bus; xdg-open exited with status 4", true},
      {"opener killed", Bus::none, "kill -9 $$", "no session bus; xdg-open was ended by a signal", true},
      {"opener that opens the folder", Bus::none, "exit 0", "", true},
      {"no file manager on the bus", Bus::without_file_manager, "exit 3",
       "no file manager on the session bus; xdg-open exited with status 3", true},
      {"file manager that refuses", Bus::refusing_file_manager, "exit 4",
       "the file manager did not show it: GDBus.Error:org.freedesktop.DBus.Error.Failed: cannot show it; "
       "xdg-open exited with status 4",
       true},
      {"file manager that refuses, opener that opens", Bus::refusing_file_manager, "exit 0", "", true},
      {"file manager that shows it", Bus::answering_file_manager, "exit 4", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bus starts before the desktop narrows PATH, amid a machine that
    // has a file manager installed.
    MachineWithAFileManager machine;
    test::TempDir bus_dir;
    std::optional<PrivateBus> bus;
    if (c.bus != Bus::none) {
      bus.emplace(bus_dir.path());
      ASSERT_TRUE(bus->running()) << "dbus-daemon did not start";
    }
    BareDesktop desktop;
    std::optional<FakeFileManager> manager;
    if (bus) {
      desktop.use_bus(bus->address());
      if (c.bus != Bus::without_file_manager) {
        manager.emplace(bus->address(), c.bus == Bus::refusing_file_manager);
        ASSERT_TRUE(manager->ready());
      }
    }
    if (c.opener) desktop.install_opener(*c.opener);
    fs::create_directories(desktop.dir() / "shown folder");
    test::write_file(desktop.dir() / "shown folder" / "clip #1.mp4", "x");

    auto shown = reveal_in_file_manager(desktop.dir() / "shown folder" / "clip #1.mp4");
    if (c.error.empty()) {
      EXPECT_TRUE(shown) << shown.error();
    } else {
      ASSERT_FALSE(shown);
      EXPECT_EQ(shown.error(), c.error);
    }
    if (c.opener_runs) {
      // The folder opens, not the file.
      EXPECT_EQ(desktop.opener_arguments(), std::vector<std::string>{file_uri(desktop.dir() / "shown folder")});
    } else {
      EXPECT_EQ(desktop.opener_call(), std::nullopt);
    }
    if (manager) {
      EXPECT_TRUE(manager->called());
    }
  }
}

TEST(RevealInFileManager, WithoutAnyOpenerFailsWithTheDesktopsOwnReason) {
  BareDesktop desktop;
  test::write_file(desktop.dir() / "a.png", "x");
  auto shown = reveal_in_file_manager(desktop.dir() / "a.png");
  ASSERT_FALSE(shown);
  // GIO's own words (in the user's language) follow the bus's.
  EXPECT_TRUE(shown.error().starts_with("no session bus; ")) << shown.error();
  EXPECT_GT(shown.error().size(), std::string("no session bus; ").size());
}

// An opener that runs a file manager in its own foreground never ends: once
// it has run for a while without failing, the folder counts as shown.
TEST(RevealInFileManager, AnOpenerStillRunningAfterAWhileCountsAsShown) {
  BareDesktop desktop;
  desktop.install_opener("exec /bin/sleep 60");
  test::write_file(desktop.dir() / "a.png", "x");
  auto shown = reveal_in_file_manager(desktop.dir() / "a.png");
  EXPECT_TRUE(shown) << shown.error();
  const auto call = desktop.opener_call();
  ASSERT_TRUE(call && call->size() == 2);
  EXPECT_EQ(call->back(), file_uri(desktop.dir().path()));
  // Still running: it goes with the test.
  const pid_t opener = std::stoi(call->front());
  EXPECT_EQ(::kill(opener, 0), 0);
  ::kill(opener, SIGKILL);
}

// The command answers the failure in the opener's words, so that the page can
// say why nothing opened.
class RevealThroughDispatcher : public test::DispatchFixture {};

TEST_F(RevealThroughDispatcher, AnswersFailedToRevealWithTheReasons) {
  BareDesktop desktop;
  desktop.install_opener("exit 4");
  test::write_file(desktop.dir() / "out.png", "x");
  const std::string path = fs::canonical(desktop.dir() / "out.png").string();
  auto revealed = call("reveal_output_file", nlohmann::json{{"path", path}}.dump());
  ASSERT_FALSE(revealed);
  EXPECT_EQ(revealed.error(), "Failed to reveal '" + path + "': no session bus; xdg-open exited with status 4");
}

}  // namespace
}  // namespace zuvi::platform
