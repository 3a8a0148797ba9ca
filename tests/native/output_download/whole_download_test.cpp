// Whole-body media downloads: the two page commands through the dispatcher,
// the renderer's clip fetch as the renderer calls it, all against the
// scripted loopback server and real files.
#include "output_download/whole_download.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/sha256.hpp"
#include "file_helpers/file_digest.hpp"
#include "projects/child_process.hpp"
#include "shell/dispatch_fixture.hpp"
#include "host/test_home.hpp"
#include "support/cut_replies.hpp"
#include "support/http2_server.hpp"
#include "support/media_server.hpp"
#include "support/named_staging.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The bytes as a JSON array of numbers, as the record holds them.
json byte_array(const std::string& bytes) {
  json out = json::array();
  // The cast keeps bytes above 0x7F positive: 0x80 becomes 128, where a signed char would give
  // -128.
  for (const char c : bytes) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// Runs the page commands through the dispatcher against a scripted server. Each test gets its own
// folder and server, with the routes below already set; tests add further routes for special
// replies.
class WholeDownloads : public DispatchFixture {
 protected:
  void SetUp() override {
    // The route is written with its escape, as the client sends it; a query after the path still
    // finds this route.
    server_.route("/files/clip%20one.mp4", MediaResponse::body("clip bytes", "video/mp4; codecs=x"));
    server_.route("/dir/", MediaResponse::body("listing"));
    // The hex escape ends at "80" because "n" is no hex digit, so the type holds the single byte
    // 0x80 between "p" and "ng".
    server_.route("/latin", MediaResponse::body("odd", "image/p\x80ng"));
    server_.route("/missing", MediaResponse::status_only(404));
    server_.route("/odd-status", MediaResponse::status_only(599));
  }

  // A reply as JSON, or {"error": text}. A file's bytes come raw, followed by
  // a line feed and the record's other members: rebuilt into the record.
  json answer(const std::string& command, const json& args) {
    // Arguments travel as JSON text, as from the page. A failed call becomes an object with one
    // "error" member, so a table row can hold success and failure alike as one JSON value.
    auto outcome = call(command, args.dump());
    if (!outcome) return json{{"error", outcome.error()}};
    if (outcome->kind == zuvi::CommandReply::Kind::json) return json::parse(outcome->data);
    // The search runs from the end because the file's own bytes may contain line feeds; the record
    // after the last one is a single line. For "ab\ncd\n{...}" the split falls after "cd".
    const std::size_t split = outcome->data.rfind('\n');
    json record = json::parse(outcome->data.substr(split + 1));
    return {{"name", record["name"]},
            {"bytes", byte_array(outcome->data.substr(0, split))},
            {"contentType", record["contentType"]},
            {"sizeBytes", record["sizeBytes"]}};
  }

  TempDir temp_;
  MediaServer server_;
};

// Runs a table of commands and compares the whole reply, then whether the server was asked at all.
// Refusals decided from the arguments alone must cause no request.
TEST_F(WholeDownloads, PageCommandsFollowTheirStepsAndTexts) {
  const fs::path existing = temp_ / "saved" / "existing.mp4";
  write_file(existing, "old content");
  const fs::path fresh_folder = temp_ / "new" / "deeper";
  const std::string host = server_.url("").substr(std::string("http://").size());

  struct Case {
    std::string label;
    std::string command;
    json args;
    json reply;
    std::optional<std::string> fetched;  // the request target the server saw; none: no request
  };
  // Rows share the server and the folder, and their order counts: the save over existing.mp4 comes
  // before the 404 on the same target, so the final content shows both that the save worked and
  // that the refusal left it alone.
  const std::vector<Case> cases = {
      {"blanks around the URL, escapes kept, query dropped",
       "download_url_bytes",
       {{"url", "  " + server_.url("/files/clip%20one.mp4?x=1") + "\n"}},
       {{"name", "clip%20one.mp4"}, {"bytes", byte_array("clip bytes")}, {"contentType", "video/mp4; codecs=x"}, {"sizeBytes", 10}},
       "/files/clip%20one.mp4?x=1"},
      {"a path ending in a slash",
       "download_url_bytes",
       {{"url", server_.url("/dir/")}},
       {{"name", "output-media"}, {"bytes", byte_array("listing")}, {"contentType", "application/octet-stream"}, {"sizeBytes", 7}},
       "/dir/"},
      {"a Content-Type byte above 0x7E",
       "download_url_bytes",
       {{"url", server_.url("/latin")}},
       {{"name", "latin"}, {"bytes", byte_array("odd")}, {"contentType", "application/octet-stream"}, {"sizeBytes", 3}},
       "/latin"},
      {"the scheme in capitals",
       "download_url_bytes",
       {{"url", "HTTP://" + host + "/dir/"}},
       {{"error", "Only HTTP or HTTPS media URLs can be downloaded."}},
       std::nullopt},
      {"404", "download_url_bytes", {{"url", server_.url("/missing")}}, {{"error", "Media download failed: HTTP 404 Not Found"}}, "/missing"},
      {"a status without a phrase",
       "download_url_bytes",
       {{"url", server_.url("/odd-status")}},
       {{"error", "Media download failed: HTTP 599 <unknown status code>"}},
       "/odd-status"},
      {"a relative target before the URL",
       "download_url_to_file",
       {{"url", "ftp://nowhere/x"}, {"targetPath", "saved/out.mp4"}},
       {{"error", "Output path must be absolute."}},
       std::nullopt},
      {"a bad URL and a good path in a new folder",
       "download_url_to_file",
       {{"url", "ftp://nowhere/x"}, {"targetPath", (fresh_folder / "out.mp4").string()}},
       {{"error", "Only HTTP or HTTPS media URLs can be saved."}},
       std::nullopt},
      {"an existing target",
       "download_url_to_file",
       {{"url", " " + server_.url("/files/clip%20one.mp4") + " "}, {"targetPath", " " + existing.string() + " "}},
       nullptr,
       "/files/clip%20one.mp4"},
      {"a refused status leaves the target",
       "download_url_to_file",
       {{"url", server_.url("/missing")}, {"targetPath", existing.string()}},
       {{"error", "Media download failed: HTTP 404 Not Found"}},
       "/missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The log keeps growing over the rows, so each one is judged by the difference from here.
    const std::size_t before = server_.requests().size();
    EXPECT_EQ(answer(c.command, c.args), c.reply);
    const auto log = server_.requests();
    if (c.fetched) {
      ASSERT_EQ(log.size(), before + 1);
      EXPECT_EQ(log.back().target, *c.fetched);
      // No compressed form is asked for, so the bytes received are the media's own and their count
      // is the size reported.
      EXPECT_FALSE(log.back().header("accept-encoding"));
    } else {
      EXPECT_EQ(log.size(), before);
    }
  }
  // The row with the bad URL named a target below this folder: the URL is checked before any
  // folder is made.
  EXPECT_FALSE(fs::exists(temp_ / "new"));
  // Written by the row that saves over the file; the 404 row after it must not have changed it.
  EXPECT_EQ(read_file(existing), "clip bytes");
  EXPECT_EQ(entries_of(existing.parent_path()), std::vector<std::string>{"existing.mp4"});
}

// Saves to good targets first, then to targets that cannot be written, comparing the tree before
// and after. Targets reached through a link and through ".." come last, because they change files
// on purpose.
TEST_F(WholeDownloads, SavedFilesGetTheirFoldersAndHostileTargetsChangeNothingElse) {
  server_.route("/a", MediaResponse::body("payload", "video/mp4"));
  const fs::path area = temp_ / "area";
  const fs::path outside = temp_ / "outside.txt";
  write_file(outside, "outside");
  fs::create_directories(area / "links");
  fs::create_symlink(outside, area / "links" / "to-outside");
  write_file(area / "file", "a file");
  // Apart from the snapshot, which would read it.
  const fs::path fifo = temp_ / "special" / "fifo";
  fs::create_directories(fifo.parent_path());
  // Opening a fifo for writing normally waits for a reader, and none ever comes here, so the
  // refusal has to come without such an open.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

  // Folders are made as needed.
  EXPECT_EQ(answer("download_url_to_file", {{"url", server_.url("/a")}, {"targetPath", (area / "x" / "y" / "a.mp4").string()}}),
            nullptr);
  EXPECT_EQ(read_file(area / "x" / "y" / "a.mp4"), "payload");

  // Linux allows 255 bytes in one file name, so 300 gives error 36. Its row expects one request:
  // this failure comes only after the transfer has begun.
  const std::string long_name = (area / std::string(300, 'n')).string();
  struct Case {
    std::string target;
    std::string error;
    // Requests this row may add: 0 when the target is refused up front, 1 when the failure shows
    // later.
    int requests;  // a target that is no file is refused before the transfer
  };
  // The row with a zero byte builds it with std::string(1, '\0'), since a plain literal would end
  // there when turned into a string. The error text must carry the byte along, not stop at it.
  const std::vector<Case> cases = {
      {fifo.string(), "Failed to write '" + fifo.string() + "': Invalid argument (os error 22)", 0},
      {(area / "x").string(), "Failed to write '" + (area / "x").string() + "': Is a directory (os error 21)", 0},
      {(area / "file" / "a.mp4").string(),
       "Failed to create '" + (area / "file").string() + "': Not a directory (os error 20)", 0},
      {(area / "dir").string() + std::string(1, '\0') + "x/a.mp4",
       "Failed to create '" + (area / "dir").string() + std::string(1, '\0') + "x': Invalid argument (os error 22)", 0},
      {long_name, "Failed to write '" + long_name + "': File name too long (os error 36)", 1},
      {"/dev/null", "Failed to write '/dev/null': Invalid argument (os error 22)", 0},
  };
  // Taken after the successful save above, so that only what the refused targets do can make a
  // difference.
  const auto before = snapshot_below(area);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const int fetched = server_.hits("/a");
    const auto started = Clock::now();
    EXPECT_EQ(answer("download_url_to_file", {{"url", server_.url("/a")}, {"targetPath", c.target}}),
              (json{{"error", c.error}}));
    // A bound on the wait: a save that blocked on the fifo would not answer in this time.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(server_.hits("/a") - fetched, c.requests);
  }
  EXPECT_EQ(snapshot_below(area), before);
  EXPECT_EQ(entries_of(fifo.parent_path()), std::vector<std::string>{"fifo"});
  EXPECT_TRUE(fs::is_fifo(fifo));

  // The user chose the name: a link there is written through to its file,
  // which gets the body while the link stays; ".." is the user's own choice
  // of folder.
  EXPECT_EQ(answer("download_url_to_file", {{"url", server_.url("/a")}, {"targetPath", (area / "links" / "to-outside").string()}}),
            nullptr);
  EXPECT_TRUE(fs::is_symlink(area / "links" / "to-outside"));
  EXPECT_EQ(read_file(outside), "payload");
  // links is a real folder, so links/.. is area itself and the file lands at area/up.mp4.
  EXPECT_EQ(answer("download_url_to_file", {{"url", server_.url("/a")}, {"targetPath", (area / "links" / ".." / "up.mp4").string()}}),
            nullptr);
  EXPECT_EQ(read_file(area / "up.mp4"), "payload");
}

// The body the page gets whole has the update download's limit: one above
// it is refused when announced, and an unannounced one as soon as it grows
// past it, without holding more of it.
TEST_F(WholeDownloads, ThePageDownloadRefusesABodyAboveItsLimitWithoutHoldingIt) {
  const std::string piece(64 * 1024, 'm');
  MediaResponse announced = MediaResponse::body(piece, "video/mp4");
  // 10'000 pieces of 65,536 bytes make 655,360,000 bytes, above the limit of 512 MiB, which is
  // 536,870,912.
  announced.repeat = 10'000;  // 640 MiB, never held by the server either
  server_.route("/announced", announced);
  MediaResponse unannounced = announced;
  // Without a length in the head, the excess can be noticed only by counting the bytes as they
  // come.
  unannounced.send_length = false;
  server_.route("/unannounced", unannounced);
  // Exactly as long as the lowered limit used below, to test the boundary itself.
  server_.route("/exact", MediaResponse::body(std::string(1 << 20, 'e'), "video/mp4"));

  // One measurement spans both refusals, so neither may hold more than a small part of its body.
  const PeakMemoryGrowth growth;
  ASSERT_TRUE(growth.usable());
  const auto started = Clock::now();
  EXPECT_EQ(answer("download_url_bytes", {{"url", server_.url("/announced")}}),
            (json{{"error", "Media download failed: the file is larger than 512 MiB."}}));
  // The announced length is enough to refuse, so the answer need not wait for the body.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));

  // The function is called directly here because the command takes no limits. One MiB keeps the
  // transfer short, and the error text must name this limit instead of the usual 512 MiB.
  output_download::PageDownloadLimits one_mebibyte;
  one_mebibyte.max_bytes = 1 << 20;
  const auto grown = output_download::download_url_bytes(server_.url("/unannounced"), {}, one_mebibyte);
  ASSERT_FALSE(grown);
  EXPECT_EQ(grown.error(), "Media download failed: the file is larger than 1 MiB.");
  EXPECT_LT(growth.bytes(), 32u << 20);

  // The limit is inclusive: a body of exactly 1,048,576 bytes passes.
  const auto exact = output_download::download_url_bytes(server_.url("/exact"), {}, one_mebibyte);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size_bytes, 1u << 20);
}

