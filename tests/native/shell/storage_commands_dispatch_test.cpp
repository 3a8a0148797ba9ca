// The storage commands as the page reaches them: JSON in, JSON out, through
// the dispatcher, on a temporary user's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/test_home.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/mount_points.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets its own TestHome, so a settings file or cache folder from one test is never seen
// by another. A test sends JSON text through ok() when it expects an answer, and compares the
// reply either as raw text, where key order matters, or as parsed JSON, where only the values do.
class StorageCommandsThroughDispatcher : public DispatchFixture {
 protected:
  // 1073741823 is 1024 * 1024 * 1024 - 1, one byte under a gibibyte. With this figure the
  // storage_space replies say "low":true whatever the real disk has free.
  StorageCommandsThroughDispatcher() { home_.env.set("ZUVI_TEST_FREE_BYTES", "1073741823"); }

  // Only builds the path. The tests rely on that to check that a command did not create the file.
  fs::path settings_file() const { return home_.config / "studio.zuvi.desktop" / "settings.json"; }

  // Uses EXPECT because ASSERT needs a function that returns void. After a failed call the test
  // therefore goes on with an empty string, which json::parse rejects by throwing, so the first
  // failure reported is the one to read.
  std::string ok(const std::string& command, const std::string& body) {
    auto outcome = call(command, body);
    EXPECT_TRUE(outcome.has_value()) << command << ": " << (outcome ? "" : outcome.error());
    return outcome ? outcome->data : std::string();
  }

  TestHome home_;
};

TEST_F(StorageCommandsThroughDispatcher, AnswersTheResolvedSettingsInTheirKeyOrder) {
  const std::string reply = ok("get_app_storage_settings", "");
  std::size_t last = 0;
  // The order is checked on the text because nlohmann::json sorts object keys when it parses.
  // Searching for the key with its quotes and colon keeps a folder name inside a value from
  // matching.
  for (const char* key : {"defaultWorkflowDir", "outputMode", "cacheDir", "tempDir", "cacheLimitGb", "settingsPath"}) {
    const std::size_t at = reply.find("\"" + std::string(key) + "\":");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GE(at, last) << key << " out of order in " << reply;
    last = at;
  }
  const json settings = json::parse(reply);
  EXPECT_EQ(settings["defaultWorkflowDir"], (home_.home / "Documents" / "ZUVI Studio" / "Workflows").string());
  EXPECT_EQ(settings["cacheDir"], (home_.cache / "studio.zuvi.desktop").string());
  EXPECT_EQ(settings["cacheLimitGb"], 1);
  EXPECT_EQ(settings["settingsPath"], settings_file().string());
  // Reading answers the defaults without writing them to disk.
  EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(StorageCommandsThroughDispatcher, AnUpdateIsStoredAndAnswered) {
  // The blanks around /flows and the extra decimals of 2.345 are deliberate: the answer must come
  // back trimmed and rounded to one decimal, 2.3.
  const json update = {{"update",
                        {{"defaultWorkflowDir", " /flows "},
                         {"outputMode", "workflowSidecar"},
                         {"cacheDir", "/cache"},
                         {"tempDir", "/scratch"},
                         {"cacheLimitGb", 2.345}}}};
  const json answer = json::parse(ok("update_app_storage_settings", update.dump()));
  EXPECT_EQ(answer["defaultWorkflowDir"], "/flows");
  EXPECT_EQ(answer["cacheLimitGb"], 2.3);
  // A separate read must give the same values, so the update's answer is what was stored and not
  // an echo of the request.
  EXPECT_EQ(json::parse(ok("get_app_storage_settings", "{}")), answer);
  // The line break right after 2.3 proves that no further digits follow it in the file.
  EXPECT_NE(read_file(settings_file()).find("\"cacheLimitGb\": 2.3\n"), std::string::npos);
}

TEST_F(StorageCommandsThroughDispatcher, RefusesAMemberOfTheUpdateGivenTwice) {
  // In the second case the repeated cacheLimitGb also has the wrong type. The duplicate is
  // reported, so the repeat is noticed before its value is looked at.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"update":{"defaultWorkflowDir":"/a","outputMode":"workflowSidecar","cacheDir":"/c","cacheDir":"/d",)"
       R"("tempDir":"/t","cacheLimitGb":1}})",
       "invalid args `update` for command `update_app_storage_settings`: duplicate field `cacheDir`"},
      {R"({"update":{"cacheLimitGb":1,"defaultWorkflowDir":"/a","outputMode":"workflowSidecar","cacheDir":"/c",)"
       R"("tempDir":"/t","cacheLimitGb":"x"}})",
       "invalid args `update` for command `update_app_storage_settings`: duplicate field `cacheLimitGb`"},
      {R"({"update":{"defaultWorkflowDir":"/a","outputMode":null,"cacheDir":"/c","tempDir":"/t","cacheLimitGb":1}})",
       "invalid args `update` for command `update_app_storage_settings`: invalid type: null, expected a string"},
      {R"({"update":{"defaultWorkflowDir":"/a","outputMode":"workflowSidecar","cacheDir":"/c","tempDir":"/t",)"
       R"("cacheLimitGb":"1"}})",
       "invalid args `update` for command `update_app_storage_settings`: invalid type: string \"1\", expected f64"},
      {R"({"update":7})",
       "invalid args `update` for command `update_app_storage_settings`: invalid type: integer `7`, expected struct "
       "StorageSettingsUpdate"},
  };
  for (const auto& [body, message] : cases) {
    EXPECT_EQ(error_of("update_app_storage_settings", body), message);
  }
  // None of the refused updates may leave a file behind, not even one with defaults.
  EXPECT_FALSE(fs::exists(settings_file()));

  // Repeats elsewhere in the body leave the update alone; the last value counts there.
  const std::string body = R"({"update":{"defaultWorkflowDir":"/a","outputMode":"workflowSidecar","cacheDir":"/c",)"
                           R"("tempDir":"/t","cacheLimitGb":1,"extra":{"x":1,"x":2}},"other":1,"other":2})";
  EXPECT_EQ(json::parse(ok("update_app_storage_settings", body))["cacheDir"], "/c");
}

TEST_F(StorageCommandsThroughDispatcher, MeasuresTheDisksOfTheWorkflowAndTheCache) {
  TempDir flows;
  fs::create_directories(flows.path() / "Trip");
  write_file(flows.path() / "Trip" / "Trip.zvw", "{}");
  for (const std::string& body :
       {std::string("{}"), std::string(R"({"workflowPath":null})"), std::string(R"({"workflowPath":"  "})"),
        json{{"workflowPath", (flows.path() / "Trip" / "Trip.zvw").string()}}.dump()}) {
    const std::string reply = ok("storage_space", body);
    // The length tells the cases apart: the null and blank bodies have 21 characters, while the
    // one with a real path has at least 33. Only that one is measured on the flows folder, the
    // others on the default folder under home.
    const std::string workflow_disk = system_mount_point(body.size() > 30 ? flows.path() : home_.home);
    // The whole reply is compared as text, which fixes the key order too. Dumping the mount point
    // through json quotes and escapes it as the reply does.
    EXPECT_EQ(reply, R"({"workflow":{"disk":)" + json(workflow_disk).dump() +
                         R"(,"freeBytes":1073741823,"low":true},)" + R"("cache":{"disk":)" +
                         json(system_mount_point(home_.cache)).dump() + R"(,"freeBytes":1073741823,"low":true}})")
        << body;
  }
}

}  // namespace
}  // namespace zuvi::test
