// The end of the page that asked, as the dispatcher sees it: the downloads a
// page started end with it, as a cancel ends them, leaving no file under a
// real name; another page's go on; short commands of an ended page still
// finish, and their writes land whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/stop_gate.hpp"
#include "host/test_home.hpp"
#include "platform/files.hpp"
#include "shell/dispatch_fixture.hpp"
#include "shell/page_life.hpp"
#include "support/media_server.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using shell::PageLife;
using shell::PageWork;

// Counts the part files that downloads create, named or not.
std::atomic<int> staged_files{0};
void count_staging(platform::StagingStep step, const fs::path&) {
  if (step == platform::StagingStep::created) ++staged_files;
}

// The page that ends at the given moment of the next gated placement.
std::mutex ending_mutex;
std::shared_ptr<PageLife> page_to_end;
core::GateMoment end_at = core::GateMoment::deciding;
void end_page_at_moment(core::GateMoment moment) {
  std::shared_ptr<PageLife> page;
  {
    std::lock_guard lock(ending_mutex);
    if (moment != end_at) return;
    page = std::exchange(page_to_end, nullptr);
  }
  if (page) page->end();
}

// The regular files below `folder`, relative; none when it does not exist.
std::vector<std::string> files_below(const fs::path& folder) {
  std::vector<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).native());
  }
  return files;
}

class PageStop : public DispatchFixture {
 protected:
  PageStop() {
    // A free gibibyte for the dependency's and the cache's disk checks.
    home_.env.set("ZUVI_TEST_FREE_BYTES", "1073741824");
    fs::create_directories(flow_);
    write_file(document(), "{}");
    staged_files = 0;
    platform::set_staging_observer(&count_staging);
    // 64 KiB of the body, then nothing more until the client leaves.
    MediaResponse stalled;
    stalled.pieces = {std::string(64 * 1024, 'x')};
    stalled.stall = true;
    stalled.headers = {{"Content-Type", "image/png"}};
    server_.route("/stalled.png", stalled);
  }
  ~PageStop() override {
    runtime_.shutdown();
    platform::set_staging_observer(nullptr);
    core::set_stop_gate_observer(nullptr);
  }

  [[nodiscard]] std::string document() const { return (flow_ / "Trip.zvw").native(); }

  std::future<zuvi::CommandOutcome> start(const std::shared_ptr<PageLife>& page, std::string command, std::string body) {
    auto promise = std::make_shared<std::promise<zuvi::CommandOutcome>>();
    auto future = promise->get_future();
    shell::Invocation invocation{std::move(command), std::move(body), false, {}};
    invocation.page = page;
    shell::invoke_handler(std::move(invocation), services_,
                          [promise](zuvi::CommandOutcome outcome) { promise->set_value(std::move(outcome)); });
    return future;
  }

  static std::string answer_of(std::future<zuvi::CommandOutcome>& answer, std::chrono::seconds limit = 20s) {
    if (answer.wait_for(limit) != std::future_status::ready) return "<no answer>";
    auto outcome = answer.get();
    return outcome ? "<ok: " + outcome->data + ">" : outcome.error();
  }

  // Waits until `count` part files were made, or the server took `hits` requests.
  static bool within_seconds(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  TestHome home_;
  fs::path flow_ = home_.home / "Documents" / "Trip";
  MediaServer server_;
};

TEST_F(PageStop, EndsEveryDownloadOfThePageAndLeavesNoFileUnderARealName) {
  struct Case {
    const char* command;
    json body;
    fs::path folder;      // where its file would land
    bool streams_to_file;  // a part file shows that its body flows
  };
  const std::string url = server_.url("/stalled.png");
  const fs::path cache = home_.cache / "studio.zuvi.desktop" / "cloud-media";
  const std::vector<Case> cases = {
      {"download_output_media",
       {{"workflowPath", document()}, {"name", "shot.png"}, {"kind", "image"}, {"url", url}, {"onProgress", "__CHANNEL__:1"}},
       flow_ / "outputs", true},
      {"download_workflow_dependency",
       {{"workflowPath", document()}, {"name", "shot.png"}, {"url", url}, {"onProgress", "__CHANNEL__:2"}},
       flow_ / "inputs", true},
      {"cache_cloud_media", {{"key", "shot"}, {"url", url}, {"onProgress", "__CHANNEL__:3"}}, cache, true},
      {"download_url_to_file", {{"url", url}, {"targetPath", (home_.outside / "saved" / "shot.png").native()}},
       home_.outside / "saved", true},
      {"download_url_bytes", {{"url", url}}, home_.outside, false},
  };
  int hits = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const int staged = staged_files;
    auto page = std::make_shared<PageLife>();
    auto answer = start(page, c.command, c.body.dump());
    ++hits;
    ASSERT_TRUE(within_seconds([&] { return server_.hits("/stalled.png") >= hits; }));
    if (c.streams_to_file) {
      ASSERT_TRUE(within_seconds([&] { return staged_files > staged; })) << "no part file";
    }

    const auto ended = std::chrono::steady_clock::now();
    const shell::StoppedWork stopped = page->end();
    EXPECT_EQ(stopped.count(PageWork::media_download), 1U);
    EXPECT_EQ(stopped.count(PageWork::timeline_export), 0U);
    const std::string text = answer_of(answer);
    EXPECT_TRUE(text.ends_with("The transfer was stopped.")) << text;
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 5s) << "it ended with its page, not by a time-out";
    // The part file went as a cancel's does; nothing took a real name.
    EXPECT_EQ(files_below(c.folder), std::vector<std::string>{}) << "below " << c.folder;
    EXPECT_TRUE(page->end().empty()) << "told once";
  }
}

