#include "support/media_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

namespace zuvi::test {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string_view standard_reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 412: return "Precondition Failed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

struct MediaServer::State {
  State()
      : listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  Fd listener;
  Fd wake;  // readable once the server stops; every wait watches it
  mutable std::mutex mutex;
  std::map<std::string, MediaResponse> routes;
  std::map<std::string, std::deque<MediaResponse>> queued;  // answered before `routes`, once each
  std::map<std::string, int> hits;
  std::vector<LoggedRequest> log;
  std::vector<std::thread> connections;

  // Waits until `fd` has something to read (or has hung up), the server
  // stops, or `timeout` passes (negative: no limit). True when `fd` is ready.
  bool wait_readable(int fd, int timeout_ms) const {
    pollfd fds[2] = {{wake.get(), POLLIN, 0}, {fd, POLLIN, 0}};
    const int count = fd >= 0 ? 2 : 1;
    for (;;) {
      const int ready = ::poll(fds, count, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || (fds[0].revents & POLLIN) != 0) return false;
      return count == 2 && fds[1].revents != 0;
    }
  }

  // Pauses for `delay` unless the server stops or the client leaves first.
  bool pause(int client, std::chrono::milliseconds delay) const {
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return true;
      pollfd fds[2] = {{wake.get(), POLLIN, 0}, {client, POLLIN, 0}};
      const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      if ((fds[0].revents & POLLIN) != 0) return false;  // stopping
      char byte;
      if (::recv(client, &byte, 1, MSG_DONTWAIT) <= 0) return false;  // the client left
    }
  }

  static bool send_all(int client, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  void serve(int client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (head.size() > 65536 || !wait_readable(client, -1)) return;
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    LoggedRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const std::size_t space = line.find(' ');
    request.method = line.substr(0, space);
    request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
    while (true) {
      const std::size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      if (line_end == start || line_end == std::string::npos) break;
      const std::string header = head.substr(start, line_end - start);
      const std::size_t colon = header.find(':');
      if (colon == std::string::npos) continue;
      std::size_t value_start = colon + 1;
      while (value_start < header.size() && header[value_start] == ' ') ++value_start;
      request.headers.emplace_back(header.substr(0, colon), header.substr(value_start));
    }
    const std::string path = request.target.substr(0, request.target.find('?'));
    const bool head_only = request.method == "HEAD";

    std::optional<MediaResponse> found;
    {
      std::lock_guard lock(mutex);
      ++hits[path];
      log.push_back(request);
      if (auto next = queued.find(path); next != queued.end() && !next->second.empty()) {
        found = std::move(next->second.front());
        next->second.pop_front();
      } else if (const auto route = routes.find(path); route != routes.end()) {
        found = route->second;
      }
    }
    if (!found) {
      send_all(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    const MediaResponse& answer = *found;
    if (answer.head_delay.count() > 0 && !pause(client, answer.head_delay)) return;
    std::size_t length = 0;
    for (const std::string& piece : answer.pieces) length += piece.size();
    length *= answer.repeat;
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                      (answer.reason.empty() ? std::string(standard_reason(answer.status)) : answer.reason) + "\r\n";
    bool has_length = false;
    for (const auto& [name, value] : answer.headers) {
      has_length = has_length || same_ignoring_case(name, "content-length");
      out += name + ": " + value + "\r\n";
    }
    if (!answer.send_length) {
      out += "Transfer-Encoding: chunked\r\n";
    } else if (!has_length) {
      out += "Content-Length: " + std::to_string(length + (answer.stall ? 1 : 0)) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!send_all(client, out) || head_only) return;

    std::size_t budget = answer.drop_after.value_or(SIZE_MAX);
    for (std::size_t i = 0; i < answer.pieces.size() * answer.repeat; ++i) {
      if (i > 0 && answer.piece_delay.count() > 0 && !pause(client, answer.piece_delay)) return;
      std::string_view piece = answer.pieces[i % answer.pieces.size()];
      if (piece.empty()) continue;
      const bool cut = piece.size() > budget;
      if (cut) piece = piece.substr(0, budget);
      budget -= piece.size();
      if (!answer.send_length) {
        char size[32];
        const int n = std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        if (!send_all(client, std::string_view(size, static_cast<std::size_t>(n)))) return;
      }
      if (!send_all(client, piece)) return;
      if (cut) return;  // dropped: the connection closes short of the body
      if (!answer.send_length && !send_all(client, "\r\n")) return;
    }
    if (answer.drop_after && budget == 0) return;
    if (answer.stall) {
      // Until the client gives up or the server stops.
      while (wait_readable(client, -1)) {
        if (::recv(client, buffer, sizeof buffer, 0) <= 0) return;
      }
      return;
    }
    if (!answer.send_length) send_all(client, "0\r\n\r\n");
  }
};

MediaResponse MediaResponse::body(std::string bytes, std::string content_type) {
  MediaResponse response;
  if (!content_type.empty()) response.headers.emplace_back("Content-Type", std::move(content_type));
  response.pieces.push_back(std::move(bytes));
  return response;
}

MediaResponse MediaResponse::redirect(const std::string& location, int status) {
  MediaResponse response;
  response.status = status;
  response.headers.emplace_back("Location", location);
  return response;
}

MediaResponse MediaResponse::status_only(int status) {
  MediaResponse response;
  response.status = status;
  response.pieces.push_back("status page");
  response.headers.emplace_back("Content-Type", "text/plain");
  return response;
}

MediaServer::MediaServer() : state_(std::make_shared<State>()) {
  if (state_->listener.get() < 0 || state_->wake.get() < 0) throw std::runtime_error("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(state_->listener.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(state_->listener.get(), 128) != 0 ||
      ::getsockname(state_->listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no loopback port");
  }
  port_ = ntohs(address.sin_port);
  accept_thread_ = std::thread([state = state_] {
    while (state->wait_readable(state->listener.get(), -1)) {
      const int client = ::accept4(state->listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard lock(state->mutex);
      state->connections.emplace_back([state, client] {
        const Fd owner(client);
        state->serve(client);
        // Lets the client read everything before the close.
        ::shutdown(client, SHUT_WR);
      });
    }
  });
}

MediaServer::~MediaServer() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(state_->wake.get(), &one, sizeof one);
  accept_thread_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(state_->mutex);
    connections.swap(state_->connections);
  }
  for (std::thread& connection : connections) connection.join();
}

void MediaServer::route(const std::string& path, MediaResponse response) {
  std::lock_guard lock(state_->mutex);
  state_->routes[path] = std::move(response);
}

void MediaServer::route_once(const std::string& path, MediaResponse response) {
  std::lock_guard lock(state_->mutex);
  state_->queued[path].push_back(std::move(response));
}

std::string MediaServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int MediaServer::hits(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->hits.find(path);
  return found == state_->hits.end() ? 0 : found->second;
}

int MediaServer::total_hits() const {
  std::lock_guard lock(state_->mutex);
  int total = 0;
  for (const auto& [path, count] : state_->hits) total += count;
  return total;
}

std::vector<LoggedRequest> MediaServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

}  // namespace zuvi::test
