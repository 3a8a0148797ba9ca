/*
 * Runs the asset server on a real port and checks its answers over sockets: which files the scope
 * lets through, ranges, CORS, malformed requests, slow or stalled clients, shutdown, and one-time
 * tickets for replies and uploads. The fixture builds a home, a scope and a server for each test.
 * Requests go out through a one-shot helper, or through a probe where a test needs several
 * requests or partial sends on one connection. The scope object is shared with the running server,
 * so allowing a file takes effect at once. A second start() replaces scope and server, so targets
 * must be built from the server then in place.
 */
#include "host/asset_server.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_config/app_context.hpp"
#include "core/byte_source.hpp"
#include "core/url.hpp"
#include "http_probe.hpp"
#include "support/temp_dir.hpp"
#include "test_home.hpp"

namespace zuvi::host {
namespace {

namespace fs = std::filesystem;
using test::http_once;
using test::HttpProbe;
using test::HttpReply;
using test::pattern_bytes;

// Writes whole blocks of 1 MiB, so a size that is no multiple of that is rounded up: 32u << 20
// gives exactly 32 blocks, one byte more would give 33.
void write_large_file(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  const std::string block = pattern_bytes(1 << 20);
  for (std::size_t written = 0; written < size; written += block.size()) out << block;
}

// Members are destroyed in reverse order of declaration, so the server stops first, then this
// side's hold on the scope goes, and the home comes last. Keep that order, or the server could
// outlive the folders it serves.
class AssetServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  // SetUp calls this with default options. A test that needs other options or another environment
  // calls it again, which also builds a new scope and so forgets files allowed one by one.
  void start(AssetServerOptions options = {}) {
    // The old server is gone before the new scope and server are made, so two never run side by
    // side in one test.
    server_.reset();
    // The scope of the real application context, so the tests also check
    // how its patterns map onto folders.
    const app_config::AppContext context = app_config::build_app_context({});
    scope_ = AssetScope::from_patterns(context.asset_scope_allow, context.asset_scope_deny);
    auto started = AssetServer::start(scope_, std::move(options));
    ASSERT_TRUE(started.has_value()) << started.error();
    server_ = std::move(*started);
  }

  // The request target of a path: "/<secret>/<encoded path>".
  [[nodiscard]] std::string target(const fs::path& path) const {
    // The path is absolute and brings its own leading slash, so none is added after the secret.
    // The encoding leaves slashes alone and escapes what would otherwise change the meaning of the
    // URL.
    return "/" + server_->secret() + core::percent_encode_path(path.string());
  }

  HttpReply get(const fs::path& path, const std::map<std::string, std::string>& headers = {}) {
    return http_once(server_->port(), "GET", target(path), headers);
  }

  struct PathStatus {
    fs::path path;
    int status;
  };
  // Writes each file, then checks what a GET of it answers: its bytes only with a 200.
  void expect_statuses(const std::vector<PathStatus>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path.string());
      // The file exists before it is asked for, so a 403 comes from the scope's verdict and not
      // from a missing file.
      test::write_file(c.path, "bytes");
      const HttpReply reply = get(c.path);
      EXPECT_EQ(reply.status, c.status);
      // Compares two truths, so it fails both ways: a 200 with other content, and a refusal whose
      // body is the file's content.
      EXPECT_EQ(reply.body == "bytes", c.status == 200);
    }
  }

  // The extra text must be complete header lines, each ending in CRLF. The result is a whole head
  // with its closing blank line, so a caller can append a body or a second request directly.
  [[nodiscard]] std::string request_line(const std::string& method, const std::string& raw_target,
                                         const std::string& extra = "") const {
    return test::request_head(server_->port(), method, raw_target, extra);
  }

  test::TestHome user_;
  // The server holds the same object, which is how allow_file in a test changes the answers of a
  // server already running.
  std::shared_ptr<AssetScope> scope_;
  std::unique_ptr<AssetServer> server_;
};

TEST_F(AssetServerTest, ServesFilesBelowHomeIncludingDeeperDotFolders) {
  struct Case {
    fs::path path;
    std::string content_type;
  };
  // The type follows the extension without regard to case (a.PNG is image/png), and a name without
  // an extension falls back to application/octet-stream. Dot folders are fine here because none of
  // them lies directly in HOME.
  const std::vector<Case> cases = {
      {user_.home / "clip.mp4", "video/mp4"},
      {user_.home / "Documents" / ".hidden" / "deep" / "voice.m4a", "audio/mp4"},
      {user_.home / "Documents" / "ZUVI Studio" / "Workflows" / ".runtime" / "d1" / "outputs" / "a.PNG", "image/png"},
      {user_.home / "Documents" / "Trip" / "outputs" / ".zuvi" / "a.json", "application/json"},
      {user_.home / "notes", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Every file gets its own content, so an answer with the bytes of another file would fail.
    const std::string content = "bytes of " + c.path.filename().string();
    test::write_file(c.path, content);
    const HttpReply reply = get(c.path);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, content);
    EXPECT_EQ(reply.header("content-type"), c.content_type);
    EXPECT_EQ(reply.header("content-length"), std::to_string(content.size()));
    EXPECT_EQ(reply.header("accept-ranges"), "bytes");
  }
}

