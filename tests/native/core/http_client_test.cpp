#include "core/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/test_home.hpp"
#include "support/http2_server.hpp"
#include "support/media_server.hpp"

namespace zuvi::core::http {
namespace {

using test::MediaResponse;
using test::MediaServer;
using Clock = std::chrono::steady_clock;

TEST(HttpUrl, ParsesAbsoluteUrlsOfAnySchemeAndEscapesWhatCannotStandInOne) {
  struct Case {
    std::string text;
    std::string normalised;
    std::string scheme;
  };
  const std::vector<Case> cases = {
      {"HTTP://127.0.0.1:8080/a.png", "http://127.0.0.1:8080/a.png", "http"},
      {"HttpS://Host.example/P?q=1", "https://Host.example/P?q=1", "https"},
      {"http://h/a b.png?x=1 2#f g", "http://h/a%20b.png?x=1%202#f%20g", "http"},
      {"http://h/caf\xC3\xA9.png", "http://h/caf%C3%A9.png", "http"},
      {"http://h/a\tb\n.png", "http://h/ab.png", "http"},
      {"http://h/already%20escaped", "http://h/already%20escaped", "http"},
      {"ftp://h/x", "ftp://h/x", "ftp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = parse_url(c.text);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->text, c.normalised);
    EXPECT_EQ(url->scheme, c.scheme);
  }
  for (const std::string text : {"not a url", "http://", "", "http://[::1", "/relative/path"}) {
    SCOPED_TRACE(text);
    auto url = parse_url(text);
    ASSERT_FALSE(url);
    EXPECT_FALSE(url.error().empty());
  }
}

TEST(HttpStatus, ErrorTextsNameTheClassAndTheStandardPhrase) {
  struct Case {
    long status;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {404, "HTTP status client error (404 Not Found)"},
      {400, "HTTP status client error (400 Bad Request)"},
      {499, "HTTP status client error (499 <unknown status code>)"},
      {500, "HTTP status server error (500 Internal Server Error)"},
      {503, "HTTP status server error (503 Service Unavailable)"},
      {599, "HTTP status server error (599 <unknown status code>)"},
      {200, std::nullopt},
      {304, std::nullopt},
      {600, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(status_error_text(c.status), c.text);
  }
}

// One exchange's view: the head, whether body bytes had come before it, and the body.
struct Seen {
  std::optional<ResponseHead> head;
  bool body_before_head = false;
  std::string body;

  Handlers handlers() {
    Handlers out;
    out.on_head = [this](const ResponseHead& response) -> std::expected<void, std::string> {
      body_before_head = !body.empty();
      head = response;
      return {};
    };
    out.on_body = [this](std::span<const char> piece) -> std::expected<void, std::string> {
      body.append(piece.data(), piece.size());
      return {};
    };
    return out;
  }
};

// A reply sent with its connection kept open for the next request.
MediaResponse kept_open(MediaResponse response) {
  response.keep_alive = true;
  return response;
}

// A request of the keep-alive tests: time to spare, and the loopback
// certificate trusted for the servers that speak TLS.
Request keep_alive_request(const test::LoopbackCertificate& certificate) {
  Request request;
  request.timeout = std::chrono::seconds(20);
  request.ca_file = certificate.cert.string();
  return request;
}

class HttpExchange : public ::testing::Test {
 protected:
  Request get(const std::string& path) const {
    Request request;
    request.url = server_.url(path);
    request.timeout = std::chrono::seconds(20);
    return request;
  }

  MediaServer server_;
};

TEST_F(HttpExchange, TheHeadComesBeforeTheBodyWhichArrivesUndecoded) {
  MediaResponse response = MediaResponse::body("\x1f\x8b compressed bytes", "image/png");
  response.headers.emplace_back("Content-Encoding", "gzip");
  response.headers.emplace_back("X-Extra", "  padded value  ");
  server_.route("/a", response);
  Seen seen;
  auto head = perform(get("/a"), seen.handlers());
  ASSERT_TRUE(head) << head.error().text;
  ASSERT_TRUE(seen.head);
  EXPECT_FALSE(seen.body_before_head);
  EXPECT_EQ(seen.head->status, 200);
  EXPECT_EQ(seen.head->header("content-type"), std::optional<std::string_view>("image/png"));
  EXPECT_EQ(seen.head->header("X-EXTRA"), std::optional<std::string_view>("padded value"));
  EXPECT_EQ(seen.head->content_length(), std::optional<std::uint64_t>(19));
  EXPECT_EQ(seen.body, "\x1f\x8b compressed bytes");
  EXPECT_EQ(head->status, 200);
}

TEST_F(HttpExchange, AnEmptyBodyStillHandsOverTheHeadAndErrorStatusesAreResponses) {
  server_.route("/empty", MediaResponse::body(""));
  Seen empty;
  ASSERT_TRUE(perform(get("/empty"), empty.handlers()));
  ASSERT_TRUE(empty.head);
  EXPECT_EQ(empty.head->content_length(), std::optional<std::uint64_t>(0));

  server_.route("/missing", MediaResponse::status_only(404));
  Seen missing;
  auto head = perform(get("/missing"), missing.handlers());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 404);
}

TEST_F(HttpExchange, RedirectsAreFollowedAndOnlyTheFinalHeadIsSeen) {
  server_.route("/final", MediaResponse::body("final", "text/plain"));
  server_.route("/hop", MediaResponse::redirect(server_.url("/final"), 307));
  server_.route("/start", MediaResponse::redirect("/hop"));
  Seen seen;
  ASSERT_TRUE(perform(get("/start"), seen.handlers()));
  EXPECT_EQ(seen.head->status, 200);
  EXPECT_FALSE(seen.head->header("location"));
  EXPECT_EQ(seen.body, "final");

  // A loop is cut after ten redirects; the failure comes before any head.
  server_.route("/loop", MediaResponse::redirect("/loop"));
  Seen looped;
  auto failed = perform(get("/loop"), looped.handlers());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().stage, Failure::Stage::head);
  EXPECT_EQ(failed.error().kind, Failure::Kind::transfer);
  EXPECT_FALSE(looped.head);
  EXPECT_EQ(server_.hits("/loop"), 11);

  // Only http and https, also where a redirect leads.
  server_.route("/to-file", MediaResponse::redirect("file:///etc/passwd"));
  Seen to_file;
  auto refused = perform(get("/to-file"), to_file.handlers());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().stage, Failure::Stage::head);
  EXPECT_FALSE(to_file.head);

