#pragma once

// A loopback HTTP server for download tests: each path answers as a test
// sets it up (status, headers, a body whole or in timed pieces, a body that
// stalls), and every request is counted.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace zuvi::test {

struct MediaResponse {
  int status = 200;
  // Sent as given; a body without a Content-Type here goes out as text/plain.
  std::vector<std::pair<std::string, std::string>> headers;
  // The body in the pieces it is written in; one piece is the whole body.
  std::vector<std::string> pieces;
  std::chrono::milliseconds piece_delay{0};  // before every piece but the first
  bool send_length = true;                   // false: chunked, no Content-Length
  bool stall = false;                        // after the pieces, wait without ending until the server stops

  static MediaResponse body(std::string bytes, std::string content_type = {});
  static MediaResponse redirect(const std::string& location, int status = 302);
  static MediaResponse status_only(int status);
};

class MediaServer {
 public:
  MediaServer();
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  void route(const std::string& path, MediaResponse response);
  [[nodiscard]] std::string url(const std::string& path) const;
  [[nodiscard]] int hits(const std::string& path) const;
  [[nodiscard]] int total_hits() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace zuvi::test
