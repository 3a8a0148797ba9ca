/*
 * Checks how JSON values are turned into import-file, timeline and media-cache requests, both for
 * input that is accepted and for the exact wording of each refusal. A table pairs a reader and a
 * JSON text with the expected answer, and one parameterized test runs each row through a helper
 * that reduces differently typed results to a string. That covers acceptance and errors but not
 * what was read, so two plain tests at the end inspect the decoded values. Both cover the two
 * accepted shapes of a record: an object with named members and an array with members by position.
 */
#include "shell/request_types.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "projects/commands.hpp"
#include "timeline/commands.hpp"

namespace zuvi::shell {
namespace {

using projects::deserialize_project_import_files;
using timeline::deserialize_render_timeline_request;
using timeline::RenderTimelineClip;
using timeline::RenderTimelineRequest;
using timeline::RenderTimelineTrack;
using timeline::deserialize_timeline_media_cache_request;
using timeline::read_render_timeline_asset_ref;
using timeline::read_render_timeline_clip;
using timeline::read_render_timeline_track;

using core::json_read::parse_compact;

// Lets a table row name its reader as plain data, since the readers return different types and
// would not fit one function pointer type. A new enumerator needs its own case in read_with, or
// its rows get the answer "?".
enum class Reader { files, timeline, track, clip, asset, cache_request };

std::string read_with(Reader reader, const std::string& text) {
  auto json = parse_compact(text);
  // Text that does not parse gets a marked answer that no row expects, so a typo in a row's JSON
  // shows up as a broken test and not as a refusal by the reader.
  if (!json) return "<bad test json: " + json.error() + ">";
  // Generic because each reader has its own result type; it relies only on the conversion to bool
  // and on error(). The decoded value is dropped here, so an "ok" row proves acceptance and
  // nothing about the contents.
  const auto message = [](const auto& result) { return result ? std::string("ok") : result.error(); };
  switch (reader) {
    case Reader::files: return message(deserialize_project_import_files(*json));
    case Reader::timeline: return message(deserialize_render_timeline_request(*json));
    case Reader::track: return message(read_render_timeline_track(*json));
    case Reader::clip: return message(read_render_timeline_clip(*json));
    case Reader::asset: return message(read_render_timeline_asset_ref(*json));
    case Reader::cache_request: return message(deserialize_timeline_media_cache_request(*json));
  }
  // Reached only by a Reader value without a case above. With no default label in the switch,
  // compilers can warn when an enumerator is left out.
  return "?";
}

// Rows fill this by position, so the order of the fields must match the order used in the table.
struct ReadCase {
  Reader reader;
  std::string json;
  // Compared as a whole string, so the spelling of numbers counts too: 1e2 given for a u32 must be
  // reported as floating point `100.0`, and 12.0 is refused although it is a whole number.
  std::string answer;  // "ok" or the refusal
};

class RequestReaders : public ::testing::TestWithParam<ReadCase> {};

// Where an input has several faults, the row fixes which one is reported. With fps given as "24"
// and name absent, the wrong type wins over the missing member. With both name and fps absent,
// name is reported, which is also the earlier of the two in the array form.
TEST_P(RequestReaders, AnswerTheValueOrTheFirstFault) {
  const ReadCase& c = GetParam();
  // The JSON text is added to the failure message because the generated test name carries only the
  // row's index, which shifts when rows are inserted above it.
  EXPECT_EQ(read_with(c.reader, c.json), c.answer) << c.json;
}

const std::string kClip = R"({"durationSeconds":1,"kind":"video","name":"c","startSeconds":0})";
const std::string kTrack = R"({"kind":"video","clips":[)" + kClip + "]}";

// For arrays that are too short, the length in the message is the position of the first required
// element that is absent, not the size of the input. Optional elements past the end count as
// absent and reading goes on. A clip of [null,1,"video","c",0.5] has five elements; position 5 is
// optional, position 6 is the required start, so the answer is length 6. An empty clip gives 1
// because the asset at position 0 is optional. Arrays that are too long report their real size,
// but only after the elements were read: the asset [1,2,3,4] fails on the integer 1 first.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestReaders,
    ::testing::Values(
        // Import files.
        ReadCase{Reader::files, R"({"name":"a"})", "invalid type: map, expected a sequence"},
        ReadCase{Reader::files, "[]", "ok"},
        ReadCase{Reader::files, R"([{"name":"a"}])", "ok"},
        ReadCase{Reader::files, R"([["a"]])", "ok"},
        ReadCase{Reader::files, "[[]]", "invalid length 0, expected struct ProjectImportFileInput with 3 elements"},
        ReadCase{Reader::files, R"([["a",null,[1],5]])", "invalid length 4, expected fewer elements in array"},
        ReadCase{Reader::files, R"([{"name":"a","bytes":[0,255]}])", "ok"},
        ReadCase{Reader::files, R"([{"name":"a","bytes":[0,256]}])", "invalid value: integer `256`, expected u8"},
        ReadCase{Reader::files, R"([{"name":"a","bytes":[-1]}])", "invalid value: integer `-1`, expected u8"},
        ReadCase{Reader::files, R"([{"name":"a","bytes":[1.5]}])", "invalid type: floating point `1.5`, expected u8"},
        ReadCase{Reader::files, R"([{"name":"a","bytes":"AAEC"}])",
                 "invalid type: string \"AAEC\", expected a sequence"},
        ReadCase{Reader::files, R"([{"name":"a","bytes":null,"sourcePath":null}])", "ok"},
        ReadCase{Reader::files, R"([{"bytes":[1]}])", "missing field `name`"},
        ReadCase{Reader::files, R"([{"name":"a"},"b"])", "invalid type: string \"b\", expected struct ProjectImportFileInput"},
        ReadCase{Reader::files, R"([5])", "invalid type: integer `5`, expected struct ProjectImportFileInput"},
        // Timeline: members in key order, faults before missing members.
        ReadCase{Reader::timeline, R"({"aspectRatio":"16:9","durationSeconds":1,"resolution":"1080p","tracks":[]})",
                 "missing field `name`"},
        ReadCase{Reader::timeline, R"({"aspectRatio":"16:9","durationSeconds":1,"fps":"24","resolution":"1080p","tracks":[]})",
                 "invalid type: string \"24\", expected f64"},
        ReadCase{Reader::timeline, R"({"aspectRatio":5,"durationSeconds":1,"fps":"24","name":"t","resolution":"1080p","tracks":[]})",
                 "invalid type: integer `5`, expected a string"},
        ReadCase{Reader::timeline, R"({"FPS":24,"aspectRatio":"16:9","durationSeconds":1,"name":"t","resolution":"1080p","tracks":[]})",
                 "missing field `fps`"},
        ReadCase{Reader::timeline, R"({"aspectRatio":"16:9","durationSeconds":1,"fps":23.976,"name":"t","resolution":"1080p","tracks":[]})",
                 "ok"},
        ReadCase{Reader::timeline, R"({"aspectRatio":"16:9","durationSeconds":1,"fps":24,"name":"t","resolution":1080,"tracks":[]})",
                 "invalid type: integer `1080`, expected a string"},
        ReadCase{Reader::timeline, R"({"aspectRatio":"16:9","durationSeconds":1,"fps":24,"name":"t","resolution":"4k","tracks":null})",
                 "invalid type: null, expected a sequence"},
        ReadCase{Reader::timeline, R"(["t","16:9",1,24,"720p"])", "invalid length 5, expected struct RenderTimelineRequest with 6 elements"},
        ReadCase{Reader::timeline, R"(["t","16:9",1,24,"720p",[]])", "ok"},
        ReadCase{Reader::timeline, "\"timeline\"", "invalid type: string \"timeline\", expected struct RenderTimelineRequest"},
        // Extra members anywhere are skipped, whatever they hold.
        ReadCase{Reader::timeline,
                 R"({"id":"x","directorClips":[{"deep":[1,[2]]}],"playheadFrame":3,"aspectRatio":"16:9","durationSeconds":1,"fps":24,"name":"t","resolution":"4k","tracks":[{"locked":true,"kind":"video","clips":[{"speed":2,"durationSeconds":1,"kind":"video","name":"c","startSeconds":0}]}]})",
                 "ok"},
        // Tracks.
        ReadCase{Reader::track, R"({"kind":"video","hidden":0,"clips":[]})", "invalid type: integer `0`, expected a boolean"},
        ReadCase{Reader::track, R"({"kind":"video","hidden":null,"clips":[]})", "ok"},
        ReadCase{Reader::track, "[]", "invalid length 0, expected struct RenderTimelineTrack with 4 elements"},
        ReadCase{Reader::track, R"(["video",true])", "invalid length 3, expected struct RenderTimelineTrack with 4 elements"},
        // Clips.
        ReadCase{Reader::clip, R"({"durationSeconds":1,"kind":"video","name":"c"})", "missing field `startSeconds`"},
        ReadCase{Reader::clip, R"({"kind":"video","name":"c"})", "missing field `durationSeconds`"},
        ReadCase{Reader::clip, R"({"asset":"a.mp4","durationSeconds":1,"kind":"video","name":"c","startSeconds":0})",
                 "invalid type: string \"a.mp4\", expected struct RenderTimelineAssetRef"},
        ReadCase{Reader::clip, R"({"asset":{},"durationSeconds":1,"kind":"video","name":"c","startSeconds":0})", "ok"},
        ReadCase{Reader::clip, R"({"asset":[1,2,3,4],"durationSeconds":1,"kind":"video","name":"c","startSeconds":0})",
                 "invalid type: integer `1`, expected a string"},
        ReadCase{Reader::clip, R"({"asset":[null,null,null,null],"durationSeconds":1,"kind":"video","name":"c","startSeconds":0})",
                 "invalid length 4, expected fewer elements in array"},
        ReadCase{Reader::clip, R"([null,1,"video","c",null,null,0])", "ok"},
        ReadCase{Reader::clip, R"([null,1,"video","c",0.5])", "invalid length 6, expected struct RenderTimelineClip with 8 elements"},
        ReadCase{Reader::clip, "[]", "invalid length 1, expected struct RenderTimelineClip with 8 elements"},
        ReadCase{Reader::clip, "[null]", "invalid length 1, expected struct RenderTimelineClip with 8 elements"},
        ReadCase{Reader::clip, "[null,1]", "invalid length 2, expected struct RenderTimelineClip with 8 elements"},
        ReadCase{Reader::clip, R"([null,1,"video"])", "invalid length 3, expected struct RenderTimelineClip with 8 elements"},
        ReadCase{Reader::clip, R"([5,1,"video","c",null,null,0])", "invalid type: integer `5`, expected struct RenderTimelineAssetRef"},
        ReadCase{Reader::clip, R"([null,1,"video","c",null,null,0,1,9])", "invalid length 9, expected fewer elements in array"},
        // A negative duration is not the reader's business.
        ReadCase{Reader::clip, R"({"durationSeconds":-3,"kind":"video","name":"c","startSeconds":-1})", "ok"},
        ReadCase{Reader::asset, "[]", "ok"},
        // Media cache requests.
        ReadCase{Reader::cache_request, R"({"kind":"video","path":"/a","frameCount":4294967295})", "ok"},
        ReadCase{Reader::cache_request, R"({"kind":"video","path":"/a","frameCount":4294967296})",
                 "invalid value: integer `4294967296`, expected u32"},
        ReadCase{Reader::cache_request, R"({"kind":"video","path":"/a","frameCount":12.0})",
                 "invalid type: floating point `12.0`, expected u32"},
        ReadCase{Reader::cache_request, R"({"kind":"video","path":"/a","frameCount":1e2})",
                 "invalid type: floating point `100.0`, expected u32"},
        ReadCase{Reader::cache_request, R"({"kind":"video","path":"/a","waveformPeakCount":-1})",
                 "invalid value: integer `-1`, expected usize"},
        ReadCase{Reader::cache_request, R"({"kind":"video","path":"/a","waveformPeakCount":18446744073709551615})", "ok"},
        ReadCase{Reader::cache_request, R"({"kind":"video","path":"/a","waveformPeakCount":18446744073709551616})",
                 "invalid type: floating point `18446744073709551616.0`, expected usize"},
        ReadCase{Reader::cache_request, "null", "invalid type: null, expected struct TimelineMediaCacheRequest"},
        ReadCase{Reader::cache_request, R"({"clipId":"x"})", "missing field `kind`"},
        ReadCase{Reader::cache_request, R"([null,null,null,"video","/a"])", "ok"},
        ReadCase{Reader::cache_request, R"([null,null,null])",
                 "invalid length 3, expected struct TimelineMediaCacheRequest with 7 elements"},
        ReadCase{Reader::cache_request, R"([null,null,null,"video"])",
                 "invalid length 4, expected struct TimelineMediaCacheRequest with 7 elements"}));

// Plain TEST does not use the fixture class of the same name. The table's tests are registered
// under the prefix Table/, so the two groups stay apart in filters and reports.
TEST(RequestReaders, ObjectAndArrayFormsGiveTheSameValues) {
  const auto object = deserialize_render_timeline_request(*parse_compact(
      R"({"name":"Cut","aspectRatio":"9:16","durationSeconds":2.5,"fps":30,"resolution":"4k","tracks":[
        {"kind":"audio","muted":true,"clips":[{"asset":{"path":"/m/a.wav","url":"https://x/a"},"durationSeconds":2.5,
          "kind":"audio","name":"A","sourceInSeconds":0.25,"startSeconds":0,"volume":0.5}]}]})"));
  // Array form has no member names, so a null holds the place of each member the object form
  // leaves out: hidden in the track, the project path in the asset and the source end in the clip.
  // Dropping one would shift all later values by a position.
  const auto array = deserialize_render_timeline_request(*parse_compact(
      R"(["Cut","9:16",2.5,30,"4k",[["audio",null,true,[[["/m/a.wav",null,"https://x/a"],2.5,"audio","A",0.25,null,0,0.5]]]]])"));
  // Pointers let the loop visit both results without copying them. The ASSERT lines leave the
  // whole test, so a failure in the object form means the array form is not checked in that run.
  for (const auto* read : {&object, &array}) {
    ASSERT_TRUE(*read) << read->error();
    // The first star reaches the result and the second its value, which exists only because the
    // check above passed.
    const RenderTimelineRequest& r = **read;
    EXPECT_EQ(r.name, "Cut");
    EXPECT_EQ(r.aspect_ratio, "9:16");
    EXPECT_DOUBLE_EQ(r.fps, 30);
    ASSERT_EQ(r.tracks.size(), 1u);
    const RenderTimelineTrack& track = r.tracks[0];
    EXPECT_EQ(track.kind, "audio");
    // An empty optional is expected for both an absent member and an explicit null, so callers can
    // tell "not given" from false.
    EXPECT_FALSE(track.hidden.has_value());
    EXPECT_EQ(track.muted, std::optional<bool>(true));
    ASSERT_EQ(track.clips.size(), 1u);
    const RenderTimelineClip& clip = track.clips[0];
    ASSERT_TRUE(clip.asset);
    EXPECT_EQ(clip.asset->path, std::optional<std::string>("/m/a.wav"));
    EXPECT_FALSE(clip.asset->project_path);
    EXPECT_EQ(clip.asset->url, std::optional<std::string>("https://x/a"));
    // Exact comparison works here because 0.25 and 0.5 have exact binary representations; a value
    // such as 0.1 would depend on how it was parsed.
    EXPECT_EQ(clip.source_in_seconds, std::optional<double>(0.25));
    EXPECT_FALSE(clip.source_out_seconds);
    EXPECT_EQ(clip.volume, std::optional<double>(0.5));
  }
}

TEST(RequestReaders, ImportFileBytesArriveInOrder) {
  // Mixes two objects and one positional array in a single list, showing that the shape is chosen
  // per element and not for the list as a whole.
  auto files = deserialize_project_import_files(
      *parse_compact(R"([{"name":"a.bin","bytes":[0,1,254,255]},{"name":"b","sourcePath":" /x "},["c",null,[7]]])"));
  ASSERT_TRUE(files) << files.error();
  ASSERT_EQ(files->size(), 3u);
  // Uses both ends of the byte range, so a signed conversion or a reordering would show. The extra
  // parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ((*files)[0].bytes, (std::vector<std::uint8_t>{0, 1, 254, 255}));
  EXPECT_FALSE((*files)[0].source_path);
  // The spaces around the path must survive: the reader hands on the text as given and does not
  // trim it.
  EXPECT_EQ((*files)[1].source_path, std::optional<std::string>(" /x "));
  EXPECT_FALSE((*files)[1].bytes);
  EXPECT_EQ((*files)[2].name, "c");
  EXPECT_EQ((*files)[2].bytes, (std::vector<std::uint8_t>{7}));
}

}  // namespace
}  // namespace zuvi::shell
