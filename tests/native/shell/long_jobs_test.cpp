// Asynchronous commands whose bodies wait on a server that never answers:
// they must not hold up other commands, and their cancel commands and the
// runtime's shut-down must reach them at once.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"
#include "dispatch_fixture.hpp"
#include "ffmpeg/commands.hpp"
#include "timeline/commands.hpp"

namespace zuvi::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A loopback HTTP server that accepts every connection and never writes a
// byte, so each client waits until it gives up.
class SilentServer {
 public:
  SilentServer() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_.get(), 64) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback listener";
      return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
      while (true) {
        platform::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) return;  // the listener was shut down
        std::lock_guard lock(mutex_);
        clients_.push_back(std::move(client));
        accepted_.notify_all();
      }
    });
  }
  ~SilentServer() {
    ::shutdown(listener_.get(), SHUT_RDWR);  // wakes the blocked accept
    if (acceptor_.joinable()) acceptor_.join();
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/media.mp4"; }

  // True once `count` clients have connected (within a few seconds).
  bool wait_for_clients(std::size_t count) {
    std::unique_lock lock(mutex_);
    return accepted_.wait_for(lock, 10s, [&] { return clients_.size() >= count; });
  }

 private:
  platform::UniqueFd listener_;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable accepted_;
  std::vector<platform::UniqueFd> clients_;
};

// The answers of calls left running in the background.
class Answers {
 public:
  ReplyFn slot(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (answers_.size() <= index) answers_.resize(index + 1);
    return [this, index](CommandOutcome outcome) {
      std::lock_guard lock(mutex_);
      answers_[index].push_back(outcome ? "<ok: " + outcome->data + ">" : outcome.error());
      changed_.notify_all();
    };
  }
  // Waits (a few seconds at most) until call `index` has answered; its answers.
  std::vector<std::string> wait_for(std::size_t index, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return !answers_[index].empty(); });
    return answers_[index];
  }
  std::vector<std::string> now(std::size_t index) {
    std::lock_guard lock(mutex_);
    return answers_[index];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::string>> answers_;
};

std::string fetch_body(const std::string& url, const std::string& cancel_with = "") {
  std::string body = R"({"url":")" + url + "\"";
  if (!cancel_with.empty()) body += R"(,"cancelWith":")" + cancel_with + "\"";
  return body + "}";
}

class LongJobs : public test::DispatchFixture {
 protected:
  // Bodies still waiting answer into `answers_`: end them while it lives.
  ~LongJobs() override { runtime_.shutdown(); }

  // Median round trip of a quick asynchronous command.
  std::chrono::microseconds quick_call_median() {
    std::vector<std::chrono::microseconds> times;
    for (int i = 0; i < 9; ++i) {
      const auto start = Clock::now();
      auto echoed = call("__test_async_echo", "[7]");
      times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start));
      EXPECT_TRUE(echoed && echoed->data == "[7]");
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

  SilentServer server_;
  Answers answers_;
};

TEST_F(LongJobs, BlockedBodiesDelayNoOtherCommandAndEndWithTheRuntime) {
  const auto unloaded = quick_call_median();
  constexpr std::size_t kBlocked = 8;
  for (std::size_t i = 0; i < kBlocked; ++i) {
    invoke_handler({"__test_fetch", fetch_body(server_.url()), false, {}}, services_, answers_.slot(i));
  }
  ASSERT_TRUE(server_.wait_for_clients(kBlocked));

  // A body that held a task worker would hold a quick call behind it until
  // its fetch ends, seconds away; the margin only absorbs what a busy
  // machine adds to a round trip of well under a millisecond.
  const auto loaded = quick_call_median();
  EXPECT_LT(loaded, unloaded + 100ms) << "without blocked bodies: " << unloaded.count() << " us";
  for (std::size_t i = 0; i < kBlocked; ++i) EXPECT_TRUE(answers_.now(i).empty()) << i;

  const auto start = Clock::now();
  runtime_.shutdown();
  EXPECT_LT(Clock::now() - start, 1s);
  for (std::size_t i = 0; i < kBlocked; ++i) {
    EXPECT_EQ(answers_.now(i), std::vector<std::string>{"The transfer was stopped."}) << i;
  }
  auto late = call("__test_async_echo", "[1]");
  EXPECT_EQ(late.error(), "__test_async_echo was cancelled before it finished.");
}

// A command's body and its blocking job take a blocking thread of their own:
// with every task worker held by other work the command still answers, and
// it answers once.
TEST_F(LongJobs, AsyncCommandsAnswerWhileEveryTaskWorkerIsHeld) {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::size_t holding = 0;
  const std::size_t workers = Runtime::Options{}.task_workers;
  // The held tasks wait on these locals: end them before they go, however
  // the test leaves.
  struct EndTasks {
    Runtime& runtime;
    ~EndTasks() { runtime.shutdown(); }
  } end_tasks{runtime_};
  for (std::size_t i = 0; i < workers; ++i) {
    runtime_.spawn([&](std::stop_token stop) {
      std::unique_lock lock(mutex);
      ++holding;
      changed.notify_all();
      changed.wait(lock, stop, [] { return false; });
    });
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return holding == workers; }));
  }

  invoke_handler({"__test_async_echo", "[3]", false, {}}, services_, answers_.slot(0));
  invoke_handler({"__test_async_echo", "[4]", false, {}}, services_, answers_.slot(1));
  EXPECT_EQ(answers_.wait_for(0), std::vector<std::string>{"<ok: [3]>"});
  EXPECT_EQ(answers_.wait_for(1), std::vector<std::string>{"<ok: [4]>"});

  runtime_.shutdown();
  EXPECT_EQ(answers_.now(0).size(), 1U);
  EXPECT_EQ(answers_.now(1).size(), 1U);
}

struct CancelCase {
  const char* cancel_with;
  const char* cancel_command;
};

class CancelCommands : public LongJobs, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelCommands, ReachTheRegisteredBodyWhileItWaitsAndNoOther) {
  const CancelCase& c = GetParam();
  invoke_handler({"__test_fetch", fetch_body(server_.url()), false, {}}, services_, answers_.slot(0));
  invoke_handler({"__test_fetch", fetch_body(server_.url(), c.cancel_with), false, {}}, services_, answers_.slot(1));
  ASSERT_TRUE(server_.wait_for_clients(2));

  const auto start = Clock::now();
  auto cancelled = call(c.cancel_command, "{}");
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(answers_.wait_for(1), std::vector<std::string>{"The transfer was stopped."});
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_TRUE(answers_.now(0).empty()) << "the unregistered body keeps waiting";
  EXPECT_FALSE(ffmpeg::ffmpeg_download_task().busy());
  EXPECT_FALSE(timeline::timeline_render_state().timeline_render_busy());

  runtime_.shutdown();
  EXPECT_EQ(answers_.now(0), std::vector<std::string>{"The transfer was stopped."});
}

INSTANTIATE_TEST_SUITE_P(Table, CancelCommands,
                         ::testing::Values(CancelCase{"ffmpegDownload", "cancel_ffmpeg_download"},
                                           CancelCase{"timelineRender", "cancel_timeline_render"}));

}  // namespace
}  // namespace zuvi::shell
