// A timeline render whose FFmpeg floods its progress output, run as the
// window runs it: the command starts from the main loop, its progress goes
// through the page's channel sink to scripts run on the loop, and its answer
// comes back on the loop, while the page calls a synchronous command again
// and again.

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg/ffmpeg_home.hpp"
#include "gtk/owned_context.hpp"
#include "host/gtk/host_state.hpp"
#include "projects/workflow_file_roots.hpp"
#include "shell/runtime.hpp"
#include "support/flooding_ffmpeg.hpp"
#include "support/peak_memory.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::host {
namespace {

using test::drain_default_context;
using test::OwnedContext;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const fs::path kFfmpeg = "/usr/bin/ffmpeg";

// What the page takes to run one delivered script: pushing a script into the
// web view was measured at about 0.3 ms, so the stand-in page spends as long.
constexpr auto kScriptCost = 300us;

void spend(std::chrono::microseconds time) {
  const auto until = Clock::now() + time;
  while (Clock::now() < until) {
  }
}

// The page's side: each script it is given costs kScriptCost, until the
// test's deadline has passed (the loop then gets through what waits and the
// test can tell what went wrong).
struct StandInPage {
  std::string last_script;
  Clock::time_point deadline = Clock::time_point::max();
  void run(const std::string& script) {
    if (Clock::now() < deadline) spend(kScriptCost);
    last_script = script;
  }
};

class FloodedRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = std::make_unique<test::TempDir>();
    test::run_tool(kFfmpeg, {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "smptebars=size=640x360",
                             "-frames:v", "1", (*media_ / "still.png").native()});
  }
  static void TearDownTestSuite() { media_.reset(); }

  FloodedRender() {
    fs::create_directories(flow_ / "inputs");
    test::write_file(flow_ / "Flood.zvw", "{}");
    fs::copy_file(*media_ / "still.png", flow_ / "inputs" / "still.png");
  }

  // The machine's FFmpeg behind a wrapper whose first progress run floods
  // standard output with `flood` before its real work; every run notes when
  // it ended (nanoseconds since 1970).
  void use_flooding_ffmpeg(const std::string& flood) {
    const fs::path flooded = home_.root / "flooded";
    const fs::path wrapper =
        home_.script("ffmpeg", test::flood_before_first_progress(flooded, flood) + kFfmpeg.native() +
                                   " \"$@\"\nstatus=$?\n/bin/date +%s%N >> '" + ends_.native() + "'\nexit $status\n");
    test::write_file(home_.settings, R"({"ffmpegPath":")" + wrapper.native() + R"("})");
  }

  // When FFmpeg's last run ended.
  std::chrono::system_clock::time_point last_ffmpeg_end() const {
    std::ifstream in(ends_);
    long long last = 0;
    for (long long ns = 0; in >> ns;) last = std::max(last, ns);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(last)));
  }

  std::string render_body() const {
    const nlohmann::json clip = {{"kind", "image"},
                                 {"name", "Still"},
                                 {"asset", {{"path", (flow_ / "inputs" / "still.png").native()}}},
                                 {"startSeconds", 0},
                                 {"durationSeconds", 1}};
    const nlohmann::json timeline = {{"name", "Flood"},      {"aspectRatio", "16:9"},
                                     {"durationSeconds", 1}, {"fps", 30},
                                     {"resolution", "480p"}, {"tracks", {{{"kind", "video"}, {"clips", {clip}}}}}};
    return nlohmann::json{
        {"timeline", timeline}, {"workflowPath", (flow_ / "Flood.zvw").native()}, {"onProgress", "__CHANNEL__:21"}}
        .dump();
  }

  static std::unique_ptr<test::TempDir> media_;
  test::FfmpegHome home_;
  fs::path flow_ = home_.home / "Documents" / "Flood";
  fs::path ends_ = home_.root / "ends";
  StandInPage page_;
  PageChannelSink channels_{[this](const std::string& script) { page_.run(script); }};
  projects::WorkflowFileRoots roots_;
  shell::Runtime runtime_;
  shell::AppServices services_{channels_, roots_, runtime_,
                               [](const std::string&) -> std::expected<void, std::string> { return {}; }};
};

std::unique_ptr<test::TempDir> FloodedRender::media_;

