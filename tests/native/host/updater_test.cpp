/*
 * Drives the updater through its page commands and directly, covering checks, installation and
 * version order. A check goes from `invoke_builtin` to a local `MediaServer` whose reply each case
 * chooses, and comes back through a promise; an accepted offer is then found again by its `rid`.
 * Installation runs small scripts in a temporary home and counts exit requests where a real
 * application would end. Both fixtures own their updater and lend the window a plain pointer to
 * it, which must be set before a command is invoked.
 */
#include "host/updater.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <vector>

#include "host/builtin_fixture.hpp"
#include "host/test_home.hpp"
#include "support/cut_replies.hpp"
#include "support/media_server.hpp"

namespace zuvi::test {
namespace {

using nlohmann::json;

// The endpoint template of the fixture once target, architecture and running version are filled
// in; a different substitution would miss this route.
constexpr const char* kEndpoint = "/api/studio/updates/linux/x86_64/0.1.70";
// The body of a usual check: two headers the updater has to pass on, and a time-out in
// milliseconds.
constexpr const char* kCheck =
    R"({"headers":[["x-zuvi-client-id","studio-1234"],["x-zuvi-update-channel","beta"]],"timeout":3000})";

// A complete update description. Tests change only the version or the package address, so a
// refusal can come from nothing else.
std::string offer(const std::string& version, const std::string& url = "https://updates.example/pkg") {
  return json{{"version", version},
              {"notes", "Faster renders"},
              {"pub_date", "2026-12-01T10:00:00Z"},
              {"url", url},
              {"signature", "c2lnbmF0dXJl"}}
      .dump();
}

class UpdaterCheck : public BuiltinFixture {
 protected:
  // The endpoint needs the address of `server_`, which is ready here because members are built
  // before the constructor body runs.
  UpdaterCheck() {
    app_config::UpdaterSettings settings;
    settings.endpoint = server_.url("/api/studio/updates/{{target}}/{{arch}}/{{current_version}}");
    settings.target = "linux";
    settings.arch = "x86_64";
    settings.install_mode = "passive";
    // A check installs nothing, so the folder callback just returns an error and the exit callback
    // does nothing.
    updater_ = std::make_unique<host::Updater>(
        settings, "0.1.70",
        []() -> std::expected<std::filesystem::path, std::string> { return std::unexpected("unused"); }, [] {});
    window_.updater_service = updater_.get();
  }

  // The check answers from the runtime: waits for it.
  std::string check(const std::string& body = kCheck) {
    // Shared with the callback, because an answer may still arrive after the wait below has given
    // up and this function has returned.
    auto promise = std::make_shared<std::promise<zuvi::CommandOutcome>>();
    auto answer = promise->get_future();
    host::invoke_builtin(window_, shell::Invocation{"plugin:updater|check", body, false, {}}, services_,
                         [promise](zuvi::CommandOutcome outcome) { promise->set_value(std::move(outcome)); });
    // Keeps a lost answer from blocking the test run for good; the text returned instead equals no
    // expected answer.
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return "<no answer>";
    auto outcome = answer.get();
    return outcome ? outcome->data : "error: " + outcome.error();
  }

