#pragma once

#ifdef ZUVI_TEST_HOOKS

#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zuvi::shell::test_hooks {

// While set, every blocking job that `command` runs throws `message` on the
// blocking pool instead of doing its work.
void fail_blocking_jobs_of(std::string command, std::string message);
void clear_blocking_job_failures();
std::optional<std::string> blocking_job_failure(std::string_view command);

// Scripted dialogs: while an answer (JSON text) is queued, a dialog built-in
// answers the next one instead of showing a dialog. Every dialog asked for is
// recorded with the arguments the page sent.
void queue_dialog_answers(std::vector<std::string> answers);
std::optional<std::string> take_dialog_answer();
void record_dialog(std::string_view command, std::string_view args_json);
// The recorded dialogs as a JSON array of {"command", "args"}.
std::string dialogs_shown();

// Counts the pending replies to the page (objects holding WebKit
// references) that were released on another thread than the main loop's.
// Every one must be released there; the desktop tests read the count.
void count_reply_released_off_main_loop();
std::uint64_t replies_released_off_main_loop();
// The pending replies made and not released yet, wherever they go: a test
// waits for them to be gone before it reads the count above.
void count_reply_made();
void count_reply_released();
std::uint64_t replies_held();

// What the test row "__test_claim" takes when it is dispatched: the thread
// it was taken on, which is also kept as the last one. While claims fail,
// taking one throws.
struct TestClaim {
  std::thread::id taken_on;
};
TestClaim take_test_claim();
void fail_test_claims(bool fail);
std::thread::id last_test_claim_thread();

// GETs `url` through the application's HTTP client (redirects not
// followed) and answers the body as text, the way a download body waits on a
// server: the transfer ends at once when `stop` is requested, with "The
// transfer was stopped.".
std::expected<std::string, std::string> fetch_text(const std::string& url, std::stop_token stop);

}  // namespace zuvi::shell::test_hooks

#endif