  Request no_follow = get("/start");
  no_follow.max_redirects = 0;
  Seen unfollowed;
  ASSERT_TRUE(perform(no_follow, unfollowed.handlers()));
  EXPECT_EQ(unfollowed.head->status, 302);
  EXPECT_EQ(unfollowed.head->header("Location"), std::optional<std::string_view>("/hop"));
}

TEST_F(HttpExchange, HandlersEndTheExchangeWithTheirOwnText) {
  server_.route("/a", MediaResponse::body(std::string(4 << 20, 'a')));
  Handlers refuse_head;
  refuse_head.on_head = [](const ResponseHead&) -> std::expected<void, std::string> { return std::unexpected("no thanks"); };
  auto refused = perform(get("/a"), refuse_head);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Failure::Kind::refused);
  EXPECT_EQ(refused.error().stage, Failure::Stage::body);
  EXPECT_EQ(refused.error().text, "no thanks");

  std::size_t taken = 0;
  Handlers refuse_body;
  refuse_body.on_body = [&](std::span<const char> piece) -> std::expected<void, std::string> {
    taken += piece.size();
    return std::unexpected("disk full");
  };
  auto stopped = perform(get("/a"), refuse_body);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().text, "disk full");
  EXPECT_LT(taken, std::size_t{4 << 20});
}