  MediaServer server_;
  std::unique_ptr<host::Updater> updater_;
};

TEST_F(UpdaterCheck, OffersOnlyAVersionAboveTheRunningOne) {
  struct Case {
    std::string name;
    MediaResponse reply;
    bool offered;
  };
  const Case cases[] = {
      {"204: no update", MediaResponse::status_only(204), false},
      {"the next patch", MediaResponse::body(offer("0.1.71"), "application/json"), true},
      {"the running version", MediaResponse::body(offer("0.1.70"), "application/json"), false},
      {"an older one", MediaResponse::body(offer("0.1.69"), "application/json"), false},
      {"numeric order, not text order", MediaResponse::body(offer("0.1.100"), "application/json"), true},
      {"a pre-release of the running version", MediaResponse::body(offer("0.1.70-rc.1"), "application/json"), false},
      {"a later minor", MediaResponse::body(offer("0.2.0"), "application/json"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Queued for a single request, so each case gets its own reply from the same address.
    server_.route_once(kEndpoint, c.reply);
    const std::string answer = check();
    if (!c.offered) {
      EXPECT_EQ(answer, "null");
      continue;
    }
    // Parsing without exceptions turns unreadable text into a value that is not an object, so the
    // next line fails and prints the answer.
    const auto reply = json::parse(answer, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << answer;
    const auto raw = json::parse(c.reply.pieces.front());
    EXPECT_EQ(reply.at("available"), true);
    EXPECT_EQ(reply.at("currentVersion"), "0.1.70");
    EXPECT_EQ(reply.at("version"), raw.at("version"));
    EXPECT_EQ(reply.at("date"), "2026-12-01T10:00:00Z");
    EXPECT_EQ(reply.at("body"), "Faster renders");
    // The page also gets the server's description unchanged, beside the members picked out of it.
    EXPECT_EQ(reply.at("rawJson"), raw);
    // The install command finds what the check kept, headers and all.
    const auto kept = updater_->find_update(reply.at("rid").get<std::uint32_t>());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->version, raw.at("version"));
    EXPECT_EQ(kept->signature, "c2lnbmF0dXJl");
    EXPECT_EQ(kept->url, "https://updates.example/pkg");
    // Has to stop the test when the count is wrong, because `headers[1]` is read next.
    ASSERT_EQ(kept->headers.size(), 2u);
    EXPECT_EQ(kept->headers[1].name, "x-zuvi-update-channel");
    EXPECT_EQ(kept->headers[1].value, "beta");
    EXPECT_FALSE(kept->proxy);
    EXPECT_FALSE(kept->no_proxy);
  }
}

TEST_F(UpdaterCheck, AsksTheLinuxEndpointWithThePagesHeaders) {
  server_.route(kEndpoint, MediaResponse::status_only(204));
  ASSERT_EQ(check(), "null");
  const auto requests = server_.requests();
  // One check sends exactly one request, and the lines below may index it only if it exists.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, kEndpoint);
  EXPECT_EQ(requests[0].header("x-zuvi-client-id"), "studio-1234");
  EXPECT_EQ(requests[0].header("x-zuvi-update-channel"), "beta");
}

// An answer that breaks off, or whose length cannot be read, is a failed
// check: a 204 whose head broke off is no "up to date", and an offer under
// a length nobody can read is not offered, however whole its JSON looks.
TEST_F(UpdaterCheck, AnAnswerCutShortIsAFailedCheck) {
  std::vector<CutReply> cuts = cut_replies();
  const std::string offered = offer("0.1.71");
  // The text stops inside a header line with no blank line after it, so the status 204 alone must
  // not be taken as an answer.
  cuts.push_back({"a 204 whose head broke off", MediaResponse::raw_reply("HTTP/1.1 204 No Content\r\nX-Extra: a"),
                  true, "The reply ended before its head was complete"});
  // The digits give the true length and only the trailing "x" spoils them. A reader that stops at
  // the first non-digit would accept this offer.
  cuts.push_back({"a whole offer under an unreadable length",
                  MediaResponse::raw_reply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                           "Content-Length: " + std::to_string(offered.size()) + "x\r\n\r\n" + offered),
                  true, "The reply's Content-Length cannot be read"});
  for (const CutReply& cut : cuts) {
    SCOPED_TRACE(cut.name);
    server_.route_once(kEndpoint, cut.response);
    EXPECT_EQ(check(), "error: Update check failed: " + cut.detail);
  }
}

TEST_F(UpdaterCheck, AnswersAClearErrorForAnythingElse) {
  // The reply comes after 3000 ms while its case allows 300 ms, so only the updater's own time-out
  // can end that check early.
  MediaResponse slow = MediaResponse::status_only(204);
  slow.head_delay = std::chrono::milliseconds(3000);
  struct Case {
    std::string name;
    MediaResponse reply;
    std::string body;
    std::string error;
  };
  // Ends with an open bracket; each case adds its reason and the closing one.
  const std::string invalid =
      "error: Update check failed: the update server's answer is not a valid update description (";
  const Case cases[] = {
      {"server error", MediaResponse::status_only(500), kCheck,
       "error: Update check failed: the update server answered 500 Internal Server Error."},
      {"not found", MediaResponse::status_only(404), kCheck,
       "error: Update check failed: the update server answered 404 Not Found."},
      {"a reply beyond the time-out", slow, R"({"headers":[],"timeout":300})",
       "error: Update check failed: the update server did not answer within 300 ms."},
      {"unreadable JSON", MediaResponse::body("{\"version\":", "application/json"), kCheck,
       invalid + "not a JSON object)."},
      {"a member missing", MediaResponse::body(R"({"version":"0.1.71","notes":"","pub_date":"","url":"https://x/p"})"),
       kCheck, invalid + "`signature` is missing or not a text)."},
      {"a version that is no version", MediaResponse::body(offer("latest")), kCheck,
       invalid + "`version` is not a semantic version)."},
      {"a package address that is no web address", MediaResponse::body(offer("0.1.71", "file:///etc/passwd")), kCheck,
       invalid + "`url` is not an http or https address)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.route_once(kEndpoint, c.reply);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(check(c.body), c.error);
    // The bound lies between the 300 ms time-out and the 3000 ms delay, which shows that the slow
    // case did not wait for the reply. It applies to the other cases as well.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
  }
}

// Replies that are valid JSON objects, or nearly so, but must not be taken
// as one: nested far deeper than any description (read or written out again
// without the depth bound, they exhaust the stack), or a NUL and garbage
// after the object.
TEST_F(UpdaterCheck, RefusesHostileRepliesWithoutFalling) {
  // Puts `levels` openings, a 0 and as many closings into an extra member of an otherwise complete
  // offer, so the text is well-formed JSON and only its depth is unusual.
  const auto deep = [](std::size_t levels, bool objects) {
    std::string text = R"({"version":"0.1.71","notes":"","pub_date":"","url":"https://x/p","signature":"c2ln","extra":)";
    for (std::size_t i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
    text += "0";
    for (std::size_t i = 0; i < levels; ++i) text += objects ? "}" : "]";
    return text + "}";
  };
  struct Case {
    std::string name;
    std::string body;
  };
  // An array level costs 2 bytes and an object level 6, which gives about 800,000 and 900,000
  // bytes, both below the 1,048,576 tested in the loop. The NUL is added as a counted string,
  // since one inside a plain literal would end the text there.
  const Case cases[] = {
      {"arrays 400,000 deep", deep(400000, false)},
      {"objects 150,000 deep", deep(150000, true)},
      {"an offer, a NUL and garbage", offer("0.1.71") + std::string(1, '\0') + "garbage"},
  };
  const std::string refused =
      "error: Update check failed: the update server's answer is not a valid update description (not a JSON object).";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.body.size(), std::size_t{1} << 20) << "under the reply cap, so the parser sees it";
    server_.route_once(kEndpoint, MediaResponse::body(c.body, "application/json"));
    EXPECT_EQ(check(), refused);
  }
  // And the updater still answers afterwards.
  server_.route_once(kEndpoint, MediaResponse::body(offer("0.1.71"), "application/json"));
  EXPECT_TRUE(check().starts_with("{\"rid\":"));
}

TEST_F(UpdaterCheck, RefusesHeadersThatWouldChangeTheRequest) {
  // In the raw string `\r\n` is a JSON escape, so the header value holds a real line break once
  // parsed. Written into a request, it would start a second header line.
  const std::string answer = check(R"({"headers":[["x-zuvi-client-id","a\r\nHost: elsewhere"]],"timeout":1000})");
  EXPECT_TRUE(answer.starts_with("error: invalid args `headers` for command `plugin:updater|check`")) << answer;
  // No hit means that the arguments were refused before anything was sent.
  EXPECT_EQ(server_.total_hits(), 0);
}

// The updater's own download and install would skip the signature check.
TEST_F(UpdaterCheck, RefusesTheUpdatersOwnInstallPaths) {
  // No check has run, so `rid` 1 belongs to no update; the refusal goes by the command and not by
  // a failed lookup.
  for (const std::string command :
       {"plugin:updater|download", "plugin:updater|install", "plugin:updater|download_and_install"}) {
    EXPECT_EQ(text_of(command, R"({"rid":1})"),
              "error: " + command +
                  " is refused: updates are installed only by install_studio_update, which verifies the package "
                  "signature.");
  }
}

// The installer replaces this program: once it runs, nothing may start
// another copy, and a package that cannot start leaves nothing behind.
class UpdaterInstall : public BuiltinFixture {
 protected:
  // The folder callback points into the temporary home, and the exit callback only counts. `home_`
  // is declared before `updater_`, so it still exists while the updater is destroyed.
  UpdaterInstall() {
    app_config::UpdaterSettings settings;
    settings.install_mode = "passive";
    updater_ = std::make_unique<host::Updater>(
        settings, "0.1.70",
        [this]() -> std::expected<std::filesystem::path, std::string> { return home_.data / "app"; },
        [this] { ++exit_requests_; });
    window_.updater_service = updater_.get();
  }

  TestHome home_;
  std::unique_ptr<host::Updater> updater_;
  int exit_requests_ = 0;
};

TEST_F(UpdaterInstall, AStartedInstallerEndsTheApplicationWithoutARestart) {
  ASSERT_TRUE(updater_->install({}, "#!/bin/sh\nexit 0\n"));
  EXPECT_EQ(exit_requests_, 1);
  // The restart command answers as if it had succeeded, but the window records no call: after an
  // installer has started, the request is swallowed.
  EXPECT_EQ(text_of("plugin:process|restart", "{}"), "null");
  EXPECT_TRUE(window_.calls.empty());
  // A second install still starts its installer but asks for no second exit, so the count stays 1.
  // Two installs leave two folders with one file each, the 4 entries counted below.
  ASSERT_TRUE(updater_->install({}, "#!/bin/sh\nexit 0\n"));
  EXPECT_EQ(exit_requests_, 1);
  // Each installer had a folder of its own.
  EXPECT_EQ(entries_below(home_.data / "app").size(), 4u);
}

TEST_F(UpdaterInstall, AnInstallerThatCannotStartAnswersTheSystemsText) {
  // The text has neither a "#!" line nor a binary header, so the system refuses to execute it with
  // error 8. The file was already written by then and has to be removed again.
  EXPECT_EQ(updater_->install({}, "not a program").error(), "Exec format error (os error 8)");
  EXPECT_EQ(exit_requests_, 0);
  // A failed start must not leave the updater in its exiting state, as the application goes on
  // running.
  EXPECT_FALSE(updater_->exiting());
  EXPECT_TRUE(entries_of(home_.data / "app").empty());
}

// The page that asked ended while the installer was written: it is not
// started, and nothing of it is left.
TEST_F(UpdaterInstall, AStopBeforeTheStartStartsNothingAndLeavesNoFile) {
  std::stop_source stop;
  // Requested before `install` is called, so the outcome does not depend on timing.
  stop.request_stop();
  const auto refused = updater_->install({}, "#!/bin/sh\nexit 0\n", stop.get_token());
  ASSERT_FALSE(refused) << "the installer started";
  EXPECT_EQ(refused.error(), "job was cancelled");
  EXPECT_EQ(exit_requests_, 0);
  EXPECT_FALSE(updater_->exiting());
  EXPECT_TRUE(entries_of(home_.data / "app").empty());
}

// Build data after "+" does not affect the order, and a pre-release ranks below its release.
// Pre-release parts made of digits compare as numbers, so 2 is below 10, and rank below parts with
// letters, so "alpha.1" is below "alpha.beta". When all shared parts are equal, the longer list is
// greater.
TEST(UpdateVersions, FollowSemanticVersionOrder) {
  using std::strong_ordering;
  struct Case {
    const char* a;
    const char* b;
    strong_ordering order;
  };
  const Case cases[] = {
      {"0.1.100", "0.1.70", strong_ordering::greater},
      {"1.0.0", "0.99.99", strong_ordering::greater},
      {"0.1.70", "0.1.70+build.5", strong_ordering::equal},
      {"0.1.71-beta", "0.1.71", strong_ordering::less},
      {"1.0.0-alpha.1", "1.0.0-alpha", strong_ordering::greater},
      {"1.0.0-2", "1.0.0-10", strong_ordering::less},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", strong_ordering::greater},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  }
  // Malformed text gives no ordering at all, which differs from "equal". Among these are a missing
  // third number, leading zeros, an empty pre-release part and a leading "v".
  for (const char* bad : {"", "1.0", "01.0.0", "1.0.0-", "v1.0.0", "1.0.0-a..b", "1.0.0-01"}) {
    EXPECT_FALSE(host::compare_versions(bad, "0.1.70")) << bad;
  }
}

}  // namespace
}  // namespace zuvi::test
