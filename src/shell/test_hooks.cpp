#include "shell/test_hooks.hpp"

#ifdef ZUVI_TEST_HOOKS

#include <map>
#include <mutex>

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

}  // namespace zuvi::shell::test_hooks

#endif