TEST_F(HttpExchange, AStalledBodyEndsByTheTimeLimitOrAtOnceWhenStopped) {
  MediaResponse stalled;
  stalled.pieces = {"first bytes"};
  stalled.stall = true;
  server_.route("/stall", stalled);

  Request limited = get("/stall");
  limited.timeout = std::chrono::milliseconds(300);
  Seen seen;
  auto timed_out = perform(limited, seen.handlers());
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().kind, Failure::Kind::timeout);
  EXPECT_EQ(timed_out.error().stage, Failure::Stage::body);
  EXPECT_EQ(seen.body, "first bytes");
  EXPECT_EQ(timed_out.error().text.find("127.0.0.1"), std::string::npos) << timed_out.error().text;

  std::stop_source stop;
  Request stoppable = get("/stall");
  stoppable.stop = stop.get_token();
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.request_stop();
  });
  const auto started = Clock::now();
  auto ended = perform(stoppable, Seen().handlers());
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().kind, Failure::Kind::stopped);

  // A stop requested before the exchange sends nothing at all.
  const int before = server_.hits("/stall");
  auto never = perform(stoppable, Seen().handlers());
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error().kind, Failure::Kind::stopped);
  EXPECT_EQ(server_.hits("/stall"), before);
}

TEST_F(HttpExchange, TheReadTimeLimitBoundsEachWaitNotTheWholeTransfer) {
  // Six pieces 300 ms apart: 1.5 s in all, never 1 s without a byte (the
  // margin is what a busy machine may add to one wait).
  MediaResponse steady;
  steady.pieces = {"a", "b", "c", "d", "e", "f"};
  steady.piece_delay = std::chrono::milliseconds(300);
  server_.route("/steady", steady);
  Request request = get("/steady");
  request.timeout = std::chrono::milliseconds(0);
  request.read_timeout = std::chrono::milliseconds(1000);
  Seen whole;
  auto done = perform(request, whole.handlers());
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_EQ(whole.body, "abcdef");

  struct Case {
    std::string path;
    MediaResponse response;
    Failure::Stage stage;
    std::string body;
  };
  MediaResponse stalled_body = MediaResponse::body("first ten!");
  stalled_body.stall = true;
  MediaResponse late_piece = MediaResponse::body("late");
  late_piece.pieces = {"", "late"};
  late_piece.piece_delay = std::chrono::seconds(5);
  late_piece.send_length = false;
  MediaResponse late_head = MediaResponse::body("late");
  late_head.head_delay = std::chrono::seconds(5);
  const std::vector<Case> cases = {
      {"/stalled", stalled_body, Failure::Stage::body, "first ten!"},
      {"/late-piece", late_piece, Failure::Stage::body, ""},
      {"/late-head", late_head, Failure::Stage::head, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server_.route(c.path, c.response);
    Request limited = get(c.path);
    limited.timeout = std::chrono::milliseconds(0);
    limited.read_timeout = std::chrono::milliseconds(300);
    Seen seen;
    const auto started = Clock::now();
    auto failed = perform(limited, seen.handlers());
    const auto took = Clock::now() - started;
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Failure::Kind::timeout);
    EXPECT_EQ(failed.error().stage, c.stage);
    EXPECT_EQ(failed.error().text, "No data arrived for 300 milliseconds");
    EXPECT_EQ(seen.body, c.body);
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(3));
  }
}