// A server that falls silent, before its answer or within the body, ends
// both page downloads by the read time-out.
TEST_F(WholeDownloads, ASilentServerEndsThePageDownloadsByTheReadTimeOut) {
  MediaResponse no_answer = MediaResponse::body("late", "video/mp4");
  // Far longer than the time-out and the bounds below, so an answer within three seconds can only
  // come from the time-out.
  no_answer.head_delay = std::chrono::seconds(20);
  server_.route("/no-answer", no_answer);
  MediaResponse stalled = MediaResponse::body("ten bytes!", "video/mp4");
  // The head does arrive here, which is why this case reports a failed read and not a failed
  // download.
  stalled.stall = true;
  server_.route("/stall", stalled);
  output_download::PageDownloadLimits quick;
  // Short, to keep the test quick; the error text repeats the value, which shows that this setting
  // was the one applied.
  quick.client.read_timeout = std::chrono::milliseconds(300);
  const fs::path target = temp_ / "saved" / "stalled.mp4";

  // Both roads, into memory and into a file, give the same answer.
  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"/no-answer", "Failed to download media: No data arrived for 300 milliseconds"},
      {"/stall", "Failed to read downloaded media: No data arrived for 300 milliseconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto started = Clock::now();
    const auto bytes = output_download::download_url_bytes(server_.url(c.path), {}, quick);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), c.error);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));

    // The clock starts again so that the second download is not charged for the first one's wait.
    started = Clock::now();
    const auto saved = output_download::download_url_to_file(server_.url(c.path), target.string(), {}, quick.client);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), c.error);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
    // Neither the target nor a part file may be left after the time-out.
    EXPECT_EQ(entries_of(target.parent_path()), std::vector<std::string>{});
  }
}

