/*
 * Keeps the process-wide state that test hooks set on one thread and read on another, and fetches
 * text for a test command. Each group of state has its own mutex or atomics, and no function takes
 * two of the mutexes, so there is no lock order to keep. Blocking-job failures can be cleared;
 * recorded dialogs and counts last as long as the process.
 */
#include "shell/test_hooks.hpp"

#ifdef ZUVI_TEST_HOOKS

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <stdexcept>

#include "core/http_client.hpp"
#include "core/json_writer.hpp"

namespace zuvi::shell::test_hooks {

namespace {

std::mutex failures_mutex;
// The transparent std::less<> lets a string_view be looked up without building a string.
std::map<std::string, std::string, std::less<>> failures;

}  // namespace

void fail_blocking_jobs_of(std::string command, std::string message) {
  std::lock_guard lock(failures_mutex);
  // A second call for the same command replaces its message.
  failures[std::move(command)] = std::move(message);
}

void clear_blocking_job_failures() {
  std::lock_guard lock(failures_mutex);
  failures.clear();
}

std::optional<std::string> blocking_job_failure(std::string_view command) {
  std::lock_guard lock(failures_mutex);
  // Returned as a copy made under the lock, so a later clear cannot invalidate it.
  if (const auto it = failures.find(command); it != failures.end()) return it->second;
  return std::nullopt;
}

namespace {

std::mutex dialogs_mutex;
std::deque<std::string> dialog_answers;
std::vector<std::pair<std::string, std::string>> shown_dialogs;  // command, arguments as JSON

}  // namespace

void queue_dialog_answers(std::vector<std::string> answers) {
  std::lock_guard lock(dialogs_mutex);
  // Appends behind answers still waiting: queueing "1" and then "2", "3" hands them out as 1, 2,
  // 3.
  for (std::string& answer : answers) dialog_answers.push_back(std::move(answer));
}

std::optional<std::string> take_dialog_answer() {
  std::lock_guard lock(dialogs_mutex);
  // No value means nothing is queued, which differs from a queued empty string.
  if (dialog_answers.empty()) return std::nullopt;
  std::string answer = std::move(dialog_answers.front());
  dialog_answers.pop_front();
  return answer;
}

void record_dialog(std::string_view command, std::string_view args_json) {
  std::lock_guard lock(dialogs_mutex);
  shown_dialogs.emplace_back(command, args_json);
}

std::string dialogs_shown() {
  std::lock_guard lock(dialogs_mutex);
  core::JsonWriter out;
  out.begin_array();
  for (const auto& [command, args] : shown_dialogs) {
    // The arguments go in unquoted and unescaped, so record_dialog must be given valid JSON;
    // {"a":1} becomes a nested object, not a string.
    out.begin_object().member("command", command).key("args").raw_value(args).end_object();
  }
  out.end_array();
  return out.take();
}

namespace {

std::atomic<std::uint64_t> off_main_loop_releases{0};
std::atomic<std::uint64_t> held_replies{0};

}  // namespace

void count_reply_released_off_main_loop() { ++off_main_loop_releases; }

std::uint64_t replies_released_off_main_loop() { return off_main_loop_releases.load(); }

void count_reply_made() { ++held_replies; }

// Must pair with an earlier count_reply_made: the counter is unsigned, so a decrement at 0 would
// wrap to 2^64 - 1.
void count_reply_released() { --held_replies; }

std::uint64_t replies_held() { return held_replies.load(); }

namespace {

std::atomic<bool> claims_fail{false};
std::mutex claim_mutex;
// Until the first claim this is the default id, which belongs to no running thread.
std::thread::id last_claim_thread;

}  // namespace

TestClaim take_test_claim() {
  // Throws before anything is stored, so a failed claim leaves the last recorded thread as it was.
  if (claims_fail.load()) throw std::runtime_error("no claim");
  const TestClaim claim{std::this_thread::get_id()};
  std::lock_guard lock(claim_mutex);
  last_claim_thread = claim.taken_on;
  return claim;
}

void fail_test_claims(bool fail) { claims_fail = fail; }

std::thread::id last_test_claim_thread() {
  std::lock_guard lock(claim_mutex);
  return last_claim_thread;
}

std::expected<std::string, std::string> fetch_text(const std::string& url, std::stop_token stop) {
  core::http::Request request;
  request.url = url;
  request.max_redirects = 0;
  request.stop = std::move(stop);
  std::string body;
  core::http::Handlers handlers;
  handlers.on_body = [&body](std::span<const char> piece) -> std::expected<void, std::string> {
    body.append(piece.data(), piece.size());
    return {};
  };
  auto fetched = core::http::perform(request, handlers);
  // After a failure midway, only the error text is returned and the part already received is
  // dropped.
  if (!fetched) return std::unexpected(std::move(fetched.error().text));
  return body;
}

}  // namespace zuvi::shell::test_hooks

#endif
