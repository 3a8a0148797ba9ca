// Built only by a configuration without test hooks, as scripts/run.sh builds
// the application: the test-only commands and the automation switch must not
// exist there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "app_config/endpoints.hpp"
#include "app_config/launch_options.hpp"
#include "build_settings.hpp"
#include "hooks_off/test_only_commands.hpp"
#include "projects/workflow_file_roots.hpp"
#include "shell/command_table.hpp"
#include "shell/invoke.hpp"
#include "shell/runtime.hpp"

#ifdef ZUVI_TEST_HOOKS
#error "this check must be built without test hooks"
#endif

namespace zuvi {
namespace {

// Drops what it is given: AppServices needs a sink, but no check here looks at channel messages.
struct NoChannels : shell::ChannelSink {
  void send(std::uint64_t, std::string) override {}
};

TEST(HooksOffBuild, TheCommandTableHoldsNoTestRows) {
  for (const shell::CommandRow& row : shell::command_rows()) EXPECT_FALSE(row.name.starts_with("__")) << row.name;
  // The exact count catches a row added or removed under a name without the underscores, so it has
  // to change along with the table.
  EXPECT_EQ(shell::command_rows().size(), 46u);

  NoChannels channels;
  projects::WorkflowFileRoots roots;
  shell::Runtime runtime;
  shell::AppServices services{channels, roots, runtime,
                              [](const std::string&) -> std::expected<void, std::string> { return {}; }};
  // Each name is tried by lookup and then by a full invocation, so a command answered by some
  // route other than the table would show too.
  for (const std::string_view listed : test::kTestOnlyCommands) {
    const std::string name(listed);
    SCOPED_TRACE(name);
    EXPECT_EQ(shell::find_command(name), nullptr);
    std::promise<zuvi::CommandOutcome> answer;
    shell::invoke_handler(shell::Invocation{name, R"({"x":1})", false, {}}, services,
                          [&answer](zuvi::CommandOutcome outcome) { answer.set_value(std::move(outcome)); });
    auto future = answer.get_future();
    // Waiting with a limit comes before get(), which would block forever if no reply were given.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const zuvi::CommandOutcome outcome = future.get();
    ASSERT_FALSE(outcome.has_value());
    // The reply names the command and says it was not found, with no hint that another build has
    // it.
    EXPECT_EQ(outcome.error(), "Command " + name + " not found");
  }
}

TEST(HooksOffBuild, TheAutomationSwitchIsRefused) {
  // The parser takes mutable `char*`, so the arguments live in strings, which must outlast the
  // vectors pointing into them.
  std::string automation = "--automation";
  std::string other = "--sync";
  std::vector<char*> with = {other.data(), automation.data()};
  const auto refused = app_config::parse_launch_options(with);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "--automation is not available in this build.");

  // The same list without the switch is accepted, which pins the refusal above on `--automation`
  // and not on `--sync`.
  std::vector<char*> without = {other.data()};
  const auto accepted = app_config::parse_launch_options(without);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_FALSE(accepted->automation);
}

// The key that decides which packages install cannot be swapped from
// outside a test build.
TEST(HooksOffBuild, TheUpdateKeyComesFromTheBuildAlone) {
  ::setenv("ZUVI_UPDATE_PUBKEY", "a key of someone else", 1);
  // Read while the variable is set: a build that consulted the environment would return that text
  // and fail the comparison.
  EXPECT_EQ(app_config::update_public_key(), build_settings::update_pubkey);
  ::unsetenv("ZUVI_UPDATE_PUBKEY");
}

}  // namespace
}  // namespace zuvi
