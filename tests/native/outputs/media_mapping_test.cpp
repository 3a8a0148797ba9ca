/*
 * Checks how a media file is typed in both directions: from a path to its MIME type, and from a
 * clip's URL, content type and kind to a file extension. Both tests walk a table of inputs with
 * their expected answers, touch no files and share no state, so a changed rule shows up as the row
 * that fails.
 */
#include "outputs/media_mapping.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zuvi::outputs {
namespace {

TEST(MimeTypeForExtension, NamesPicturesVideoAndAudioOnly) {
  // Letter case does not matter, and the extension is read from the last path component alone:
  // /w/outputs.png/clip has its dot in a folder name and gets application/octet-stream. So does
  // .png, whose only dot starts the name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/w/outputs/Photo.JPEG", "image/jpeg"},
      {"/w/outputs/a.jpg", "image/jpeg"},
      {"/w/outputs/a.PNG", "image/png"},
      {"/w/outputs/a.avif", "image/avif"},
      {"/w/outputs/clip.M4V", "video/mp4"},
      {"/w/outputs/clip.mkv", "video/x-matroska"},
      {"/w/outputs/voice.m4a", "audio/mp4"},
      {"/w/outputs/voice.wav", "audio/wav"},
      {"/w/outputs/voice.AAC", "audio/aac"},
      // Files that are neither travel as bytes, pictures the table does not name too.
      {"/w/outputs/scan.tiff", "application/octet-stream"},
      {"/w/outputs/notes.txt", "application/octet-stream"},
      {"/w/outputs/subs.srt", "application/octet-stream"},
      {"/w/outputs/logo.svg", "application/octet-stream"},
      {"/w/outputs/README", "application/octet-stream"},
      {"/w/outputs/.png", "application/octet-stream"},
      {"/w/outputs/a.\xFF\xFE", "application/octet-stream"},
      {"/w/outputs.png/clip", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for_extension(path), type) << path;
}

TEST(ExtensionForClipMedia, TakesTheUrlThenTheContentTypeThenTheKind) {
  struct Case {
    std::string url;
    std::optional<std::string> content_type;
    std::string kind;
    std::string extension;
  };
  // A known URL extension wins even over a content type that disagrees: b.jpeg with video/mp4
  // gives jpg. For track.mp3 neither the URL nor audio/mpeg settles it, so the kind does: exactly
  // "video" gives mp4, the others here png. The last row passes its length, 27, because a plain
  // literal would end at the zero byte and lose the .mp4 it is there to test.
  const std::vector<Case> cases = {
      {"https://cdn.test/media/shot.JPEG?sig=a.mp4#x.webm", std::nullopt, "image", "jpg"},
      {"https://cdn.test/a/b.jpeg", "video/mp4", "video", "jpg"},
      {"https://cdn.test/a/clip.MOV", std::nullopt, "video", "mov"},
      {"https://cdn.test/a/track.mp3", "audio/mpeg", "audio", "png"},
      {"https://cdn.test/a/track.mp3", "audio/mpeg", "video", "mp4"},
      // Escapes stay as they are: "%2Epng" is no extension.
      {"https://cdn.test/a/clip%2Epng", std::nullopt, "video", "mp4"},
      {"https://cdn.test/a/b\\c.webp", std::nullopt, "image", "webp"},
      {"https://cdn.test/render", "Video/X-Matroska", "image", "mp4"},
      {"https://cdn.test/render", "IMAGE/SVG+XML", "video", "png"},
      {"https://cdn.test/render", "image/jpeg; charset=x", "video", "jpg"},
      {"https://cdn.test/render", "video/quicktime", "image", "mov"},
      {"https://cdn.test/render", "application/x-video/webm", "image", "webm"},
      {"https://cdn.test/render", std::nullopt, "video", "mp4"},
      {"https://cdn.test/render", std::nullopt, "Video", "png"},
      {"https://cdn.test/render", "", "audio", "png"},
      {"not a url.webm", std::nullopt, "image", "png"},
      {std::string("https://cdn.test/a.png\0.mp4", 27), std::nullopt, "image", "png"},
  };
  for (const Case& c : cases) {
    // An empty content type stays a present value, distinct from nullopt. The view points into the
    // row, which outlives the call.
    const std::optional<std::string_view> type =
        c.content_type ? std::optional<std::string_view>(*c.content_type) : std::nullopt;
    EXPECT_EQ(extension_for_clip_media(c.url, type, c.kind), c.extension) << c.url << " " << c.kind;
  }
}

}  // namespace
}  // namespace zuvi::outputs