TEST_F(HttpExchange, TheAbortCheckEndsAStalledExchangeWithinASecond) {
  MediaResponse stalled = MediaResponse::body("some bytes");
  stalled.stall = true;
  server_.route("/stall", stalled);
  std::atomic<bool> cancelled{false};
  Request request = get("/stall");
  request.timeout = std::chrono::milliseconds(0);
  request.abort = [&] { return cancelled.load(); };
  Clock::time_point cancelled_at;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancelled_at = Clock::now();
    cancelled = true;
  });
  Seen seen;
  auto ended = perform(request, seen.handlers());
  const auto ended_at = Clock::now();
  canceller.join();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().kind, Failure::Kind::stopped);
  EXPECT_EQ(ended.error().stage, Failure::Stage::body);
  EXPECT_EQ(seen.body, "some bytes");
  EXPECT_LT(ended_at - cancelled_at, std::chrono::seconds(1));

  // An abort check that already answers yes sends nothing.
  const int before = server_.total_hits();
  auto never = perform(request, Seen().handlers());
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error().kind, Failure::Kind::stopped);
  EXPECT_EQ(server_.total_hits(), before);
}

TEST_F(HttpExchange, ADroppedConnectionFailsTheBody) {
  MediaResponse dropped = MediaResponse::body(std::string(1000, 'd'));
  dropped.drop_after = 100;
  server_.route("/drop", dropped);
  Seen seen;
  auto failed = perform(get("/drop"), seen.handlers());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, Failure::Kind::transfer);
  EXPECT_EQ(failed.error().stage, Failure::Stage::body);
  EXPECT_EQ(seen.body, std::string(100, 'd'));
}

