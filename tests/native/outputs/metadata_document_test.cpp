// Output metadata documents: the stored form, the media-path rewriting in
// both directions and the write command on real workflow folders.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.hpp"
#include "outputs/metadata_document.hpp"
#include "outputs/metadata_lookup.hpp"
#include "projects/child_process.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/source_tree.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using outputs::MediaPathDirection;

// The check is an EXPECT because gtest's ASSERT macros return without a value and cannot stand in
// a function that returns a string. It names the golden file at fault before the comparison that
// uses the text fails.
std::string golden(const std::string& name) {
  std::string text = read_file(source_dir() / "tests" / "native" / "outputs" / "golden" / name);
  EXPECT_FALSE(text.empty()) << name;
  return text;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa" and stops. The searched text must not
// be empty, since an empty one is found at every position and the loop would never end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Takes any JSON value, not just a string, so that tests can also put null, numbers or arrays
// where a path belongs. The value 7 gives {"asset":{"localPath":7}}.
std::string local_path_document(const json& value) { return json{{"asset", {{"localPath", value}}}}.dump(); }

// Gives each test its own workflow, Trip/Trip.zvw in a temporary folder, and sends documents to it
// through the command dispatcher. Tests that need the writer without the dispatcher call it with
// the same workflow_.
class MetadataDocuments : public DispatchFixture {
 protected:
  // The workflow file has to exist before the first write, as the command answers a missing one
  // with an error.
  MetadataDocuments() { write_file(workflow_, "{}"); }

  fs::path metadata_folder() const { return dir_ / "Trip" / "outputs" / ".zuvi" / "metadata" / "outputs"; }

  // The document travels as a string inside the JSON arguments, so dump() escapes it and even text
  // that is not valid JSON reaches the command as it was sent.
  zuvi::CommandOutcome write(const std::string& name, const std::string& content) {
    return call("write_workflow_asset_metadata_file",
                json{{"workflowPath", workflow_.string()}, {"name", name}, {"content", content}}.dump());
  }

  // Must stay above workflow_: members are initialized in the order they are declared, and
  // workflow_ is built from this path.
  TempDir dir_;
  fs::path workflow_ = dir_ / "Trip" / "Trip.zvw";
};

TEST_F(MetadataDocuments, StoresTheSortedPrettyFormWithRelativeMediaPaths) {
  const std::string folder = (dir_ / "Trip").string();
  // The temporary folder differs from run to run, so the sent golden file carries a placeholder
  // for it. The stored one needs none, because its media paths are relative to the workflow.
  const auto written = write("api-output-a", replaced(golden("generated-sent.json"), "@WORKFLOW@", folder));
  ASSERT_TRUE(written) << written.error();
  const fs::path file = metadata_folder() / "api-output-a.json";
  const std::string stored = golden("generated-stored.json");
  // Compared as text, not as parsed JSON, so member order and indentation count too.
  EXPECT_EQ(read_file(file), stored);
  // Parsed on both sides, so the order of members in the answer is free. sizeBytes counts the
  // stored form, which differs in length from the content that was sent.
  EXPECT_EQ(json::parse(written->data),
            (json{{"path", file.string()}, {"name", "api-output-a.json"}, {"kind", "document"},
                  {"sizeBytes", stored.size()}}));

  // Read back, the same members point at the files again.
  const auto absolute = outputs::rewrite_metadata_media_paths(stored, folder, MediaPathDirection::to_absolute);
  ASSERT_TRUE(absolute) << absolute.error();
  // The expected text puts the folder in front of every string that starts with outputs/, so the
  // golden document must not hold such a string outside its media path members.
  EXPECT_EQ(*absolute, replaced(stored, "\"outputs/", "\"" + folder + "/outputs/"));
}

TEST_F(MetadataDocuments, ValuesKeepTheirTypeAndLastDuplicate) {
  struct Case {
    std::string sent;
    std::string stored;
  };
  // None of these documents has a media path, so what changes is the form alone.
  // 18446744073709551615 is the largest unsigned 64-bit integer and stays exact; one more no
  // longer fits and is stored as a floating-point number. Empty arrays and objects stay on one
  // line, and an escaped letter is stored as its UTF-8 bytes.
  const std::vector<Case> cases = {
      {"[]", "[]"},
      {"{}", "{}"},
      {R"({"n":1})", "{\n  \"n\": 1\n}"},
      {R"({"n":1.0})", "{\n  \"n\": 1.0\n}"},
      {R"({"n":18446744073709551615})", "{\n  \"n\": 18446744073709551615\n}"},
      {R"({"n":18446744073709551616})", "{\n  \"n\": 1.8446744073709552e+19\n}"},
      {R"({"n":1e0})", "{\n  \"n\": 1.0\n}"},
      {R"({"k":"first","k":"second"})", "{\n  \"k\": \"second\"\n}"},
      {R"({"e":[],"o":{}})", "{\n  \"e\": [],\n  \"o\": {}\n}"},
      {R"("caf\u00e9")", "\"caf\xC3\xA9\""},
  };
  for (const Case& c : cases) {
    const auto stored = outputs::rewrite_metadata_media_paths(c.sent, "/x/Trip", MediaPathDirection::to_relative);
    ASSERT_TRUE(stored) << c.sent << ": " << stored.error();
    EXPECT_EQ(*stored, c.stored) << c.sent;
  }
}

TEST(MetadataMediaPaths, RewriteTable) {
  const std::string folder = "/x/Trip";
  const std::string outside = "Media is outside this workflow: ";
  const std::string invalid = "Invalid workflow media path";
  constexpr auto relative = MediaPathDirection::to_relative;
  constexpr auto absolute = MediaPathDirection::to_absolute;
  struct Case {
    MediaPathDirection direction;
    json sent;
    std::string answer;  // the rewritten /asset/localPath, or the error
  };
  // Going to relative, a path not under the folder is reported as outside, with the path in the
  // message; one under it but not below inputs or outputs is invalid. The folder is matched by
  // whole components and exact case, so /x/Trips and /x/trip are both outside. Doubled slashes and
  // "." are dropped, while ".." is refused, also between backslashes. Going to absolute, the text
  // must itself start with inputs or outputs, so even "./outputs/cat.png" is invalid, and
  // backslashes become slashes.
  const std::vector<Case> cases = {
      {relative, "/x/Trip/outputs/cat.png", "outputs/cat.png"},
      {relative, "/x/Trip//inputs/./a b.png", "inputs/a b.png"},
      {relative, "/x/Trip/outputs/sub/cat.png", "outputs/sub/cat.png"},
      {relative, "/x/Other/outputs/cat.png", outside + "/x/Other/outputs/cat.png"},
      {relative, "/x/trip/outputs/cat.png", outside + "/x/trip/outputs/cat.png"},
      {relative, "/x/Trips/outputs/cat.png", outside + "/x/Trips/outputs/cat.png"},
      {relative, "outputs/cat.png", outside + "outputs/cat.png"},
      {relative, "/x/Trip", invalid},
      {relative, "/x/Trip/", invalid},
      {relative, "/x/Trip/cache/x.png", invalid},
      {relative, "/x/Trip/Outputs/x.png", invalid},
      {relative, "/x/Trip/outputs/../x.png", invalid},
      {relative, "/x/Trip/outputs/a\\..\\..\\x.png", invalid},
      {absolute, "outputs/cat.png", "/x/Trip/outputs/cat.png"},
      {absolute, "inputs\\sub\\a.png", "/x/Trip/inputs/sub/a.png"},
      {absolute, "/x/Trip/outputs/cat.png", invalid},
      {absolute, "outputs/../../etc/passwd", invalid},
      {absolute, "./outputs/cat.png", invalid},
      {absolute, "cache/x.png", invalid},
      {absolute, "", invalid},
  };
  for (const Case& c : cases) {
    const auto rewritten = outputs::rewrite_metadata_media_paths(local_path_document(c.sent), folder, c.direction);
    // One column holds either outcome, so a rewrite that fails where a path was expected shows its
    // error text in the mismatch.
    EXPECT_EQ(rewritten ? json::parse(*rewritten)["asset"]["localPath"].get<std::string>() : rewritten.error(),
              c.answer)
        << c.sent << (c.direction == relative ? " to relative" : " to absolute");
  }
}

TEST(MetadataMediaPaths, EveryPointerInOrderAndOtherValuesUntouched) {
  // The name in asset and the top-level thumbnailPath point outside the workflow on purpose: were
  // either treated as a media path, the whole rewrite would fail instead of leaving it alone.
  const json sent = {
      {"localPath", "/x/Trip/outputs/top.png"},
      {"asset",
       {{"localPath", "/x/Trip/outputs/a.png"},
        {"localFrames",
         {{"firstFramePath", "/x/Trip/outputs/a_firstFrame.png"},
          {"lastFramePath", "/x/Trip/outputs/a_lastFrame.png"},
          {"thumbnailPath", "/x/Trip/outputs/a_thumbnail.jpg"}}},
        {"name", "/x/Other/not-a-path-member.png"}}},
      {"thumbnailPath", "/x/Other/stays.png"},
  };
  const auto stored = outputs::rewrite_metadata_media_paths(sent.dump(), "/x/Trip", MediaPathDirection::to_relative);
  ASSERT_TRUE(stored) << stored.error();
  const json back = json::parse(*stored);
  EXPECT_EQ(back["localPath"], "outputs/top.png");
  EXPECT_EQ(back["asset"]["localPath"], "outputs/a.png");
  EXPECT_EQ(back["asset"]["localFrames"]["firstFramePath"], "outputs/a_firstFrame.png");
  EXPECT_EQ(back["asset"]["localFrames"]["lastFramePath"], "outputs/a_lastFrame.png");
  EXPECT_EQ(back["asset"]["localFrames"]["thumbnailPath"], "outputs/a_thumbnail.jpg");
  EXPECT_EQ(back["asset"]["name"], "/x/Other/not-a-path-member.png");
  EXPECT_EQ(back["thumbnailPath"], "/x/Other/stays.png");

  // The first failing member names itself, whatever comes after it.
  json bad = sent;
  bad["localPath"] = "/x/Other/top.png";
  // On its own this member would give "Invalid workflow media path", a different message from the
  // one for the top-level localPath, so the answer shows which of the two was checked first.
  bad["asset"]["localFrames"]["thumbnailPath"] = "/x/Trip/cache/t.png";
  EXPECT_EQ(outputs::rewrite_metadata_media_paths(bad.dump(), "/x/Trip", MediaPathDirection::to_relative).error(),
            "Media is outside this workflow: /x/Other/top.png");

  // Members that are not strings, or absent, are no paths.
  for (const json& value : {json(nullptr), json(7), json::array({"/x/Other/a.png"}), json::object()}) {
    const std::string text = local_path_document(value);
    const auto kept = outputs::rewrite_metadata_media_paths(text, "/x/Trip", MediaPathDirection::to_relative);
    ASSERT_TRUE(kept) << value;
    // Both sides are parsed because the rewritten text is indented and the sent one is compact.
    // The array row also shows that a foreign path inside an array is not looked at.
    EXPECT_EQ(json::parse(*kept), json::parse(text));
  }
  // Here asset is itself a string, so nothing lies beneath it. The members expected there count as
  // absent, and the document is only reformatted.
  const auto without_asset =
      outputs::rewrite_metadata_media_paths(R"({"asset":"/x/Other/a.png","kind":"x"})", "/x/Trip",
                                            MediaPathDirection::to_relative);
  ASSERT_TRUE(without_asset) << without_asset.error();
  EXPECT_EQ(*without_asset, "{\n  \"asset\": \"/x/Other/a.png\",\n  \"kind\": \"x\"\n}");
}

TEST_F(MetadataDocuments, FileNamesAreCleanedAndEndInJson) {
  struct Case {
    std::string name;
    std::string file;
  };
  // Only the part behind the last slash or backslash is kept, and a colon in it becomes an
  // underscore. The ending .json is added unless the name already has it in whatever case. Long
  // names are cut before the ending is added: 300 letters become 180 plus .json, 185 characters in
  // all.
  const std::vector<Case> cases = {
      {"api-output-a", "api-output-a.json"}, {"report.JSON", "report.JSON"}, {"b.txt", "b.txt.json"},
      // A leading letter and colon is part of the name, never a drive.
      {"a:b", "a_b.json"},                   {"x/a:b", "a_b.json"},          {"", "imported-file.json"},
      {"c:b", "c_b.json"},                   {"C:\\x\\y", "y.json"},
      {"../../escape", "escape.json"},
      {"sub/dir/x.json", "x.json"},          {std::string(300, 'n'), std::string(180, 'n') + ".json"},
  };
  for (const Case& c : cases) {
    const auto written = write(c.name, "{}");
    ASSERT_TRUE(written) << c.name << ": " << written.error();
    EXPECT_EQ(json::parse(written->data)["name"], c.file);
    EXPECT_EQ(read_file(metadata_folder() / c.file), "{}");
  }
  // Checked after all the rows: no name left an entry beside the workflow folder, or beside
  // outputs within it.
  EXPECT_EQ(entries_of(dir_.path()), (std::vector<std::string>{"Trip"}));
  EXPECT_EQ(entries_of(dir_ / "Trip"), (std::vector<std::string>{"Trip.zvw", "outputs"}));
}

TEST_F(MetadataDocuments, RefusedDocumentsWriteNothing) {
  const std::string folder = (dir_ / "Trip").string();
  const std::string not_json = "{\"asset\": ";
  // The expected message is taken from the reader itself, so the test requires the command to pass
  // that error on unchanged without fixing its full wording here.
  const auto reader = core::json_read::parse_document(not_json);
  ASSERT_FALSE(reader);
  struct Case {
    std::string content;
    std::string answer;
  };
  // The last row is well-formed JSON, refused for its depth alone. Its expected error comes from
  // the 200 opening brackets without their closers, which matches because the reader gives up on
  // the nesting before it gets to the end of the text.
  const std::vector<Case> cases = {
      {not_json, reader.error()},
      {local_path_document(dir_.path().string() + "/Other/outputs/cat.png"),
       "Media is outside this workflow: " + dir_.path().string() + "/Other/outputs/cat.png"},
      {local_path_document(folder + "/cache/x.png"), "Invalid workflow media path"},
      {std::string(200, '[') + std::string(200, ']'), core::json_read::parse_document(std::string(200, '[')).error()},
  };
  for (const Case& c : cases) {
    const auto written = write("a", c.content);
    ASSERT_FALSE(written) << c.content;
    EXPECT_EQ(written.error(), c.answer);
  }
  EXPECT_NE(reader.error().find("line 1"), std::string::npos) << reader.error();
  // One look after the loop covers every row, since all of them write to this same folder.
  EXPECT_TRUE(entries_of(metadata_folder()).empty());

  const std::string missing = (dir_ / "Gone" / "Gone.zvw").string();
  EXPECT_EQ(error_of("write_workflow_asset_metadata_file",
                     json{{"workflowPath", missing}, {"name", "a"}, {"content", "{}"}}.dump()),
            "Workflow file '" + missing + "' does not exist.");
  // A refused write must not create the missing workflow's folder either.
  EXPECT_FALSE(fs::exists(dir_ / "Gone"));
}

// The lookup passes over a document larger than its cap; written anyway, a
// 20 MiB document left it answering an older one for the same media, with
// no word of the newer one. The writer and the reader share one cap. (The
// command's bodies are called directly: megabytes of arguments cost a
// sanitizer build more than the point is worth.)
TEST_F(MetadataDocuments, ADocumentLargerThanTheReaderTakesIsRefusedBeforeAnythingIsWritten) {
  const fs::path media = dir_ / "Trip" / "outputs" / "cat.png";
  write_file(media, "cat");
  // Ends inside the opening quote of "pad", so a document is finished by adding filler and then
  // the closing quote and brace. The media path goes through dump() to be quoted and escaped as
  // JSON.
  const std::string head = R"({"asset":{"localPath":)" + json(media.string()).dump() + R"(,"name":"cat.png"},"pad":")";
  // The stored form is indented and has a shorter, relative path, so its size cannot be read off
  // the sent text. It is measured once with an empty pad; each added 'x' is then exactly one
  // stored byte. A requested size must be at least this large, or the unsigned subtraction wraps
  // around.
  const std::size_t bare = outputs::rewrite_metadata_media_paths(head + "\"}", (dir_ / "Trip").string(),
                                                                 MediaPathDirection::to_relative)
                               .value()
                               .size();
  // A document about the media whose stored form is `size` bytes.
  const auto document_of_size = [&](std::uint64_t size) { return head + std::string(size - bare, 'x') + "\"}"; };
  const auto write_direct = [&](const std::string& name, std::uint64_t size) {
    return outputs::write_workflow_asset_metadata_file(workflow_.string(), name, document_of_size(size));
  };
  // Folds the three outcomes into one string, a lookup error, no document ("null") or the
  // document's name, so that a failed comparison says which one came back.
  const auto found = [&]() -> std::string {
    auto outcome = outputs::find_output_metadata_for_media(roots_, media.string());
    if (!outcome) return "error: " + outcome.error();
    return *outcome ? (*outcome)->name : "null";
  };
  constexpr std::uint64_t cap = outputs::max_metadata_document_bytes;
  const auto too_large = [](std::uint64_t size) {
    return "Workflow asset metadata is too large: " + std::to_string(size) +
           " bytes when stored, above the limit of 16 MiB (16777216 bytes)";
  };

  ASSERT_TRUE(write_direct("older", std::uint64_t{1} << 20));
  const fs::path older = metadata_folder() / "older.json";
  const std::string older_text = read_file(older);
  // Makes sure the lookup can find this media at all; without that, the answer after the write at
  // the cap would prove little.
  ASSERT_EQ(found(), "older.json");

  struct Case {
    std::string label;
    std::string name;
    std::uint64_t size;
  };
  // The first two rows would add a second file, the third would replace the one already there.
  // After each, the folder must hold only older.json with its old bytes, so neither a partial new
  // file nor a damaged old one passes.
  for (const Case& c : {Case{"one byte over the cap", "newer", cap + 1}, Case{"20 MiB", "newer", std::uint64_t{20} << 20},
                        Case{"over an existing document", "older", cap + 1}}) {
    SCOPED_TRACE(c.label);
    const auto written = write_direct(c.name, c.size);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), too_large(c.size));
    EXPECT_EQ(entries_of(metadata_folder()), (std::vector<std::string>{"older.json"}));
    EXPECT_EQ(read_file(older), older_text);
  }

  // Exactly at the cap is written, and the lookup reads it.
  const auto at_cap = write_direct("newer", cap);
  ASSERT_TRUE(at_cap) << at_cap.error();
  // Also confirms the padding arithmetic: the stored file has exactly the size that was asked for.
  EXPECT_EQ(fs::file_size(metadata_folder() / "newer.json"), cap);
  // Sets the older document back an hour, so the file times tell the two apart even when both
  // writes fell within the same clock tick.
  fs::last_write_time(older, fs::last_write_time(older) - std::chrono::hours(1));
  EXPECT_EQ(found(), "newer.json");
}