// Config and cache are open only below the app's own folder, while the data folder is open as a
// whole. The webview rows show that a deny pattern beats an allow pattern covering the same path.
TEST_F(AssetServerTest, EachContextPatternCoversItsOwnFolderOnly) {
  // The XDG folders lie outside HOME here, so only the patterns can allow them.
  expect_statuses({
      {user_.config / "studio.zuvi.desktop" / "settings-preview.png", 200},
      {user_.config / "another-app" / "secret.png", 403},
      {user_.data / "studio.zuvi.desktop" / "ffmpeg" / "frame.png", 200},
      {user_.data / "another-app" / "clip.mp4", 200},  // the data folder itself is allowed
      {user_.cache / "studio.zuvi.desktop" / "cloud-media" / "a.webm", 200},
      {user_.cache / "another-app" / "b.webm", 403},
      // The web view's own storage and caches.
      {user_.data / "studio.zuvi.desktop" / "webview" / "localstorage" / "x.png", 403},
      {user_.cache / "studio.zuvi.desktop" / "webview" / "y.png", 403},
  });
}

TEST_F(AssetServerTest, OtherProgramsHiddenFoldersInHomeAreRefused) {
  // The usual layout: the XDG folders inside HOME.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) user_.env.unset(name);
  // The patterns are worked out from the environment inside start(), so the server has to be
  // started again after the variables are removed.
  start();
  const fs::path own_data = user_.home / ".local" / "share" / "studio.zuvi.desktop";
  // Another app's file in the data folder was served in the test above, but is refused here,
  // because the data folder now sits below a hidden folder of HOME. Only the app's own folders in
  // there stay open, again without their webview parts.
  expect_statuses({
      {user_.home / ".ssh" / "id_ed25519", 403},
      {user_.home / ".gnupg" / "private.png", 403},
      {user_.home / ".config" / "another-app" / "token.json", 403},
      {user_.home / ".local" / "share" / "another-app" / "clip.mp4", 403},
      {user_.home / ".hidden.png", 403},
      {own_data / "webview" / "localstorage" / "zuvi_localhost_0.localstorage", 403},
      {user_.home / ".cache" / "studio.zuvi.desktop" / "webview" / "cache.png", 403},
      {user_.home / ".config" / "studio.zuvi.desktop" / "preview.png", 200},
      {own_data / "ffmpeg" / "frame.png", 200},
      {user_.home / ".cache" / "studio.zuvi.desktop" / "cloud-media" / "a.webm", 200},
      {user_.home / "Documents" / "ZUVI Studio" / "Workflows" / ".runtime" / "d1" / "outputs" / "a.png", 200},
      {user_.home / "Documents" / "Trip" / "outputs" / ".zuvi" / "a.json", 200},
  });
  // A link from a visible place into a hidden one is judged by its target.
  fs::create_symlink(user_.home / ".ssh" / "id_ed25519", user_.home / "key.png");
  EXPECT_EQ(get(user_.home / "key.png").status, 403);
  // A file allowed on its own (picked in a dialog) stays allowed.
  const fs::path picked = user_.home / ".local" / "share" / "another-app" / "clip.mp4";
  // The table above wrote this file and saw it refused, so the 200 that follows is due to this
  // call alone. It also shows that an allowed file outweighs the rule on hidden folders.
  ASSERT_TRUE(scope_->allow_file(picked).has_value());
  EXPECT_EQ(get(picked).status, 200);
}

TEST_F(AssetServerTest, FileOutsideScopeIsRefusedUntilAllowed) {
  const fs::path picked = user_.outside / "picked.mp3";
  const fs::path sibling = user_.outside / "sibling.mp3";
  test::write_file(picked, "picked audio");
  test::write_file(sibling, "sibling audio");

  // The same path goes from 403 to 200 without a restart, so the server must ask the scope on each
  // request and not keep an earlier verdict.
  const HttpReply before = get(picked);
  EXPECT_EQ(before.status, 403);
  EXPECT_EQ(before.body.find("picked audio"), std::string::npos);

  auto entry = scope_->allow_file(picked);
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ(*entry, picked.string());
  const HttpReply after = get(picked);
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, "picked audio");
  EXPECT_EQ(after.header("content-type"), "audio/mpeg");

  // One file, not its folder.
  EXPECT_EQ(get(sibling).status, 403);
}

TEST_F(AssetServerTest, OtherSpellingsAndLinksCannotLeaveTheScope) {
  const fs::path secret = user_.outside / "secret.txt";
  test::write_file(secret, "outside secret");
  fs::create_symlink(secret, user_.home / "link.txt");
  fs::create_symlink(user_.outside, user_.home / "linked-folder");
  const std::string home = core::percent_encode_path(user_.home.string());
  // These targets are put together by hand because target() would encode the percent signs: "%2e"
  // would go out as "%252e" and no longer test the decoding of dots.
  const std::string prefix = "/" + server_->secret();

  struct Case {
    std::string target;
    int status;
  };
  // The path must be decoded and resolved before the scope judges it. The home prefix alone would
  // match every row, although most of them end up outside. In the row with "%252e", a second
  // decoding would yield ".." and turn the expected 404 into a 403.
  const std::vector<Case> cases = {
      {prefix + home + "/%2e%2e/outside/secret.txt", 403},
      {prefix + home + "/%2E%2E/outside/secret.txt", 403},
      {prefix + home + "/..%2foutside%2fsecret.txt", 403},
      {prefix + home + "/.%2e/outside/secret.txt", 403},
      {prefix + home + "/../outside/secret.txt", 403},
      // Decoded once only: this names a folder called "%2e%2e" inside HOME.
      {prefix + home + "/%252e%252e/outside/secret.txt", 404},
      {prefix + home + "/link.txt", 403},
      {prefix + home + "/linked-folder/secret.txt", 403},
      {prefix + "/" + home + "/linked-folder/./secret.txt", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpReply reply = http_once(server_->port(), "GET", c.target);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body.find("outside secret"), std::string::npos);
  }
  // A missing file answers 404 inside the scope and 403 outside it, so the
  // server tells nothing about what exists elsewhere.
  EXPECT_EQ(get(user_.home / "missing.mp4").status, 404);
  EXPECT_EQ(get(user_.outside / "missing.mp4").status, 403);
  EXPECT_EQ(get(user_.outside / "secret.txt").status, 403);
}

