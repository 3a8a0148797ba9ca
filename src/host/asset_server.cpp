#include "host/asset_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/byte_source.hpp"
#include "core/media_types.hpp"
#include "host/bulk_tickets.hpp"
#include "core/os_error.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "platform/random.hpp"
#include "platform/unique_fd.hpp"

namespace zuvi::host {

using platform::UniqueFd;

struct AssetServer::State {
  std::shared_ptr<AssetScope> scope;
  AssetServerOptions options;
  UniqueFd listen_fd;
  UniqueFd stop_fd;  // an eventfd that turns readable once, at shut-down
  std::uint16_t port = 0;
  std::string secret;
  std::atomic<bool> stopping{false};
  std::jthread accept_thread;
};

namespace {

constexpr std::size_t max_head_bytes = 16 * 1024;
constexpr std::size_t sendfile_chunk = 8 * 1024 * 1024;
constexpr std::size_t small_body_bytes = 16 * 1024;
constexpr std::string_view ticket_prefix = "/ipc/";

// ---------------------------------------------------------------------------
// Small text helpers

template <class Number>
std::string number_text(Number value) {
  std::array<char, 32> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), end);
}

// ---------------------------------------------------------------------------
// Waiting on a socket while watching for shut-down

enum class Wait { ready, timeout, stopped };

