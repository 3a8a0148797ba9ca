#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_update/studio_update.hpp"
#include "host/test_home.hpp"
#include "host/updater.hpp"
#include "platform/known_folders.hpp"
#include "shell/dispatch_fixture.hpp"
#include "shell/page_life.hpp"
#include "support/cut_replies.hpp"
#include "support/media_server.hpp"
#include "support/temp_dir.hpp"
#include "support/update_signing.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kEtag = "\"pkg-1\"";

// An installer that writes what it was started with, and the permission bits
// of itself and of its folder, to the marker file (whole, by a rename).
std::string installer_script(const fs::path& marker) {
  std::string script =
      "#!/bin/sh\n{ printf '%s\\n' \"$@\"; stat -c '%a' \"$0\"; stat -c '%a' \"$(dirname \"$0\")\"; } > '" +
      marker.string() + ".tmp' && mv '" + marker.string() + ".tmp' '" + marker.string() + "'\nexit 0\n";
  // Enough body for a transfer that can be cut part-way.
  for (int line = 0; line < 40; ++line) script += "#" + std::string(4999, 'a' + line % 26) + "\n";
  return script;
}

class InstallStudioUpdate : public DispatchFixture {
 protected:
  InstallStudioUpdate() {
    keys_ = make_signing_key(keys_dir_.path());
    other_ = make_signing_key(keys_dir_.path());
    package_ = installer_script(marker_);
    write_file(package_file_, package_);
    signature_ = sign_file(keys_, package_file_);
    use_key(keys_.public_key);
  }

  void use_key(const std::string& key) {
    app_config::UpdaterSettings settings;
    settings.install_mode = "passive";
    settings.public_key = key;
    updater_ = std::make_unique<host::Updater>(
        settings, "0.1.70", [this] { return installer_folder_(); }, [this] { ++exit_requests_; });
    services_.updater = updater_->access();
  }

  std::uint32_t offer(const std::string& signature) {
    return updater_->offer({"0.1.71",
                            signature,
                            server_.url("/media/pkg"),
                            {{"x-zuvi-client-id", "studio-1"}, {"x-zuvi-update-channel", "public"}},
                            std::nullopt,
                            false});
  }

  static std::string install_body(std::uint32_t rid) {
    return R"({"updateRid":)" + std::to_string(rid) + R"(,"onEvent":"__CHANNEL__:9"})";
  }

  MediaResponse whole() const {
    MediaResponse response = MediaResponse::body(package_, "application/octet-stream");
    response.headers.emplace_back("ETag", kEtag);
    return response;
  }

  // The whole package in pieces of 20 kB, 100 ms apart: a download that is
  // still running when the test acts on it.
  MediaResponse slow() const {
    MediaResponse response = whole();
    response.pieces.clear();
    for (std::size_t at = 0; at < package_.size(); at += 20'000) response.pieces.push_back(package_.substr(at, 20'000));
    response.piece_delay = std::chrono::milliseconds(100);
    return response;
  }

  MediaResponse rest_from(std::size_t offset) const {
    MediaResponse response;
    response.status = 206;
    response.headers = {
        {"ETag", kEtag},
        {"Content-Range", "bytes " + std::to_string(offset) + "-" + std::to_string(package_.size() - 1) + "/" +
                              std::to_string(package_.size())}};
    response.pieces.push_back(package_.substr(offset));
    return response;
  }

  std::vector<json> events() const {
    std::vector<json> out;
    for (const auto& [channel, message] : channels_.messages()) {
      EXPECT_EQ(channel, 9u);
      out.push_back(json::parse(message));
    }
    return out;
  }

  fs::path cache() const { return home_.data / "studio.zuvi.desktop" / "studio-updates"; }

  // The started installer runs on its own: its marker appears when it is done.
  std::string wait_for_marker() const {
    for (int tries = 0; tries < 200 && !fs::exists(marker_); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fs::exists(marker_) ? read_file(marker_) : "<no marker>";
  }

  TestHome home_;
  TempDir keys_dir_;
  TempDir work_;
  fs::path marker_ = work_ / "marker";
  fs::path package_file_ = work_ / "package";
  SigningKey keys_;
  SigningKey other_;
  std::string package_;
  std::string signature_;
  MediaServer server_;
  std::unique_ptr<host::Updater> updater_;
  std::atomic<int> exit_requests_{0};
  // The folder the updater writes the installer below. The install step asks
  // for it first, inside the step and before the installer is written: a
  // test may act there.
  std::function<std::expected<fs::path, std::string>()> installer_folder_ = [] {
    return platform::known_folder(platform::KnownFolder::app_data);
  };

  void TearDown() override { app_update::set_verification_observer(nullptr); }
};