// A reply that breaks off in its head or short of its length, or whose
// length cannot be read, is a failure on both page roads: no short bytes
// for the page, and the file the user saves over keeps its content, with
// nothing staged left beside it.
TEST_F(WholeDownloads, AReplyCutShortFailsAndTheSavedFileKeepsItsOldContent) {
  const fs::path target = temp_ / "saved" / "kept.mp4";
  const std::string old_content = "twenty-seven bytes of media";
  write_file(target, old_content);
  for (const CutReply& cut : cut_replies()) {
    SCOPED_TRACE(cut.name);
    // Each round replaces the reply behind the same path, so the rounds differ in nothing but the
    // way the reply breaks.
    server_.route("/cut", cut.response);
    // The opening words tell how far the transfer got: a break within the head is a failed
    // download, one after it a failed read.
    const std::string expected =
        (cut.fails_in_head ? "Failed to download media: " : "Failed to read downloaded media: ") + cut.detail;
    EXPECT_EQ(answer("download_url_bytes", {{"url", server_.url("/cut")}}), (json{{"error", expected}}));
    EXPECT_EQ(answer("download_url_to_file", {{"url", server_.url("/cut")}, {"targetPath", target.string()}}),
              (json{{"error", expected}}));
    // The target was there before the command ran, so a save that emptied it first or wrote into
    // it directly would show here.
    EXPECT_EQ(read_file(target), old_content);
    EXPECT_EQ(entries_of(target.parent_path()), std::vector<std::string>{"kept.mp4"});
  }
}