// The reverse of a link that leads out: the requested path lies outside the scope, but the file it
// leads to lies inside. Links are resolved first, so the spelling of the request neither grants
// nor denies access.
TEST_F(AssetServerTest, LinkFromOutsideIntoHomeIsJudgedByItsTarget) {
  test::write_file(user_.home / "real.png", "png bytes");
  fs::create_symlink(user_.home / "real.png", user_.outside / "alias.png");
  const HttpReply reply = get(user_.outside / "alias.png");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "png bytes");
}

TEST_F(AssetServerTest, WrongSecretIsRefused) {
  const fs::path file = user_.home / "a.png";
  test::write_file(file, "image");
  std::string wrong = server_->secret();
  // Changes one character and keeps the length, so the content of the secret has to be compared.
  // The choice between two letters makes sure that it differs even when the secret already starts
  // with 'a'.
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  const std::string path = core::percent_encode_path(file.string());
  // The four forms are a secret of the right length with one wrong character, one that lacks its
  // first character, none at all, and one with a character too many. The last would pass if only a
  // prefix were compared.
  for (const std::string& raw : {"/" + wrong + path, "/" + server_->secret().substr(1) + path, path,
                                 "/" + server_->secret() + "x" + path}) {
    SCOPED_TRACE(raw);
    const HttpReply reply = http_once(server_->port(), "GET", raw);
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body.find("image"), std::string::npos);
  }
  EXPECT_EQ(server_->secret().size(), 64u);
}

TEST_F(AssetServerTest, RangesAnswerPartialContent) {
  const fs::path file = user_.home / "movie.webm";
  const std::string content = pattern_bytes(1000);
  test::write_file(file, content);
  struct Case {
    std::string range;
    std::size_t first;
    std::size_t last;
  };
  // Positions count from 0, so the last byte of 1000 is 999. "-10" means the last ten bytes, 990
  // to 999. An end past the file is cut back to 999, and a suffix longer than the file gives all
  // of it, still as a 206. Spaces around the equals sign are accepted.
  const std::vector<Case> cases = {
      {"bytes=0-99", 0, 99},   {"bytes=900-", 900, 999}, {"bytes=-10", 990, 999},
      {"bytes=990-5000", 990, 999}, {"bytes=-5000", 0, 999}, {"bytes = 5-5", 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    const HttpReply reply = get(file, {{"Range", c.range}});
    EXPECT_EQ(reply.status, 206);
    EXPECT_EQ(reply.header("content-range"),
              "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + "/1000");
    // Both ends are inclusive, hence the + 1: 0-99 is 100 bytes and 5-5 is one byte.
    EXPECT_EQ(reply.header("content-length"), std::to_string(c.last - c.first + 1));
    EXPECT_EQ(reply.body, content.substr(c.first, c.last - c.first + 1));
    EXPECT_EQ(reply.header("content-type"), "video/webm");
  }
}

TEST_F(AssetServerTest, UnsatisfiableRangesAnswer416AndOthersTheWholeFile) {
  const fs::path file = user_.home / "song.flac";
  const std::string content = pattern_bytes(1000);
  test::write_file(file, content);
  // Byte 1000 is one past the end, "-0" asks for no bytes, and 50-10 runs backwards. Malformed
  // byte ranges get the same 416. The last start is larger than a 64-bit number can hold, and must
  // not wrap round to a position inside the file.
  for (const std::string range : {"bytes=1000-", "bytes=5000-6000", "bytes=-0", "bytes=50-10", "bytes=abc",
                                  "bytes=1-2-3", "bytes=99999999999999999999999-"}) {
    SCOPED_TRACE(range);
    const HttpReply reply = get(file, {{"Range", range}});
    EXPECT_EQ(reply.status, 416);
    // A 416 names no range, only the full length after the star, from which a client can work out
    // a valid request.
    EXPECT_EQ(reply.header("content-range"), "bytes */1000");
    EXPECT_EQ(reply.body.find(content.substr(0, 20)), std::string::npos);
  }
  // Several ranges or another unit: the whole file is a correct answer.
  for (const std::string range : {"bytes=0-1,5-6", "items=0-3"}) {
    SCOPED_TRACE(range);
    const HttpReply reply = get(file, {{"Range", range}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, content);
  }
  // An empty file has no byte to give.
  test::write_file(user_.home / "empty.wav", "");
  EXPECT_EQ(get(user_.home / "empty.wav", {{"Range", "bytes=0-99"}}).status, 416);
  const HttpReply empty = get(user_.home / "empty.wav");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.header("content-length"), "0");
}

TEST_F(AssetServerTest, HeadAnswersTheHeadersWithoutABody) {
  const fs::path file = user_.home / "clip.mov";
  test::write_file(file, pattern_bytes(5000));
  const HttpReply whole = http_once(server_->port(), "HEAD", target(file));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.header("content-length"), "5000");
  EXPECT_EQ(whole.header("content-type"), "video/quicktime");
  EXPECT_EQ(whole.body, "");  // every byte up to the close

  // A HEAD goes through the same range handling as a GET: the status and Content-Range describe
  // bytes 100 to 199, but none of them is sent.
  const HttpReply part = http_once(server_->port(), "HEAD", target(file), {{"Range", "bytes=100-199"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.header("content-range"), "bytes 100-199/5000");
  EXPECT_EQ(part.body, "");
}

TEST_F(AssetServerTest, FifoAndFolderAreRefusedAtOnce) {
  // Both names end in .mp4, so the refusal has to come from the kind of the file and not from its
  // extension.
  const fs::path fifo = user_.home / "stream.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(user_.home / "folder.mp4");
  for (const fs::path& path : {fifo, user_.home / "folder.mp4"}) {
    SCOPED_TRACE(path.string());
    // A plain open of a FIFO for reading waits until somebody opens it for writing, and nobody
    // does here. The time limit would expose a server that gets caught in that wait.
    const auto start = std::chrono::steady_clock::now();
    const HttpReply reply = get(path);
    EXPECT_EQ(reply.status, 403);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  // Allowing such a path one by one does not make it servable either.
  ASSERT_TRUE(scope_->allow_file(fifo).has_value());
  EXPECT_EQ(get(fifo).status, 403);
}

TEST_F(AssetServerTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  const fs::path file = user_.home / "track.mp3";
  const std::string content = pattern_bytes(3000);
  test::write_file(file, content);
  HttpProbe probe(server_->port());
  ASSERT_TRUE(probe.connected());

  // Both ends of a range count, so bytes=0-1 yields two bytes. The reply must be read by its
  // length, as the connection stays open and no close marks its end.
  ASSERT_TRUE(probe.send(request_line("GET", target(file), "Range: bytes=0-1\r\n")));
  auto first = probe.read_reply();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->status, 206);
  EXPECT_EQ(first->body, content.substr(0, 2));

  // Two pipelined requests in one write, the first a HEAD.
  ASSERT_TRUE(probe.send(request_line("HEAD", target(file)) + request_line("GET", target(file), "Range: bytes=2000-\r\n")));
  // The head announces 3000 bytes that never follow. Without this flag the probe would take the
  // next reply on the connection for the missing body.
  auto head = probe.read_reply(/*head_request=*/true);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->status, 200);
  // The second request may have reached the server together with the first. It must be kept for
  // the next round and not dropped with the buffer; its range covers bytes 2000 to 2999.
  auto second = probe.read_reply();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->status, 206);
  EXPECT_EQ(second->body, content.substr(2000));

  // An error answer does not end the connection either.
  ASSERT_TRUE(probe.send(request_line("GET", target(user_.home / "nothing.png"))));
  auto missing = probe.read_reply();
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->status, 404);
  ASSERT_TRUE(probe.send(request_line("GET", target(file))));
  auto last = probe.read_reply();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->body, content);
}

