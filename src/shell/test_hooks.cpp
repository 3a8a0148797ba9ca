#include "shell/test_hooks.hpp"

#ifdef ZUVI_TEST_HOOKS

#include <curl/curl.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "core/json_writer.hpp"

namespace zuvi::shell::test_hooks {

namespace {

std::mutex failures_mutex;
std::map<std::string, std::string, std::less<>> failures;

}  // namespace

void fail_blocking_jobs_of(std::string command, std::string message) {
  std::lock_guard lock(failures_mutex);
  failures[std::move(command)] = std::move(message);
}

void clear_blocking_job_failures() {
  std::lock_guard lock(failures_mutex);
  failures.clear();
}

std::optional<std::string> blocking_job_failure(std::string_view command) {
  std::lock_guard lock(failures_mutex);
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
  for (std::string& answer : answers) dialog_answers.push_back(std::move(answer));
}

std::optional<std::string> take_dialog_answer() {
  std::lock_guard lock(dialogs_mutex);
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
    out.begin_object().member("command", command).key("args").raw_value(args).end_object();
  }
  out.end_array();
  return out.take();
}

namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

}  // namespace

std::expected<std::string, std::string> fetch_text(const std::string& url, std::stop_token stop) {
  const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!multi || !easy) return std::unexpected(std::string("The transfer could not start."));
  std::string body;
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) {
    return std::unexpected(std::string("The transfer could not start."));
  }
  CURLcode result = CURLE_OK;
  {
    // Wakes the poll below from whichever thread asks the transfer to stop;
    // gone before the handles are.
    const std::stop_callback wake(stop, [&multi] { curl_multi_wakeup(multi.get()); });
    int running = 1;
    while (running != 0 && !stop.stop_requested()) {
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
      if (running != 0) curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    if (running != 0) result = CURLE_ABORTED_BY_CALLBACK;
  }
  curl_multi_remove_handle(multi.get(), easy.get());
  if (stop.stop_requested()) return std::unexpected(std::string("The transfer was stopped."));
  if (result != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(result)));
  return body;
}

}  // namespace zuvi::shell::test_hooks

#endif