// The page ends once a body is whole, at the last moment before its file
// would take its real name, or right after it has. Either the download
// answers stopped and nothing has a real name, or it has finished: its file
// is in place and it answers so. Never a file placed for a download that
// answered stopped.
TEST_F(PageStop, APageEndingAsTheFileIsPlacedFindsItNotPlacedOrFinished) {
  server_.route("/whole.png", MediaResponse::body(std::string(64 * 1024, 'w'), "image/png"));
  struct Case {
    const char* command;
    json body;
    fs::path folder;  // where its file lands
  };
  const std::string url = server_.url("/whole.png");
  const std::vector<Case> cases = {
      {"download_output_media",
       {{"workflowPath", document()}, {"name", "shot.png"}, {"kind", "image"}, {"url", url}, {"onProgress", "__CHANNEL__:1"}},
       flow_ / "outputs"},
      {"download_workflow_dependency",
       {{"workflowPath", document()}, {"name", "shot.png"}, {"url", url}, {"onProgress", "__CHANNEL__:2"}},
       flow_ / "inputs"},
      {"cache_cloud_media",
       {{"key", "shot"}, {"url", url}, {"onProgress", "__CHANNEL__:3"}},
       home_.cache / "studio.zuvi.desktop" / "cloud-media"},
      {"download_url_to_file", {{"url", url}, {"targetPath", (home_.outside / "saved" / "shot.png").native()}},
       home_.outside / "saved"},
  };
  core::set_stop_gate_observer(&end_page_at_moment);
  for (const core::GateMoment moment : {core::GateMoment::deciding, core::GateMoment::ran}) {
    const bool before = moment == core::GateMoment::deciding;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.command) + (before ? ", ended before the placement" : ", ended after it"));
      fs::remove_all(c.folder);
      auto page = std::make_shared<PageLife>();
      {
        std::lock_guard lock(ending_mutex);
        page_to_end = page;
        end_at = moment;
      }
      auto answer = start(page, c.command, c.body.dump());
      const std::string text = answer_of(answer);
      {
        std::lock_guard lock(ending_mutex);
        EXPECT_EQ(page_to_end, nullptr) << "the page did not end at that moment";
        page_to_end = nullptr;
      }
      if (before) {
        EXPECT_TRUE(text.ends_with("The transfer was stopped.")) << text;
        EXPECT_EQ(files_below(c.folder), std::vector<std::string>{});
      } else {
        EXPECT_TRUE(text.starts_with("<ok: ")) << text;
        const auto files = files_below(c.folder);
        ASSERT_EQ(files.size(), 1U);
        EXPECT_EQ(fs::file_size(c.folder / files.front()), 64U * 1024);
      }
    }
  }
  core::set_stop_gate_observer(nullptr);
}

TEST_F(PageStop, AnotherPagesDownloadGoesOn) {
  MediaResponse slow;
  slow.pieces = std::vector<std::string>(10, std::string(4096, 'y'));
  slow.piece_delay = 100ms;
  server_.route("/slow.png", slow);
  auto dead = std::make_shared<PageLife>();
  auto living = std::make_shared<PageLife>();
  const auto body = [&](const std::string& path, const std::string& name) {
    return json{{"workflowPath", document()}, {"name", name}, {"kind", "image"}, {"url", server_.url(path)},
                {"onProgress", "__CHANNEL__:4"}}
        .dump();
  };
  auto stopped_answer = start(dead, "download_output_media", body("/stalled.png", "dead.png"));
  auto going_answer = start(living, "download_output_media", body("/slow.png", "living.png"));
  ASSERT_TRUE(within_seconds([&] { return staged_files >= 2; }));

  EXPECT_EQ(dead->end().count(PageWork::media_download), 1U);
  EXPECT_TRUE(answer_of(stopped_answer).ends_with("The transfer was stopped."));
  const std::string going = answer_of(going_answer);
  EXPECT_TRUE(going.starts_with("<ok: ")) << going;
  EXPECT_EQ(files_below(flow_ / "outputs"), std::vector<std::string>{"living.png"});
  EXPECT_EQ(fs::file_size(flow_ / "outputs" / "living.png"), 10U * 4096);
}

// What a page asked for just before it ended may start only after its end:
// its writes still land whole, while its long work stops at once.
TEST_F(PageStop, ShortCommandsOfAnEndedPageStillFinish) {
  auto page = std::make_shared<PageLife>();
  EXPECT_TRUE(page->end().empty());

  const std::string session = R"({"kind":"zuvi-studio.workspace-session","schemaVersion":"1.0"})";
  auto session_answer = start(page, "write_workspace_session", json{{"content", session}}.dump());
  const std::string saved = (home_.home / "Documents" / "Saved" / "Saved.zvw").native();
  auto save_answer =
      start(page, "save_workflow_package", json{{"source", document()}, {"destination", saved}, {"content", R"({"kind":"zuvi.workflow","schemaVersion":"1.0"})"}}.dump());
  auto download_answer = start(page, "download_output_media",
                               json{{"workflowPath", document()}, {"name", "late.png"}, {"kind", "image"},
                                    {"url", server_.url("/stalled.png")}, {"onProgress", "__CHANNEL__:5"}}
                                   .dump());

  EXPECT_EQ(answer_of(session_answer), "<ok: null>");
  EXPECT_EQ(read_file(home_.config / "studio.zuvi.desktop" / "workspace-session.json"), session);
  const std::string save = answer_of(save_answer);
  EXPECT_TRUE(save.starts_with("<ok: ")) << save;
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(answer_of(download_answer, 5s), "job was cancelled");
  EXPECT_EQ(server_.hits("/stalled.png"), 0) << "stopped before its request";
  EXPECT_TRUE(page->end().empty()) << "what starts after the end is not counted";
}

}  // namespace
}  // namespace zuvi::test