TEST_F(InstallStudioUpdate, DownloadsChecksAndStartsTheInstallerThenAsksToExit) {
  server_.route("/media/pkg", whole());
  const auto outcome = call("install_studio_update", install_body(offer(signature_)));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->data, "null");

  const auto sent = events();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.back(), json({{"event", "installing"}}));
  const json last_progress = sent[sent.size() - 2];
  EXPECT_EQ(last_progress,
            json({{"event", "progress"}, {"receivedBytes", package_.size()}, {"totalBytes", package_.size()}}));
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_EQ(sent[i].at("event"), "progress");
  EXPECT_EQ(channels_.messages().back().second, R"({"event":"installing"})");

  // Started with the install mode, from a file and folder only its owner can use.
  EXPECT_EQ(wait_for_marker(), "--passive\n700\n700\n");
  EXPECT_EQ(exit_requests_.load(), 1);
  EXPECT_TRUE(updater_->exiting());
  EXPECT_EQ(entries_of(cache()), (std::vector<std::string>{"download.lock"}));

  const auto request = server_.requests().at(0);
  EXPECT_EQ(request.header("Accept"), "application/octet-stream");
  EXPECT_EQ(request.header("x-zuvi-client-id"), "studio-1");
  EXPECT_EQ(request.header("x-zuvi-update-channel"), "public");
}

TEST_F(InstallStudioUpdate, APackageThatFailsTheCheckIsDroppedAndNeverStarted) {
  server_.route("/media/pkg", whole());
  for (const bool bad_key : {false, true}) {
    SCOPED_TRACE(bad_key ? "a verifying key that is not Base64" : "signed with another key");
    if (bad_key) use_key("not*base64");
    const std::string signature = bad_key ? signature_ : sign_file(other_, package_file_);
    const int hits = server_.hits("/media/pkg");
    EXPECT_EQ(error_of("install_studio_update", install_body(offer(signature))),
              "The update package signature could not be verified.");
    // The download ran to its end before the check.
    EXPECT_EQ(server_.hits("/media/pkg"), hits + 1);
    EXPECT_EQ(events().back(),
              json({{"event", "progress"}, {"receivedBytes", package_.size()}, {"totalBytes", package_.size()}}));
    EXPECT_EQ(entries_of(cache()), (std::vector<std::string>{"download.lock"}));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(marker_));
  EXPECT_EQ(exit_requests_.load(), 0);
}

// A package reply that breaks off, or whose length cannot be read, is a
// failed download: the short file is never checked or handed to the
// installer, and its bytes stay in the cache for the next attempt. (The
// command answers only after the installer would have been started, so
// nothing can start it later.)
TEST_F(InstallStudioUpdate, APackageCutShortIsNeitherCheckedNorStarted) {
  const std::uint32_t rid = offer(signature_);
  for (const CutReply& cut : cut_replies()) {
    SCOPED_TRACE(cut.name);
    server_.route("/media/pkg", cut.response);
    EXPECT_EQ(error_of("install_studio_update", install_body(rid)), "Update download failed: " + cut.detail);
    EXPECT_EQ(fs::exists(cache() / "download.part"), !cut.fails_in_head);
    if (!cut.fails_in_head) {
      EXPECT_EQ(read_file(cache() / "download.part"), "hello");
    }
    fs::remove(cache() / "download.part");
    fs::remove(cache() / "download.json");
  }
  for (const json& event : events()) EXPECT_EQ(event.at("event"), "progress");
  EXPECT_FALSE(fs::exists(marker_));
  EXPECT_EQ(exit_requests_.load(), 0);
}

TEST_F(InstallStudioUpdate, RefusesBeforeTouchingTheDisk) {
  EXPECT_EQ(error_of("install_studio_update", install_body(7)), "The resource id 7 is invalid.");
  use_key("");
  EXPECT_EQ(error_of("install_studio_update", install_body(offer(signature_))),
            "The update verifying key is not configured.");
  EXPECT_FALSE(fs::exists(cache()));
  EXPECT_EQ(server_.total_hits(), 0);
  EXPECT_TRUE(channels_.messages().empty());
}