// Both page roads ask a server that offers HTTP/2 in HTTP/1.1. A reply
// reset part way fails: no bytes for the page, the file the user saves over
// keeps its content, a new one never appears, and no part file is left
// beside them. A large reply arrives byte for byte.
TEST_F(WholeDownloads, AServerThatOffersHttp2IsAskedInHttp11AndAResetReplyFails) {
  const NamedStaging named;
  const LoopbackCertificate certificate;
  ScopedEnv env;
  // Set before the first request, so that the downloads below find the certificate of this server.
  env.set("ZUVI_TEST_CA_FILE", certificate.cert.string());
  Http2Server server(certificate);
  ASSERT_TRUE(server.running());
  const fs::path kept = temp_ / "saved" / "kept.mp4";
  write_file(kept, "old content");
  const fs::path fresh = temp_ / "saved" / "fresh.mp4";
  const std::string failed = "Failed to read downloaded media: transfer closed with outstanding read data remaining";
  // The list holds char pointers; making each a std::string lets "1.1 " + path join text instead
  // of adding to a pointer.
  for (const std::string path : {"/reset-cancel", "/reset-no-error"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(error_of("download_url_bytes", json{{"url", server.url(path)}}.dump()), failed);
    // The requests are read one per download and in order; leaving one out would make the next
    // check see an older request.
    EXPECT_EQ(server.next_request(), "1.1 " + path);
    // One target exists and the other does not, so both replacing and creating are tried with the
    // broken reply.
    for (const fs::path& target : {kept, fresh}) {
      EXPECT_EQ(error_of("download_url_to_file", json{{"url", server.url(path)}, {"targetPath", target.string()}}.dump()),
                failed);
      EXPECT_EQ(server.next_request(), "1.1 " + path);
    }
    EXPECT_EQ(read_file(kept), "old content");
    // The listing names kept.mp4 alone, which also proves that fresh.mp4 was never made.
    EXPECT_EQ(entries_of(kept.parent_path()), std::vector<std::string>{"kept.mp4"});
  }

  const std::string& large = Http2Server::large_body();
  // Uses the raw reply, because answer() would turn each byte of the large body into a JSON
  // number.
  auto bytes = call("download_url_bytes", json{{"url", server.url("/large")}}.dump());
  EXPECT_EQ(server.next_request(), "1.1 /large");
  ASSERT_TRUE(bytes) << bytes.error();
  // The raw bytes, then a line feed and the record's other members.
  EXPECT_TRUE(bytes->data.starts_with(large) && bytes->data[large.size()] == '\n') << bytes->data.size() << " bytes";
  EXPECT_EQ(answer("download_url_to_file", {{"url", server.url("/large")}, {"targetPath", kept.string()}}), nullptr);
  EXPECT_EQ(server.next_request(), "1.1 /large");
  // Compared inside EXPECT_TRUE so that a mismatch prints a size and not two large bodies.
  EXPECT_TRUE(read_file(kept) == large) << fs::file_size(kept) << " bytes";
  EXPECT_EQ(entries_of(kept.parent_path()), std::vector<std::string>{"kept.mp4"});
}

// A reply longer than its Content-Length is taken as announced; the bytes
// past its end never reach the next download from that host, whether they
// came in a later write or trickle in after the next request went out.
TEST_F(WholeDownloads, BytesPastAReplysLengthLeaveTheNextDownloadsWhole) {
  // One MiB, enough that a client reading on would have plenty of stray bytes to take for the next
  // reply.
  const std::string excess(1 << 20, 'x');
  struct Case {
    std::string label;
    std::vector<std::string> pieces;  // after the announced ten bytes, each after `delay`
    std::chrono::milliseconds delay;
    bool settled;  // the next download waits until every byte went out
  };
  // In the second row the halves of 512 KiB each wait 300 ms, so some are still to come while the
  // next request is already out.
  const std::vector<Case> cases = {
      {"in a later write", {excess}, std::chrono::milliseconds(50), true},
      {"trickling after a pause", {excess.substr(0, 1 << 19), excess.substr(1 << 19)}, std::chrono::milliseconds(300),
       false},
  };
  const fs::path target = temp_ / "saved" / "next.mp4";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A server of its own for each row, so no connection left from the row before can take part.
    MediaServer server;
    // The head announces 10 bytes and "ten bytes!" is exactly that many; the pieces set below are
    // therefore all excess.
    MediaResponse lying =
        MediaResponse::raw_reply("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 10\r\n\r\nten bytes!");
    lying.pieces = c.pieces;
    lying.piece_delay = c.delay;
    // The connection stays open after the reply, which is what would let a client use it again and
    // meet the excess.
    lying.keep_alive = true;
    server.route("/lying.mp4", lying);
    MediaResponse honest = MediaResponse::body("honest clip", "video/mp4");
    honest.keep_alive = true;
    server.route("/honest.mp4", honest);

    EXPECT_EQ(answer("download_url_bytes", {{"url", server.url("/lying.mp4")}}),
              (json{{"name", "lying.mp4"},
                    {"bytes", byte_array("ten bytes!")},
                    {"contentType", "video/mp4"},
                    {"sizeBytes", 10}}));
    if (c.settled) {
      // With the whole excess sent before the next download starts, this row tests bytes that are
      // already waiting.
      ASSERT_TRUE(server.await_replies_ended(1, std::chrono::seconds(10)));
    }
    EXPECT_EQ(answer("download_url_to_file", {{"url", server.url("/honest.mp4")}, {"targetPath", target.string()}}),
              json(nullptr));
    EXPECT_EQ(read_file(target), "honest clip");
    // Asked once more through the other command, since late bytes could also spoil the second
    // download after the lying one.
    EXPECT_EQ(answer("download_url_bytes", {{"url", server.url("/honest.mp4")}}),
              (json{{"name", "honest.mp4"},
                    {"bytes", byte_array("honest clip")},
                    {"contentType", "video/mp4"},
                    {"sizeBytes", 11}}));
  }
}

