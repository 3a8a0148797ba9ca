// The workspace session's write and read as the page sends them: a read sent
// right behind a write answers what that write stores, however long the
// write's text takes to read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "host/test_home.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/held_writes.hpp"
#include "workspace_session/workspace_session_commands.hpp"

namespace zuvi::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A session of about `size` bytes whose marker tells one write from another.
std::string session_of_size(std::size_t size, const std::string& marker) {
  json session = {{"kind", "zuvi-studio.workspace-session"},
                  {"schemaVersion", "1.0"},
                  {"activeWorkflowId", "workflow-" + marker},
                  {"workflows", json::array()},
                  {"assets", json::array()},
                  {"notes", ""}};
  const std::size_t bare = session.dump().size();
  session["notes"] = std::string(size > bare ? size - bare : 0, 'n');
  return session.dump();
}

class SessionDispatch : public DispatchFixture {
 protected:
  ~SessionDispatch() override { runtime_.shutdown(); }

  TestHome home_;
};

// The page writes its session and reads it back at once, as a page loaded
// again reads the session its dead page was still writing: every read
// answers the text just written, small or large.
TEST_F(SessionDispatch, AReadSentRightBehindAWriteAnswersWhatItWrote) {
  constexpr int kRounds = 10;
  for (const std::size_t size : {std::size_t{1} << 10, std::size_t{64} << 10, std::size_t{8} << 20}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    int stale = 0;
    for (int round = 0; round < kRounds; ++round) {
      const std::string written = session_of_size(size, std::to_string(size) + "-" + std::to_string(round));
      auto writing = start("write_workspace_session", json{{"content", written}}.dump());
      const auto read = call("read_workspace_session", "{}");
      ASSERT_EQ(writing.wait_for(100s), std::future_status::ready);
      const auto write = writing.get();
      ASSERT_TRUE(write) << write.error();
      ASSERT_TRUE(read) << read.error();
      if (read->data != json(written).dump()) ++stale;
    }
    EXPECT_EQ(stale, 0) << "reads of " << kRounds << " answered an older session";
  }
}

// A write sent behind a read is not the read's to wait for, however early
// its task runs: the read answers what the file held while that write is
// still on its way to the disk, without waiting out its bound. (Whether the
// read's task runs before or after the write was sent is up to the pool:
// a few rounds.)
TEST_F(SessionDispatch, AReadDoesNotWaitForAWriteSentBehindIt) {
  std::string on_disk = session_of_size(1024, "first");
  ASSERT_TRUE(call("write_workspace_session", json{{"content", on_disk}}.dump()));
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string newer = session_of_size(1024, std::to_string(round));
    HeldWrites held(home_.config / "studio.zuvi.desktop");
    const auto started = std::chrono::steady_clock::now();
    auto reading = start("read_workspace_session", "{}");
    auto writing = start("write_workspace_session", json{{"content", newer}}.dump());
    ASSERT_TRUE(held.reached(1)) << "the write did not begin";
    const bool answered = reading.wait_for(100s) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - started;
    held.let_go(0);
    ASSERT_TRUE(answered);
    const auto read = reading.get();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(json::parse(read->data), json(on_disk));
    ASSERT_LT(took, workspace_session::session_write_wait / 2) << "the read waited for the write sent behind it";
    ASSERT_EQ(writing.wait_for(100s), std::future_status::ready);
    ASSERT_TRUE(writing.get());
    on_disk = newer;
  }
}

// A write dropped unrun (the studio shut down before its task ran) gives up
// its place: the read sent behind it does not wait for it.
TEST_F(SessionDispatch, AWriteDroppedUnrunHoldsNoRead) {
  const std::string written = session_of_size(1024, "kept");
  ASSERT_TRUE(call("write_workspace_session", json{{"content", written}}.dump()));
  runtime_.shutdown();
  auto dropped = start("write_workspace_session", json{{"content", session_of_size(1024, "dropped")}}.dump());
  ASSERT_EQ(dropped.wait_for(20s), std::future_status::ready);
  const auto outcome = dropped.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "write_workspace_session was cancelled before it finished.");

  // Read as the command's body reads it, with a long wait.
  const auto started = std::chrono::steady_clock::now();
  const auto read = workspace_session::read_workspace_session(home_.config / "studio.zuvi.desktop",
                                                              workspace_session::mark_session_read(), 40s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "the read waited for the dropped write";
  ASSERT_TRUE(read && *read) << (read ? "no session" : read.error());
  EXPECT_EQ(**read, written);
}

}  // namespace
}  // namespace zuvi::test
