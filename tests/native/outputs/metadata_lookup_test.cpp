// Finding the metadata document of a media file, through the dispatcher, on
// real workflow folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "outputs/metadata_lookup.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every test starts from a folder `Trip` that holds a workflow file and outputs/cat.png, but no
// metadata folder yet. Documents put down with store or store_text create that folder, and
// found_for then asks the dispatcher which of them belongs to a media file. Only the modification
// time, the file name and the text of a document differ between tests, so a test controls the
// choice through these three.
class MetadataLookup : public DispatchFixture {
 protected:
  MetadataLookup() {
    write_file(trip_ / "Trip.zvw", "{}");
    write_file(trip_ / "outputs" / "cat.png", "cat");
  }

  fs::path metadata() const { return trip_ / "outputs" / ".zuvi" / "metadata" / "outputs"; }

  // Stores a document as written to disk, last written at `seconds`.
  void store(const std::string& name, const json& document, std::time_t seconds = 1'700'000'000) {
    // dump throws on a string that is not valid UTF-8, so broken or wrongly encoded documents have
    // to go through store_text.
    store_text(name, document.dump(2), seconds);
  }
  // Takes the text as it is, so a test can plant what no JSON writer would produce. The ASSERT
  // below returns from this helper only; the calling test goes on after it has recorded the
  // failure.
  void store_text(const std::string& name, const std::string& text, std::time_t seconds = 1'700'000'000) {
    write_file(metadata() / name, text);
    // The time is set after the write, because writing would move it to now. The nanoseconds are
    // zero, so two documents stored with the same seconds tie exactly.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (metadata() / name).c_str(), times, 0), 0);
  }

  // The found document's file name, "null", or the error.
  std::string found_for(const fs::path& media) { return found_for(media, trip_); }
  // `workflow_folder` serves only to check the reply's path, and only when a document is found: an
  // error and a null reply both return before it is used.
  std::string found_for(const fs::path& media, const fs::path& workflow_folder) {
    auto outcome = call("read_project_output_metadata_for_media", json{{"path", media.string()}}.dump());
    if (!outcome) return "error: " + outcome.error();
    const json reply = json::parse(outcome->data);
    if (reply.is_null()) return "null";
    // The workflow folder as found above the media, not made canonical.
    EXPECT_EQ(reply["path"],
              (workflow_folder / "outputs" / ".zuvi" / "metadata" / "outputs" / reply["name"].get<std::string>()).string());
    return reply["name"];
  }

  // The name defaults to that of the usual media file, so such a document would also match by name
  // wherever its recorded path does not settle the question.
  static json with_local_path(const std::string& path, const std::string& name = "cat.png") {
    return {{"asset", {{"localPath", path}, {"name", name}}}};
  }

  // Must stay declared before trip_, whose initializer uses it; members are initialized in the
  // order of their declaration.
  TempDir dir_;
  fs::path trip_ = dir_ / "Trip";
};