Wait wait_for(int fd, short events, int stop_fd, std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
  while (true) {
    const int n = ::poll(fds, 2, static_cast<int>(timeout.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Wait::stopped;
    if (n == 0) return Wait::timeout;
    if (fds[1].revents != 0) return Wait::stopped;
    return Wait::ready;  // including POLLERR/POLLHUP: the next call reports it
  }
}

// sendfile(2) has no MSG_NOSIGNAL: the connection threads block SIGPIPE, and
// one raised by a peer that went away is taken back here so it never stays
// pending.
void discard_pending_sigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  timespec zero{0, 0};
  while (::sigtimedwait(&set, nullptr, &zero) == SIGPIPE) {
  }
}

// ---------------------------------------------------------------------------
// Requests and responses

struct Request {
  std::string method;
  std::string target;
  bool http10 = false;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased

  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return std::string_view(value);
    }
    return std::nullopt;
  }
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // small bodies only; files go through `file`
  UniqueFd file;
  std::uint64_t file_offset = 0;
  std::uint64_t file_length = 0;
  bool send_body = true;
  bool close = false;

  void add(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

Response plain_response(int status) {
  Response response;
  response.status = status;
  response.body = std::string(reason_phrase(status)) + "\n";
  response.add("Content-Type", "text/plain; charset=utf-8");
  return response;
}

// Parses the head (request line and header fields, without the empty line).
std::optional<Request> parse_head(std::string_view head) {
  // No field may hold a NUL; in the target it would cut the path the system sees.
  if (head.find('\0') != std::string_view::npos) return std::nullopt;
  Request request;
  std::size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  const std::size_t first_space = line.find(' ');
  const std::size_t second_space = line.find(' ', first_space == std::string_view::npos ? 0 : first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) return std::nullopt;
  request.method = std::string(line.substr(0, first_space));
  request.target = std::string(line.substr(first_space + 1, second_space - first_space - 1));
  const std::string_view version = line.substr(second_space + 1);
  if (request.method.empty() || request.target.empty()) return std::nullopt;
  if (version == "HTTP/1.0") {
    request.http10 = true;
  } else if (version != "HTTP/1.1") {
    return std::nullopt;
  }
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    line = head.substr(start, line_end == std::string_view::npos ? std::string_view::npos : line_end - start);
    if (line.empty()) continue;
    if (line.front() == ' ' || line.front() == '\t') return std::nullopt;  // obsolete folding
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    if (name.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
    request.headers.emplace_back(core::ascii_lower(name), std::string(core::trim_text(line.substr(colon + 1))));
  }
  return request;
}

bool wants_keep_alive(const Request& request) {
  const std::string connection = core::ascii_lower(request.header("connection").value_or(""));
  if (request.http10) return connection.find("keep-alive") != std::string::npos;
  return connection.find("close") == std::string::npos;
}

bool has_request_body(const Request& request) {
  if (request.header("transfer-encoding")) return true;
  const auto length = request.header("content-length");
  return length && *length != "0";
}

// ---------------------------------------------------------------------------
// Byte ranges

struct ByteRange {
  enum class Kind { whole, part, unsatisfiable } kind = Kind::whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

std::optional<std::uint64_t> parse_digits(std::string_view text, bool& overflow) {
  overflow = false;
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    overflow = true;
    return UINT64_MAX;
  }
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One "bytes=" range. Another unit is ignored, as is a list of several ranges
// (the whole file is a valid answer to those); a malformed or unsatisfiable
// byte range is refused with 416.
ByteRange parse_range(std::string_view value, std::uint64_t size) {
  value = core::trim_text(value);
  const std::size_t equals = value.find('=');
  if (equals == std::string_view::npos || !core::equals_ignoring_ascii_case(core::trim_text(value.substr(0, equals)), "bytes")) return {};
  const std::string_view spec = core::trim_text(value.substr(equals + 1));
  if (spec.find(',') != std::string_view::npos) return {};
  ByteRange unsatisfiable{ByteRange::Kind::unsatisfiable};
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return unsatisfiable;
  const std::string_view first_text = core::trim_text(spec.substr(0, dash));
  const std::string_view last_text = core::trim_text(spec.substr(dash + 1));
  bool overflow = false;
  if (first_text.empty()) {
    const auto suffix = parse_digits(last_text, overflow);
    if (!suffix || *suffix == 0 || size == 0) return unsatisfiable;
    return {ByteRange::Kind::part, size - std::min(*suffix, size), size - 1};
  }
  const auto first = parse_digits(first_text, overflow);
  if (!first || overflow || *first >= size) return unsatisfiable;
  std::uint64_t last = size - 1;
  if (!last_text.empty()) {
    const auto parsed = parse_digits(last_text, overflow);
    if (!parsed || *parsed < *first) return unsatisfiable;
    last = std::min(*parsed, size - 1);
  }
  return {ByteRange::Kind::part, *first, last};
}

// ---------------------------------------------------------------------------
// Opening a file in scope

std::optional<std::string> fd_path(int fd) {
  const std::string link = "/proc/self/fd/" + number_text(fd);
  std::array<char, PATH_MAX> buffer{};
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// 404 only for a missing file that the scope would have allowed; a missing
// file elsewhere answers 403 like a present one, so the server does not
// reveal what exists outside its scope.
int missing_file_status(const AssetScope& scope, const std::string& path) {
  auto candidate = canonical_with_missing_tail(path);
  return candidate && scope.allows(*candidate) ? 404 : 403;
}

struct OpenedFile {
  UniqueFd fd;
  struct stat info {};
  std::string canonical;
};

std::expected<OpenedFile, int> open_in_scope(const AssetScope& scope, const std::string& path) {
  if (path.empty() || path.front() != '/') return std::unexpected(404);
  std::array<char, PATH_MAX> resolved{};
  if (::realpath(path.c_str(), resolved.data()) == nullptr) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return std::unexpected(missing_file_status(scope, path));
    if (error == ENAMETOOLONG) return std::unexpected(404);
    return std::unexpected(403);
  }
  OpenedFile file;
  file.canonical = resolved.data();
  // Decide before opening anything: files outside the scope are never
  // opened, and neither are devices or pipes inside it.
  if (!scope.allows(file.canonical)) return std::unexpected(403);
  struct stat named {};
  if (::stat(file.canonical.c_str(), &named) != 0) return std::unexpected(404);
  if (!S_ISREG(named.st_mode)) return std::unexpected(403);

  file.fd.reset(::open(file.canonical.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.fd) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return std::unexpected(404);
    if (error == EMFILE || error == ENFILE || error == ENOMEM) return std::unexpected(503);
    return std::unexpected(403);
  }
  // The path may have changed between the checks and the open: decide again
  // on what was actually opened.
  if (::fstat(file.fd.get(), &file.info) != 0 || !S_ISREG(file.info.st_mode)) return std::unexpected(403);
  if (auto opened = fd_path(file.fd.get())) {
    if (!scope.allows(*opened)) return std::unexpected(403);
    file.canonical = std::move(*opened);
  } else if (file.info.st_dev != named.st_dev || file.info.st_ino != named.st_ino) {
    return std::unexpected(403);
  }
  return file;
}

std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------
// An upload's body, read by the command that takes it

// Reads exactly the announced length from the connection, on whatever thread
// the command runs. It holds descriptors of its own (duplicates of the
// socket and of the stop signal), so a command still reading when the
// server shuts down sees the body break off instead of a closed or reused
// descriptor.
class UploadBody final : public core::ByteSource {
 public:
  static std::shared_ptr<UploadBody> open(int socket, int stop_fd, std::string head_part, std::uint64_t length,
                                          std::chrono::milliseconds io_timeout) {
    auto body = std::shared_ptr<UploadBody>(new UploadBody(std::move(head_part), length, io_timeout));
    body->socket_.reset(::fcntl(socket, F_DUPFD_CLOEXEC, 0));
    body->stop_.reset(::fcntl(stop_fd, F_DUPFD_CLOEXEC, 0));
    if (!body->socket_ || !body->stop_) return nullptr;
    return body;
  }

  std::expected<std::size_t, int> read(char* buffer, std::size_t size) override {
    std::lock_guard lock(mutex_);
    if (failed_ != 0) return std::unexpected(failed_);
    if (remaining_ == 0 || size == 0) return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, remaining_));
    if (head_offset_ < head_part_.size()) {
      const std::size_t count = std::min(size, head_part_.size() - head_offset_);
      std::memcpy(buffer, head_part_.data() + head_offset_, count);
      head_offset_ += count;
      remaining_ -= count;
      if (head_offset_ == head_part_.size()) std::string().swap(head_part_);
      return count;
    }
    while (true) {
      const ssize_t n = ::recv(socket_.get(), buffer, size, 0);
      if (n > 0) {
        remaining_ -= static_cast<std::uint64_t>(n);
        return static_cast<std::size_t>(n);
      }
      if (n == 0) return fail(ECONNRESET);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno);
      switch (wait_for(socket_.get(), POLLIN, stop_.get(), io_timeout_)) {
        case Wait::ready: break;
        case Wait::timeout: return fail(ETIMEDOUT);
        case Wait::stopped: return fail(ECANCELED);
      }
    }
  }

  // Reads what the command left of the body and drops it; false when the
  // body broke off, so the connection cannot carry another request.
  bool drain() {
    std::array<char, 64 * 1024> sink{};
    for (;;) {
      auto read = this->read(sink.data(), sink.size());
      if (!read) return false;
      if (*read == 0) return true;
    }
  }

 private:
  UploadBody(std::string head_part, std::uint64_t length, std::chrono::milliseconds io_timeout)
      : head_part_(std::move(head_part)), remaining_(length), io_timeout_(io_timeout) {}

  std::unexpected<int> fail(int error) {
    failed_ = error;
    return std::unexpected(error);
  }

  std::mutex mutex_;
  UniqueFd socket_;
  UniqueFd stop_;
  std::string head_part_;
  std::size_t head_offset_ = 0;
  std::uint64_t remaining_;
  std::chrono::milliseconds io_timeout_;
  int failed_ = 0;
};

