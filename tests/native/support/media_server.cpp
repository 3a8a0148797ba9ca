/*
 * Answers HTTP/1.1 requests on a loopback port with replies set in advance, each connection on a
 * thread of its own. One thread accepts clients; each connection thread loops over State::serve,
 * which reads a request head, logs it, picks a queued or standing reply and has State::reply write
 * it. Routes, counters and log sit in one State behind one mutex, which is not held while a reply
 * goes out. To stop, the destructor makes an event descriptor readable that the polls watch beside
 * their socket, then joins the accept thread, then the connection threads.
 */
#include "support/media_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "support/processes.hpp"

namespace zuvi::test {

namespace {

// Lengths must match too, and only A to Z are folded, whatever the locale: "Content-Length" equals
// "content-length".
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

// Owns one descriptor and closes it once: a move leaves -1 behind, which the destructor skips, and
// declaring the move rules out copies.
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

// One client's socket: read and written as it is, or through TLS.
class Connection {
 public:
  // Takes over `ssl` and frees it, but only borrows `fd`, whose owner must outlive this object. A
  // null `ssl` means plain TCP.
  Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Connection() {
    if (ssl_ != nullptr) SSL_free(ssl_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] int fd() const { return fd_; }
  // Bytes TLS decrypted already, which a wait on the socket would not see.
  [[nodiscard]] bool has_buffered() const { return ssl_ != nullptr && SSL_pending(ssl_) > 0; }

  // Up to `size` bytes; 0 when the client has finished, -1 on a failure.
  ssize_t read(char* buffer, std::size_t size) {
    if (ssl_ == nullptr) {
      for (;;) {
        const ssize_t got = ::recv(fd_, buffer, size, 0);
        if (got < 0 && errno == EINTR) continue;
        return got;
      }
    }
    const int got = SSL_read(ssl_, buffer, static_cast<int>(size));
    if (got > 0) return got;
    // Only the client's TLS close notice counts as a finish; a socket closed without one gives -1.
    return SSL_get_error(ssl_, got) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }

  // A send may take only part of the bytes, so each round drops what went out and continues with
  // the rest.
  bool send_all(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t sent = 0;
      if (ssl_ != nullptr) {
        sent = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
      } else {
        sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
      }
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Lets the client read everything before the close.
  void finish() {
    // The TLS close notice goes first, since nothing can be sent once the write side is shut.
    if (ssl_ != nullptr) SSL_shutdown(ssl_);
    ::shutdown(fd_, SHUT_WR);
  }

 private:
  int fd_;
  SSL* ssl_;
};

struct TlsContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

}  // namespace

// `dir` is declared before the two paths, so it is constructed when they are built from it. The
// key is written without a passphrase (-nodes), so the server can load it unattended.
LoopbackCertificate::LoopbackCertificate() : cert(dir / "cert.pem"), key(dir / "key.pem") {
  run_tool("/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                "-keyout", key.string(), "-out", cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1",
                                "-addext", "subjectAltName=IP:127.0.0.1"});
}

std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

// What the server and its threads share, kept alive by a shared_ptr in each of them. `listener`,
// `tls` and `wake` are set before the accept thread starts and only read afterwards; the
// containers and counters after `mutex` are used under it.
struct MediaServer::State {
  State()
      : listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  Fd listener;
  std::unique_ptr<SSL_CTX, TlsContextFree> tls;  // set for https
  Fd wake;  // readable once the server stops; every wait watches it
  mutable std::mutex mutex;
  std::map<std::string, MediaResponse> routes;
  std::map<std::string, std::deque<MediaResponse>> queued;  // answered before `routes`, once each
  std::map<std::string, int> hits;
  std::vector<LoggedRequest> log;
  std::vector<std::thread> connections;
  int accepted = 0;
  int ended = 0;  // replies the server is done with
  std::condition_variable ended_changed;

  // Waits until `fd` has something to read (or has hung up), the server
  // stops, or `timeout` passes (negative: no limit). True when `fd` is ready.
  bool wait_readable(int fd, int timeout_ms) const {
    // Nothing reads `wake` back, so a single write keeps it readable for every later poll on every
    // thread.
    pollfd fds[2] = {{wake.get(), POLLIN, 0}, {fd, POLLIN, 0}};
    const int count = fd >= 0 ? 2 : 1;
    for (;;) {
      const int ready = ::poll(fds, count, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || (fds[0].revents & POLLIN) != 0) return false;
      // Any event counts, a hang-up or an error too: the read that follows then reports it.
      return count == 2 && fds[1].revents != 0;
    }
  }