TEST_F(WholeDownloads, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
  // 65,536 bytes against the child's limit of 4,096: the save starts writing and fails long before
  // the end.
  server_.route("/big", MediaResponse::body(std::string(64 * 1024, 'n'), "video/mp4"));
  const fs::path target = temp_ / "keep" / "target.mp4";
  std::string old_content;
  // A thousand bytes of repeating alphabet: shorter than the limit and unlike the new body, which
  // is all "n", so any mixture of the two would be seen.
  for (int i = 0; i < 1000; ++i) old_content += static_cast<char>('a' + i % 26);
  write_file(target, old_content);
  const std::string url = server_.url("/big");
  // Writes past 4 KiB fail in the child, as on a full disk.
  const std::string answered = run_with_file_size_limit(4096, [&] {
    auto saved = output_download::download_url_to_file(url, target.string());
    return saved ? std::string("<saved>") : saved.error();
  });
  EXPECT_EQ(answered, "Failed to write '" + target.string() + "': File too large (os error 27)");
  EXPECT_EQ(read_file(target), old_content);
  EXPECT_EQ(entries_of(target.parent_path()), std::vector<std::string>{"target.mp4"});
}

TEST_F(WholeDownloads, ASaveLongerThanAWriteBackStretchKeepsEveryByteInBoundedMemory) {
  // Pieces that straddle the write-back stretches at odd places, with and
  // without an announced length: about 40 MiB each.
  std::string first(1 << 20, '\0');
  // The 7 extra bytes move the piece borders by 7 each round, so over 20 rounds they keep falling
  // at new offsets.
  std::string second((1 << 20) + 7, '\0');
  // The product is taken before the shift, so i = 8 gives 56 >> 3 = 7. The two pieces follow
  // different patterns, so one lost or swapped changes the digest.
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7 >> 3);
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<char>(i * 13 >> 5);
  MediaResponse announced;
  announced.pieces = {first, second};
  announced.repeat = 20;
  announced.headers = {{"Content-Type", "video/mp4"}};
  server_.route("/long", announced);
  MediaResponse chunked = announced;
  // Copied from the announced reply, so both routes send the same bytes and one expected digest
  // serves for both.
  chunked.send_length = false;
  server_.route("/long-chunked", chunked);
  core::Sha256 expected;
  // Hashes the pieces in the order the server sends them: first, second, and again, 20 rounds in
  // all.
  for (std::size_t round = 0; round < announced.repeat; ++round) {
    expected.update(first);
    expected.update(second);
  }
  const std::string digest = expected.finish_hex();
  // 20 * (1,048,576 + 1,048,583) = 41,943,180 bytes, well above the memory bound checked below.
  const std::uint64_t size = announced.repeat * (first.size() + second.size());

  for (const std::string route : {"/long", "/long-chunked"}) {
    SCOPED_TRACE(route);
    const fs::path target = temp_ / "saved" / "long.mp4";
    // Made anew for each route, so the second is measured from its own start.
    const PeakMemoryGrowth growth;
    ASSERT_TRUE(growth.usable());
    // Both routes save to the same target, so the second also replaces a large existing file.
    const auto saved = output_download::download_url_to_file(server_.url(route), target.string());
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_LT(growth.bytes(), 24u << 20);
    EXPECT_EQ(fs::file_size(target), size);
    // Read back from the disk; a file that cannot be hashed gives an empty string, which fails the
    // comparison.
    EXPECT_EQ(file_helpers::sha256_file_hex(target).value_or(""), digest);
    EXPECT_EQ(entries_of(target.parent_path()), std::vector<std::string>{"long.mp4"});
  }
}

