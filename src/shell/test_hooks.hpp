#pragma once

#ifdef ZUVI_TEST_HOOKS

#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace zuvi::shell::test_hooks {

// While set, every blocking job that `command` runs throws `message` on the
// blocking pool instead of doing its work.
void fail_blocking_jobs_of(std::string command, std::string message);
void clear_blocking_job_failures();
std::optional<std::string> blocking_job_failure(std::string_view command);

// GETs `url` (http only) and answers the body as text, the way a download
// body waits on a server: the transfer ends at once when `stop` is
// requested, with "The transfer was stopped.".
std::expected<std::string, std::string> fetch_text(const std::string& url, std::stop_token stop);

}  // namespace zuvi::shell::test_hooks

#endif
