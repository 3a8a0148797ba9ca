#pragma once

// The loopback HTTPS server of http2_server.mjs, run under Node for one
// test: it offers HTTP/2 and HTTP/1.1 by ALPN, as servers on the internet
// do, which the scripted MediaServer (HTTP/1.1 only) cannot.
//
//   /reset-cancel, /reset-no-error  a reply without a length, reset after
//       1,000 bytes of 'r' (on HTTP/2 with that code, on HTTP/1.1 by a close
//       before the last chunk)
//   /large  large_body(), with a length

#include <chrono>
#include <string>

#include "support/media_server.hpp"
#include "support/processes.hpp"

namespace zuvi::test {

class Http2Server {
 public:
  // Serves with this certificate and its key, which must outlive the start.
  explicit Http2Server(const LoopbackCertificate& certificate);

  // Whether it came up; one that did not has failed the test already.
  [[nodiscard]] bool running() const { return port_ > 0; }
  [[nodiscard]] std::string url(const std::string& path) const;
  // The next request it received, as "<HTTP version> <path>" ("1.1 /large"),
  // waiting at most `limit` for it; "" when none came (and any other line
  // it printed as it stands).
  std::string next_request(std::chrono::milliseconds limit = std::chrono::seconds(10));

  // The body of /large: 8 MiB, byte i being i % 251.
  static const std::string& large_body();

 private:
  ChildProcess node_;
  int port_ = 0;
};

}  // namespace zuvi::test