// ---------------------------------------------------------------------------
// One connection

using Clock = std::chrono::steady_clock;

// What the accept thread knows of a connection it started: whether it waits
// for a request head (and since when), so that a full server can close the
// longest-waiting one instead of turning new clients away.
struct Slot {
  std::mutex mutex;
  int socket = -1;  // -1 once the connection closed it
  bool waiting = true;
  bool answered = false;  // it has answered a request (and now sits kept alive)
  bool evicted = false;
  Clock::time_point since = Clock::now();
  std::atomic<bool> done{false};
  std::jthread thread;

  void set_waiting(bool now_waiting) {
    std::lock_guard lock(mutex);
    if (now_waiting && !waiting) {
      since = Clock::now();
      answered = true;
    }
    waiting = now_waiting;
  }

  // A new connection's first head is normally on its way; one that has not
  // come after a moment, or a kept-alive connection between requests, may go.
  [[nodiscard]] bool evictable(Clock::time_point now) const {
    constexpr auto first_head_grace = std::chrono::milliseconds(250);
    return !evicted && waiting && socket >= 0 && (answered || now - since >= first_head_grace);
  }
};

class Connection {
 public:
  Connection(AssetServer::State& state, Slot& slot, UniqueFd socket)
      : state_(state), slot_(slot), socket_(std::move(socket)) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    std::lock_guard lock(slot_.mutex);
    socket_.reset();
    slot_.socket = -1;
  }

  void serve() {
    while (!state_.stopping.load()) {
      slot_.set_waiting(true);
      auto head = read_head();
      if (!head) return;
      slot_.set_waiting(false);
      Response response;
      bool keep_alive = false;
      if (head->empty()) {
        response = plain_response(431);
        response.close = true;
      } else if (auto request = parse_head(*head)) {
        body_read_ = false;
        response = handle(*request);
        keep_alive = wants_keep_alive(*request) && (body_read_ || !has_request_body(*request));
        if (keep_alive && request->http10) response.add("Connection", "keep-alive");
      } else {
        response = plain_response(400);
      }
      if (!keep_alive || response.close) {
        response.close = true;
        response.add("Connection", "close");
      }
      if (!write_response(response) || response.close) return;
    }
  }

 private:
  // The next request head, or nullopt when the connection should end (peer
  // gone, idle too long, a head not complete in time, shut-down). An empty
  // string stands for a head that is too large.
  std::optional<std::string> read_head() {
    // A head has one deadline from its first byte: a peer that trickles a
    // byte at a time cannot hold the connection by restarting a wait.
    std::optional<Clock::time_point> deadline;
    while (true) {
      // Stray line ends between requests are ignored.
      while (buffer_.starts_with("\r\n")) buffer_.erase(0, 2);
      const std::size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        if (end > max_head_bytes) return std::string();
        std::string head = buffer_.substr(0, end);
        buffer_.erase(0, end + 4);
        return head;
      }
      if (buffer_.size() > max_head_bytes) return std::string();
      std::array<char, 8192> chunk{};
      const ssize_t n = ::recv(socket_.get(), chunk.data(), chunk.size(), 0);
      if (n > 0) {
        buffer_.append(chunk.data(), static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) return std::nullopt;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
      std::chrono::milliseconds timeout = state_.options.idle_timeout;
      if (!buffer_.empty()) {
        if (!deadline) deadline = Clock::now() + state_.options.head_timeout;
        timeout = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
        if (timeout.count() <= 0) return std::nullopt;
      }
      if (wait_for(socket_.get(), POLLIN, state_.stop_fd.get(), timeout) != Wait::ready) return std::nullopt;
    }
  }

  [[nodiscard]] bool host_is_ours(std::string_view host) const {
    // A page elsewhere that rebinds its own name to 127.0.0.1 still sends its
    // name here; only the loopback names reach the files.
    const std::string port = ":" + number_text(state_.port);
    const std::string value = core::ascii_lower(host);
    return value == "asset.localhost" + port || value == "localhost" + port || value == "127.0.0.1" + port;
  }

  [[nodiscard]] std::optional<std::string> allowed_origin(const Request& request) const {
    const auto origin = request.header("origin");
    if (!origin) return std::nullopt;
    for (const auto& allowed : state_.options.allowed_origins) {
      if (*origin == allowed) return allowed;
    }
    return std::nullopt;
  }

  Response handle(const Request& request) {
    // origin-form only: "/<secret>/<encoded absolute path>"
    std::string_view target = request.target;
    if (target.front() != '/') return plain_response(400);
    target = target.substr(0, target.find_first_of("?#"));
    const auto host = request.header("host");
    if (!host && !request.http10) return plain_response(400);
    if (host && !host_is_ours(*host)) return plain_response(403);
    if (target.starts_with(ticket_prefix)) return handle_ticket(request, target.substr(ticket_prefix.size()));
    const std::size_t secret_end = target.find('/', 1);
    const std::string_view secret = target.substr(1, secret_end == std::string_view::npos ? secret_end : secret_end - 1);
    if (!core::constant_time_equal(secret, state_.secret)) return plain_response(403);
    const std::string_view encoded = secret_end == std::string_view::npos ? std::string_view() : target.substr(secret_end);

    const auto origin = allowed_origin(request);
    Response response;
    if (request.method == "OPTIONS") {
      response = preflight(request, origin);
    } else if (request.method == "GET" || request.method == "HEAD") {
      const auto path = core::percent_decode_strict(encoded);
      response = path ? serve_file(request, *path) : plain_response(400);
      if (request.method == "HEAD") response.send_body = false;
    } else {
      response = plain_response(405);
      response.add("Allow", "GET, HEAD, OPTIONS");
    }
    if (origin && request.method != "OPTIONS") {
      response.add("Access-Control-Allow-Origin", *origin);
      response.add("Access-Control-Expose-Headers", "Accept-Ranges, Content-Length, Content-Range, Content-Type");
    }
    response.add("Vary", "Origin");
    return response;
  }

  // "/ipc/<secret>/<token>": a command body the page uploads, or a reply it
  // fetches, once. Only the app's page may use a ticket: a request without
  // its origin is refused before the ticket is looked at.
  Response handle_ticket(const Request& request, std::string_view rest) {
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || !core::constant_time_equal(rest.substr(0, slash), state_.secret)) {
      return plain_response(403);
    }
    const std::string_view token = rest.substr(slash + 1);
    const auto origin = allowed_origin(request);
    if (!origin || !state_.options.tickets) return plain_response(403);
    Response response;
    if (request.method == "OPTIONS") {
      return preflight(request, origin, "GET, POST");
    }
    if (request.method == "GET") {
      auto bytes = state_.options.tickets->take_reply(token);
      if (!bytes) {
        response = plain_response(404);
      } else {
        response.add("Content-Type", "application/octet-stream");
        response.body = std::move(*bytes);
      }
    } else if (request.method == "POST") {
      response = run_upload(request, token);
    } else {
      response = plain_response(405);
      response.add("Allow", "GET, POST, OPTIONS");
    }
    response.add("Cache-Control", "no-store");
    response.add("Access-Control-Allow-Origin", *origin);
    response.add("Access-Control-Expose-Headers", "Content-Length, Content-Type");
    response.add("Vary", "Origin");
    return response;
  }

  Response run_upload(const Request& request, std::string_view token) {
    if (request.header("transfer-encoding")) {
      Response refused = plain_response(411);
      refused.close = true;
      return refused;
    }
    bool overflow = false;
    const auto length = parse_digits(request.header("content-length").value_or("0"), overflow);
    if (!length || overflow) return closing(plain_response(400));
    auto run = state_.options.tickets->take_upload(token);
    if (!run) return closing(plain_response(404));
    // What came with the head belongs to the body first.
    const std::size_t buffered = static_cast<std::size_t>(std::min<std::uint64_t>(*length, buffer_.size()));
    auto body = UploadBody::open(socket_.get(), state_.stop_fd.get(), buffer_.substr(0, buffered), *length,
                                 state_.options.io_timeout);
    if (!body) return closing(plain_response(503));
    buffer_.erase(0, buffered);

    // The command runs elsewhere and reads the body as it arrives; this
    // connection's thread waits for its answer, or for the server's end.
    struct Waiting {
      std::mutex mutex;
      std::optional<BulkAnswer> answer;
      UniqueFd ready;
    };
    auto waiting = std::make_shared<Waiting>();
    waiting->ready.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!waiting->ready) return closing(plain_response(503));
    (*run)(body, [waiting](BulkAnswer answer) {
      std::lock_guard lock(waiting->mutex);
      if (waiting->answer) return;
      waiting->answer.emplace(std::move(answer));
      const std::uint64_t one = 1;
      (void)!::write(waiting->ready.get(), &one, sizeof one);
    });
    while (true) {
      {
        std::lock_guard lock(waiting->mutex);
        if (waiting->answer) {
          Response response;
          response.status = waiting->answer->status;
          response.add("Content-Type", waiting->answer->content_type);
          response.body = std::move(waiting->answer->body);
          // A command that failed before reading its whole body: the rest is
          // read and dropped, so the page gets this answer and not a
          // connection closed under its upload.
          if (body->drain()) {
            body_read_ = true;
          } else {
            response.close = true;
          }
          return response;
        }
      }
      if (wait_for(waiting->ready.get(), POLLIN, state_.stop_fd.get(), std::chrono::milliseconds(-1)) == Wait::stopped) {
        return closing(plain_response(503));
      }
    }
  }

  static Response closing(Response response) {
    response.close = true;
    return response;
  }

  static Response preflight(const Request& request, const std::optional<std::string>& origin,
                            std::string_view methods = "GET, HEAD, OPTIONS") {
    if (!origin) return plain_response(403);
    Response response;
    response.status = 204;
    response.add("Access-Control-Allow-Origin", *origin);
    response.add("Access-Control-Allow-Methods", std::string(methods));
    std::string allowed_headers = "Range";
    if (const auto asked = request.header("access-control-request-headers")) {
      // Echo only a plain list of header names.
      if (!asked->empty() && asked->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_, ") ==
                                 std::string_view::npos) {
        allowed_headers = std::string(*asked);
      }
    }
    response.add("Access-Control-Allow-Headers", allowed_headers);
    response.add("Access-Control-Max-Age", "600");
    return response;
  }

  Response serve_file(const Request& request, const std::string& path) {
    auto opened = open_in_scope(*state_.scope, path);
    if (!opened) return plain_response(opened.error());
    const auto size = static_cast<std::uint64_t>(opened->info.st_size);

    ByteRange range;
    if (const auto header = request.header("range")) range = parse_range(*header, size);
    if (range.kind == ByteRange::Kind::unsatisfiable) {
      Response response = plain_response(416);
      response.add("Content-Range", "bytes */" + number_text(size));
      response.add("Accept-Ranges", "bytes");
      return response;
    }
    Response response;
    response.add("Content-Type", std::string(core::content_type_for_name(file_name_of(opened->canonical))));
    response.add("Accept-Ranges", "bytes");
    response.add("Cache-Control", "no-cache");
    response.add("X-Content-Type-Options", "nosniff");
    // A document opened from here must not run as a page of this origin.
    response.add("Content-Security-Policy", "sandbox");
    if (range.kind == ByteRange::Kind::part) {
      response.status = 206;
      response.add("Content-Range",
                   "bytes " + number_text(range.first) + "-" + number_text(range.last) + "/" + number_text(size));
      response.file_offset = range.first;
      response.file_length = range.last - range.first + 1;
    } else {
      response.file_length = size;
    }
    response.file = std::move(opened->fd);
    return response;
  }

  bool write_response(const Response& response) {
    const bool has_file = response.file.valid();
    const std::uint64_t length = has_file ? response.file_length : response.body.size();
    std::string head = "HTTP/1.1 " + number_text(response.status) + " " + std::string(reason_phrase(response.status)) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (response.status != 204) head += "Content-Length: " + number_text(length) + "\r\n";
    head += "\r\n";
    const bool body_follows = response.send_body && length > 0;
    // A small body goes out with the head; a large one after it, uncopied.
    const bool body_apart = body_follows && (has_file || response.body.size() > small_body_bytes);
    if (body_follows && !body_apart) head += response.body;
    if (!send_all(head, body_apart)) return false;
    if (!body_apart) return true;
    if (has_file) return send_file(response.file.get(), response.file_offset, length);
    return send_all(response.body, false);
  }

  bool send_all(std::string_view data, bool more_follows) {
    while (!data.empty()) {
      const ssize_t n = ::send(socket_.get(), data.data(), data.size(), MSG_NOSIGNAL | (more_follows ? MSG_MORE : 0));
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (wait_for(socket_.get(), POLLOUT, state_.stop_fd.get(), state_.options.io_timeout) != Wait::ready) return false;
        continue;
      }
      return false;
    }
    return true;
  }

  bool send_file(int fd, std::uint64_t offset, std::uint64_t length) {
    auto position = static_cast<off_t>(offset);
    while (length > 0) {
      const ssize_t n = ::sendfile(socket_.get(), fd, &position, static_cast<std::size_t>(std::min<std::uint64_t>(length, sendfile_chunk)));
      if (n > 0) {
        length -= static_cast<std::uint64_t>(n);
        continue;
      }
      // The file shrank under us: the promised length cannot be kept, so the
      // connection ends and the client sees a short body.
      if (n == 0) return false;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (wait_for(socket_.get(), POLLOUT, state_.stop_fd.get(), state_.options.io_timeout) != Wait::ready) return false;
        continue;
      }
      if (errno == EPIPE) discard_pending_sigpipe();
      return false;
    }
    return true;
  }

  AssetServer::State& state_;
  Slot& slot_;
  UniqueFd socket_;
  std::string buffer_;
  bool body_read_ = false;  // the request's body was read, so the connection can stay open
};

