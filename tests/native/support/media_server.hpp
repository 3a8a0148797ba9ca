#pragma once

// A scripted loopback HTTP server for download tests, on plain sockets so
// that every reply goes out exactly as a test wrote it: the status line, the
// headers (a 206, a 416, a Content-Range are never made or rewritten), the
// body in timed pieces, then the end, a dropped connection or a stall. It
// logs every request with its headers. One request per connection unless a
// reply keeps it open, over plain TCP or over TLS.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace zuvi::test {

struct MediaResponse {
  int status = 200;
  std::string reason;  // the status line's phrase; empty: the standard one
  // Sent as given, in order. A Content-Length given here replaces the one
  // the server would add.
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds head_delay{0};  // before the status line
  // The body in the pieces it is written in; one piece is the whole body.
  std::vector<std::string> pieces;
  std::chrono::milliseconds piece_delay{0};  // before every piece but the first
  // The pieces are sent this many times over: a large body without holding
  // it whole.
  std::size_t repeat = 1;
  bool send_length = true;                   // false: chunked, no Content-Length
  // Closes the connection once this many body bytes went out (the announced
  // length stays that of the whole body).
  std::optional<std::size_t> drop_after;
  // After the pieces, wait without ending until the client leaves or the
  // server stops; the announced length is one byte more than is ever sent.
  bool stall = false;
  // When set, these bytes go out in place of the whole reply (status line,
  // head and body alike), then the pieces as they are, each after
  // `piece_delay`, and the connection closes unless kept alive: for replies
  // no sound server makes, such as a head cut short, a length nobody can
  // read or bytes past the reply's end.
  std::optional<std::string> raw;
  // The connection stays open after the reply, as a keep-alive server's
  // does: no `Connection: close` goes out and the server reads the client's
  // next request on it.
  bool keep_alive = false;

  static MediaResponse body(std::string bytes, std::string content_type = {});
  static MediaResponse redirect(const std::string& location, int status = 302);
  static MediaResponse status_only(int status);
  static MediaResponse raw_reply(std::string bytes);
};

struct LoggedRequest {
  std::string method;
  std::string target;  // as sent, query included
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (ASCII case ignored).
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// A certificate for https on 127.0.0.1 and its key, made with openssl into a
// temporary folder that lives as long as the object. The certificate is its
// own CA: a client trusts the server through `cert` as its CA file.
struct LoopbackCertificate {
  LoopbackCertificate();
  TempDir dir;
  std::filesystem::path cert;
  std::filesystem::path key;
};

class MediaServer {
 public:
  MediaServer();
  // The same over https, with this certificate (which must outlive the
  // server's start only).
  explicit MediaServer(const LoopbackCertificate& tls);
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // Replies to GET and HEAD of `path` (the target without its query); any
  // other path answers 404.
  void route(const std::string& path, MediaResponse response);
  // Queues a reply for the next request of `path` alone; queued replies go
  // out in the order given, before the route's own.
  void route_once(const std::string& path, MediaResponse response);
  [[nodiscard]] std::string url(const std::string& path) const;
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] int hits(const std::string& path) const;
  [[nodiscard]] int total_hits() const;
  // Connections accepted so far.
  [[nodiscard]] int connections() const;
  // Waits, at most `limit`, until the server is done with this many replies
  // (every byte went out, or the client left first); false if it is not.
  [[nodiscard]] bool await_replies_ended(int count, std::chrono::milliseconds limit) const;
  // Every request so far, in the order they arrived.
  [[nodiscard]] std::vector<LoggedRequest> requests() const;

  struct State;

 private:
  explicit MediaServer(const LoopbackCertificate* tls);

  std::shared_ptr<State> state_;
  std::string scheme_ = "http";
  int port_ = 0;
  std::thread accept_thread_;
};

}  // namespace zuvi::test
