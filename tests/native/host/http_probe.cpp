/*
 * Talks HTTP/1.1 over one blocking loopback socket and turns the bytes that come back into
 * replies. Received bytes land in `buffer_` through `fill` or `closed_within`; `read_reply` and
 * `read_to_end` take them from its front, so what one reply leaves over is where the next one
 * starts. Success must be checked with `connected` before anything is sent, because the
 * constructor reports no error. The free functions build request heads and test bodies, and
 * `http_once` runs a whole exchange on a probe of its own.
 */
#include "http_probe.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/asset_server.hpp"

namespace zuvi::test {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Expects the head without its closing blank line. The prefix "HTTP/1.1 " takes 9 characters and
// the status code the next 3, so a status line under 12 characters is refused before the code is
// cut out at offset 9.
std::optional<HttpReply> parse_reply_head(std::string_view head) {
  HttpReply reply;
  std::size_t end = head.find("\r\n");
  const std::string_view status_line = head.substr(0, end);
  if (!status_line.starts_with("HTTP/1.1 ") || status_line.size() < 12) return std::nullopt;
  reply.status = std::atoi(std::string(status_line.substr(9, 3)).c_str());
  // Each pass starts just after the CRLF that ended the line before. For "HTTP/1.1 200 OK\r\nA: b"
  // `end` is 15 and the header starts at 17; no CRLF follows, so `end` becomes npos and the loop
  // stops after that line.
  while (end != std::string_view::npos) {
    const std::size_t start = end + 2;
    end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // A header that occurs twice keeps its last value, since the assignment replaces the earlier
    // one.
    reply.headers[lower(std::string(line.substr(0, colon)))] = std::string(value);
  }
  return reply;
}

// `socket_` is filled only after a successful connect. On an early return the local `fd` closes
// what was opened and the probe stays unconnected.
HttpProbe::HttpProbe(std::uint16_t port, std::chrono::milliseconds read_timeout) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return;
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(read_timeout.count() / 1000);
  // Splits the milliseconds into whole seconds and the rest in microseconds: 2500 ms gives 2 s and
  // 500000 us.
  timeout.tv_usec = static_cast<suseconds_t>((read_timeout.count() % 1000) * 1000);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
  socket_ = std::move(fd);
}

void HttpProbe::shrink_receive_buffer() {
  const int size = 4096;
  ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// The kernel may take only part of the bytes, so the loop drops what was sent and offers the rest.
// MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE would
// end the test process.
bool HttpProbe::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Appends the bytes of one successful `recv`. A closed peer, a time-out and an error all answer
// false, so callers cannot tell them apart.
bool HttpProbe::fill() {
  char chunk[65536];
  while (true) {
    const ssize_t n = ::recv(socket_.get(), chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

std::optional<HttpReply> HttpProbe::read_reply(bool head_request) {
  std::size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return std::nullopt;
  }
  auto reply = parse_reply_head(std::string_view(buffer_).substr(0, end));
  // The head goes together with its 4-byte blank line, even when it did not parse, so that
  // `buffer_` now starts with the body.
  buffer_.erase(0, end + 4);
  if (!reply) return std::nullopt;
  std::size_t length = 0;
  if (!head_request && reply->status != 204 && reply->has_header("content-length")) {
    length = std::strtoull(reply->header("content-length").c_str(), nullptr, 10);
  }
  while (buffer_.size() < length) {
    if (!fill()) return std::nullopt;
  }
  // Takes exactly `length` bytes; anything beyond them belongs to the next pipelined reply and
  // stays in `buffer_`.
  reply->body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  return reply;
}

std::string HttpProbe::read_to_end(std::size_t limit) {
  while (buffer_.size() < limit && fill()) {
  }
  return std::exchange(buffer_, std::string());
}

bool HttpProbe::closed_within(std::chrono::milliseconds wait) {
  pollfd fd{socket_.get(), POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A time-out or an interrupted wait goes back to the deadline test, so an early wake-up does
    // not end the wait.
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char byte;
    const ssize_t n = ::recv(socket_.get(), &byte, 1, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    // Data that arrives before the close is kept for a later read and does not count as a close.
    if (n > 0) buffer_.push_back(byte);
  }
  return false;
}

// Failure shows as status 0: nothing could be sent, no complete head came, or the status line was
// not accepted. In the last case `body` still holds the bytes after the head.
HttpReply http_once(std::uint16_t port, const std::string& method, const std::string& target,
                    const std::map<std::string, std::string>& headers) {
  HttpProbe probe(port);
  std::string request = method + " " + target + " HTTP/1.1\r\n";
  bool has_host = false;
  for (const auto& [name, value] : headers) {
    request += name + ": " + value + "\r\n";
    has_host = has_host || lower(name) == "host";
  }
  if (!has_host) request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  request += "Connection: close\r\n\r\n";
  HttpReply reply;
  if (!probe.send(request)) return reply;
  const std::string raw = probe.read_to_end(256u << 20);
  const std::size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return reply;
  if (auto parsed = parse_reply_head(std::string_view(raw).substr(0, end))) reply = std::move(*parsed);
  reply.body = raw.substr(end + 4);
  return reply;
}

std::string pattern_bytes(std::size_t size) {
  std::string out(size, '\0');
  // `i * 31` alone repeats every 256 bytes in its low byte; `i / 4099` shifts the pattern by one
  // every 4099 bytes. Thus bytes 0 and 4096 are both 0, while byte 8192 is 1.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i * 31 + i / 4099);
  return out;
}

std::string request_head(std::uint16_t port, const std::string& method, const std::string& raw_target,
                         const std::string& extra) {
  return method + " " + raw_target + " HTTP/1.1\r\nHost: asset.localhost:" + std::to_string(port) + "\r\n" + extra +
         "\r\n";
}

std::string post_head(std::uint16_t port, const std::string& raw_target, std::size_t length, const std::string& extra) {
  return request_head(port, "POST", raw_target, extra + "Content-Length: " + std::to_string(length) + "\r\n");
}

// The URL must contain "/ipc/"; otherwise `find` gives npos and `substr` throws.
std::string ticket_target(const host::AssetServer& server, std::string_view token) {
  const std::string url = server.ticket_url(token);
  return url.substr(url.find("/ipc/"));
}

}  // namespace zuvi::test
