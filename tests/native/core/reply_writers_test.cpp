/*
 * Pins the exact text of the JSON that the to_json_text overloads, the reply helpers, JsonWriter
 * and ProgressChannel produce. Replies are built from plain structs and compared as whole strings,
 * so key order, spacing and the choice between a missing key and null are all part of the check.
 * The reply texts also go through nlohmann::json, which judges them independently of the writer.
 * Progress messages end in a RecordingChannels sink, where their ids, texts and order are
 * compared.
 */
#include "core/command_reply.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "core/progress_channel.hpp"
#include "ffmpeg/commands.hpp"
#include "local_media/local_outputs.hpp"
#include "output_download/commands.hpp"
#include "outputs/output_replies.hpp"
#include "projects/project_replies.hpp"
#include "shell/dispatch_fixture.hpp"
#include "timeline/commands.hpp"
#include "workflow_package/commands.hpp"

namespace zuvi::shell {
namespace {

using core::DownloadProgress;
using ffmpeg::MediaProbeResult;
using output_download::DownloadedMedia;
using projects::CopyProjectItemsResult;
using projects::ImportProjectFilesResult;
using projects::ProjectFileEntry;
using projects::ProjectTreeNode;
using projects::WorkflowTree;
using timeline::RenderTimelineResult;
using timeline::TimelineMediaCacheResult;
using workflow_package::WorkflowPackageFile;

// This is 18446744073709551615. A writer that passed it through a double would round it up to
// 18446744073709551616, so it shows that integers keep their own path.
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// The path is the name under /w/outputs/ and the kind is fixed, which is why even r.mp4 is
// expected as an image in the cases below.
ProjectFileEntry entry(std::string name, std::uint64_t size) {
  return {"/w/outputs/" + name, name, "image", size};
}

TEST(ReplyWriters, FixedKeyOrderAndOptionalMembers) {
  // The last two members are the optional status and children. An absent children list drops the
  // key, while an empty one is written as [], so a reader can tell a file from an empty folder.
  ProjectTreeNode file{"project|/w|a.png", "a.png", "image", std::nullopt, std::nullopt};
  ProjectTreeNode empty_folder{"project|/w|f", "f", "folder", std::nullopt, std::vector<ProjectTreeNode>{}};
  ProjectTreeNode folder{"project|/w|g", "g", "folder", std::nullopt, std::vector<ProjectTreeNode>{file}};
  ProjectTreeNode with_status{"project|/w|s", "s", "video", "busy", std::nullopt};

  // The four trailing {} leave key, thumbnail_path, model_name and metadata_path unset, and their
  // keys are then left out. The modification time in milliseconds does not fit in 32 bits.
  local_media::LocalOutputEntry bare{"/w/o.png", "o.png", "image", 5, 1700000000123, "/w/a.zvw", "a", {}, {}, {}, {}};
  // Starting from a copy of bare means the two expected texts differ only by the four optional
  // keys, which follow the fixed ones.
  local_media::LocalOutputEntry full = bare;
  full.key = "k";
  full.thumbnail_path = "/w/t.png";
  full.model_name = "m";
  full.metadata_path = "/w/m.json";

  // The numbers all differ, so two members written under each other's keys would show up in the
  // comparison.
  RenderTimelineResult render{entry("r.mp4", 9), 3, 1920, 1080, 24, 1, 2};
  // Unlike tree nodes and output entries, this result writes unset members as null and keeps every
  // key. In cache_full the sixth member stays unset between filled ones, so waveformPath is null
  // while warning is "slow".
  TimelineMediaCacheResult cache_empty{"key", "/m.mp4", {}, {}, {}, {}, {}};
  TimelineMediaCacheResult cache_full{"key", "/m.mp4", "/p.jpg", "/s.jpg", "/w.json", {}, "slow"};

  // Each pair holds the written text and the expected one. Durations that are unset, infinite or
  // NaN all become null, because JSON has no number for them. The six raw bytes need an explicit
  // length since they start with NUL, and 0xff must come out as 255, not as a negative char. The
  // size (1ull << 53) + 1 is 9007199254740993, the first integer a double cannot hold; rounding
  // would end it in 2.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {to_json_text(WorkflowPackageFile{"/w/a.zvw", "a.zvw", "{}"}), R"({"path":"/w/a.zvw","name":"a.zvw","content":"{}"})"},
      {to_json_text(entry("a.png", 12)), R"({"path":"/w/outputs/a.png","name":"a.png","kind":"image","sizeBytes":12})"},
      {to_json_text(file), R"({"id":"project|/w|a.png","name":"a.png","kind":"image"})"},
      {to_json_text(empty_folder), R"({"id":"project|/w|f","name":"f","kind":"folder","children":[]})"},
      {to_json_text(folder),
       R"({"id":"project|/w|g","name":"g","kind":"folder","children":[{"id":"project|/w|a.png","name":"a.png","kind":"image"}]})"},
      {to_json_text(with_status), R"({"id":"project|/w|s","name":"s","kind":"video","status":"busy"})"},
      {to_json_text(bare),
       R"({"path":"/w/o.png","name":"o.png","kind":"image","sizeBytes":5,"modifiedAtMs":1700000000123,"workflowPath":"/w/a.zvw","workflowName":"a"})"},
      {to_json_text(full),
       R"({"path":"/w/o.png","name":"o.png","kind":"image","sizeBytes":5,"modifiedAtMs":1700000000123,"workflowPath":"/w/a.zvw","workflowName":"a","key":"k","thumbnailPath":"/w/t.png","modelName":"m","metadataPath":"/w/m.json"})"},
      {to_json_text(MediaProbeResult{}), R"({"durationSeconds":null})"},
      {to_json_text(MediaProbeResult{std::numeric_limits<double>::infinity()}), R"({"durationSeconds":null})"},
      {to_json_text(MediaProbeResult{std::nan("")}), R"({"durationSeconds":null})"},
      {to_json_text(MediaProbeResult{12.5}), R"({"durationSeconds":12.5})"},
      {to_json_text(MediaProbeResult{0.1}), R"({"durationSeconds":0.1})"},
      {to_json_text(CopyProjectItemsResult{{empty_folder}}),
       R"({"copied":[{"id":"project|/w|f","name":"f","kind":"folder","children":[]}]})"},
      {to_json_text(WorkflowTree{"/w", "w", {}}), R"({"root":"/w","projectName":"w","items":[]})"},
      {to_json_text(ImportProjectFilesResult{{entry("a", 1), entry("b", 2)}}),
       R"({"imported":[{"path":"/w/outputs/a","name":"a","kind":"image","sizeBytes":1},{"path":"/w/outputs/b","name":"b","kind":"image","sizeBytes":2}]})"},
      {to_json_text(outputs::OutputFileBytes{"a.txt", {}, "text/plain", 0}),
       R"({"name":"a.txt","bytes":[],"contentType":"text/plain","sizeBytes":0})"},
      {to_json_text(outputs::OutputFileBytes{"b", std::string("\x00\x09\x0a\x63\x64\xff", 6), "application/octet-stream", 6}),
       R"({"name":"b","bytes":[0,9,10,99,100,255],"contentType":"application/octet-stream","sizeBytes":6})"},
      {to_json_text(render),
       R"({"output":{"path":"/w/outputs/r.mp4","name":"r.mp4","kind":"image","sizeBytes":9},"segmentCount":3,"width":1920,"height":1080,"fps":24,"skippedVisualClips":1,"skippedAudioClips":2})"},
      {to_json_text(cache_empty),
       R"({"cacheKey":"key","path":"/m.mp4","posterPath":null,"thumbnailStripPath":null,"waveformPeakPath":null,"waveformPath":null,"warning":null})"},
      {to_json_text(cache_full),
       R"({"cacheKey":"key","path":"/m.mp4","posterPath":"/p.jpg","thumbnailStripPath":"/s.jpg","waveformPeakPath":"/w.json","waveformPath":null,"warning":"slow"})"},
      {to_json_text(DownloadedMedia{entry("d.png", 4), std::nullopt, "ab12"}),
       R"({"file":{"path":"/w/outputs/d.png","name":"d.png","kind":"image","sizeBytes":4},"sha256":"ab12"})"},
      {to_json_text(DownloadedMedia{entry("d.png", 4), "image/png", "ab12"}),
       R"({"file":{"path":"/w/outputs/d.png","name":"d.png","kind":"image","sizeBytes":4},"mimeType":"image/png","sha256":"ab12"})"},
      {to_json_text(DownloadProgress{10, std::nullopt}), R"({"receivedBytes":10,"totalBytes":null})"},
      {to_json_text(DownloadProgress{kMax64, kMax64}),
       R"({"receivedBytes":18446744073709551615,"totalBytes":18446744073709551615})"},
      {to_json_text(entry("big", (1ull << 53) + 1)),
       R"({"path":"/w/outputs/big","name":"big","kind":"image","sizeBytes":9007199254740993})"},
      {to_json_text(std::vector<ProjectFileEntry>{}), "[]"},
      {to_json_text(std::vector<ProjectFileEntry>{entry("a", 1)}),
       R"([{"path":"/w/outputs/a","name":"a","kind":"image","sizeBytes":1}])"},
      {to_json_text(std::optional<WorkflowPackageFile>{}), "null"},
      {to_json_text(std::optional<WorkflowPackageFile>{WorkflowPackageFile{"p", "n", "c"}}),
       R"({"path":"p","name":"n","content":"c"})"},
      {reply_none().data, "null"},
      {reply_string("/w/a b.png").data, R"("/w/a b.png")"},
      {reply_optional_string(std::nullopt).data, "null"},
  };
  for (const auto& [written, expected] : cases) {
    EXPECT_EQ(written, expected);
    // Every reply is JSON the page can parse.
    EXPECT_TRUE(nlohmann::json::accept(written)) << written;
  }
}

TEST(ReplyWriters, StringsAreEscapedAndUtf8PassesThrough) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", R"("plain")"},
      {"quote\" back\\ slash/", R"("quote\" back\\ slash/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("nul\0x\x01\x1f\x7f", 8), "\"nul\\u0000x\\u0001\\u001f\x7f\""},
      {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 \xE2\x80\xA8", "\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 \xE2\x80\xA8\""},
      // Bytes that are not UTF-8 (a file name from another system) stay parseable.
      {"bad\xFF\xC3(\xED\xA0\x80", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& [text, expected] : cases) {
    // The text goes in as the path, the first member, so its escaped form starts right after a
    // fixed prefix and the later keys do not matter.
    const std::string written = to_json_text(WorkflowPackageFile{text, "", ""});
    const std::string prefix = R"({"path":)";
    // This has to be an ASSERT: substr below throws if the text is shorter than the prefix.
    ASSERT_TRUE(written.starts_with(prefix));
    EXPECT_EQ(written.substr(prefix.size(), expected.size()), expected);
    EXPECT_TRUE(nlohmann::json::accept(written)) << written;
  }
  // What the page gets back is the text that went in.
  const std::string tricky = std::string("a\"\\\n\x01\xC3\xA9", 7);
  EXPECT_EQ(nlohmann::json::parse(reply_string(tricky).data).get<std::string>(), tricky);
}

