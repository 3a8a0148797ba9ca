/*
 * Sends commands by name through the shell's entry point, using the services the fixture builds,
 * and checks the text, the kind or the answering thread of what comes back. Many tests go through
 * error_of, which folds success and failure into one string, so a message from a command's own
 * body also proves that its arguments were read. Tests about threads, order or repeated answers
 * call invoke_handler directly, because the waiting helper hides where and how often a reply runs.
 * Injected job failures, the claim failure switch, the render state and the download slot are
 * reached through free functions, not fixture members, so building a new fixture does not by
 * itself reset them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "dispatch_fixture.hpp"
#include "hooks_off/test_only_commands.hpp"
#include "shell/command_context.hpp"
#include "shell/command_table.hpp"
#include "ffmpeg/commands.hpp"
#include "shell/test_hooks.hpp"
#include "timeline/commands.hpp"

namespace zuvi::shell {
namespace {

using test::DispatchFixture;

using Headers = std::vector<std::pair<std::string, std::string>>;

// Base for the tests that need services; the parameterised suites below derive from it too, so
// each of their cases also gets a new runtime and an empty channel record.
class Dispatcher : public DispatchFixture {
 protected:
  // Clearing here rather than at the end of a test body covers a test that a failed ASSERT leaves
  // early; otherwise its injected failure would still be in place for the next test that calls the
  // same command.
  ~Dispatcher() override { test_hooks::clear_blocking_job_failures(); }
};

// The body holds a readable path, so a name that was trimmed, case-folded or matched by prefix
// would reach probe_media and give a different answer. The refusal must repeat the name unchanged,
// including its spaces, its newline or nothing at all for the empty name.
TEST_F(Dispatcher, NamesMatchOnlyByteForByte) {
  // Two hundred characters show that the refusal quotes a long name whole instead of cutting it.
  const std::string long_name(200, 'x');
  for (const std::string name : {"Probe_media", "probe_media ", " probe_media", "probe", "probe_media\n", "PROBE_MEDIA",
                                 "", "plugin:event|listen", "probe_mediaa"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_of(name, "{\"path\":\"/a\"}"), "Command " + name + " not found");
  }
  EXPECT_EQ(error_of(long_name, "{}"), "Command " + long_name + " not found");
}

// The counts pin the table's size and split, so adding, removing or changing the mode of a command
// has to be matched here.
TEST_F(Dispatcher, TableHoldsTheFortySixCommandsWithTheirModes) {
  std::size_t sync = 0;
  std::size_t async = 0;
  for (const CommandRow& row : command_rows()) {
    // Comparing addresses also rules out duplicate names: a lookup gives one row per name, so the
    // second of two rows sharing a name could not find itself.
    EXPECT_EQ(find_command(row.name), &row) << row.name;
    (row.mode == CommandMode::sync ? sync : async) += 1;
  }
  // Reading and copying a whole output file run off the main thread, and so
  // do an output write, whose body streams in while it is written, a
  // metadata write, which parses and writes out megabytes, and the two
  // reveals, which wait for the file manager or the opener to answer.
  EXPECT_EQ(sync, 14u);
  // 14 synchronous and 32 asynchronous rows make up the 46 of the test's name.
  EXPECT_EQ(async, 32u);
  for (const char* name : {"read_output_file", "copy_output_file", "write_workflow_output_binary_file",
                           "write_workflow_asset_metadata_file", "reveal_output_file", "reveal_project_item"}) {
    EXPECT_EQ(find_command(name)->mode, CommandMode::async) << name;
  }
  // The prefix goes in front of the message of a blocking job that throws. An empty one, as for
  // get_workflow_tree, leaves that message standing alone; the JobFailures cases below show both
  // forms end to end.
  EXPECT_EQ(find_command("probe_media")->job_failure_prefix, "Media probe task failed: ");
  EXPECT_EQ(find_command("set_ffmpeg_path")->job_failure_prefix, "FFmpeg task failed: ");
  EXPECT_EQ(find_command("get_workflow_tree")->job_failure_prefix, "");
}

// The test rows are one table, and the check of a build without hooks looks
// up exactly these names: a test row missing from that list would slip into
// what users run unnoticed.
TEST_F(Dispatcher, TestRowsAreTheTestOnlyCommandsTheHooksOffCheckLooksFor) {
  // Names are copied into vectors so that both sides can be sorted without touching the tables;
  // the comparison is then about which names exist, and the order of either list does not matter.
  // A name repeated on one side only would still fail it.
  std::vector<std::string> rows;
  for (const CommandRow& row : test_rows()) {
    rows.emplace_back(row.name);
    EXPECT_EQ(find_command(row.name), &row) << row.name;
  }
  std::vector<std::string> listed(std::begin(test::kTestOnlyCommands), std::end(test::kTestOnlyCommands));
  std::sort(rows.begin(), rows.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(rows, listed);
  // Keeps the double underscore, which marks the test commands used here, out of the ordinary
  // table.
  for (const CommandRow& row : command_rows()) EXPECT_FALSE(row.name.starts_with("__")) << row.name;
}

// The record is read right after the answer, with no further waiting, so finding all 300 messages
// there means each was sent before the command answered. A send left for later could be missing
// from the copy.
TEST_F(Dispatcher, ChannelBurstSendsEveryMessageInOrderBeforeItAnswers) {
  EXPECT_EQ(error_of("__test_channel_burst", R"({"onProgress":"__CHANNEL__:4","count":300})"), "<ok: 300>");
  const auto messages = channels_.messages();
  ASSERT_EQ(messages.size(), 300u);
  // Message i carries the decimal text of i, from "0" to "299", all on channel 4, so a swap, a gap
  // or a wrong channel shows at its index.
  for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(messages[i], std::make_pair(std::uint64_t{4}, std::to_string(i)));
  // A negative count is refused while the arguments are read, with the argument named; it does not
  // wrap round to a huge unsigned count.
  EXPECT_EQ(error_of("__test_channel_burst", R"({"onProgress":"__CHANNEL__:4","count":-1})"),
            "invalid args `count` for command `__test_channel_burst`: invalid value: integer `-1`, expected u32");
}

// The members are plain pointers and own nothing, so the text they point to has to live as long as
// the registered cases. Literals do; the bodies put together at run time are namespace-scope
// strings for that reason.
struct ArgumentCase {
  const char* command;
  const char* body;
  const char* answer;
};

// Combines the services of Dispatcher with a table row as parameter.
class ArgumentReading : public Dispatcher, public ::testing::WithParamInterface<ArgumentCase> {};

// The expected text has three forms: a refusal from argument reading, an error from the command's
// own body, or "<ok: ...>" around the data. The last two both mean that reading passed, so a case
// may rest on a file that does not exist, such as "Output file '/a' does not exist."
TEST_P(ArgumentReading, AnswersTheFirstUnreadableArgumentOrRunsTheBody) {
  const ArgumentCase& c = GetParam();
  EXPECT_EQ(error_of(c.command, c.body), c.answer);
}

// Deliberately an unclosed object ending in a comma: the strings below append the tracks and the
// closing brace, so the valid and the short timeline differ only in their clip.
constexpr const char* kTimelineHead = R"({"name":"t","aspectRatio":"16:9","durationSeconds":2,"fps":24,"resolution":"1080p",)";

// The clip is an object with four named fields and is accepted although the record has eight
// elements, so the fields left out here are optional in this form.
const std::string kValidTimeline = std::string(kTimelineHead) +
                                   R"("tracks":[{"kind":"video","clips":[{"durationSeconds":1,"kind":"video","name":"c","startSeconds":0}]}]})";
// The clip is written as an array, the positional form of a record. It holds four values, while
// the refusal in the table below speaks of length 6 out of 8, so that number is not the count of
// values given.
const std::string kShortClipTimeline =
    std::string(kTimelineHead) + R"("tracks":[{"kind":"video","clips":[[null,1,"video","c"]]}]})";
// Everything here can be read, so the answer comes from the command's body, which reports the
// missing workflow file.
const std::string kRenderValid = R"({"timeline":)" + kValidTimeline + R"(,"workflowPath":"/w/a.zvw","onProgress":"__CHANNEL__:7"})";
// Differs from the valid body only by the absent workflowPath, so the refusal can be about nothing
// else.
const std::string kRenderNoWorkflow = R"({"timeline":)" + kValidTimeline + R"(,"onProgress":"__CHANNEL__:7"})";
const std::string kRenderShortClip =
    R"({"timeline":)" + kShortClipTimeline + R"(,"workflowPath":"/w/a.zvw","onProgress":"__CHANNEL__:7"})";

// Cases sit in pairs around a limit. A frameCount of 4294967295, the largest u32, passes and
// reaches the body, while 4294967296 is refused; a channel id of 4294967296 is refused too. A
// badly formed channel string has a message of its own, but a channel that is not a string gets
// the usual "invalid args" form. For import_workflow_dependency the channel may be absent, yet a
// malformed one still fails. Records may come as arrays: in the five-value update, "t" lands in
// the temp folder field and is refused as relative.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentReading,
    ::testing::Values(
        // Arguments are read in order: the first missing one is named.
        ArgumentCase{"copy_output_file", "{}",
                     "invalid args `sourcePath` for command `copy_output_file`: command copy_output_file missing "
                     "required key sourcePath"},
        ArgumentCase{"copy_output_file", R"({"sourcePath":"/a"})",
                     "invalid args `targetPath` for command `copy_output_file`: command copy_output_file missing "
                     "required key targetPath"},
        ArgumentCase{"delete_output_file", R"({"path":null})",
                     "invalid args `path` for command `delete_output_file`: invalid type: null, expected a string"},
        ArgumentCase{"delete_output_file", R"({"path":"/a","unused":[1,2,{"x":null}]})",
                     "Output file '/a' does not exist."},
        // An optional text: missing and null both mean none.
        // The test home has no workflow folder: the list is empty.
        ArgumentCase{"list_local_outputs", "{}", "<ok: []>"},
        ArgumentCase{"list_local_outputs", R"({"workflowPath":null})", "<ok: []>"},
        ArgumentCase{"storage_space", R"({"workflowPath":5})",
                     "invalid args `workflowPath` for command `storage_space`: invalid type: integer `5`, expected a "
                     "string"},
        // Keys are case-sensitive.
        ArgumentCase{"get_workflow_tree", R"({"WorkflowPath":"/w/a.zvw"})",
                     "invalid args `workflowPath` for command `get_workflow_tree`: command get_workflow_tree missing "
                     "required key workflowPath"},
        ArgumentCase{"list_local_outputs", R"({"WorkflowPath":"/w/a.zvw"})", "<ok: []>"},
        ArgumentCase{"download_output_media", R"({"name":"n","kind":"image","url":"u","onProgress":"__CHANNEL__:1"})",
                     "Missing workflow storage path"},
        ArgumentCase{"download_workflow_dependency", R"({"name":"n","url":"u","onProgress":"__CHANNEL__:1"})",
                     "invalid args `workflowPath` for command `download_workflow_dependency`: command "
                     "download_workflow_dependency missing required key workflowPath"},
        // Channels.
        ArgumentCase{"cache_cloud_media", R"({"key":"k","url":"u","onProgress":"__CHANNEL__:abc"})",
                     "invalid channel value `__CHANNEL__:abc`, expected a string in the `__CHANNEL__:ID` format"},
        ArgumentCase{"cache_cloud_media", R"({"key":"k","url":"u","onProgress":"__CHANNEL__:"})",
                     "invalid channel value `__CHANNEL__:`, expected a string in the `__CHANNEL__:ID` format"},
        ArgumentCase{"cache_cloud_media", R"({"key":"k","url":"u","onProgress":"__CHANNEL__:4294967296"})",
                     "invalid channel value `__CHANNEL__:4294967296`, expected a string in the `__CHANNEL__:ID` "
                     "format"},
        ArgumentCase{"cache_cloud_media", R"({"key":"k","url":"u","onProgress":"__CHANNEL__:+7"})",
                     "invalid channel value `__CHANNEL__:+7`, expected a string in the `__CHANNEL__:ID` format"},
        ArgumentCase{"cache_cloud_media", R"({"key":"k","url":"u","onProgress":12})",
                     "invalid args `onProgress` for command `cache_cloud_media`: invalid type: integer `12`, expected "
                     "a string"},
        ArgumentCase{"cache_cloud_media", R"({"key":"k","url":"u"})",
                     "invalid args `onProgress` for command `cache_cloud_media`: command cache_cloud_media missing "
                     "required key onProgress"},
        ArgumentCase{"cache_cloud_media", R"({"key":" ","url":"u","onProgress":"__CHANNEL__:42"})",
                     "Missing media key."},
        ArgumentCase{"import_workflow_dependency", R"({"workflowPath":"/w","name":"n","path":"/p"})",
                     "Workflow file '/w.zvw' does not exist."},
        ArgumentCase{"import_workflow_dependency",
                     R"({"workflowPath":"/w","name":"n","path":"/p","onProgress":"__CHANNEL__:x1"})",
                     "invalid channel value `__CHANNEL__:x1`, expected a string in the `__CHANNEL__:ID` format"},
        // Records.
        ArgumentCase{"prepare_timeline_media_cache", R"({"request":{"kind":"video","path":"/a","frameCount":4294967296}})",
                     "invalid args `request` for command `prepare_timeline_media_cache`: invalid value: integer "
                     "`4294967296`, expected u32"},
        ArgumentCase{"prepare_timeline_media_cache", R"({"request":{"kind":"video","path":"/a","frameCount":12.0}})",
                     "invalid args `request` for command `prepare_timeline_media_cache`: invalid type: floating point "
                     "`12.0`, expected u32"},
        ArgumentCase{"prepare_timeline_media_cache", R"({"request":{"kind":"video","path":"/a","frameCount":4294967295}})",
                     "Media file '/a' does not exist."},
        ArgumentCase{"prepare_timeline_media_cache", R"({"request":null})",
                     "invalid args `request` for command `prepare_timeline_media_cache`: invalid type: null, expected "
                     "struct TimelineMediaCacheRequest"},
        ArgumentCase{"render_timeline", kRenderShortClip.c_str(),
                     "invalid args `timeline` for command `render_timeline`: invalid length 6, expected struct "
                     "RenderTimelineClip with 8 elements"},
        ArgumentCase{"render_timeline", kRenderNoWorkflow.c_str(),
                     "invalid args `workflowPath` for command `render_timeline`: command render_timeline missing "
                     "required key workflowPath"},
        ArgumentCase{"render_timeline", kRenderValid.c_str(), "Workflow file '/w/a.zvw' does not exist."},
        ArgumentCase{"import_project_files", R"({"files":{"name":"a"},"targetPath":"t"})",
                     "invalid args `files` for command `import_project_files`: invalid type: map, expected a "
                     "sequence"},
        ArgumentCase{"update_app_storage_settings",
                     R"({"update":{"defaultWorkflowDir":"/a","outputMode":"workflowSidecar","cacheDir":"/c","tempDir":"/t"}})",
                     "invalid args `update` for command `update_app_storage_settings`: missing field `cacheLimitGb`"},
        ArgumentCase{"update_app_storage_settings", R"({"update":["/a","workflowSidecar","/c","t",2]})",
                     "Temp folder must be an absolute path."},
        // Plain kinds.
        ArgumentCase{"install_studio_update", R"({"updateRid":-1,"onEvent":"__CHANNEL__:3"})",
                     "invalid args `updateRid` for command `install_studio_update`: invalid value: integer `-1`, "
                     "expected u32"},
        ArgumentCase{"install_studio_update", R"({"updateRid":1.5,"onEvent":"__CHANNEL__:3"})",
                     "invalid args `updateRid` for command `install_studio_update`: invalid type: floating point "
                     "`1.5`, expected u32"},
        ArgumentCase{"copy_project_items", R"({"paths":"x","targetPath":"t"})",
                     "invalid args `paths` for command `copy_project_items`: invalid type: string \"x\", expected a "
                     "sequence"},
        ArgumentCase{"copy_project_items", R"({"paths":["a",7],"targetPath":"t"})",
                     "invalid args `paths` for command `copy_project_items`: invalid type: integer `7`, expected a "
                     "string"},
        // Commands without arguments read nothing, whatever the body holds.
        ArgumentCase{"cancel_ffmpeg_download", "not json at all", "<ok: null>"},
        // A body that is not an object lacks every key.
        ArgumentCase{"probe_media", "[\"/a\"]",
                     "invalid args `path` for command `probe_media`: command probe_media missing required key path"},
        ArgumentCase{"probe_media", "", "invalid args `path` for command `probe_media`: command probe_media missing required key path"}));

// Broken JSON has no separate error: it is reported as a failure to read the first argument the
// command asks for.
TEST_F(Dispatcher, MalformedBodyRefusesTheFirstArgument) {
  // The body is eight characters long, so column 9 is the place just past its end, where the value
  // was due.
  const std::string answer = error_of("probe_media", "{\"path\":");
  EXPECT_EQ(answer, "invalid args `path` for command `probe_media`: EOF while parsing a value at line 1 column 9");
}

// An argument nested a million deep is refused where it crosses the one
// depth bound; read as JSON text without it, it would exhaust the stack.
TEST_F(Dispatcher, ArgumentsNestedPastTheDepthBoundAreRefused) {
  // The brackets balance, so the text is well-formed JSON and depth is the only ground for
  // refusing it.
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  // The path should be a string, yet the answer speaks of depth and not of a wrong type: the bound
  // is met before the type is judged.
  EXPECT_EQ(error_of("probe_media", "{\"path\":" + deep + "}"),
            "invalid args `path` for command `probe_media`: recursion limit exceeded at line 1 column 137");
  // Both refusals fall at the same depth. The text before the argument's first bracket is 8
  // characters above and 11 here, and 8 + 129 = 137 while 11 + 129 = 140, so the list's own
  // bracket counts towards the bound.
  EXPECT_EQ(error_of("__test_dialog_answers", "{\"answers\":[" + deep + "]}"),
            "invalid args `answers` for command `__test_dialog_answers`: recursion limit exceeded at line 1 column 140");
}

// Raw bytes have no keys, so a command that needs one must fail with the key named, while a
// command without arguments must not even look at the body.
TEST_F(Dispatcher, RawBodyForKeyedCommandIsRefusedAndIgnoredByCommandsWithoutArguments) {
  // The length is passed explicitly because the first byte is zero, which would otherwise end the
  // literal and leave an empty string.
  auto keyed = call("copy_output_file", std::string("\x00\x01", 2), true);
  ASSERT_FALSE(keyed);
  EXPECT_EQ(keyed.error(),
            "invalid args `sourcePath` for command `copy_output_file`: command copy_output_file expected a value for "
            "key sourcePath but the IPC call used a bytes payload");

  // Cancelling with nothing under way is no error; the answer is a JSON null.
  auto cancel = call("cancel_timeline_render", "raw", true);
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->data, "null");
  // One raw body and one JSON body that is not an object: neither may disturb a command that reads
  // no arguments. Only the start of the answer is compared, which leaves the reported values open.
  for (const auto& [body, raw] : std::vector<std::pair<std::string, bool>>{{"raw", true}, {"[1,2,3]", false}}) {
    auto status = call("ffmpeg_status", body, raw);
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->data.starts_with(R"({"source":)")) << status->data;
  }
}

// The raw-body imports read their destination header by one set of rules,
// then their body. A project import without its header keeps the table's
// form: a raw body is refused as for any keyed command, and a JSON body
// ignores the header.
TEST_F(Dispatcher, RawBodyImportsCheckTheirHeaderThenTheirBody) {
  // Shared by the cases where the header must pass, so that what fails is the body or the missing
  // workflow. The value is a JSON array of workflow path and file name.
  const Headers valid{{"content-type", "application/octet-stream"}, {"x-workflow-import", R"(["/w/a.zvw","a.png"])"}};
  struct Case {
    std::string command;
    std::string body;
    bool raw;
    Headers headers;
    std::string answer;
  };
  const std::string workflow = "import_workflow_bytes";
  const std::string project = "import_project_files";
  // The order of checks shows in the first three cases: without a header even a JSON body gets
  // "Missing import destination", and only with a good header does it get "Expected binary media".
  // The bytes C3 A9 are a UTF-8 letter outside ASCII, which is refused before the header is read
  // as JSON. Answers about a missing file, workflow or directory mean that header and body form
  // were both accepted.
  const std::vector<Case> cases{
      {workflow, "{}", false, {}, "Missing import destination"},
      {workflow, "bytes", true, {}, "Missing import destination"},
      {workflow, "{}", false, valid, "Expected binary media"},
      {workflow, "bytes", true, {{"x-workflow-import", "[\"/w/a.zvw\",\"caf\xC3\xA9.png\"]"}}, "failed to convert header to a str"},
      {workflow, "bytes", true, {{"x-workflow-import", R"(["/w/a.zvw"])"}}, "invalid length 1, expected a tuple of size 2"},
      {workflow, "bytes", true, {{"x-workflow-import", R"({"a":1})"}}, "invalid type: map, expected a tuple of size 2"},
      {workflow, "bytes", true, {{"x-workflow-import", R"(["/w/a.zvw",5])"}}, "invalid type: integer `5`, expected a string"},
      {workflow, "bytes", true, valid, "Workflow file '/w/a.zvw' does not exist."},
      {project, "bytes", true, {},
       "invalid args `files` for command `import_project_files`: command import_project_files expected a value for "
       "key files but the IPC call used a bytes payload"},
      {project, "bytes", true, {{"x-project-import", "[\"project|/w|\",\"caf\xC3\xA9.png\"]"}}, "failed to convert header to a str"},
      {project, "bytes", true, {{"x-project-import", R"(["project|/w|"])"}}, "invalid length 1, expected a tuple of size 2"},
      {project, "bytes", true, {{"x-project-import", R"(["project|/w|","a.png"])"}}, "No such file or directory (os error 2)"},
      {project, R"({"files":[],"targetPath":"project|/w|"})", false, {{"x-project-import", R"(["x","y"])"}},
       "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    // Commands repeat in the table, so the expected answer is added to tell the cases apart in a
    // failure.
    SCOPED_TRACE(c.command + ": " + c.answer);
    auto outcome = call(c.command, c.body, c.raw, c.headers);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.answer);
  }
}

// The whole-file commands answer from a blocking job, never on the thread
// that invoked them (the window's main thread), while a synchronous command
// answers before invoke_handler returns, on the caller's thread.
TEST_F(Dispatcher, ReadingCopyingAndWritingAnOutputFileNeverRunOnTheCallingThread) {
  const std::string missing = "/nowhere/gone.png";
  const std::string missing_workflow = "/nowhere/gone.zvw";
  struct Case {
    std::string command;
    std::string body;
    bool raw;
    Headers headers;
    // Whether the reply must run on the thread that called invoke_handler.
    bool on_caller;
    std::string answer;
  };
  const std::string gone = "Output file '" + missing + "' does not exist.";
  // delete_output_file is the counterpart: it meets the same missing file and gives the same
  // error, but synchronously, so the thread check is seen to give both results.
  const std::vector<Case> cases{
      {"read_output_file", R"({"path":")" + missing + R"("})", false, {}, false, gone},
      {"copy_output_file", R"({"sourcePath":")" + missing + R"(","targetPath":"/tmp/x.png"})", false, {}, false, gone},
      {"write_workflow_output_binary_file", "bytes", true,
       {{"x-workflow-output", R"([")" + missing_workflow + R"(","a.png"])"}}, false,
       "Workflow file '" + missing_workflow + "' does not exist."},
      {"delete_output_file", R"({"path":")" + missing + R"("})", false, {}, true, gone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Shared ownership keeps the promise alive for a reply that comes after the wait below has
    // given up and the test body has returned.
    auto promise = std::make_shared<std::promise<std::pair<std::thread::id, zuvi::CommandOutcome>>>();
    shell::invoke_handler({c.command, c.body, c.raw, c.headers}, services_, [promise](zuvi::CommandOutcome outcome) {
      // The id has to be taken inside the reply; read after the future is ready, it would be the
      // test's own thread in every case.
      promise->set_value({std::this_thread::get_id(), std::move(outcome)});
    });
    auto future = promise->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto [thread, outcome] = future.get();
    EXPECT_EQ(thread == std::this_thread::get_id(), c.on_caller);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.answer);
  }
}

// Two mebibytes sent as a JSON number array, the costly form of an import, must get through
// argument reading whole and still have each element checked.
TEST_F(Dispatcher, ImportFilesWithLargeByteArrayPassesArgumentReading) {
  constexpr std::size_t kBytes = 2 * 1024 * 1024;
  std::string body = R"({"targetPath":"project|/w|a","files":[{"name":"big.bin","bytes":[)";
  // Four characters per element are enough, three digits and a comma, so the string does not have
  // to grow while it is filled.
  body.reserve(body.size() + kBytes * 4 + 64);
  for (std::size_t i = 0; i < kBytes; ++i) {
    if (i != 0) body.push_back(',');
    // The number of elements is a multiple of 256, so the last one is 255. The edit further down
    // relies on this: it overwrites exactly three digits before the closing brackets with 256.
    body += std::to_string(i % 256);
  }
  body += "]}]}";
  // Reading succeeded: the body ran and refused the root, which does not exist.
  EXPECT_EQ(error_of("import_project_files", body), "No such file or directory (os error 2)");

  // The same array with one element out of range is still refused at that element.
  body.replace(body.rfind("]}]}") - 3, 3, "256");
  // 256 is one more than a u8 holds. It is the last of 2097152 elements, so the range check must
  // run to the very end of the array.
  EXPECT_EQ(error_of("import_project_files", body),
            "invalid args `files` for command `import_project_files`: invalid value: integer `256`, expected u8");
}

// The prefix is the part that varies by command; the injected message is the same for all cases.
struct JobFailureCase {
  const char* command;
  const char* body;
  const char* prefix;
};

class JobFailures : public Dispatcher, public ::testing::WithParamInterface<JobFailureCase> {};

// An exception in a blocking job must become an ordinary failed answer, with the command's prefix
// in front, and must not leave the caller waiting.
TEST_P(JobFailures, ThrowingBlockingJobAnswersWithTheCommandsPrefix) {
  const JobFailureCase& c = GetParam();
  // Has to be set before the call, since the job may start as soon as the command is dispatched.
  // The base fixture's destructor removes it.
  test_hooks::fail_blocking_jobs_of(c.command, "disk on fire");
  EXPECT_EQ(error_of(c.command, c.body), std::string(c.prefix) + "disk on fire");
}

// Each body must be readable, because a bad argument would be answered first and the injected
// failure would not show. The files need not exist: get_workflow_tree would normally report its
// missing workflow, but the injected failure comes before that check. With an empty prefix the
// whole answer is "disk on fire".
INSTANTIATE_TEST_SUITE_P(
    Table, JobFailures,
    ::testing::Values(
        JobFailureCase{"probe_media", R"({"path":"/m.mp4"})", "Media probe task failed: "},
        JobFailureCase{"import_project_files", R"({"files":[{"name":"a"}],"targetPath":"project|/w|"})",
                       "Project import task failed: "},
        JobFailureCase{"prepare_timeline_media_cache", R"({"request":{"kind":"audio","path":"/a.wav"}})",
                       "Timeline media cache task failed: "},
        JobFailureCase{"set_ffmpeg_path", R"({})", "FFmpeg task failed: "},
        JobFailureCase{"ffmpeg_status", "", "FFmpeg task failed: "},
        JobFailureCase{"get_workflow_tree", R"({"workflowPath":"/w/a.zvw"})", ""},
        JobFailureCase{"import_workflow_dependency", R"({"workflowPath":"/w","name":"n","path":"/p"})", ""},
        JobFailureCase{"read_output_file", R"({"path":"/o/a.png"})", ""},
        JobFailureCase{"copy_output_file", R"({"sourcePath":"/o/a.png","targetPath":"/o/b.png"})", ""}));

// Checks the timing as well as the thread: the first answer must already be there when
// invoke_handler returns, the second is waited for.
TEST_F(Dispatcher, SyncCommandsAnswerBeforeReturningAndAsyncOnesFromATask) {
  const auto caller = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<std::pair<std::string, std::thread::id>> answers;
  // The label is copied into the reply, while the mutex, the condition variable and the list are
  // captured by reference, so these locals must outlive each reply.
  const auto reply = [&](std::string label) {
    return [&, label](CommandOutcome) {
      std::lock_guard lock(mutex);
      answers.emplace_back(label, std::this_thread::get_id());
      answered.notify_all();
    };
  };
  invoke_handler({"cancel_timeline_render", "{}", false, {}}, services_, reply("sync"));
  {
    // Nothing is waited for here: one recorded answer at this point means the reply ran inside the
    // call. The scope then lets go of the mutex, which the next reply needs.
    std::lock_guard lock(mutex);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second, caller);
  }
  // The body lacks the path, so this call fails in argument reading; even such an early failure
  // must be answered from another thread.
  invoke_handler({"probe_media", "{}", false, {}}, services_, reply("async"));
  std::unique_lock lock(mutex);
  // The wait returns with the mutex held again, which guards the read of the second answer.
  ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(10), [&] { return answers.size() == 2; }));
  EXPECT_NE(answers[1].second, caller);
}

// The page sends its next call as soon as an answer arrives, so an
// asynchronous command answers only once the pool thread that ran it is free
// again: a call made the moment the answer arrives runs on that same thread,
// and no other thread starts for it. An answer sent while the body's thread
// is still busy would leave the next call to start a thread of its own.
TEST_F(Dispatcher, AnAsyncAnswerLeavesOnceItsThreadIsFreeForTheNextCall) {
  struct Answer {
    std::string text;
    std::thread::id thread;
  };
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<Answer> answers;
  // The lock ends with this function, before the first reply makes the next call, so the second
  // reply can take the mutex from whichever thread it runs on.
  const auto record = [&](const CommandOutcome& outcome) {
    std::lock_guard lock(mutex);
    answers.push_back({outcome ? outcome->data : outcome.error(), std::this_thread::get_id()});
    answered.notify_all();
  };
  // The second call is made from inside the first reply, the earliest moment at which a page could
  // react. If the body's thread still counted as busy then, the runtime would have to start
  // another.
  invoke_handler({"__test_async_echo", "[1]", false, {}}, services_, [&](CommandOutcome first) {
    record(first);
    invoke_handler({"__test_async_echo", "[2]", false, {}}, services_,
                   [&](CommandOutcome second) { record(second); });
  });
  std::unique_lock lock(mutex);
  ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(10), [&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[0].text, "[1]");
  EXPECT_EQ(answers[1].text, "[2]");
  EXPECT_EQ(answers[1].thread, answers[0].thread) << "the next call ran on a thread of its own";
  // The runtime belongs to this test's fixture and has run only these two calls, so a count of one
  // means that no further blocking thread was started, even one that did not answer.
  EXPECT_EQ(runtime_.blocking_threads(), 1u);
}

// Counts the replies per call, so a lost answer, a doubled one or one delivered to the wrong
// caller each shows up at its own index.
TEST_F(Dispatcher, BurstOfConcurrentAsyncCallsIsAnsweredExactlyOnceEach) {
  constexpr int kCalls = 1000;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> counts(kCalls, 0);
  std::vector<std::string> bodies(kCalls);
  int total = 0;
  for (int i = 0; i < kCalls; ++i) {
    // Echoes through a blocking job, argument failures from the task, and
    // job failures, all mixed.
    std::string command;
    std::string body;
    // Four kinds by remainder: i = 4 echoes {"n":4}, 5 fails on its missing path, 6 reports a
    // missing workflow and 7 echoes [7]. The echoes carry i, so a mixed-up answer is visible in
    // its text.
    switch (i % 4) {
      case 0: command = "__test_async_echo"; body = "{\"n\":" + std::to_string(i) + "}"; break;
      case 1: command = "probe_media"; body = "{}"; break;
      case 2: command = "get_workflow_tree"; body = R"({"workflowPath":"/w"})"; break;
      default: command = "__test_async_echo"; body = "[" + std::to_string(i) + "]"; break;
    }
    // The index is captured by value because the loop has moved on by the time a reply runs; the
    // counters are shared and changed only under the mutex.
    invoke_handler({command, body, false, {}}, services_, [&, i, body](CommandOutcome outcome) {
      std::lock_guard lock(mutex);
      ++counts[i];
      ++total;
      bodies[i] = outcome ? outcome->data : outcome.error();
      changed.notify_all();
    });
  }
  {
    // This scope has to end before the shutdown below: replies take the same mutex, and joining
    // their threads while holding it could hang. The predicate accepts more than 1000 answers,
    // leaving the exact count to the check after the join.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return total >= kCalls; }));
  }
  // Every answer leaves from the runtime's threads; once they are joined, a
  // stray second answer has had its only chance to show up.
  runtime_.shutdown();
  std::lock_guard lock(mutex);
  EXPECT_EQ(total, kCalls);
  for (int i = 0; i < kCalls; ++i) {
    // Stops at the first wrong count, since the text compared below means something only when
    // exactly one answer wrote it.
    ASSERT_EQ(counts[i], 1) << i;
    switch (i % 4) {
      case 0: EXPECT_EQ(bodies[i], "{\"n\":" + std::to_string(i) + "}"); break;
      case 1:
        EXPECT_EQ(bodies[i], "invalid args `path` for command `probe_media`: command probe_media missing required key path");
        break;
      case 2: EXPECT_EQ(bodies[i], "Workflow file '/w.zvw' does not exist."); break;
      default: EXPECT_EQ(bodies[i], "[" + std::to_string(i) + "]"); break;
    }
  }
}

// The reply must keep the kind of its request, and its data byte for byte, with no parsing and
// rewriting on the way.
TEST_F(Dispatcher, EchoReturnsRawBytesAsBytesAndJsonAsJson) {
  // Thirteen bytes counted by hand: the zero, FF, ten characters in braces and the newline. The
  // explicit length keeps the leading zero from ending the string.
  const std::string raw("\x00\xFF{not json}\n", 13);
  auto bytes = call("__test_echo", raw, true);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->kind, CommandReply::Kind::bytes);
  EXPECT_EQ(bytes->data, raw);

  // In a raw literal the escape stays as six characters, so an echo that decoded it and wrote the
  // letter back would no longer match.
  const std::string json = R"({"a":[1,2,300],"b":"\u00e9"})";
  for (const char* command : {"__test_echo", "__test_async_echo"}) {
    auto echoed = call(command, json);
    ASSERT_TRUE(echoed) << command;
    EXPECT_EQ(echoed->kind, CommandReply::Kind::json);
    EXPECT_EQ(echoed->data, json);
  }
}

// A row that claims something when its command is dispatched takes it on
// the dispatching thread, before its task runs; a claim that cannot be
// taken fails the call, and a body reached without its row's dispatch step
// refuses to run.
TEST_F(Dispatcher, AClaimIsTakenOnTheDispatchingThreadBeforeTheTask) {
  // The command answers "true" when its claim was taken on a thread other than the one running its
  // task.
  auto taken = call("__test_claim", "{}");
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(taken->data, "true") << "taken on the task's own thread";
  // The test's own thread called invoke_handler, so it is the dispatching thread the claim must
  // have been taken on.
  EXPECT_EQ(test_hooks::last_test_claim_thread(), std::this_thread::get_id());

  // The switch goes back off directly after the call and before the expectation, so the failure
  // stays confined to this one call. The helper waits for the answer, so the claim has been tried
  // by then.
  test_hooks::fail_test_claims(true);
  const std::string failed = error_of("__test_claim", "{}");
  test_hooks::fail_test_claims(false);
  EXPECT_EQ(failed, "__test_claim failed.");

  // Builds the context by hand and runs the row's function directly, which skips the step that
  // takes the claim; the body must notice that and fail instead of going on without one.
  Invocation undispatched{"__test_claim", "{}", false, {}};
  CommandContext ctx(services_, undispatched, "");
  const auto refused = find_command("__test_claim")->run(ctx);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "__test_claim was not dispatched through its row.");
}

// The type must match exactly, with no conversion: a claim holding the int 7 answers null when
// asked for a long or an unsigned, though both could represent 7. An empty claim answers null as
// well.
TEST(DispatchClaim, AnswersOnlyAsTheTypeItWasTakenAs) {
  const DispatchClaim none;
  EXPECT_EQ(none.get<int>(), nullptr);
  const DispatchClaim claim = DispatchClaim::of(7);
  ASSERT_NE(claim.get<int>(), nullptr);
  EXPECT_EQ(*claim.get<int>(), 7);
  EXPECT_EQ(claim.get<long>(), nullptr);
  EXPECT_EQ(claim.get<unsigned>(), nullptr);
}

TEST_F(Dispatcher, CancelTimelineRenderSetsTheFlagUntilTheNextRenderBegins) {
  // The state is shared beyond this test and may still carry a cancel. The short render in braces
  // on the next line begins and ends at once, which clears the flag and leaves the slot free.
  auto& state = timeline::timeline_render_state();
  { auto render = state.try_begin(state.claim(), std::stop_source()); }
  // The starting point for what follows: if the flag were still set, the check after the cancel
  // would prove nothing.
  ASSERT_FALSE(state.timeline_render_cancelled());

  auto outcome = call("cancel_timeline_render", "{}");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->data, "null");
  // The flag is set even though no render is running.
  EXPECT_TRUE(state.timeline_render_cancelled());

  // A cancel from before the render clears with the flag: it never stops the new render.
  std::stop_source stop;
  // Held in an optional so that the render can be ended at a chosen point by reset. Copies of a
  // stop_source share one stop state, so a stop requested through the render is visible in the
  // local variable.
  std::optional render{state.try_begin(state.claim(), stop)};
  ASSERT_TRUE(*render);
  EXPECT_FALSE(state.timeline_render_cancelled());
  EXPECT_FALSE(stop.stop_requested());
  // The refusal depends on the first render still being held; the new stop source is simply
  // dropped.
  EXPECT_FALSE(state.try_begin(state.claim(), std::stop_source())) << "only one render at a time";
  // The same command now meets a running render, so it must both set the flag and request the
  // stop.
  auto again = call("cancel_timeline_render", "{}");
  EXPECT_TRUE(state.timeline_render_cancelled());
  EXPECT_TRUE(stop.stop_requested());
  // Destroying the held render frees the slot; there is no separate call to end it.
  render.reset();
  EXPECT_FALSE(state.timeline_render_busy());
}

TEST_F(Dispatcher, CancelFfmpegDownloadStopsTheRegisteredDownloadOnly) {
  // Shared beyond this test like the render state, which is why the slot is checked to be free
  // again at the end.
  auto& slot = ffmpeg::ffmpeg_download_task();
  // With no download registered the cancel finds nothing to stop and still answers null.
  auto idle = call("cancel_ffmpeg_download", "{}");
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->data, "null");

  std::stop_source download;
  std::stop_source refused;
  {
    // The registration holds the slot until the end of this scope, so the cancel has to be sent
    // inside it.
    auto registration = slot.try_register(download);
    ASSERT_TRUE(registration);
    // The refused source must leave no trace in the slot: the cancel below stops the first
    // download and not this one.
    EXPECT_FALSE(slot.try_register(refused)) << "a second download is busy";
    auto cancelled = call("cancel_ffmpeg_download", "{}");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->data, "null");
    EXPECT_TRUE(download.stop_requested());
    EXPECT_FALSE(refused.stop_requested());
  }
  // Leaving the scope, not the cancel, is what ends the registration, so the slot is asked only
  // here.
  EXPECT_FALSE(slot.busy());
}

}  // namespace
}  // namespace zuvi::shell