TEST_F(AssetServerTest, CorsOnlyForTheAppOrigin) {
  const fs::path file = user_.home / "image.webp";
  test::write_file(file, "webp");
  const HttpReply ours = get(file, {{"Origin", "zuvi://localhost"}});
  EXPECT_EQ(ours.status, 200);
  EXPECT_EQ(ours.header("access-control-allow-origin"), "zuvi://localhost");
  // A script on another origin can read Content-Range only if the server lists it here, even when
  // the response itself is shared.
  EXPECT_NE(ours.header("access-control-expose-headers").find("Content-Range"), std::string::npos);

  // Only the missing header is checked here: without it a browser keeps the response from the
  // foreign page's script.
  const HttpReply theirs = get(file, {{"Origin", "http://example.test"}});
  EXPECT_FALSE(theirs.has_header("access-control-allow-origin"));
  EXPECT_FALSE(get(file).has_header("access-control-allow-origin"));

  // A browser may send such a preflight before a cross-origin request with a Range header. The
  // answer has to name both the method and the header, or the real request is never sent.
  const HttpReply preflight = http_once(server_->port(), "OPTIONS", target(file),
                                        {{"Origin", "zuvi://localhost"}, {"Access-Control-Request-Method", "GET"},
                                         {"Access-Control-Request-Headers", "range"}});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.header("access-control-allow-origin"), "zuvi://localhost");
  EXPECT_NE(preflight.header("access-control-allow-methods").find("GET"), std::string::npos);
  EXPECT_EQ(preflight.header("access-control-allow-headers"), "range");

  const HttpReply foreign_preflight =
      http_once(server_->port(), "OPTIONS", target(file), {{"Origin", "http://example.test"}});
  EXPECT_EQ(foreign_preflight.status, 403);
  EXPECT_FALSE(foreign_preflight.has_header("access-control-allow-origin"));
}

TEST_F(AssetServerTest, RefusesOtherMethodsHostsAndMalformedRequests) {
  const fs::path file = user_.home / "a.txt";
  test::write_file(file, "text");
  EXPECT_EQ(http_once(server_->port(), "POST", target(file)).status, 405);
  EXPECT_EQ(http_once(server_->port(), "DELETE", target(file)).status, 405);
  // A 405 alone would not show that DELETE left the file in place.
  EXPECT_TRUE(fs::exists(file));
  // A foreign name that resolves to loopback (DNS rebinding) is not ours.
  EXPECT_EQ(get(file, {{"Host", "attacker.example:" + std::to_string(server_->port())}}).status, 403);
  // This is the host name that base_url() hands out, so it must be accepted as well as the
  // loopback address.
  EXPECT_EQ(get(file, {{"Host", "asset.localhost:" + std::to_string(server_->port())}}).status, 200);

  struct Raw {
    std::string bytes;
    int status;
  };
  // These heads are written out in full because the helpers build well-formed ones. A NUL has to
  // come from std::string(1, '\0'), since a string literal would end at it when converted. The
  // last row never gets as far as its missing Host: 20000 bytes of header exceed the limit on the
  // head, hence 431.
  const std::vector<Raw> raws = {
      {"GARBAGE\r\n\r\n", 400},
      {"GET " + target(file) + " HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n", 400},
      {"GET http://x" + target(file) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n\r\n", 400},
      {"GET /" + server_->secret() + "/a%zz HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n\r\n", 400},
      {"GET /" + server_->secret() + "/a%00b HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n\r\n", 400},
      // A raw NUL would cut the path the system sees: "a.txt\0/../x" is not a.txt.
      {"GET " + target(file) + std::string(1, '\0') + "/../x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n\r\n", 400},
      {"GET " + target(file) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) + "\r\nX: a" + std::string(1, '\0') + "\r\n\r\n", 400},
      {"GET " + target(file) + " HTTP/1.1\r\nX: " + std::string(20000, 'x') + "\r\n\r\n", 431},
  };
  for (const auto& raw : raws) {
    // Only the start is shown on failure, as one of the requests is over 20000 bytes long.
    SCOPED_TRACE(raw.bytes.substr(0, 60));
    HttpProbe probe(server_->port());
    ASSERT_TRUE(probe.send(raw.bytes));
    auto reply = probe.read_reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, raw.status);
  }
}

