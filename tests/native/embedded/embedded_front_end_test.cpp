/*
 * Compares the front-end build folder on disk with the asset table compiled into the binary. A
 * file is looked up by its path below the folder with a leading slash, so dist/index.html becomes
 * /index.html, and its bytes must match. The build has to exist beforehand, or the test stops at
 * its first assertion.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app_config/asset_table.hpp"
#include "support/source_tree.hpp"

namespace zuvi::app_config {
namespace {

// The table compiled into the executable answers every file of the front-end
// build byte for byte.
TEST(EmbeddedFrontEnd, EveryBuiltFileComesBackByteExact) {
  const std::filesystem::path dist = test::dist_dir();
  ASSERT_TRUE(std::filesystem::exists(dist / "index.html"));
  const AssetTable table = embedded_front_end();
  std::size_t files = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    ++files;
    const std::string key = "/" + std::filesystem::relative(item.path(), dist).generic_string();
    std::ifstream in(item.path(), std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto bytes = table.get(key);
    ASSERT_TRUE(bytes.has_value()) << key;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), expected) << key;
  }
  // The loop only shows that files on disk are in the table. Equal counts cover the other
  // direction: a table entry with no file behind it would make them differ.
  EXPECT_EQ(files, table.entries.size());
  auto page = resolve_asset(table, "/");
  ASSERT_TRUE(page);
  EXPECT_NE(std::string(page->bytes.begin(), page->bytes.end()).find("<div id=\"root\">"), std::string::npos);
}

}  // namespace
}  // namespace zuvi::app_config
