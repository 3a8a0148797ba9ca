#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace zuvi::host {
class AssetServer;
}

namespace zuvi::test {

struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;

  [[nodiscard]] std::string header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
  [[nodiscard]] bool has_header(const std::string& name) const { return headers.contains(name); }
};

// A raw HTTP/1.1 client over one loopback connection, so tests control every
// byte sent (odd spellings of paths, pipelining) and see every byte answered.
// Every read gives up after a few seconds, so a server that hangs fails the
// test instead of stalling it.
class HttpProbe {
 public:
  explicit HttpProbe(std::uint16_t port, std::chrono::milliseconds read_timeout = std::chrono::seconds(5));

  [[nodiscard]] bool connected() const { return socket_.valid(); }
  bool send(std::string_view bytes);
  // One response: the head, then a body of Content-Length bytes (none for a
  // HEAD request or a 204). Nothing when the connection closed or timed out.
  std::optional<HttpReply> read_reply(bool head_request = false);
  // Every byte until the peer closes (nothing more than `limit`).
  std::string read_to_end(std::size_t limit = 1 << 20);
  // True when the peer closes the connection within `wait`.
  bool closed_within(std::chrono::milliseconds wait);
  void shrink_receive_buffer();

 private:
  bool fill();
  platform::UniqueFd socket_;
  std::string buffer_;
};

// Sends one request with "Connection: close" and reads everything until the
// server closes; the body is every byte after the head, so a body that should
// not be there shows.
HttpReply http_once(std::uint16_t port, const std::string& method, const std::string& target,
                    const std::map<std::string, std::string>& headers = {});

// The parsed head and the remaining bytes of a complete raw response.
std::optional<HttpReply> parse_reply_head(std::string_view head);

// Bytes of every value in an order that does not repeat at any power of two,
// so a slice that is lost, doubled or moved shows as a different string.
std::string pattern_bytes(std::size_t size);

// The head of a request to the asset server on `port` as the page sends it
// (`extra` holds whole header lines), up to and with the blank line.
std::string request_head(std::uint16_t port, const std::string& method, const std::string& raw_target,
                         const std::string& extra = "");
// The head of a POST from the app's own page announcing a body of `length`
// bytes; the caller sends as much of the body as the case wants after it.
std::string post_head(std::uint16_t port, const std::string& raw_target, std::size_t length,
                      const std::string& extra = "Origin: zuvi://localhost\r\n");

// The request target of a bulk ticket's URL on `server`.
std::string ticket_target(const host::AssetServer& server, std::string_view token);

}  // namespace zuvi::test
