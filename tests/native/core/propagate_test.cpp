#include "core/propagate.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/command_error.hpp"

namespace zuvi::core {
namespace {

// Each step records that it ran, so a test sees where a failure stopped the
// chain and that no expression ran twice.
struct Steps {
  std::vector<std::string> ran;

  CommandResult<std::unique_ptr<int>> make(int value, bool fail) {
    ran.push_back("make " + std::to_string(value));
    if (fail) return std::unexpected("no value " + std::to_string(value));
    return std::make_unique<int>(value);
  }
  CommandResult<void> check(bool fail) {
    ran.push_back("check");
    if (fail) return std::unexpected(std::string("check failed"));
    return {};
  }
  // A std::expected whose error type differs from the caller's, but converts.
  std::expected<int, const char*> narrow(bool fail) {
    ran.push_back("narrow");
    if (fail) return std::unexpected("narrow failed");
    return 7;
  }

  CommandResult<int> chain(bool fail_first, bool fail_check, bool fail_narrow) {
    ZUVI_TRY(first, make(1, fail_first));
    ZUVI_CHECK(check(fail_check));
    ZUVI_TRY(small, narrow(fail_narrow));
    ZUVI_TRY(second, make(**first + *small, false));
    return **second;
  }
};

TEST(Propagate, ReturnsTheFirstErrorAndRunsNothingAfterIt) {
  struct Case {
    bool fail_first, fail_check, fail_narrow;
    CommandResult<int> answer;
    std::vector<std::string> ran;
  };
  const std::vector<Case> cases = {
      {false, false, false, 8, {"make 1", "check", "narrow", "make 8"}},
      {true, false, false, std::unexpected("no value 1"), {"make 1"}},
      {false, true, false, std::unexpected("check failed"), {"make 1", "check"}},
      {false, false, true, std::unexpected("narrow failed"), {"make 1", "check", "narrow"}},
  };
  for (const Case& c : cases) {
    Steps steps;
    SCOPED_TRACE(testing::Message() << c.fail_first << c.fail_check << c.fail_narrow);
    EXPECT_EQ(steps.chain(c.fail_first, c.fail_check, c.fail_narrow), c.answer);
    EXPECT_EQ(steps.ran, c.ran);
  }
}

TEST(Propagate, WorksInsideAnIfWithoutBraces) {
  // ZUVI_CHECK is one statement: an unbraced if/else around it stays whole.
  const auto run = [](bool guard, bool fail) -> CommandResult<int> {
    Steps steps;
    if (guard)
      ZUVI_CHECK(steps.check(fail));
    else
      return 2;
    return 1;
  };
  EXPECT_EQ(run(true, false), 1);
  EXPECT_EQ(run(true, true), CommandResult<int>(std::unexpected("check failed")));
  EXPECT_EQ(run(false, true), 2);
}

}  // namespace
}  // namespace zuvi::core