// Calls download_timeline_media directly, without the dispatcher. Each test has a workflow folder
// with two local inputs and a separate work folder for what is fetched, so a listing of the latter
// shows just the downloads.
class TimelineMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(workflow() / "inputs");
    fs::create_directories(work());
    write_file(workflow() / "Trip.zvw", "{}");
    write_file(workflow() / "inputs" / "local.png", "local");
    write_file(workflow() / "inputs" / "project.png", "project");
    server_.route("/a.png", MediaResponse::body("remote pixels", "image/png"));
    server_.route("/clip", MediaResponse::body("remote video", "video/webm"));
    server_.route("/empty", MediaResponse::body("", "image/png"));
    server_.route("/missing", MediaResponse::status_only(404));
  }

  [[nodiscard]] fs::path workflow() const { return temp_ / "Trip"; }
  [[nodiscard]] fs::path work() const { return temp_ / "render-work"; }

  // Builds a request from the asset and the few values the tests vary. It holds a pointer to the
  // fixture's roots_, so it must not outlive the fixture.
  output_download::TimelineMediaRequest request(output_download::TimelineAssetRef asset, std::string name = "Clip",
                                                unsigned sequence = 1, std::string kind = "image") const {
    output_download::TimelineMediaRequest out;
    out.roots = &roots_;
    // The path of the workflow file, not of its folder; a relative asset path is looked up in the
    // folder that holds it.
    out.workflow_path = (workflow() / "Trip.zvw").string();
    out.work_folder = work().string();
    out.asset = std::move(asset);
    out.kind = std::move(kind);
    out.name = std::move(name);
    out.sequence = sequence;
    return out;
  }

  TempDir temp_;
  MediaServer server_;
  projects::WorkflowFileRoots roots_;
};

