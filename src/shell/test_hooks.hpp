#pragma once

#ifdef ZUVI_TEST_HOOKS

#include <optional>
#include <string>
#include <string_view>

namespace zuvi::shell::test_hooks {

// While set, every blocking job that `command` runs throws `message` on the
// blocking pool instead of doing its work.
void fail_blocking_jobs_of(std::string command, std::string message);
void clear_blocking_job_failures();
std::optional<std::string> blocking_job_failure(std::string_view command);

}  // namespace zuvi::shell::test_hooks

#endif