TEST_F(AssetServerTest, UrlForRoundTripsAwkwardNames) {
  const std::string port = std::to_string(server_->port());
  const std::string prefix = "http://asset.localhost:" + port + "/" + server_->secret();
  EXPECT_EQ(server_->base_url(), prefix);
  // Each name holds something with a meaning in URLs. A literal "%" has to be escaped itself, and
  // "%2e%2e" is here the real name of a file, which must not turn into "..".
  for (const std::string name : {"with space.png", "100%.png", "hash#tag?.png", "plus+and&amp.png",
                                 "中文 名稱.mp4", "%2e%2e", "quote\"'.png"}) {
    SCOPED_TRACE(name);
    const fs::path file = user_.home / "awkward" / name;
    test::write_file(file, "content of " + name);
    const std::string url = server_->url_for(file.string());
    ASSERT_TRUE(url.starts_with(prefix + "/"));
    // The search starts behind the prefix and covers characters that would end the path or start a
    // query or fragment if they were left unescaped.
    EXPECT_EQ(url.find_first_of(" #?\"'", prefix.size()), std::string::npos);
    const HttpReply reply = http_once(server_->port(), "GET", url.substr(url.find('/', 7)));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "content of " + name);
  }
}

// Being busy means answering. The 503 is expected while both places are held by unfinished
// downloads; the next test shows that connections still sending their head do not block others in
// the same way.
TEST_F(AssetServerTest, ConnectionsBeyondTheLimitAreTurnedAwayOnlyWhileAllAreBusy) {
  AssetServerOptions options;
  options.max_connections = 2;
  start(options);
  const fs::path file = user_.home / "a.png";
  const fs::path big = user_.home / "big.mp4";
  test::write_file(file, "png");
  write_large_file(big, 32u << 20);
  // Two clients that ask for 32 MiB and do not read: both connections stay
  // busy answering.
  std::vector<std::unique_ptr<HttpProbe>> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<HttpProbe>(server_->port()));
    // A small receive buffer takes in little of the 32 MiB, so the server soon cannot write any
    // further and its place stays taken.
    held.back()->shrink_receive_buffer();
    ASSERT_TRUE(held.back()->send(request_line("GET", target(big))));
  }
  bool refused = false;
  // The server takes up the two downloads in its own time, so an early request may still find a
  // place. The loop allows 50 tries with pauses of 20 ms, about a second plus the requests
  // themselves.
  for (int attempt = 0; attempt < 50 && !refused; ++attempt) {
    refused = get(file).status == 503;
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(refused);
  // Closing the clients' sockets makes the blocked writes fail, which is what ends those two
  // connections.
  held.clear();
  // Finished connections free their places again.
  bool served = false;
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    served = get(file).status == 200;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(served);
}