TEST_F(InstallStudioUpdate, ASecondInstallWhileOneRunsIsRefused) {
  server_.route("/media/pkg", slow());
  const std::uint32_t rid = offer(signature_);

  auto first = std::async(std::launch::async, [&] { return call("install_studio_update", install_body(rid)); });
  while (server_.hits("/media/pkg") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(error_of("install_studio_update", install_body(rid)), "Another Studio update is using the download cache.");
  const auto outcome = first.get();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(server_.hits("/media/pkg"), 1);
  EXPECT_EQ(wait_for_marker(), "--passive\n700\n700\n");
}

// The page that asked for the update ended: the download stops as a
// failure stops it, keeping what came in the cache, and no installer starts.
TEST_F(InstallStudioUpdate, EndsWithThePageThatAskedForItAndStartsNothing) {
  server_.route("/media/pkg", slow());
  auto page = std::make_shared<shell::PageLife>();
  auto answer = start("install_studio_update", install_body(offer(signature_)), page);
  const fs::path part = cache() / "download.part";
  while (!fs::exists(part) || fs::file_size(part) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  EXPECT_EQ(page->end().count(shell::PageWork::update_download), 1U);
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto outcome = answer.get();
  ASSERT_FALSE(outcome);
  const auto kept = fs::file_size(part);
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, package_.size());
  EXPECT_EQ(exit_requests_.load(), 0);
  EXPECT_FALSE(updater_->exiting());
  EXPECT_FALSE(fs::exists(marker_)) << "an installer ran";
  for (const auto& [channel, message] : channels_.messages()) EXPECT_NE(message, R"({"event":"installing"})");
}

// The page to end while the package's signature is checked.
std::shared_ptr<shell::PageLife> page_ending_in_check;
void end_page_in_check() {
  if (auto page = std::exchange(page_ending_in_check, nullptr)) page->end();
}

// The page that asked ends while the complete package's signature is
// checked: the check runs on, the install is refused as cancelled and no
// installer starts, and the package stays in the cache, so the next install
// of the same update checks it again instead of fetching it anew.
TEST_F(InstallStudioUpdate, APageThatEndsDuringTheCheckLeavesThePackageForTheNextInstall) {
  server_.route("/media/pkg", whole());
  const std::uint32_t rid = offer(signature_);
  auto page = std::make_shared<shell::PageLife>();
  page_ending_in_check = page;
  app_update::set_verification_observer(&end_page_in_check);
  auto answer = start("install_studio_update", install_body(rid), page);
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  app_update::set_verification_observer(nullptr);
  EXPECT_EQ(page_ending_in_check, nullptr) << "the page did not end during the check";
  const auto outcome = answer.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "job was cancelled");
  ASSERT_TRUE(fs::exists(cache() / "download.part")) << "the checked package was deleted";
  EXPECT_EQ(read_file(cache() / "download.part"), package_);
  for (const auto& [channel, message] : channels_.messages()) EXPECT_NE(message, R"({"event":"installing"})");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(marker_)) << "an installer ran";
  EXPECT_EQ(exit_requests_.load(), 0);
  EXPECT_FALSE(updater_->exiting());

  const int hits = server_.hits("/media/pkg");
  const auto again = call("install_studio_update", install_body(rid));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(server_.hits("/media/pkg"), hits) << "the stored package was fetched again";
  EXPECT_EQ(wait_for_marker(), "--passive\n700\n700\n");
  EXPECT_EQ(entries_of(cache()), (std::vector<std::string>{"download.lock"}));
}