TEST_F(MetadataDocuments, AFailedRewriteLeavesThePreviousDocumentWhole) {
  const json first = {{"asset", {{"localPath", (dir_ / "Trip" / "outputs" / "cat.png").string()}}}, {"v", 1}};
  ASSERT_TRUE(write("api-output-a", first.dump()));
  const fs::path file = metadata_folder() / "api-output-a.json";
  const std::string before = read_file(file);

  json larger = first;
  // The new document holds 64 KiB of filler against a limit of 16 KiB, so the write cannot
  // complete, while the first document is far below the limit.
  larger["v"] = std::string(64 * 1024, 'x');
  // Called directly, not through the dispatcher: the forked child has none
  // of the parent's worker threads, so a job handed to the pool there could
  // wait forever.
  const std::string answer = run_with_file_size_limit(16 * 1024, [&] {
    auto outcome = outputs::write_workflow_asset_metadata_file(workflow_.string(), "api-output-a", larger.dump());
    return outcome ? std::string("ok") : outcome.error();
  });
  // The message names the document's final path, whatever file was being written when the limit
  // was hit.
  EXPECT_EQ(answer, "Failed to write workflow asset metadata '" + file.string() + "': File too large (os error 27)");
  EXPECT_EQ(read_file(file), before);
  // The failed attempt must leave no partial or temporary file beside the document.
  EXPECT_EQ(entries_of(metadata_folder()), (std::vector<std::string>{"api-output-a.json"}));

  // Without the limit the document is replaced whole.
  ASSERT_TRUE(write("api-output-a", larger.dump()));
  // Shows that the refusal came from the limit and not from the document, which is the same one as
  // before.
  EXPECT_EQ(json::parse(read_file(file))["v"], larger["v"]);
}

}  // namespace
}  // namespace zuvi::test