// Replies no sound server makes, each sent as raw bytes before the server
// closes the connection. A reply is whole only when its head ended with its
// blank line and its body brought every byte its framing announced; one that
// breaks off, or whose length cannot be read, is a failure and never an
// empty or short success.
TEST_F(HttpExchange, AReplyCutShortOrWithAnUnreadableLengthIsAFailure) {
  struct Case {
    std::string name;
    std::string raw;
    std::optional<Failure::Stage> failure;  // none: a whole reply
    std::string body;                       // what the body handler took
    std::optional<std::uint64_t> length{};  // of a whole reply's head
  };
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::vector<Case> cases = {
      {"head cut inside a header", "HTTP/1.1 200 OK\r\nContent-Le", Failure::Stage::head, ""},
      {"head cut after the status line", "HTTP/1.1 200 OK\r\n", Failure::Stage::head, ""},
      {"head of a 204 cut inside a header", "HTTP/1.1 204 No Content\r\nX-A: b", Failure::Stage::head, ""},
      {"length above any number", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhello",
       Failure::Stage::head, ""},
      {"length with a tail", "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\nhello", Failure::Stage::head, ""},
      {"lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhello",
       Failure::Stage::head, ""},
      {"length list that disagrees", "HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\nhello", Failure::Stage::head,
       ""},
      {"empty length", "HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\nhello", Failure::Stage::head, ""},
      {"body short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", Failure::Stage::body,
       "hello"},
      {"length the largest 64-bit number", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nhello",
       Failure::Stage::body, "hello"},
      {"chunked cut before the last chunk", chunked + "5\r\nhello\r\n", Failure::Stage::body, "hello"},
      {"chunked cut inside a chunk", chunked + "5\r\nhel", Failure::Stage::body, "hel"},
      {"chunked cut inside the last chunk", chunked + "5\r\nhello\r\n0\r\n", Failure::Stage::body, "hello"},
      {"chunked whole", chunked + "5\r\nhello\r\n0\r\n\r\n", std::nullopt, "hello"},
      // The chunks frame the body; a length beside them says nothing.
      {"chunked with a length beside", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 99\r\n\r\n"
                                       "5\r\nhello\r\n0\r\n\r\n",
       std::nullopt, "hello"},
      {"length list that agrees", "HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n\r\nhello", std::nullopt, "hello", 5},
      {"lengths that agree", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello", std::nullopt,
       "hello", 5},
      // Without a length the close ends the body: nothing tells it short.
      {"no length, closed", "HTTP/1.0 200 OK\r\n\r\nhello", std::nullopt, "hello"},
      {"204 with a length", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/raw-" + std::to_string(&c - cases.data());
    server_.route(path, MediaResponse::raw_reply(c.raw));
    Seen seen;
    auto exchanged = perform(get(path), seen.handlers());
    EXPECT_EQ(seen.body, c.body);
    if (!c.failure) {
      EXPECT_TRUE(exchanged) << exchanged.error().text;
      if (exchanged) {
        EXPECT_EQ(exchanged->content_length(), c.length);
      }
      continue;
    }
    if (exchanged) {
      ADD_FAILURE() << "taken as whole, status " << exchanged->status;
      continue;
    }
    EXPECT_EQ(exchanged.error().stage, *c.failure);
    EXPECT_EQ(exchanged.error().kind, Failure::Kind::transfer);
    EXPECT_FALSE(exchanged.error().text.empty());
    // A head that is not whole, or whose length cannot be read, is never handed over.
    EXPECT_EQ(seen.head.has_value(), *c.failure == Failure::Stage::body);
  }
}

// A keep-alive server's connection carries the next request to its host,
// over plain TCP and over TLS.
TEST(HttpKeepAlive, HonestRepliesShareOneConnection) {
  const test::LoopbackCertificate certificate;
  MediaServer plain;
  MediaServer tls(certificate);
  for (MediaServer* server : {&plain, &tls}) {
    SCOPED_TRACE(server->url(""));
    server->route("/a", kept_open(MediaResponse::body("honest body")));
    Request request = keep_alive_request(certificate);
    request.url = server->url("/a");
    for (int round = 0; round < 3; ++round) {
      Seen seen;
      auto exchanged = perform(request, seen.handlers());
      ASSERT_TRUE(exchanged) << exchanged.error().text;
      EXPECT_EQ(seen.body, "honest body");
    }
    EXPECT_EQ(server->connections(), 1);
  }
}

// Bytes a server sends past its reply's end (a body longer than its length,
// anything after the last chunk) belong to no reply. The reply itself is
// taken as framed; the connection that held those bytes carries no request
// after it, so the next request to that host gets its own reply whole,
// whether those bytes came with the body, in a later packet, or only after
// the next request went out; over plain TCP and over TLS.
TEST(HttpKeepAlive, BytesPastAReplysEndNeverSpoilTheNextRequest) {
  const test::LoopbackCertificate certificate;
  std::string mebibyte(1 << 20, '\0');
  for (std::size_t i = 0; i < mebibyte.size(); ++i) mebibyte[i] = static_cast<char>('a' + i % 26);
  const std::string ten_announced = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n";
  const std::string quarter = mebibyte.substr(0, mebibyte.size() / 4);
  struct Case {
    std::string name;
    std::string raw;                  // the reply as it starts
    std::vector<std::string> pieces;  // what follows, each after `delay`
    std::chrono::milliseconds delay{0};
    // Whether the next request waits until every byte went out; otherwise
    // it follows the first reply at once.
    bool settled = true;
    std::string body;  // what the first request took
  };
  using std::chrono::milliseconds;
  const std::vector<Case> cases = {
      {"10 announced, 1 MiB in one write", ten_announced + mebibyte, {}, milliseconds(0), true, "abcdefghij"},
      {"10 announced, the rest in a later write", ten_announced + mebibyte.substr(0, 10), {mebibyte.substr(10)},
       milliseconds(50), true, "abcdefghij"},
      {"10 announced, the rest trickling after a pause", ten_announced + mebibyte.substr(0, 10),
       {quarter, quarter, quarter, quarter}, milliseconds(300), false, "abcdefghij"},
      {"a whole reply past the end", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
       {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nevil"}, milliseconds(50), true, "hello"},
      // The body and the reply past it in one write: the client reads no more
      // than the 5 announced bytes, so over TLS the rest waits decrypted inside
      // the TLS layer while the socket shows nothing.
      {"a whole reply in the body's own write", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n",
       {"helloHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nevil"}, milliseconds(50), true, "hello"},
      {"garbage after the last chunk", chunked, {"garbage"}, milliseconds(50), true, "hello"},
      {"garbage trickling after the last chunk", chunked, {"garb", "age"}, milliseconds(300), false, "hello"},
  };
  for (const Case& c : cases) {
    for (const bool tls : {false, true}) {
      SCOPED_TRACE(c.name + (tls ? " over TLS" : ""));
      const auto server_owner = tls ? std::make_unique<MediaServer>(certificate) : std::make_unique<MediaServer>();
      MediaServer& server = *server_owner;
      MediaResponse lying = MediaResponse::raw_reply(c.raw);
      lying.pieces = c.pieces;
      lying.piece_delay = c.delay;
      server.route("/lying", kept_open(lying));
      server.route("/honest", kept_open(MediaResponse::body("honest body")));
      Request request = keep_alive_request(certificate);

      request.url = server.url("/lying");
      Seen first;
      auto taken = perform(request, first.handlers());
      ASSERT_TRUE(taken) << taken.error().text;
      EXPECT_EQ(first.body, c.body);
      if (c.settled) {
        ASSERT_TRUE(server.await_replies_ended(1, std::chrono::seconds(10)));
      }

      // The request after it gets a connection of its own, which then carries
      // the next one.
      request.url = server.url("/honest");
      for (int round = 0; round < 2; ++round) {
        Seen next;
        auto exchanged = perform(request, next.handlers());
        EXPECT_TRUE(exchanged) << exchanged.error().text;
        EXPECT_EQ(next.body, "honest body");
      }
      EXPECT_EQ(server.connections(), 2);
    }
  }
}

// A reply that went wrong on a kept connection is not sent again when the
// connection may not be to blame: once any of its head arrived (its body may
// already be in the handler's hands), or when the exchange's own time ran
// out (the server is slow, not the connection spoiled). The failure is the
// reply's own, after one attempt on the one connection.
TEST(HttpKeepAlive, AReplyThatBeganOrRanOutOfTimeIsNeverSentAgain) {
  struct Case {
    std::string name;
    MediaResponse response;
    std::chrono::milliseconds timeout;
    Failure::Stage stage;
    Failure::Kind kind;
    std::string body;
  };
  MediaResponse cut = MediaResponse::raw_reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort");
  // The head would come 20 times the limit late; the server gives up
  // waiting as soon as the client leaves.
  MediaResponse slow = kept_open(MediaResponse::body("late"));
  slow.head_delay = std::chrono::seconds(10);
  const std::vector<Case> cases = {
      {"a body cut short", cut, std::chrono::seconds(20), Failure::Stage::body, Failure::Kind::transfer, "short"},
      {"a head later than the time limit", slow, std::chrono::milliseconds(500), Failure::Stage::head,
       Failure::Kind::timeout, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaServer server;
    server.route("/ok", kept_open(MediaResponse::body("honest body")));
    server.route("/failing", c.response);
    Request request;
    request.url = server.url("/ok");
    request.timeout = std::chrono::seconds(20);
    Seen first;
    ASSERT_TRUE(perform(request, first.handlers()));
    ASSERT_EQ(first.body, "honest body");

    request.url = server.url("/failing");
    request.timeout = c.timeout;
    Seen seen;
    const auto started = Clock::now();
    auto failed = perform(request, seen.handlers());
    const auto took = Clock::now() - started;
    ASSERT_FALSE(failed) << "taken as whole, status " << failed->status;
    EXPECT_EQ(failed.error().stage, c.stage);
    EXPECT_EQ(failed.error().kind, c.kind);
    EXPECT_EQ(seen.body, c.body);
    EXPECT_LT(took, c.timeout + std::chrono::seconds(5));
    EXPECT_EQ(server.hits("/failing"), 1);

    // The failed reply's connection is closed, so the next request takes a
    // second one; the server accepts connections in the order they came, so
    // one that a second attempt had opened would be counted by then.
    request.url = server.url("/ok");
    request.timeout = std::chrono::seconds(20);
    Seen after;
    ASSERT_TRUE(perform(request, after.handlers()));
    EXPECT_EQ(after.body, "honest body");
    EXPECT_EQ(server.hits("/failing"), 1);
    EXPECT_EQ(server.connections(), 2);
  }
}

// When the pool holds several connections that each hold bytes past an
// earlier reply, the request that meets one of them goes out again on a new
// connection, never on the next spoiled one; every request after it gets its
// own reply whole.
TEST(HttpKeepAlive, TheRequestAfterASpoiledConnectionTakesANewOneNotAnotherSpoiledOne) {
  const test::LoopbackCertificate certificate;
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "over TLS" : "over plain TCP");
    const auto server_owner = tls ? std::make_unique<MediaServer>(certificate) : std::make_unique<MediaServer>();
    MediaServer& server = *server_owner;
    // The reply is whole at its tenth byte; the rest comes in a later write,
    // once the client took the reply and left the connection in the pool.
    MediaResponse lying = MediaResponse::raw_reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nten bytes!");
    lying.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nevil"};
    lying.piece_delay = std::chrono::milliseconds(50);
    server.route("/lying", kept_open(lying));
    server.route("/honest", kept_open(MediaResponse::body("honest body")));
    Request request = keep_alive_request(certificate);

    // Two requests at once, each on a connection of its own: the first holds
    // its connection (in its head handler) until the second reached the
    // server.
    request.url = server.url("/lying");
    // Until the server saw `count` requests for it, or 20 s passed.
    const auto await_lying = [&server](int count) {
      const auto deadline = Clock::now() + std::chrono::seconds(20);
      while (server.hits("/lying") < count && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
    std::string bodies[2];
    bool taken[2] = {false, false};
    {
      std::jthread holding([&] {
        Seen seen;
        Handlers handlers = seen.handlers();
        const auto on_head = handlers.on_head;
        handlers.on_head = [&](const ResponseHead& head) -> std::expected<void, std::string> {
          await_lying(2);
          return on_head(head);
        };
        taken[0] = perform(request, handlers).has_value();
        bodies[0] = seen.body;
      });
      await_lying(1);
      Seen seen;
      taken[1] = perform(request, seen.handlers()).has_value();
      bodies[1] = seen.body;
    }
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(taken[i]);
      EXPECT_EQ(bodies[i], "ten bytes!");
    }
    ASSERT_EQ(server.connections(), 2);
    ASSERT_TRUE(server.await_replies_ended(2, std::chrono::seconds(10)));

    // The first request meets one of the spoiled connections; taken from
    // the pool, its second attempt would meet the other. No request goes out
    // on either of them.
    request.url = server.url("/honest");
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      Seen next;
      auto exchanged = perform(request, next.handlers());
      EXPECT_TRUE(exchanged) << exchanged.error().text;
      EXPECT_EQ(next.body, "honest body");
    }
    EXPECT_EQ(server.hits("/honest"), 3);
  }
}

// Libcurl cannot tell an HTTP/2 stream that the server reset from the end
// of a body without a length, so the client speaks HTTP/1.1 alone, also to
// a server that offers HTTP/2: a reply reset part way is a failure of its
// body, and a large one arrives byte for byte.
TEST(HttpVersion, AServerThatOffersHttp2IsSpokenToInHttp11) {
  const test::LoopbackCertificate certificate;
  test::Http2Server server(certificate);
  ASSERT_TRUE(server.running());
  Request request;
  request.timeout = std::chrono::seconds(60);
  request.ca_file = certificate.cert.string();

  for (const std::string path : {"/reset-cancel", "/reset-no-error"}) {
    SCOPED_TRACE(path);
    request.url = server.url(path);
    Seen reset;
    auto failed = perform(request, reset.handlers());
    EXPECT_EQ(server.next_request(), "1.1 " + path);
    ASSERT_FALSE(failed) << "taken as whole: " << reset.body.size() << " bytes";
    EXPECT_EQ(failed.error().stage, Failure::Stage::body);
    EXPECT_EQ(failed.error().kind, Failure::Kind::transfer);
    EXPECT_EQ(reset.body, std::string(1000, 'r'));
  }

  request.url = server.url("/large");
  Seen large;
  auto taken = perform(request, large.handlers());
  EXPECT_EQ(server.next_request(), "1.1 /large");
  ASSERT_TRUE(taken) << taken.error().text;
  EXPECT_EQ(taken->content_length(), std::optional<std::uint64_t>(8 << 20));
  EXPECT_TRUE(large.body == test::Http2Server::large_body()) << large.body.size() << " bytes";
  EXPECT_EQ(server.next_request(std::chrono::milliseconds(0)), "");
}

TEST_F(HttpExchange, HeadersGoOutAsGivenAndNoEncodingIsAskedFor) {
  server_.route("/a", MediaResponse::body("x"));
  Request request = get("/a");
  request.headers = {{"Range", "bytes=5-"}, {"If-Range", "\"v1\""}, {"Accept-Encoding", "identity"}};
  ASSERT_TRUE(perform(request, Seen().handlers()));
  ASSERT_TRUE(perform(get("/a"), Seen().handlers()));
  const auto log = server_.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].header("range"), "bytes=5-");
  EXPECT_EQ(log[0].header("if-range"), "\"v1\"");
  EXPECT_EQ(log[0].header("accept-encoding"), "identity");
  EXPECT_FALSE(log[1].header("accept-encoding"));
  EXPECT_FALSE(log[1].header("range"));
}