// The recorded paths are relative to the workflow folder and come back with that folder in front,
// in the nested localFrames as well, while modelName and writtenAt come back as stored.
TEST_F(MetadataLookup, AnswersTheDocumentWithAbsoluteMediaPaths) {
  store("api-output-a.json", {{"asset",
                               {{"localPath", "outputs/cat.png"},
                                {"localFrames", {{"thumbnailPath", "outputs/cat_thumbnail.jpg"}}},
                                {"modelName", "m"}}},
                              {"writtenAt", "2026-01-31T09:08:07.123Z"}});
  auto outcome = call("read_project_output_metadata_for_media",
                      json{{"path", (trip_ / "outputs" / "cat.png").string()}}.dump());
  ASSERT_TRUE(outcome) << outcome.error();
  const json reply = json::parse(outcome->data);
  EXPECT_EQ(reply["path"], (metadata() / "api-output-a.json").string());
  EXPECT_EQ(reply["name"], "api-output-a.json");
  const std::string folder = trip_.string();
  // The content is compared as exact text: two blanks of indent, and keys in alphabetical order
  // because nlohmann's default object is sorted, which puts localFrames before localPath although
  // it was written second.
  EXPECT_EQ(reply["content"], "{\n  \"asset\": {\n    \"localFrames\": {\n      \"thumbnailPath\": \"" + folder +
                                  "/outputs/cat_thumbnail.jpg\"\n    },\n    \"localPath\": \"" + folder +
                                  "/outputs/cat.png\",\n    \"modelName\": \"m\"\n  },\n  \"writtenAt\": "
                                  "\"2026-01-31T09:08:07.123Z\"\n}");

  // The same file through a link to the workflow folder is the same file.
  fs::create_symlink(trip_, dir_ / "linked");
  // The reply's path is expected to begin with the link and not with the folder it leads to, hence
  // the second argument.
  EXPECT_EQ(found_for(dir_ / "linked" / "outputs" / "cat.png", dir_ / "linked"), "api-output-a.json");
}

