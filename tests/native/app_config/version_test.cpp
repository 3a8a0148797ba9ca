// The native side and the front end's package carry one version.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

#include "app_config/app_context.hpp"
#include "build_settings.hpp"
#include "support/source_tree.hpp"

namespace zuvi::app_config {
namespace {

// With exceptions turned off, malformed text gives a discarded value here. The later value() calls
// throw on it, as it is no object, so the test still fails.
nlohmann::json read_json(const std::string& name) {
  std::ifstream in(test::source_dir() / name);
  EXPECT_TRUE(in.good()) << name;
  return nlohmann::json::parse(in, nullptr, false);
}

TEST(Version, OneSourceForBothSides) {
  const std::string version = build_settings::version;
  // The text must be exactly the three numbers joined by dots, so a suffix on the version would
  // fail here.
  EXPECT_EQ(version, std::to_string(build_settings::version_major) + "." +
                         std::to_string(build_settings::version_minor) + "." +
                         std::to_string(build_settings::version_patch));
  const AppContext context = build_app_context({});
  EXPECT_EQ(context.identity.version, version);
  EXPECT_EQ(context.package.version, version);
  EXPECT_TRUE(context.updater.resolved_endpoint().ends_with("/" + version));

  const nlohmann::json package = read_json("package.json");
  EXPECT_EQ(package.value("version", ""), version);
  const nlohmann::json lock = read_json("package-lock.json");
  EXPECT_EQ(lock.value("version", ""), version);
  // The lock file carries the version twice, at its top and in the entry for the root package, and
  // both must move with package.json.
  EXPECT_EQ(lock["packages"][""].value("version", ""), version);
}

}  // namespace
}  // namespace zuvi::app_config