// ---------------------------------------------------------------------------
// Accepting

void refuse_busy(int socket) {
  static constexpr std::string_view busy =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\nRetry-After: 1\r\n\r\n";
  // Best effort on a fresh socket: the few bytes fit its buffer.
  (void)::send(socket, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void accept_loop(AssetServer::State& state) {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGPIPE);
  // Inherited by every connection thread started from here.
  pthread_sigmask(SIG_BLOCK, &block, nullptr);

  std::list<std::unique_ptr<Slot>> workers;
  const auto reap = [&workers] {
    workers.remove_if([](const std::unique_ptr<Slot>& worker) { return worker->done.load(); });
  };
  // Connections that count against the limit: evicted ones are on their way out.
  const auto in_use = [&workers] {
    std::size_t count = 0;
    for (const auto& worker : workers) {
      std::lock_guard lock(worker->mutex);
      if (!worker->evicted) ++count;
    }
    return count;
  };
  // Closes the connection that has waited longest for a request head; false
  // when every connection is busy answering.
  const auto evict_longest_waiting = [&workers] {
    const auto now = Clock::now();
    Slot* oldest = nullptr;
    Clock::time_point oldest_since;
    for (const auto& worker : workers) {
      std::lock_guard lock(worker->mutex);
      if (!worker->evictable(now)) continue;
      if (oldest == nullptr || worker->since < oldest_since) {
        oldest = worker.get();
        oldest_since = worker->since;
      }
    }
    if (oldest == nullptr) return false;
    std::lock_guard lock(oldest->mutex);
    if (!oldest->evictable(now)) return false;
    // Its thread sees the connection end and finishes; the descriptor stays its own to close.
    ::shutdown(oldest->socket, SHUT_RDWR);
    oldest->evicted = true;
    return true;
  };
  while (!state.stopping.load()) {
    pollfd fds[2] = {{state.listen_fd.get(), POLLIN, 0}, {state.stop_fd.get(), POLLIN, 0}};
    const int n = ::poll(fds, 2, 1000);
    reap();
    if (state.options.tickets) state.options.tickets->drop_expired();
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    if (fds[1].revents != 0) break;
    while (true) {
      UniqueFd socket(::accept4(state.listen_fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!socket) {
        // Out of descriptors or memory: the pending connection stays queued,
        // so pause instead of spinning on a listener that stays readable.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          pollfd stop{state.stop_fd.get(), POLLIN, 0};
          ::poll(&stop, 1, 100);
        }
        break;
      }
      if (in_use() >= state.options.max_connections && !evict_longest_waiting()) {
        refuse_busy(socket.get());
        continue;
      }
      const int one = 1;
      ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto worker = std::make_unique<Slot>();
      Slot* raw = worker.get();
      const int fd = socket.get();
      worker->socket = fd;
      try {
        worker->thread = std::jthread([&state, raw, fd] {
          try {
            Connection(state, *raw, UniqueFd(fd)).serve();
          } catch (...) {
            // Out of memory in one connection ends that connection only.
          }
          raw->done.store(true);
        });
      } catch (const std::system_error&) {
        continue;  // no thread: `socket` still owns the descriptor and closes it
      }
      (void)socket.release();
      workers.push_back(std::move(worker));
    }
  }
  // Every connection thread sees the stop signal and ends; joined here.
  workers.clear();
}

}  // namespace