// The install step failed to start the installer (its folder could not be
// made, as on a full disk, or the package is no program): the checked
// package and its record stay, and the next install of the same update
// starts from them without fetching the package again.
TEST_F(InstallStudioUpdate, AnInstallerThatDidNotStartLeavesThePackageForTheNextInstall) {
  const fs::path no_program_file = work_ / "no-program";
  write_file(no_program_file, "not a program");
  struct Case {
    const char* name;
    std::string package;
    std::string signature;
    bool folder_fails;
    std::string answer;
  };
  write_file(home_.outside / "file", "x");
  const Case cases[] = {
      {"the installer's folder cannot be made", package_, signature_, true,
       "Failed to prepare the update installer: Not a directory (os error 20)"},
      {"the package is no program", "not a program", sign_file(keys_, no_program_file), false,
       "Exec format error (os error 8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaResponse response = MediaResponse::body(c.package, "application/octet-stream");
    response.headers.emplace_back("ETag", kEtag);
    server_.route("/media/pkg", response);
    if (c.folder_fails) installer_folder_ = [this] { return home_.outside / "file" / "app"; };
    const std::uint32_t rid = offer(c.signature);
    const int exits = exit_requests_.load();
    EXPECT_EQ(error_of("install_studio_update", install_body(rid)), c.answer);
    EXPECT_EQ(exit_requests_.load(), exits) << "no installer started";
    EXPECT_EQ(entries_of(cache()), (std::vector<std::string>{"download.json", "download.lock", "download.part"}));
    EXPECT_TRUE(fs::exists(cache() / "download.part") && read_file(cache() / "download.part") == c.package)
        << "the checked package was not kept";

    installer_folder_ = [] { return platform::known_folder(platform::KnownFolder::app_data); };
    const int hits = server_.hits("/media/pkg");
    const std::string again = error_of("install_studio_update", install_body(rid));
    EXPECT_EQ(server_.hits("/media/pkg"), hits) << "the stored package was fetched again";
    if (c.folder_fails) {
      EXPECT_EQ(again, "<ok: null>");
      EXPECT_EQ(wait_for_marker(), "--passive\n700\n700\n");
      EXPECT_EQ(entries_of(cache()), (std::vector<std::string>{"download.lock"}));
    } else {
      EXPECT_EQ(again, c.answer);
      EXPECT_TRUE(fs::exists(cache() / "download.part") && read_file(cache() / "download.part") == c.package)
        << "the checked package was not kept";
    }
  }
}

// The page that asked ends while the install step writes the installer:
// the stop comes before the installer starts, so none starts, the install
// is refused as cancelled, and the package stays for the next install.
TEST_F(InstallStudioUpdate, AStopDuringTheInstallStepBeforeTheStartKeepsThePackageAndStartsNothing) {
  server_.route("/media/pkg", whole());
  const std::uint32_t rid = offer(signature_);
  auto page = std::make_shared<shell::PageLife>();
  std::atomic<bool> ended_in_step{false};
  installer_folder_ = [&] {
    page->end();
    ended_in_step = true;
    return platform::known_folder(platform::KnownFolder::app_data);
  };
  auto answer = start("install_studio_update", install_body(rid), page);
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(ended_in_step.load()) << "the page did not end inside the install step";
  const auto outcome = answer.get();
  ASSERT_FALSE(outcome) << "answered " << outcome->data;
  EXPECT_EQ(outcome.error(), "job was cancelled");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(marker_)) << "an installer ran";
  EXPECT_EQ(exit_requests_.load(), 0);
  EXPECT_FALSE(updater_->exiting());
  // Nothing of the installer is left beside the cache.
  EXPECT_EQ(entries_of(home_.data / "studio.zuvi.desktop"), (std::vector<std::string>{"studio-updates"}));
  EXPECT_EQ(entries_of(cache()), (std::vector<std::string>{"download.json", "download.lock", "download.part"}));

  installer_folder_ = [] { return platform::known_folder(platform::KnownFolder::app_data); };
  const int hits = server_.hits("/media/pkg");
  const auto again = call("install_studio_update", install_body(rid));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(server_.hits("/media/pkg"), hits) << "the stored package was fetched again";
  EXPECT_EQ(wait_for_marker(), "--passive\n700\n700\n");
  EXPECT_EQ(entries_of(cache()), (std::vector<std::string>{"download.lock"}));
}

// A cut transfer continues for the same version and signature (a trailing
// line feed does not make another signature) and starts over for a
// re-signed package.
TEST_F(InstallStudioUpdate, ResumesOnlyTheSameSignedPackage) {
  const std::size_t cut = package_.size() * 6 / 10;
  const std::string resigned = sign_file(keys_, package_file_, SignOptions{.trusted_comment = "timestamp:2"});
  ASSERT_NE(resigned, signature_);
  struct Case {
    std::string name;
    std::string second_signature;
    bool resumes;
  };
  const Case cases[] = {
      {"same signature", signature_, true},
      {"same signature with a trailing line feed", signature_ + "\n", true},
      {"re-signed", resigned, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(marker_);
    MediaResponse dropped = whole();
    dropped.drop_after = cut;
    server_.route_once("/media/pkg", dropped);
    const std::string failed = error_of("install_studio_update", install_body(offer(signature_)));
    EXPECT_TRUE(failed.starts_with("Update download failed")) << failed;
    EXPECT_TRUE(fs::exists(cache() / "download.part"));

    const auto before = channels_.messages().size();
    const auto requests_before = server_.requests().size();
    server_.route_once("/media/pkg", c.resumes ? rest_from(cut) : whole());
    const auto outcome = call("install_studio_update", install_body(offer(c.second_signature)));
    ASSERT_TRUE(outcome) << outcome.error();

    const auto sent = events();
    ASSERT_GT(sent.size(), before);
    EXPECT_EQ(sent[before].at("receivedBytes"), c.resumes ? cut : 0u);
    const auto request = server_.requests().at(requests_before);
    EXPECT_EQ(request.header("Range").has_value(), c.resumes);
    if (c.resumes) {
      EXPECT_EQ(request.header("Range"), "bytes=" + std::to_string(cut) + "-");
    }
    EXPECT_EQ(wait_for_marker(), "--passive\n700\n700\n");
  }
}

}  // namespace
}  // namespace zuvi::test