// All documents here record the same existing file, so only time and name can decide between them.
TEST_F(MetadataLookup, TheNewestDocumentWinsAndEqualTimesByName) {
  store("b-older.json", with_local_path("outputs/cat.png"), 1'700'000'000);
  store("c-newer.json", with_local_path("outputs/cat.png"), 1'700'000'100);
  EXPECT_EQ(found_for(trip_ / "outputs" / "cat.png"), "c-newer.json");
  // Now a, c and d all share the time 1'700'000'100 and the first name wins. The older
  // b-older.json stays out although its name sorts before c-newer.json.
  store("a-same-time.json", with_local_path("outputs/cat.png"), 1'700'000'100);
  store("d-same-time.json", with_local_path("outputs/cat.png"), 1'700'000'100);
  EXPECT_EQ(found_for(trip_ / "outputs" / "cat.png"), "a-same-time.json");
}

// The recorded path is tried first, and the recorded name counts only if that path leads to no
// file. dog.json carries the name cat.png and is the only document, yet the answer is null because
// outputs/dog.png exists.
TEST_F(MetadataLookup, ARecordedPathThatResolvesDecidesAlone) {
  write_file(trip_ / "outputs" / "dog.png", "dog");
  // Newer, named like the media, but recorded for another existing file.
  store("dog.json", with_local_path("outputs/dog.png", "cat.png"), 1'700'000'100);
  EXPECT_EQ(found_for(trip_ / "outputs" / "cat.png"), "null");
  // The reverse case: the name does not fit and the document is 100 seconds older than dog.json,
  // but its path leads to cat.png, and that is enough.
  store("cat.json", with_local_path("outputs/cat.png", "whatever.png"), 1'700'000'000);
  EXPECT_EQ(found_for(trip_ / "outputs" / "cat.png"), "cat.json");
}

// With no existing file behind the recorded path, the last part of each recorded name, path, URL
// or key is compared with the media's name, ignoring case.
TEST_F(MetadataLookup, AVanishedRecordedFileMatchesByName) {
  struct Case {
    std::string label;
    json document;
    bool matches;
  };
  // A query or fragment is cut off and a backslash separates like a slash, so
  // `uploads\cat.png#frag` gives cat.png. The whole last part must be equal, which rules out
  // cat.png.bak and a URL ending in /other. The task is consulted only if neither `asset` nor a
  // top-level `remote` is present; even a null or a number under those keys stops it.
  const std::vector<Case> cases = {
      {"name", with_local_path("outputs/gone.png", "Cat.PNG"), true},
      {"recorded path", with_local_path("outputs/CAT.png", "other.png"), true},
      {"remote url", {{"asset", {{"localPath", "outputs/gone.png"}, {"remote", {{"url", "https://cdn/x/cat.png?x=1"}}}}}},
       true},
      {"remote key", {{"asset", {{"remote", {{"key", "uploads\\cat.png#frag"}}}}}}, true},
      {"task url alone", {{"task", {{"outputUrl", "https://cdn/t/cat.png"}}}}, true},
      {"task video url alone", {{"task", {{"outputVideoUrl", "cat.png"}}}}, true},
      {"top-level remote stops the task", {{"remote", nullptr}, {"task", {{"outputUrl", "https://cdn/t/cat.png"}}}},
       false},
      {"asset stops the task", {{"asset", 1}, {"task", {{"outputKey", "cat.png"}}}}, false},
      {"only a name part", with_local_path("outputs/gone.png", "cat.png.bak"), false},
      {"url path only", {{"asset", {{"remote", {{"url", "https://cdn/cat.png/other"}}}}}}, false},
  };
  for (const Case& c : cases) {
    // Clears the previous case's document, so each case is judged with its own document alone.
    fs::remove_all(metadata());
    store("doc.json", c.document);
    EXPECT_EQ(found_for(trip_ / "outputs" / "cat.png"), c.matches ? "doc.json" : "null") << c.label;
  }
}

// Media under `inputs`, in a subfolder too, is matched against the same documents, which lie below
// `outputs`.
TEST_F(MetadataLookup, InputsAreLookedUpInTheSameWorkflow) {
  write_file(trip_ / "inputs" / "sub" / "ref.jpg", "r");
  store("ref.json", with_local_path("inputs/sub/ref.jpg", "ref.jpg"));
  EXPECT_EQ(found_for(trip_ / "inputs" / "sub" / "ref.jpg"), "ref.json");
}

TEST_F(MetadataLookup, UnreadableDocumentsAreSkipped) {
  store("good.json", with_local_path("outputs/cat.png"), 1'700'000'000);
  // All newer than the good one, all unusable.
  store_text("broken.json", "{\"asset\": ", 1'700'000'100);
  // The byte 0xFF never occurs in UTF-8. The text would otherwise be well-formed JSON with a
  // matching name.
  store_text("invalid-utf8.json", "{\"asset\":{\"name\":\"cat.png\xFF\"}}", 1'700'000'100);
  // This document and the next two also carry the name cat.png, so a path that is absolute,
  // outside the expected folders or climbing with `..` rules out the whole document and does not
  // fall back to the name.
  store("absolute.json", with_local_path((trip_ / "outputs" / "cat.png").string()), 1'700'000'100);
  store("cache.json", with_local_path("cache/cat.png"), 1'700'000'100);
  store("climbs.json", with_local_path("outputs/../../cat.png"), 1'700'000'100);
  store("not-json.txt", with_local_path("outputs/cat.png"), 1'700'000'200);
  fs::create_directories(metadata() / "folder.json");
  // Opening a FIFO for reading blocks until a writer comes, so a lookup that opened every name
  // ending in .json would hang here.
  ASSERT_EQ(::mkfifo((metadata() / "pipe.json").c_str(), 0644), 0);
  EXPECT_EQ(found_for(trip_ / "outputs" / "cat.png"), "good.json");
}

// The first question is asked before anything is stored, when the metadata folder does not exist.
// `loose` has no workflow file, so its cat.png finds nothing although a document in Trip has the
// same name. A missing media file or a relative path is an error and not null.
TEST_F(MetadataLookup, NoWorkflowOrNoMetadataFolderIsNull) {
  EXPECT_EQ(found_for(trip_ / "outputs" / "cat.png"), "null");
  write_file(dir_ / "loose" / "cat.png", "c");
  store("cat.json", with_local_path("outputs/cat.png"));
  EXPECT_EQ(found_for(dir_ / "loose" / "cat.png"), "null");
  EXPECT_EQ(found_for(dir_ / "loose" / "gone.png"),
            "error: Output file '" + (dir_ / "loose" / "gone.png").string() + "' does not exist.");
  EXPECT_EQ(found_for("relative/cat.png"), "error: Output path must be absolute.");
}

// The only workflow file is replaced by a folder with the same ending, so the name alone has to
// mark Trip as a workflow.
TEST_F(MetadataLookup, AFolderNamedLikeAWorkflowMarksTheWorkflow) {
  fs::remove(trip_ / "Trip.zvw");
  fs::create_directories(trip_ / "Old.zvw");
  store("cat.json", with_local_path("outputs/cat.png"));
  EXPECT_EQ(found_for(trip_ / "outputs" / "cat.png"), "cat.json");
}

// Both files exist, so both recorded paths resolve and the name comparison that ignores case is
// not reached. The times are equal: if lower.json matched Cat.png as well, it would win by name
// and the second expectation would fail.
TEST_F(MetadataLookup, NamesDifferingInCaseAreTwoFiles) {
  write_file(trip_ / "outputs" / "Cat.png", "Cat");
  store("lower.json", with_local_path("outputs/cat.png"), 1'700'000'000);
  store("upper.json", with_local_path("outputs/Cat.png", "Cat.png"), 1'700'000'000);
  EXPECT_EQ(found_for(trip_ / "outputs" / "cat.png"), "lower.json");
  EXPECT_EQ(found_for(trip_ / "outputs" / "Cat.png"), "upper.json");
}

// A planted 1 GiB ".json" is never read into memory by a lookup.
TEST_F(MetadataLookup, ADocumentFarLargerThanAnyRealOneIsPassedOverUnread) {
  store("good.json", with_local_path("outputs/cat.png"), 1'700'000'000);
  // Growing the file in the next step sets its time to now, so it is newer than good.json either
  // way.
  store_text("huge.json", "", 1'700'000'100);
  fs::resize_file(metadata() / "huge.json", std::uint64_t{1} << 30);  // sparse: no disk, no time
  // Taken after the files are made, so that only the lookup below counts towards the growth.
  const PeakMemoryGrowth growth;
  ASSERT_TRUE(growth.usable());
  auto found = outputs::find_output_metadata_for_media(roots_, (trip_ / "outputs" / "cat.png").string());
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->name, "good.json");
  // The bound is 256 MiB, a quarter of the planted file, so reading that file whole would break it
  // while ordinary allocations stay well below.
  EXPECT_LT(growth.bytes(), std::uint64_t{256} << 20);
}

TEST(MetadataDocumentText, IsReadUpToItsLimitAndNoFurther) {
  TempDir dir;
  // Makes a file of the given size without writing its content; the grown part reads back as zero
  // bytes.
  const auto sparse = [&](const std::string& name, std::uint64_t size) {
    write_file(dir / name, "");
    fs::resize_file(dir / name, size);
    return (dir / name).string();
  };
  // A file of exactly the limit is read whole. Its zero bytes are valid UTF-8 and the text is not
  // parsed here, so it passes; one byte more is refused below.
  const auto at_limit = outputs::read_metadata_document_text(sparse("at.json", outputs::max_metadata_document_bytes));
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->size(), outputs::max_metadata_document_bytes);
  EXPECT_FALSE(outputs::read_metadata_document_text(sparse("over.json", outputs::max_metadata_document_bytes + 1)));
  EXPECT_FALSE(outputs::read_metadata_document_text(sparse("huge.json", std::uint64_t{1} << 30)));
  write_file(dir / "doc.json", "{\"name\": \"cat.png\"}");
  EXPECT_EQ(outputs::read_metadata_document_text((dir / "doc.json").string()), "{\"name\": \"cat.png\"}");
  // In UTF-8 the byte 0xE9 announces two continuation bytes, but a quotation mark follows, so the
  // text is refused as a whole.
  write_file(dir / "latin1.json", "{\"name\": \"caf\xE9\"}");
  EXPECT_FALSE(outputs::read_metadata_document_text((dir / "latin1.json").string()));
}

}  // namespace
}  // namespace zuvi::test