std::expected<std::unique_ptr<AssetServer>, std::string> AssetServer::start(std::shared_ptr<AssetScope> scope,
                                                                             AssetServerOptions options) {
  auto state = std::make_unique<State>();
  state->scope = std::move(scope);
  state->options = std::move(options);
  if (state->options.max_connections == 0) state->options.max_connections = 1;

  state->listen_fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!state->listen_fd) return std::unexpected("Failed to create the asset server socket: " + core::last_os_error_text());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(state->listen_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected("Failed to bind the asset server: " + core::last_os_error_text());
  }
  if (::listen(state->listen_fd.get(), 128) != 0) {
    return std::unexpected("Failed to listen for asset requests: " + core::last_os_error_text());
  }
  socklen_t length = sizeof address;
  if (::getsockname(state->listen_fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected("Failed to read the asset server's port: " + core::last_os_error_text());
  }
  state->port = ntohs(address.sin_port);
  state->stop_fd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->stop_fd) return std::unexpected("Failed to create the asset server's stop signal: " + core::last_os_error_text());
  state->secret = platform::random_hex(32);

  State& running = *state;
  try {
    state->accept_thread = std::jthread([&running] { accept_loop(running); });
  } catch (const std::system_error& error) {
    return std::unexpected(std::string("Failed to start the asset server: ") + error.what());
  }
  return std::unique_ptr<AssetServer>(new AssetServer(std::move(state)));
}

AssetServer::AssetServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

AssetServer::~AssetServer() {
  state_->stopping.store(true);
  const std::uint64_t one = 1;
  (void)!::write(state_->stop_fd.get(), &one, sizeof one);
  if (state_->accept_thread.joinable()) state_->accept_thread.join();
}

std::uint16_t AssetServer::port() const { return state_->port; }

const std::string& AssetServer::secret() const { return state_->secret; }

std::string AssetServer::base_url() const {
  return "http://asset.localhost:" + number_text(state_->port) + "/" + state_->secret;
}

std::string AssetServer::url_for(std::string_view absolute_path) const {
  std::string url = base_url();
  if (!absolute_path.starts_with('/')) url.push_back('/');
  url += core::percent_encode_path(absolute_path);
  return url;
}

std::string AssetServer::ticket_url(std::string_view token) const {
  return "http://asset.localhost:" + number_text(state_->port) + std::string(ticket_prefix) + state_->secret + "/" +
         std::string(token);
}

AssetScope& AssetServer::scope() const { return *state_->scope; }

}  // namespace zuvi::host
