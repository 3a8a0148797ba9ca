/*
 * Runs a table of file names through content_type_for_name and compares each answer with the
 * expected MIME type.
 */
#include "core/media_types.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zuvi::core {
namespace {

TEST(ContentTypes, ByTheLastNamesExtensionWithoutRegardToCase) {
  // Only what follows the last dot of the last path segment counts, so the dot in /a.d/noext
  // belongs to a directory and gives no type. A name that is just a dot and an extension, such as
  // /w/.mp4, counts as having none, and so does one that ends in a dot. These, the empty name and
  // an unlisted extension all get application/octet-stream.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},          {"/assets/index-Ab12.js", "text/javascript"},
      {"a.css", "text/css"},                 {"a.woff2", "font/woff2"},
      {"a.mp4", "video/mp4"},                {"a.WEBM", "video/webm"},
      {"a.mov", "video/quicktime"},          {"a.m4a", "audio/mp4"},
      {"a.mp3", "audio/mpeg"},               {"a.wav", "audio/wav"},
      {"a.ogg", "audio/ogg"},                {"a.flac", "audio/flac"},
      {"a.aac", "audio/aac"},                {"a.png", "image/png"},
      {"a.JPG", "image/jpeg"},               {"a.jpeg", "image/jpeg"},
      {"a.gif", "image/gif"},                {"a.webp", "image/webp"},
      {"a.bmp", "image/bmp"},                {"a.svg", "image/svg+xml"},
      {"a.json", "application/json"},        {"notes.txt", "text/plain; charset=utf-8"},
      {"/w/.mp4", "application/octet-stream"}, {"archive.tar.gz", "application/octet-stream"},
      {"noext", "application/octet-stream"}, {"/a.d/noext", "application/octet-stream"},
      {"name.", "application/octet-stream"}, {"", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(content_type_for_name(name), type) << name;
}

}  // namespace
}  // namespace zuvi::core
