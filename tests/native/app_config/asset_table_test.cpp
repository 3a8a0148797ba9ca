/*
 * Resolves request paths against a small table of brotli-compressed assets, then pins the app's
 * fixed settings and its command permissions. The fixture compresses four short texts when it is
 * built and lists them as table entries. The tests go through resolve_asset for a request path or
 * through get for an exact key, and compare the result with the uncompressed text. The last two
 * tests need no fixture: they build the context and the permission table and compare them with
 * literals.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_config/app_context.hpp"
#include "app_config/asset_table.hpp"

namespace zuvi::app_config {
namespace {

// The size variable goes in as the buffer's capacity and comes back as the number of bytes
// written, so the final resize cuts off the unused tail. The check is an EXPECT because an ASSERT
// can only stand in a function that returns void.
std::vector<std::uint8_t> brotli(const std::string& text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A small table with one entry of each kind the page needs.
class AssetResolverTest : public ::testing::Test {
 protected:
  const std::string page = "<!doctype html><div id=\"root\"></div>";
  const std::string script = "export const answer = 42;\n";
  const std::string picture = std::string("\xff\xd8\xff\xe0", 4) + "jpeg bytes";
  // The length is given because the text starts with a zero byte, and a plain C string would end
  // there as empty: 4 + 8 = 12 bytes. The literal is split since "f" is a hex digit and would
  // otherwise be read into the \x18 escape.
  const std::string clip = std::string("\0\0\0\x18" "ftypmp42", 12);
  // Members are initialised in the order they are declared, so the texts must stand above this
  // line, and the entries and the table below it.
  std::vector<std::uint8_t> page_z = brotli(page), script_z = brotli(script), picture_z = brotli(picture),
                            clip_z = brotli(clip);
  // Sorted by path, as the generator writes them.
  std::vector<EmbeddedAsset> entries{
      {"/assets/index-Ab12Cd34.js", script_z},
      {"/assets/preview clip.mp4", clip_z},
      {"/assets/t2i.general-Xy98.jpg", picture_z},
      {"/index.html", page_z},
  };
  AssetTable table{entries};
};

TEST_F(AssetResolverTest, ResolvesPathsWithFallbacksAndContentTypes) {
  struct Case {
    std::string path;
    std::string key;
    std::string type;
  };
  // The content type follows the entry that is found, not the path that was asked for: the unknown
  // .jpg ends at the page and is therefore text/html.
  const Case cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},  // the ".html" fallback
      {"/assets/index-Ab12Cd34.js", "/assets/index-Ab12Cd34.js", "text/javascript"},
      {"/assets/index-Ab12Cd34.js/", "/assets/index-Ab12Cd34.js", "text/javascript"},  // one trailing slash
      {"/workflows/editor", "/index.html", "text/html"},  // no entry, no extension
      {"/assets/t2i.general-Xy98.jpg", "/assets/t2i.general-Xy98.jpg", "image/jpeg"},
      {"/assets/t2i.general-Other.jpg", "/index.html", "text/html"},  // the same picture under another name
      {"/assets/preview%20clip.mp4", "/assets/preview clip.mp4", "video/mp4"},  // percent-decoded
      {"/assets/%69ndex-Ab12Cd34.js", "/assets/index-Ab12Cd34.js", "text/javascript"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto resolved = resolve_asset(table, c.path);
    // ASSERT ends the whole test here, since the next lines read through the optional.
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->key, c.key);
    EXPECT_EQ(resolved->content_type, c.type);
  }
}

TEST_F(AssetResolverTest, AnswersTheExactBytesOfAnEntry) {
  auto resolved = resolve_asset(table, "/assets/index-Ab12Cd34.js");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(std::string(resolved->bytes.begin(), resolved->bytes.end()), script);
  // Unlike resolve_asset, this lookup is given the stored key itself, with a real space instead of
  // %20.
  auto clip_bytes = table.get("/assets/preview clip.mp4");
  ASSERT_TRUE(clip_bytes);
  EXPECT_EQ(std::string(clip_bytes->begin(), clip_bytes->end()), clip);
}

TEST_F(AssetResolverTest, FolderIndexFallbackAndMissingPage) {
  const std::string nested_page = "<p>nested</p>";
  auto nested_z = brotli(nested_page);
  // Both pages are in the table, so the key shows that the folder's own index is tried before the
  // root page.
  std::vector<EmbeddedAsset> with_folder{{"/docs/index.html", nested_z}, {"/index.html", page_z}};
  auto resolved = resolve_asset(AssetTable{with_folder}, "/docs");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->key, "/docs/index.html");

  // The fallback page is itself just an entry; with none in the table, even "/" resolves to
  // nothing.
  std::vector<EmbeddedAsset> without_page{{"/assets/index-Ab12Cd34.js", script_z}};
  EXPECT_FALSE(resolve_asset(AssetTable{without_page}, "/").has_value());
}

TEST_F(AssetResolverTest, DamagedStreamGivesNothing) {
  // Half a stream could still yield some text when decoded, but get must give no value instead of
  // a partial asset.
  std::vector<std::uint8_t> truncated(page_z.begin(), page_z.begin() + static_cast<long>(page_z.size() / 2));
  std::vector<EmbeddedAsset> damaged{{"/index.html", truncated}};
  EXPECT_FALSE(AssetTable{damaged}.get("/index.html").has_value());
}

TEST(AppContext, HoldsTheFixedIdentityWindowAndUpdaterSettings) {
  const AppContext context = build_app_context(AssetTable{});
  EXPECT_EQ(context.identity.product_name, "ZUVI Studio");
  EXPECT_EQ(context.identity.main_binary_name, "zuvi-studio");
  EXPECT_EQ(context.identity.version, "0.1.70");
  EXPECT_EQ(context.identity.identifier, "studio.zuvi.desktop");
  ASSERT_EQ(context.windows.size(), 1u);
  const WindowSettings& main = context.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "ZUVI Studio");
  EXPECT_EQ(std::make_pair(main.width, main.height), std::make_pair(1440, 960));
  EXPECT_EQ(std::make_pair(main.min_width, main.min_height), std::make_pair(960, 640));
  EXPECT_FALSE(main.decorations);
  EXPECT_FALSE(main.drag_drop_enabled);
  EXPECT_FALSE(main.zoom_hotkeys_enabled);
  EXPECT_FALSE(main.incognito);
  EXPECT_TRUE(context.updater.resolved_endpoint().ends_with("/api/studio/updates/linux/x86_64/0.1.70"));
  EXPECT_EQ(context.updater.install_mode, "passive");
  // The icon has four bytes per pixel with alpha last, so the loop visits bytes 3, 7, 11 and so
  // on; byte 7 belongs to pixel 7 / 4 = 1.
  for (std::size_t i = 3; i < context.default_icon_rgba.size(); i += 4) {
    ASSERT_EQ(context.default_icon_rgba[i], 0xff) << "pixel " << i / 4 << " is not opaque";
  }
}

TEST(Capabilities, GrantsOnlyListedBuiltinsToTheMainWindowOfTheAppPage) {
  const CapabilityTable table = CapabilityTable::standard();
  // The exact count makes an added or dropped command fail here, even when no case below names it.
  EXPECT_EQ(table.commands().size(), 28u);
  struct Case {
    const char* command;
    const char* window;
    bool app_origin;
    bool allowed;
  };
  // A command passes when it is listed, the window is "main" and the page is the app's own. The
  // first three rows change one condition at a time; set_title fails with both others met.
  const Case cases[] = {
      {"plugin:window|minimize", "main", true, true},
      {"plugin:window|minimize", "main", false, false},
      {"plugin:window|minimize", "other", true, false},
      {"plugin:window|set_title", "main", true, false},
      {"plugin:window|maximize", "main", true, false},
      {"plugin:process|exit", "main", true, true},
      {"plugin:dialog|confirm", "main", true, false},
      {"plugin:resources|close", "main", true, false},
      {"plugin:updater|check", "main", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.allows(c.command, c.window, c.app_origin), c.allowed) << c.command << " " << c.window;
  }
  EXPECT_EQ(acl_refusal("plugin:window|set_title"), "Command plugin:window|set_title not allowed by ACL");
}

}  // namespace
}  // namespace zuvi::app_config