TEST(JsonWriter, NumbersAreExactAndLocaleFree) {
  core::JsonWriter out;
  // Each call returns the writer, which places the commas itself. Among the results, 1e21 is
  // written as 1e+21, negative zero keeps its sign, and infinity turns into null.
  out.begin_array()
      .unsigned_integer(0)
      .unsigned_integer(kMax64)
      .integer(std::numeric_limits<std::int64_t>::min())
      .number(0.5)
      .number(1e21)
      .number(-0.0)
      .number(1.0 / 3)
      .number(-std::numeric_limits<double>::infinity())
      .boolean(true)
      .null()
      .end_array();
  EXPECT_EQ(out.text(), "[0,18446744073709551615,-9223372036854775808,0.5,1e+21,-0,0.3333333333333333,null,true,null]");
  // Parsing back proves that no precision was lost: the sixteen digits written for 1.0 / 3, at
  // index 6, read as the very same double.
  const auto parsed = nlohmann::json::parse(out.text());
  EXPECT_EQ(parsed[1].get<std::uint64_t>(), kMax64);
  EXPECT_EQ(parsed[6].get<double>(), 1.0 / 3);
}

TEST(ProgressChannel, SendsCompactPayloadsInOrderToItsId) {
  test::RecordingChannels sink;
  ProgressChannel channel(sink, 42);
  channel.send(DownloadProgress{100, std::nullopt});
  channel.send(DownloadProgress{200, 400});
  channel.send_fraction(0.25);
  channel.send_fraction(1.0);
  // A fraction travels as a bare JSON number, with 1.0 shortened to 1, while a download report is
  // an object whose unknown total is null.
  const std::vector<std::pair<std::uint64_t, std::string>> expected = {
      {42, R"({"receivedBytes":100,"totalBytes":null})"},
      {42, R"({"receivedBytes":200,"totalBytes":400})"},
      {42, "0.25"},
      {42, "1"},
  };
  EXPECT_EQ(sink.messages(), expected);
}

}  // namespace
}  // namespace zuvi::shell