TEST_F(AssetServerTest, TricklingClientsCannotStallOthers) {
  const fs::path file = user_.home / "a.png";
  test::write_file(file, "png");
  // Every place taken by a client that sends its head a byte at a time, and
  // so never finishes it; nobody knows the secret.
  std::vector<std::unique_ptr<HttpProbe>> tricklers;
  // Takes the limit from default options, the same ones SetUp started the server with, so the
  // places are filled even if the default changes.
  for (std::size_t i = 0; i < AssetServerOptions{}.max_connections; ++i) {
    tricklers.push_back(std::make_unique<HttpProbe>(server_->port()));
    ASSERT_TRUE(tricklers.back()->send("G"));
  }
  std::atomic<bool> stop{false};
  // The thread is joined when it is destroyed, before the probes it uses, as it is declared after
  // them. Until stop is set it never ends, so only EXPECT may be used from here on: an early
  // return by ASSERT would skip the store and wait in the join for good.
  std::jthread trickle([&] {
    while (!stop.load()) {
      // The result is ignored on purpose, as a trickler may be cut off to make room and the others
      // have to go on.
      for (auto& probe : tricklers) probe->send("E");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // Gives the server time to accept the tricklers and see about eight more bytes from each. No
  // line end is ever sent, so no head can be complete.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));

  // A normal request is answered, again and again, long before the
  // tricklers' heads run out of time (5 s).
  for (int i = 0; i < 5; ++i) {
    const auto started = std::chrono::steady_clock::now();
    const HttpReply reply = get(file);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "png");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  }
  stop = true;
}

TEST_F(AssetServerTest, ARequestHeadHasOneDeadlineHoweverSlowlyItComes) {
  AssetServerOptions options;
  // Bytes come every 50 ms, far more often than this limit, so a limit on the silence between
  // bytes would never strike. Only one that counts from the start of the head can.
  options.head_timeout = std::chrono::milliseconds(300);
  start(options);
  HttpProbe slow(server_->port());
  ASSERT_TRUE(slow.send("GET /"));
  const auto started = std::chrono::steady_clock::now();
  std::jthread keep_sending([&slow, started] {
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(3)) {
      // A failed send means that the server has closed the connection. Leaving then spares the
      // join at the end of the test the rest of the 3 s.
      if (!slow.send("x")) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // Sending for 3 s, it would stay connected if each byte restarted a wait.
  EXPECT_TRUE(slow.closed_within(std::chrono::seconds(3)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(AssetServerTest, IdleConnectionsAreClosedAfterTheTimeout) {
  AssetServerOptions options;
  // Nothing is sent on this connection, so it falls under the idle limit and not the one for
  // heads, whose default of 5 s would outlast the wait below.
  options.idle_timeout = std::chrono::milliseconds(200);
  start(options);
  HttpProbe idle(server_->port());
  ASSERT_TRUE(idle.connected());
  EXPECT_TRUE(idle.closed_within(std::chrono::seconds(3)));
}

TEST_F(AssetServerTest, ShutsDownPromptlyWithStalledAndIdleClients) {
  const fs::path big = user_.home / "big.mp4";
  write_large_file(big, 64u << 20);
  HttpProbe idle(server_->port());
  // A finished HEAD leaves a connection that is open and waiting for its next request, the idle
  // case for the shutdown.
  ASSERT_TRUE(idle.send(request_line("HEAD", target(big))));
  ASSERT_TRUE(idle.read_reply(true).has_value());
  // A client that asks for 64 MiB and never reads: the server is left
  // blocked on a full socket.
  HttpProbe stalled(server_->port());
  stalled.shrink_receive_buffer();
  ASSERT_TRUE(stalled.send(request_line("GET", target(big))));
  // Time for the server to fill the socket buffers, so that shutdown meets a write that is really
  // blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  const auto start = std::chrono::steady_clock::now();
  // Destroying the server must break off both the blocked write and the idle wait. Waiting for
  // either client to act would never end, as neither does anything more.
  server_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(idle.closed_within(std::chrono::seconds(2)));
}

// Puts a ticket store behind the server. Tests issue tickets in it directly, as the application
// would, and count what is left to see whether a request used one up.
class BulkTicketRoadTest : public AssetServerTest {
 protected:
  void SetUp() override {
    // Replaces the base SetUp instead of extending it, so the server is started once, with the
    // tickets already in its options.
    AssetServerOptions options;
    options.tickets = tickets_;
    start(std::move(options));
  }

  // The request target of a ticket's URL.
  [[nodiscard]] std::string ticket_target(const std::string& token) const {
    return test::ticket_target(*server_, token);
  }

  // The head declares the full length of the body, which is then appended. A test can cut the end
  // off the result to send fewer bytes than were promised.
  [[nodiscard]] std::string post(const std::string& raw_target, const std::string& body,
                                 const std::string& extra = "Origin: zuvi://localhost\r\n") const {
    return test::post_head(server_->port(), raw_target, body.size(), extra) + body;
  }

  // Created together with the fixture, so it exists before SetUp uses it. It belongs to the
  // fixture and not to one server, so tickets outlast a restart.
  std::shared_ptr<BulkTickets> tickets_ = std::make_shared<BulkTickets>();
};

TEST_F(BulkTicketRoadTest, AReplyIsFetchedOnceAndOnlyByTheAppOrigin) {
  const std::string bytes = pattern_bytes(300000);
  const std::string path = ticket_target(tickets_->hold_reply(bytes));
  std::string wrong_secret = path;
  // Index 5 lies within the secret, behind the leading slash. The token stays right, so only the
  // secret can be the reason for the refusal.
  wrong_secret[5] = wrong_secret[5] == 'a' ? 'b' : 'a';

  struct Refused {
    std::string name;
    std::string target;
    std::map<std::string, std::string> headers;
  };
  const std::vector<Refused> refused = {
      {"no origin", path, {}},
      {"a foreign origin", path, {{"Origin", "http://example.test"}}},
      {"a wrong secret", wrong_secret, {{"Origin", "zuvi://localhost"}}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = http_once(server_->port(), "GET", c.target, c.headers);
    EXPECT_EQ(reply.status, 403);
    EXPECT_FALSE(reply.has_header("access-control-allow-origin"));
  }
  // None of those used the ticket up.
  EXPECT_EQ(tickets_->size(), 1u);

  const HttpReply fetched = http_once(server_->port(), "GET", path, {{"Origin", "zuvi://localhost"}});
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, bytes);
  EXPECT_EQ(fetched.header("access-control-allow-origin"), "zuvi://localhost");
  // The reply exists for one fetch only, so it must not be kept in a cache either.
  EXPECT_EQ(fetched.header("cache-control"), "no-store");
  // A used ticket answers like one that never existed.
  EXPECT_EQ(http_once(server_->port(), "GET", path, {{"Origin", "zuvi://localhost"}}).status, 404);
  EXPECT_EQ(tickets_->size(), 0u);
}

TEST_F(BulkTicketRoadTest, HostileTokensFindNothing) {
  (void)tickets_->hold_reply("kept");
  // An empty token gives the part of the target that stands before any token. The tokens are then
  // added unencoded, so they arrive exactly as written.
  const std::string prefix = ticket_target("");
  // The token of 8000 characters still fits into a head, so it gets the 404 of an unknown ticket
  // and not a 431. "%00" is also just an unknown token here, while in a file path it makes the
  // request malformed with a 400.
  for (const std::string& token : {std::string(), std::string("../") + server_->secret(), std::string("%00"),
                                   std::string(8000, 'a'), std::string("a/b")}) {
    SCOPED_TRACE(token.substr(0, 20));
    HttpProbe probe(server_->port());
    ASSERT_TRUE(probe.send(request_line("GET", prefix + token, "Origin: zuvi://localhost\r\n")));
    const auto reply = probe.read_reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 404);
  }
  // The ticket issued at the start is still there, so none of the lookups matched or removed it.
  EXPECT_EQ(tickets_->size(), 1u);
}

TEST_F(BulkTicketRoadTest, AnUploadRunsItsCommandOnceAndTheConnectionStaysUsable) {
  std::promise<std::string> received;
  // Declared after the promise, so that the threads are joined before the promise they write to is
  // destroyed.
  std::vector<std::jthread> answering;
  int runs = 0;
  const std::string token = tickets_->expect_upload([&](std::shared_ptr<core::ByteSource> body, BulkAnswerFn answer) {
    ++runs;
    // The command reads its body and answers from another thread, as a
    // blocking job does.
    answering.emplace_back([&received, body = std::move(body), answer = std::move(answer)]() mutable {
      auto bytes = core::read_all(*body);
      std::string text = bytes ? *bytes : "broke off";
      // Has to come before the reversal, which changes the text in place. The test compares this
      // value with the body as it was sent.
      received.set_value(text);
      std::reverse(text.begin(), text.end());
      answer({200, "application/octet-stream", std::move(text)});
    });
  });
  const std::string body = pattern_bytes(3 << 20);
  HttpProbe probe(server_->port());
  ASSERT_TRUE(probe.send(post(ticket_target(token), body)));
  auto reply = probe.read_reply();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->header("content-type"), "application/octet-stream");
  EXPECT_EQ(reply->header("access-control-allow-origin"), "zuvi://localhost");
  // The first byte of a reversed answer is the last byte of the upload, so the reply can only be
  // right if the whole body had been read.
  EXPECT_EQ(reply->body, std::string(body.rbegin(), body.rend()));
  EXPECT_EQ(received.get_future().get(), body);

  // The whole body was read, so the next request on the connection is whole
  // too; the ticket was used once and is gone.
  ASSERT_TRUE(probe.send(post(ticket_target(token), "again")));
  reply = probe.read_reply();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(runs, 1);
}

// The command starts as soon as the head has come and reads the body while
// the page still sends it: nothing waits for, or holds, the whole body.
TEST_F(BulkTicketRoadTest, TheCommandReadsTheBodyWhileItArrives) {
  // The two promises carry the body and the answer function out of the command, which returns at
  // once without reading or answering. The test then plays the part of the command step by step.
  std::promise<std::shared_ptr<core::ByteSource>> started;
  std::promise<BulkAnswerFn> answerer;
  const std::string token = tickets_->expect_upload([&](std::shared_ptr<core::ByteSource> body, BulkAnswerFn answer) {
    started.set_value(std::move(body));
    answerer.set_value(std::move(answer));
  });
  const std::string first(5000, 'a');
  const std::string rest(70000, 'b');
  const std::string request = post(ticket_target(token), first + rest);
  HttpProbe probe(server_->port());
  // Leaves off exactly the last 70000 bytes, so the head and the 5000 bytes of the first part go
  // out.
  ASSERT_TRUE(probe.send(request.substr(0, request.size() - rest.size())));
  auto started_future = started.get_future();
  // A server that waited for the whole body would never start the command, as the rest is sent
  // only later. The time limit turns that into a failure instead of a hang.
  ASSERT_EQ(started_future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto body = started_future.get();
  std::string seen(first.size(), '\0');
  std::size_t filled = 0;
  // A read may give fewer bytes than asked for, so it is repeated until all 5000 are there. It
  // never asks for more than was sent, which would wait for bytes the test has yet to send.
  while (filled < seen.size()) {
    auto read = body->read(seen.data() + filled, seen.size() - filled);
    ASSERT_TRUE(read.has_value());
    filled += *read;
  }
  EXPECT_EQ(seen, first);
  ASSERT_TRUE(probe.send(rest));
  // Ends at the declared length of the body and not at a close, since the client keeps its
  // connection open for the reply.
  auto remainder = core::read_all(*body);
  ASSERT_TRUE(remainder.has_value());
  EXPECT_EQ(*remainder, rest);
  answerer.get_future().get()({200, "application/json", "null"});
  const auto reply = probe.read_reply();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200);
}

// A command that fails before it reads its body (a bad destination): what is
// left of the body is read and dropped, so the page gets the answer rather
// than a connection reset under its upload, and the connection goes on.
TEST_F(BulkTicketRoadTest, AnAnswerBeforeTheBodyWasReadStillReachesThePage) {
  // Answers inside the call itself and lets go of the body unread, the earliest moment a command
  // can answer.
  const auto refuse = [](std::shared_ptr<core::ByteSource>, BulkAnswerFn answer) {
    answer({400, "text/plain; charset=utf-8", "Workflow file '/w.zvw' does not exist."});
  };
  const std::string body = pattern_bytes(2 << 20);
  HttpProbe probe(server_->port());
  // The second round runs on the same connection. Any byte of the first body left unread would be
  // taken for the start of the next request and spoil it.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(probe.send(post(ticket_target(tickets_->expect_upload(refuse)), body)));
    const auto reply = probe.read_reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 400);
    EXPECT_EQ(reply->body, "Workflow file '/w.zvw' does not exist.");
  }
}

TEST_F(BulkTicketRoadTest, UploadsThatCannotBeReadRunNothingAndABodyCutShortBreaksOff) {
  int runs = 0;
  std::promise<int> broke_with;
  std::vector<std::jthread> readers;
  // Issues a ticket whose command counts its runs, reads the body to its end and records how that
  // went. A promise can be set only once, so this suits one run per test.
  const auto expect = [&] {
    return ticket_target(tickets_->expect_upload([&](std::shared_ptr<core::ByteSource> body, BulkAnswerFn answer) {
      ++runs;
      readers.emplace_back([&broke_with, body = std::move(body), answer = std::move(answer)] {
        auto bytes = core::read_all(*body);
        // 0 stands for a body that came in full; otherwise this is the error code of the failed
        // read.
        broke_with.set_value(bytes ? 0 : bytes.error());
        answer({400, "text/plain; charset=utf-8", "The body broke off."});
      });
    }));
  };
  struct Case {
    std::string name;
    std::string request;
    int status;
  };
  // Each case gets a ticket of its own, so a refusal is due to the request itself. A ticket
  // already used would answer 404 and hide the reason.
  const std::string first = expect();
  const std::string second = expect();
  const std::string third = expect();
  // Only a body with a plain declared length is taken: a chunked one gets 411, a negative length
  // 400. The foreign origin is refused although its length is in order.
  const std::vector<Case> cases = {
      {"a foreign origin", post(first, "body", "Origin: http://example.test\r\n"), 403},
      {"chunked", request_line("POST", second, "Origin: zuvi://localhost\r\nTransfer-Encoding: chunked\r\n") +
                      "4\r\nbody\r\n0\r\n\r\n", 411},
      {"a bad length", request_line("POST", third, "Origin: zuvi://localhost\r\nContent-Length: -4\r\n") + "body", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpProbe probe(server_->port());
    ASSERT_TRUE(probe.send(c.request));
    const auto reply = probe.read_reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, c.status);
  }
  EXPECT_EQ(runs, 0);
  // A body that stops short of its length: the command, already reading it,
  // sees it break off once the wait for the rest ends, and its answer closes
  // the connection.
  AssetServerOptions options;
  options.tickets = tickets_;
  options.io_timeout = std::chrono::milliseconds(200);
  start(std::move(options));
  // Issued after the restart, so the target is built from the new server. Of the 1000 bytes
  // declared, the probe sends 990 and then stays silent.
  const std::string cut = post(expect(), std::string(1000, 'x'));
  HttpProbe probe(server_->port());
  ASSERT_TRUE(probe.send(cut.substr(0, cut.size() - 10)));
  const auto reply = probe.read_reply();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 400);
  // Ten bytes of the body are still owed, so the server could not tell where a next request
  // begins.
  EXPECT_EQ(reply->header("connection"), "close");
  EXPECT_EQ(runs, 1);
  // The reader sees the wait run out as an error, not as a shorter body that looks complete.
  EXPECT_EQ(broke_with.get_future().get(), ETIMEDOUT);
}

TEST_F(BulkTicketRoadTest, ShutDownAnswersAnUploadWhoseCommandNeverDoesAndBreaksOffItsBody) {
  std::vector<BulkAnswerFn> unanswered;
  // Keeps the body alive beyond the server, so the test can read from it after the shutdown.
  std::shared_ptr<core::ByteSource> held;
  const std::string token = tickets_->expect_upload([&](std::shared_ptr<core::ByteSource> body, BulkAnswerFn answer) {
    held = std::move(body);
    unanswered.push_back(std::move(answer));
  });
  const std::string request = post(ticket_target(token), std::string(4000, 'q'));
  HttpProbe probe(server_->port());
  // Sends the head and 3000 of the 4000 bytes, so at shutdown the body is unfinished and the
  // command has not answered.
  ASSERT_TRUE(probe.send(request.substr(0, request.size() - 1000)));
  // Waits up to a second for the command to start. Without this the server might stop before it
  // had run the command, and there would be no open upload to test.
  for (int i = 0; i < 100 && unanswered.empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(unanswered.size(), 1u);

  const auto start = std::chrono::steady_clock::now();
  server_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The server is already gone, so this reply was written during the shutdown and has been waiting
  // in the client's socket since.
  const auto reply = probe.read_reply();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 503);
  // A command still holding the body after the end reads what had come and
  // then sees it break off, never a closed or reused descriptor.
  auto rest = core::read_all(*held);
  ASSERT_FALSE(rest.has_value());
  // A different code from the ETIMEDOUT of a client that falls silent, so a command can tell a
  // shutdown from a slow upload.
  EXPECT_EQ(rest.error(), ECANCELED);
  // An answer after the end goes nowhere and harms nothing.
  unanswered[0]({200, "application/json", "null"});
}

TEST_F(AssetServerTest, ConcurrentAllowancesAndRequests) {
  constexpr int files = 40;
  for (int i = 0; i < files; ++i) test::write_file(user_.outside / ("f" + std::to_string(i) + ".png"), std::to_string(i));
  std::vector<std::jthread> threads;
  std::atomic<int> served{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Each thread takes every fourth file from its own start: thread 1 gets 1, 5, 9 and so on up
      // to 37. That is ten files each with none shared, while the scope grows under requests being
      // judged.
      for (int i = t; i < files; i += 4) {
        const fs::path file = user_.outside / ("f" + std::to_string(i) + ".png");
        // A file that could not be allowed is skipped and not counted, so the total at the end
        // falls short of 40 and the test fails.
        if (!scope_->allow_file(file)) continue;
        const HttpReply reply = get(file);
        if (reply.status == 200 && reply.body == std::to_string(i)) ++served;
      }
    });
  }
  // Destroying the threads joins them, so the count is final when it is read.
  threads.clear();
  EXPECT_EQ(served.load(), files);
}

}  // namespace
}  // namespace zuvi::host