  // Pauses for `delay` unless the server stops or the client leaves first.
  // What the client sends meanwhile (its next request) stays unread.
  bool pause(int client, std::chrono::milliseconds delay) const {
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
      // Rounded up, so that 0.4 ms left polls for 1 ms; rounded down it would be 0 and end the
      // pause early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return true;
      // POLLRDHUP without POLLIN: a request sent early does not cut the pause short, while the
      // client closing its side does.
      pollfd fds[2] = {{wake.get(), POLLIN, 0}, {client, POLLRDHUP, 0}};
      const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      if ((fds[0].revents & POLLIN) != 0) return false;  // stopping
      if (fds[1].revents != 0) return false;             // the client left
    }
  }

  // Answers one request; true when the connection stays open for the next.
  // `received` holds what the client sent beyond the requests answered.
  bool serve(Connection& connection, std::string& received) {
    const int client = connection.fd();
    char buffer[4096];
    while (received.find("\r\n\r\n") == std::string::npos) {
      // Decrypted bytes skip the poll, which could otherwise wait for ever with the rest of the
      // head already here.
      if (received.size() > 65536 || (!connection.has_buffered() && !wait_readable(client, -1))) return false;
      const ssize_t got = connection.read(buffer, sizeof buffer);
      if (got <= 0) return false;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t head_end = received.find("\r\n\r\n") + 4;
    const std::string head = received.substr(0, head_end);
    received.erase(0, head_end);
    LoggedRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const std::size_t space = line.find(' ');
    request.method = line.substr(0, space);
    // Everything between the first and the last space: "GET /a?b=1 HTTP/1.1" has them at 3 and 10,
    // which gives the 6 characters "/a?b=1".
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
      // Counted and logged before a reply is looked for, so requests that end in a 404 appear in
      // both.
      ++hits[path];
      log.push_back(request);
      if (auto next = queued.find(path); next != queued.end() && !next->second.empty()) {
        // A queued reply is moved out, as it serves once; a route's is copied, so it can be sent
        // without the lock while a test replaces the route.
        found = std::move(next->second.front());
        next->second.pop_front();
      } else if (const auto route = routes.find(path); route != routes.end()) {
        found = route->second;
      }
    }
    if (!found) {
      connection.send_all("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return false;
    }
    const bool whole = reply(connection, *found, head_only);
    {
      std::lock_guard lock(mutex);
      // Replies cut short count too; the 404 above has returned already and does not.
      ++ended;
    }
    ended_changed.notify_all();
    // The connection is reused only after a complete reply, since after a partial one the client
    // could not tell where the next begins.
    return whole && found->keep_alive;
  }

  // Sends the answer; true when every byte of it went out.
  bool reply(Connection& connection, const MediaResponse& answer, bool head_only) const {
    const int client = connection.fd();
    if (answer.head_delay.count() > 0 && !pause(client, answer.head_delay)) return false;
    if (answer.raw) {
      if (!connection.send_all(*answer.raw)) return false;
      for (const std::string& piece : answer.pieces) {
        if (answer.piece_delay.count() > 0 && !pause(client, answer.piece_delay)) return false;
        if (!connection.send_all(piece)) return false;
      }
      return true;
    }
    std::size_t length = 0;
    for (const std::string& piece : answer.pieces) length += piece.size();
    // The body in full, whatever `drop_after` cuts later: pieces of 3 and 2 bytes with `repeat` 4
    // make 20.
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
      // With a stall those 20 bytes are announced as 21, so the client goes on waiting for the
      // last one.
      out += "Content-Length: " + std::to_string(length + (answer.stall ? 1 : 0)) + "\r\n";
    }
    if (!answer.keep_alive) out += "Connection: close\r\n";
    out += "\r\n";
    if (!connection.send_all(out)) return false;
    // HEAD gets the head GET would, length included; the drop and stall steps below are skipped
    // with the body.
    if (head_only) return true;

    std::size_t budget = answer.drop_after.value_or(SIZE_MAX);
    for (std::size_t i = 0; i < answer.pieces.size() * answer.repeat; ++i) {
      if (i > 0 && answer.piece_delay.count() > 0 && !pause(client, answer.piece_delay)) return false;
      std::string_view piece = answer.pieces[i % answer.pieces.size()];
      // In chunked coding a chunk of size 0 ends the body, so an empty piece must not be written
      // as one.
      if (piece.empty()) continue;
      // With `drop_after` 5 and pieces "abc" and "def", the first leaves a budget of 2, the second
      // is cut to "de" and the connection closes.
      const bool cut = piece.size() > budget;
      if (cut) piece = piece.substr(0, budget);
      budget -= piece.size();
      if (!answer.send_length) {
        char size[32];
        const int n = std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        if (!connection.send_all(std::string_view(size, static_cast<std::size_t>(n)))) return false;
      }
      if (!connection.send_all(piece)) return false;
      if (cut) return false;  // dropped: the connection closes short of the body
      if (!answer.send_length && !connection.send_all("\r\n")) return false;
    }
    // Reached when the budget runs out exactly at the end of the body: a chunked reply then closes
    // without its last chunk.
    if (answer.drop_after && budget == 0) return false;
    if (answer.stall) {
      // Until the client gives up or the server stops.
      char buffer[4096];
      // Input is read and thrown away, as unread bytes would keep the poll ready and hide the
      // client's close behind them.
      while (connection.has_buffered() || wait_readable(client, -1)) {
        if (connection.read(buffer, sizeof buffer) <= 0) return false;
      }
      return false;
    }
    if (!answer.send_length && !connection.send_all("0\r\n\r\n")) return false;
    return true;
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

MediaResponse MediaResponse::raw_reply(std::string bytes) {
  MediaResponse response;
  response.raw = std::move(bytes);
  return response;
}

MediaServer::MediaServer(const LoopbackCertificate& tls) : MediaServer(&tls) {}

MediaServer::MediaServer() : MediaServer(nullptr) {}

// The checks that throw come before the thread starts: a constructor that throws runs no
// destructor, and a std::thread destroyed while joinable ends the process.
MediaServer::MediaServer(const LoopbackCertificate* tls) : state_(std::make_shared<State>()) {
  if (state_->listener.get() < 0 || state_->wake.get() < 0) throw std::runtime_error("no socket");
  if (tls != nullptr) {
    state_->tls.reset(SSL_CTX_new(TLS_server_method()));
    // Both files are read here, which is why the certificate may go once the constructor returns.
    if (!state_->tls || SSL_CTX_use_certificate_chain_file(state_->tls.get(), tls->cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(state_->tls.get(), tls->key.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("no TLS context");
    }
    scheme_ = "https";
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0, which asks the kernel for a free one; getsockname then reads back the one it
  // chose.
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
      ++state->accepted;
      state->connections.emplace_back([state, client] {
        // Declared before `connection`, so that the TLS state is freed first and the socket closed
        // after it.
        const Fd owner(client);
        // A client that leaves while TLS writes to it must not end the tests
        // with SIGPIPE (the TLS layer writes without MSG_NOSIGNAL).
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // Changes the mask of this thread alone; a write to a client that has left then fails, and
        // send_all answers false.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        SSL* ssl = nullptr;
        if (state->tls) {
          ssl = SSL_new(state->tls.get());
          if (ssl == nullptr) return;
          SSL_set_fd(ssl, client);
        }
        Connection connection(client, ssl);
        if (ssl != nullptr) {
          // A client that never completes the handshake gives up its thread.
          timeval limit{10, 0};
          ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
          if (SSL_accept(ssl) != 1) {
            ERR_clear_error();
            return;
          }
          // Zero means no limit: the ten seconds are for the handshake, and a kept-alive
          // connection may idle longer.
          limit = {0, 0};
          ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        }
        std::string received;
        while (state->serve(connection, received)) {
        }
        connection.finish();
        ERR_clear_error();
      });
    }
  });
}

// The order matters: the write to `wake` ends the polls, and once the accept thread is joined no
// connection thread can be added behind the swap below.
MediaServer::~MediaServer() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(state_->wake.get(), &one, sizeof one);
  accept_thread_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(state_->mutex);
    connections.swap(state_->connections);
  }
  // Joined without the lock, since a connection thread may need it in serve() before it can
  // finish.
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
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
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

// Counted on accept, before any TLS handshake: three requests on one kept-alive connection make 1
// here and 3 in total_hits().
int MediaServer::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->accepted;
}

// `count` is a total since the server started, not since this call, so a number already reached
// returns at once.
bool MediaServer::await_replies_ended(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->ended_changed.wait_for(lock, limit, [&] { return state_->ended >= count; });
}

std::vector<LoggedRequest> MediaServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

}  // namespace zuvi::test