// Each row names a clip's possible sources and expects a path, no value or an error. A local file
// that exists wins without a request, and a missing one falls back to the URL if there is one.
TEST_F(TimelineMedia, LocalFilesComeFirstAndRemoteOnesLandInTheWorkFolder) {
  const std::string local = (workflow() / "inputs" / "local.png").string();
  const std::string project = (workflow() / "inputs" / "project.png").string();
  const std::string gone = (workflow() / "inputs" / "gone.png").string();
  const std::string host = server_.url("").substr(std::string("http://").size());
  using Asset = output_download::TimelineAssetRef;
  using Answer = CommandResult<std::optional<std::string>>;

  struct Case {
    std::string label;
    Asset asset;
    std::string name;
    unsigned sequence;
    Answer expected;
    // Requests this row may cause; 0 proves that the answer came from the disk or from the
    // arguments.
    int requests;
  };
  // File names are built as remote-, the sequence padded to four digits, the cleaned name and an
  // extension: 2 gives 0002, while 12345 keeps its five digits. "  take:one. . " becomes take_one,
  // and /clip has no extension, so video/webm supplies it. The two "Shot." rows belong together:
  // the first takes the name that makes the second end in _2.
  const std::vector<Case> cases = {
      {"an existing path and a URL", Asset{std::nullopt, local, server_.url("/a.png")}, "Clip", 1, Answer(local), 0},
      {"a relative path", Asset{std::nullopt, "inputs/local.png", std::nullopt}, "Clip", 1, Answer(local), 0},
      {"projectPath before path", Asset{project, local, std::nullopt}, "Clip", 1, Answer(project), 0},
      {"a blank projectPath hides path", Asset{" ", local, std::nullopt}, "Clip", 1, Answer(std::nullopt), 0},
      {"a blank URL is none", Asset{std::nullopt, std::nullopt, "  "}, "Clip", 1, Answer(std::nullopt), 0},
      {"a missing path without a URL", Asset{std::nullopt, gone, std::nullopt}, "Clip", 1,
       Answer(std::unexpect, "Media file '" + gone + "' does not exist."), 0},
      {"a missing path with a URL", Asset{std::nullopt, gone, " " + server_.url("/a.png") + " "}, "Clip", 2,
       Answer((work() / "remote-0002-Clip.png").string()), 1},
      {"the scheme in capitals, the extension from the type", Asset{std::nullopt, std::nullopt, "HTTP://" + host + "/clip"},
       "  take:one. . ", 12345, Answer((work() / "remote-12345-take_one.webm").string()), 1},
      {"a trailing dot", Asset{std::nullopt, std::nullopt, server_.url("/a.png")}, "Shot.", 7,
       Answer((work() / "remote-0007-Shot.png").string()), 1},
      {"the name taken", Asset{std::nullopt, std::nullopt, server_.url("/a.png")}, "Shot.", 7,
       Answer((work() / "remote-0007-Shot_2.png").string()), 1},
      {"an empty body", Asset{std::nullopt, std::nullopt, server_.url("/empty")}, "Empty", 3,
       Answer(std::unexpect, "Downloaded timeline media is empty."), 1},
      {"404", Asset{std::nullopt, std::nullopt, server_.url("/missing")}, "Gone", 4,
       Answer(std::unexpect, "Timeline media download failed: HTTP 404 Not Found"), 1},
      {"another scheme", Asset{std::nullopt, std::nullopt, "ftp://h/a.png"}, "Clip", 1,
       Answer(std::unexpect, "Only HTTP or HTTPS timeline media URLs can be downloaded."), 0},
      {"no URL at all", Asset{std::nullopt, std::nullopt, "not a url"}, "Clip", 1,
       Answer(std::unexpect, "Invalid media URL: Bad scheme"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int before = server_.total_hits();
    // The comparison covers all three outcomes, so an empty answer is not mistaken for an error.
    EXPECT_EQ(output_download::download_timeline_media(request(c.asset, c.name, c.sequence)), c.expected);
    EXPECT_EQ(server_.total_hits() - before, c.requests);
  }
  EXPECT_EQ(read_file(work() / "remote-0007-Shot_2.png"), "remote pixels");
  // Four rows fetched a usable clip and left these files; the empty body and the 404 were
  // requested too but left nothing.
  EXPECT_EQ(entries_of(work()), (std::vector<std::string>{"remote-0002-Clip.png", "remote-0007-Shot.png",
                                                          "remote-0007-Shot_2.png", "remote-12345-take_one.webm"}));
}

TEST_F(TimelineMedia, AReplyCutShortFailsAndLeavesNoFile) {
  for (const CutReply& cut : cut_replies()) {
    SCOPED_TRACE(cut.name);
    server_.route("/cut.mp4", cut.response);
    const std::string expected =
        (cut.fails_in_head ? "Failed to download timeline media: " : "Failed to read timeline media: ") + cut.detail;
    // The braces fill the asset in the order projectPath, path, URL, so only a URL is given and a
    // request is certain.
    EXPECT_EQ(output_download::download_timeline_media(
                  request({std::nullopt, std::nullopt, server_.url("/cut.mp4")}, "Cut", 5, "video")),
              (CommandResult<std::optional<std::string>>(std::unexpect, expected)));
    // Checked in each round, so a leftover is tied to the cut that caused it.
    EXPECT_EQ(entries_of(work()), std::vector<std::string>{});
  }
}

// A clip goes to its work-folder file as it arrives: a large one never
// stands whole in memory, announced or not.
TEST_F(TimelineMedia, ALargeClipStreamsToItsFileWithoutBeingHeldInMemory) {
  const std::string piece(64 * 1024, 'v');
  MediaResponse announced = MediaResponse::body(piece, "video/mp4");
  // 1024 pieces of 64 KiB; the bound of 24 MiB below leaves room for buffers but not for the clip.
  announced.repeat = 1024;  // 64 MiB
  server_.route("/large", announced);
  MediaResponse unannounced = announced;
  unannounced.send_length = false;
  server_.route("/large-chunked", unannounced);

  for (const std::string route : {"/large", "/large-chunked"}) {
    SCOPED_TRACE(route);
    const PeakMemoryGrowth growth;
    ASSERT_TRUE(growth.usable());
    const auto answer =
        output_download::download_timeline_media(request({std::nullopt, std::nullopt, server_.url(route)}, "Big", 5, "video"));
    EXPECT_LT(growth.bytes(), 24u << 20);
    // Two layers are tested: the outer one holds an error, the inner one may be empty when there
    // is no media. The message tells them apart.
    ASSERT_TRUE(answer && *answer) << (answer ? "none" : answer.error());
    EXPECT_EQ(fs::file_size(**answer), 64u << 20);
    // Removed so that the next route starts with the name free and the last check sees nothing but
    // leftovers.
    fs::remove(**answer);
  }
  EXPECT_TRUE(entries_of(work()).empty());
}

TEST_F(TimelineMedia, AStalledServerEndsByTheReadTimeLimitOrTheAbortCheck) {
  MediaResponse stalled = MediaResponse::body("ten bytes!", "video/mp4");
  stalled.stall = true;
  server_.route("/stall", stalled);
  auto stalled_request = request({std::nullopt, std::nullopt, server_.url("/stall")}, "Stalled", 1, "video");
  // Only the read limit is shortened; this request has no abort check, so the time-out alone can
  // end it.
  stalled_request.client.read_timeout = std::chrono::milliseconds(300);
  const auto started = Clock::now();
  EXPECT_EQ(output_download::download_timeline_media(stalled_request),
            CommandResult<std::optional<std::string>>(std::unexpect,
                                                      "Failed to read timeline media: No data arrived for 300 milliseconds"));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));

  // The real limits, and shut-down asked through the abort check.
  std::atomic<bool> shutting_down{false};
  auto aborted_request = request({std::nullopt, std::nullopt, server_.url("/stall")}, "Stalled", 2, "video");
  aborted_request.abort = [&] { return shutting_down.load(); };
  // Not atomic: the helper thread writes it once, and it is read only after join(), which orders
  // the two.
  Clock::time_point asked;
  std::jthread shut_down([&] {
    // Gives the transfer time to reach the stall, so the stop arrives while it waits for data.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    asked = Clock::now();
    shutting_down = true;
  });
  const auto answer = output_download::download_timeline_media(aborted_request);
  // Taken before the join, so waiting for the helper thread does not count as time the download
  // needed.
  const auto ended = Clock::now();
  shut_down.join();
  EXPECT_EQ(answer, CommandResult<std::optional<std::string>>(std::unexpect,
                                                              "Failed to read timeline media: The transfer was stopped."));
  // Measured from the moment the stop was asked for: the check must be consulted during the wait,
  // not only when data comes.
  EXPECT_LT(ended - asked, std::chrono::seconds(1));
  EXPECT_TRUE(entries_of(work()).empty());
}

}  // namespace
}  // namespace zuvi::test