TEST_F(HttpExchange, TheProxyChoiceDecidesWhereTheRequestGoes) {
  server_.route("/a", MediaResponse::body("direct"));
  // Any request that went through this proxy would be seen by its server.
  MediaServer proxy;
  test::ScopedEnv env;
  env.set("http_proxy", proxy.url(""));
  env.unset("no_proxy");
  env.unset("NO_PROXY");

  Request direct = get("/a");
  direct.proxy = Proxy::direct();
  Seen seen_direct;
  ASSERT_TRUE(perform(direct, seen_direct.handlers()));
  EXPECT_EQ(seen_direct.body, "direct");
  EXPECT_EQ(proxy.total_hits(), 0);

  // A proxy sees the whole URL as the request target.
  Request through = get("/a");
  through.proxy = Proxy::through(proxy.url(""));
  Seen seen_through;
  ASSERT_TRUE(perform(through, seen_through.handlers()));
  const auto log = proxy.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].target, server_.url("/a"));

  // Left to libcurl, the environment's proxy is used.
  ASSERT_TRUE(perform(get("/a"), Seen().handlers()));
  EXPECT_EQ(proxy.total_hits(), 2);
}

TEST_F(HttpExchange, ConnectionFailuresComeBeforeAnyHead) {
  Request request;
  request.url = "http://127.0.0.1:9/nothing";
  Seen seen;
  auto failed = perform(request, seen.handlers());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().stage, Failure::Stage::head);
  EXPECT_EQ(failed.error().kind, Failure::Kind::transfer);
  EXPECT_FALSE(seen.head);
}

TEST_F(HttpExchange, ManyThreadsShareTheClient) {
  server_.route("/a", MediaResponse::body(std::string(100000, 'x')));
  std::vector<std::size_t> sizes(16);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      threads.emplace_back([&, i] {
        for (int round = 0; round < 5; ++round) {
          Seen seen;
          if (perform(get("/a"), seen.handlers())) sizes[i] += seen.body.size();
        }
      });
    }
  }
  for (const std::size_t size : sizes) EXPECT_EQ(size, 500000u);
}

}  // namespace
}  // namespace zuvi::core::http