// The page's synchronous calls while the render runs: one at a time, each
// posted to the loop as a page message arrives, timed until its answer.
class SyncCaller {
 public:
  explicit SyncCaller(shell::AppServices& services) : shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([shared = shared_, &services] { call_until_stopped(shared, services); });
  }
  ~SyncCaller() { stop(); }
  SyncCaller(const SyncCaller&) = delete;
  SyncCaller& operator=(const SyncCaller&) = delete;

  // A call still waiting counts as answered now.
  void stop() {
    {
      const std::lock_guard lock(shared_->mutex);
      shared_->stopped = true;
    }
    shared_->changed.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] int calls() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->calls;
  }
  [[nodiscard]] Clock::duration slowest() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->slowest;
  }

 private:
  // Shared with the calls on the loop, which may run after the caller stopped.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    int calls = 0;
    Clock::duration slowest{};
  };

  static void call_until_stopped(const std::shared_ptr<Shared>& shared, shell::AppServices& services) {
    std::unique_lock lock(shared->mutex);
    while (!shared->stopped) {
      const auto posted = Clock::now();
      auto answered = std::make_shared<bool>(false);
      later_on_main_loop([shared, &services, posted, answered] {
        shell::invoke_handler({"get_app_storage_settings", "{}", false, {}}, services,
                              [shared, posted, answered](CommandOutcome) {
                                const std::lock_guard inner(shared->mutex);
                                shared->slowest = std::max(shared->slowest, Clock::now() - posted);
                                ++shared->calls;
                                *answered = true;
                                shared->changed.notify_all();
                              });
      });
      shared->changed.wait(lock, [&] { return *answered || shared->stopped; });
      if (!*answered) {
        shared->slowest = std::max(shared->slowest, Clock::now() - posted);
        return;
      }
      // Paces the calls as a page's polling would.
      shared->changed.wait_for(lock, 10ms, [&] { return shared->stopped; });
    }
  }

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

TEST_F(FloodedRender, MemoryStaysFlatTheLoopAnswersAtOnceAndTheRenderRightAfterFfmpeg) {
  for (const test::StdoutFlood& c : test::stdout_floods("out_time_us=0")) {
    SCOPED_TRACE(c.name);
    fs::remove(home_.root / "flooded");
    fs::remove(ends_);
    use_flooding_ffmpeg(c.command);
    OwnedContext owned;
    ASSERT_TRUE(owned.acquired());
    drain_default_context();

    const test::PeakMemoryGrowth growth;
    ASSERT_TRUE(growth.usable());
    // The answer as it reaches the loop, and when.
    struct Answer {
      std::optional<CommandOutcome> outcome;
      std::chrono::system_clock::time_point at;
    };
    const auto answer = std::make_shared<Answer>();
    SyncCaller page_calls(services_);
    shell::invoke_handler({"render_timeline", render_body(), false, {}}, services_, [answer](CommandOutcome outcome) {
      on_main_loop([answer, outcome = std::move(outcome)]() mutable {
        answer->at = std::chrono::system_clock::now();
        answer->outcome = std::move(outcome);
      });
    });
    // The loop turns as the window's does, until the render's answer; the
    // deadline only ends a hang.
    const auto deadline = Clock::now() + 50s;
    page_.deadline = deadline;
    while (!answer->outcome && Clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    page_calls.stop();

    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    std::printf("%s: grew %llu KiB, %d calls, slowest %lld ms, answered %lld ms after FFmpeg's end\n", c.name.c_str(),
                static_cast<unsigned long long>(growth.bytes() >> 10), page_calls.calls(),
                static_cast<long long>(ms(page_calls.slowest())),
                static_cast<long long>(answer->outcome ? ms(answer->at - last_ffmpeg_end()) : -1));
    // Measured on two loaded cores: about 2 MiB grown, 17 ms for the slowest
    // call (129 ms once, on a machine loaded five times over) and the answer
    // at most 53 ms after FFmpeg's end; before merging and throttling, 625
    // MiB, a call that waited 29 s and no answer within the deadline.
    EXPECT_LT(growth.bytes(), 48u << 20);
    EXPECT_GT(page_calls.calls(), 0);
    EXPECT_LT(page_calls.slowest(), 500ms)
        << std::chrono::duration_cast<std::chrono::milliseconds>(page_calls.slowest()).count() << " ms";
    ASSERT_TRUE(answer->outcome) << "no answer";
    drain_default_context();
    ASSERT_TRUE(*answer->outcome) << answer->outcome->error();
    EXPECT_TRUE(fs::exists(home_.root / "flooded")) << "the flood ran";
    const auto late = answer->at - last_ffmpeg_end();
    EXPECT_LT(late, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(late).count() << " ms";
    EXPECT_EQ(page_.last_script, "window.__ZUVI_HOST__&&window.__ZUVI_HOST__.__deliver(21,1);");
  }
}

}  // namespace
}  // namespace zuvi::host
