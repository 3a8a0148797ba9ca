#pragma once

#include <string_view>

namespace zuvi::test {

// Every command that only builds with test hooks may answer. The check of a
// build without hooks looks each one up; a test of the hooks build holds
// this list to the table of test rows, so a new test row cannot slip past.
inline constexpr std::string_view kTestOnlyCommands[] = {
    "__bench_first_paint",  "__test_async_echo",
    "__test_bytes",         "__test_channel_burst",
    "__test_claim",         "__test_dialog_answers",
    "__test_dialogs_shown", "__test_echo",
    "__test_fetch",         "__test_replies_held",
    "__test_replies_released_off_main_loop",
};

}  // namespace zuvi::test
