#include "core/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "build_settings.hpp"
#include "core/kept_connections.hpp"
#include "core/text.hpp"
#include "core/url.hpp"

namespace zuvi::core::http {

namespace {

// Test builds serve https from loopback with a certificate made at test
// time; libcurl's OpenSSL backend reads no CA variable of its own. A build
// made to run against a local stand-in of the service names the stand-in's
// certificate when it is configured. Either file takes the place of the
// default bundle only: the default CA folder stays in use beside it, so the
// system's authorities are still trusted.
const char* extra_ca_file() {
#ifdef ZUVI_TEST_HOOKS
  const char* file = std::getenv("ZUVI_TEST_CA_FILE");
  if (file != nullptr && *file != '\0') return file;
#endif
  if (*build_settings::extra_ca_file != '\0') return build_settings::extra_ca_file;
  return nullptr;
}

// --- how a reply's body is delimited ----------------------------------------

// What a head says about the length of its body.
struct AnnouncedLength {
  bool readable = true;                // false: a Content-Length nobody can act on
  std::optional<std::uint64_t> bytes;  // none: the body is framed otherwise (chunks, the close)
};

// One Content-Length item: plain decimal digits that fit 64 bits.
std::optional<std::uint64_t> length_item(std::string_view text) {
  text = trim_text(text);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A Transfer-Encoding frames the body by itself, whatever a Content-Length
// beside it says. Otherwise every Content-Length field, and every item of a
// list in one, must be the same plain number: a value that overflows, has
// a tail or disagrees with another leaves the body's end unknown, and a
// reader that guessed would take a short body for a whole one.
AnnouncedLength announced_length(const std::vector<Header>& headers) {
  AnnouncedLength announced;
  for (const Header& header : headers) {
    if (equals_ignoring_ascii_case(header.name, "transfer-encoding")) return {};
  }
  for (const Header& header : headers) {
    if (!equals_ignoring_ascii_case(header.name, "content-length")) continue;
    std::string_view items = header.value;
    while (true) {
      const std::size_t comma = items.find(',');
      const auto value = length_item(items.substr(0, comma));
      if (!value || (announced.bytes && *announced.bytes != *value)) return AnnouncedLength{false, std::nullopt};
      announced.bytes = value;
      if (comma == std::string_view::npos) break;
      items.remove_prefix(comma + 1);
    }
  }
  return announced;
}

// Statuses whose reply has no body, whatever its head announces.
bool has_no_body(long status) { return status == 204 || status == 304; }

constexpr char unfinished_head_text[] = "The reply ended before its head was complete";
constexpr char unreadable_length_text[] = "The reply's Content-Length cannot be read";

// --- the process's client ---------------------------------------------------

// What every request shares: resolved names, TLS sessions and the
// connection pool. Made once and never torn down: requests may still run on
// detached threads while the process exits.
class SharedState {
 public:
  static SharedState& get() {
    static SharedState* state = new SharedState();
    return *state;
  }

  [[nodiscard]] CURLSH* share() const { return share_; }

 private:
  SharedState() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::bad_alloc();
    share_ = curl_share_init();
    if (share_ == nullptr) throw std::bad_alloc();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedState::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedState::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SharedState*>(self)->mutexes_[index(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SharedState*>(self)->mutexes_[index(data)].unlock();
  }
  static std::size_t index(curl_lock_data data) {
    const auto i = static_cast<std::size_t>(data);
    return i < CURL_LOCK_DATA_LAST ? i : 0;
  }

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

constexpr char spoiled_connection_text[] = "A kept connection held bytes past the end of an earlier reply";

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// --- one exchange -----------------------------------------------------------

constexpr std::chrono::milliseconds abort_poll_interval{100};

using SteadyClock = std::chrono::steady_clock;

class Exchange {
 public:
  Exchange(CURL* easy, const Handlers& handlers, const Request& request)
      : easy_(easy), handlers_(handlers), request_(request), follows_redirects_(request.max_redirects > 0) {}

  static std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* self) {
    auto& exchange = *static_cast<Exchange*>(self);
    exchange.data_arrived();
    exchange.reply_started_ = true;
    if (exchange.aborted()) return 0;
    return exchange.header_line(std::string_view(data, size * count)) ? size * count : 0;
  }
  static std::size_t on_body_piece(char* data, std::size_t size, std::size_t count, void* self) {
    auto& exchange = *static_cast<Exchange*>(self);
    exchange.data_arrived();
    if (exchange.aborted()) return 0;
    return exchange.body_piece(std::span<const char>(data, size * count)) ? size * count : 0;
  }
  // A connection stands and the request is about to go out: from here on
  // every wait is a wait for data (each redirect's connection starts afresh).
  static int on_request_ready(void* self, char* remote_ip, char* local_ip, int remote_port, int local_port) {
    auto& exchange = *static_cast<Exchange*>(self);
    exchange.connected_ = true;
    exchange.data_arrived();
    if (exchange.aborted()) return CURL_PREREQFUNC_ABORT;
    const ConnectionEnds ends{local_ip, local_port, remote_ip, remote_port};
    return exchange.take_connection(ends) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
  }

  // Asks the caller's abort check and remembers a yes.
  bool aborted() {
    if (!aborted_ && request_.abort && request_.abort()) aborted_ = true;
    return aborted_;
  }
  [[nodiscard]] bool was_aborted() const { return aborted_; }

  // How long the wait for data may still go on; none when it is unbounded.
  [[nodiscard]] std::optional<std::chrono::milliseconds> read_time_left(SteadyClock::time_point now) const {
    if (request_.read_timeout.count() <= 0 || !connected_) return std::nullopt;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_data_);
    return std::max(request_.read_timeout - waited, std::chrono::milliseconds(0));
  }

  // Hands the head over when that has not happened yet; false when refused.
  bool deliver_head() {
    if (head_delivered_) return true;
    head_delivered_ = true;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &head_.status);
    if (!handlers_.on_head) return true;
    return take(handlers_.on_head, head_);
  }

  [[nodiscard]] bool head_delivered() const { return head_delivered_; }

  // Whether the exchange failed, with `result`, for what a kept connection
  // held past an earlier reply, whichever way that showed: bytes or an end
  // of file waiting before the request went out (the request was held
  // back), or bytes that came after it left and failed as this reply's
  // head. Libcurl closed that connection, and nothing reached the handlers.
  [[nodiscard]] bool spoiled_by_kept_connection(CURLcode result) const {
    return held_bytes_ || (kept_ && !reply_started_ && result != CURLE_OPERATION_TIMEDOUT);
  }
  [[nodiscard]] bool held_bytes_before_request() const { return held_bytes_; }
  [[nodiscard]] const std::optional<std::string>& refusal() const { return refusal_; }
  // Set when the final head came whole but cannot be acted on.
  [[nodiscard]] const std::optional<std::string>& fault() const { return fault_; }
  ResponseHead take_head() { return std::move(head_); }

  // Why a transfer that libcurl counts as done is not a whole reply: its
  // head never ended, its length cannot be read, or its body stopped short
  // of that length. Libcurl lets each of these pass as a success when the
  // server closes the connection.
  [[nodiscard]] std::optional<Failure> incomplete() const {
    if (!head_ended_) return Failure{Failure::Stage::head, Failure::Kind::transfer, unfinished_head_text};
    if (has_no_body(head_.status)) return std::nullopt;
    const auto expected = announced_length(head_.headers).bytes;
    if (!expected || body_bytes_ >= *expected) return std::nullopt;
    return Failure{Failure::Stage::body, Failure::Kind::transfer,
                   "The reply ended after " + std::to_string(body_bytes_) + " of its " + std::to_string(*expected) +
                       " bytes"};
  }

 private:
  // Takes the connection the request is about to go out on; false when it
  // was kept from an earlier exchange and is not clean.
  bool take_connection(const ConnectionEnds& ends) {
    long connects = 0;
    curl_easy_getinfo(easy_, CURLINFO_NUM_CONNECTS, &connects);
    kept_ = connects == connects_made_;
    connects_made_ = connects;
    reply_started_ = false;
    if (kept_ && !kept_connection_clean(easy_, ends)) held_bytes_ = true;
    return !held_bytes_;
  }

  bool header_line(std::string_view line) {
    // Trailers after the body are not part of the head.
    if (head_delivered_) return true;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // Each response (an interim one, a redirect, the final one) starts afresh.
      head_.headers.clear();
      redirects_ = false;
      return true;
    }
    if (line.empty()) return end_of_head();
    if ((line.front() == ' ' || line.front() == '\t') && !head_.headers.empty()) {
      // A folded line continues the previous header.
      head_.headers.back().value += ' ';
      head_.headers.back().value += trim_text(line);
      return true;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    head_.headers.push_back(Header{std::string(line.substr(0, colon)), std::string(trim_text(line.substr(colon + 1)))});
    if (equals_ignoring_ascii_case(head_.headers.back().name, "location")) redirects_ = true;
    return true;
  }

  // The blank line after a head: the final response's head is handed over
  // here, so that a body that never comes is a failure of the body.
  bool end_of_head() {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return true;  // an interim response; the real one follows
    // A redirect is followed, or the exchange fails for it (too many, a
    // scheme not allowed): either way its head is not the response.
    if (status >= 300 && status < 400 && redirects_ && follows_redirects_) return true;
    head_ended_ = true;
    if (!has_no_body(status) && !announced_length(head_.headers).readable) {
      fault_ = unreadable_length_text;
      return false;
    }
    return deliver_head();
  }

  bool body_piece(std::span<const char> piece) {
    if (!deliver_head()) return false;
    body_bytes_ += piece.size();
    if (!handlers_.on_body || piece.empty()) return true;
    return take(handlers_.on_body, piece);
  }

  // Runs a handler; its error, or what it threw, refuses the response. Nothing
  // may unwind through libcurl's frames.
  template <class Handler, class Argument>
  bool take(const Handler& handler, const Argument& argument) {
    try {
      auto taken = handler(argument);
      if (!taken) refusal_ = std::move(taken.error());
      return taken.has_value();
    } catch (const std::exception& error) {
      refusal_ = error.what();
    } catch (...) {
      refusal_ = "The download handler failed.";
    }
    return false;
  }

  void data_arrived() { last_data_ = SteadyClock::now(); }

  CURL* easy_;
  const Handlers& handlers_;
  const Request& request_;
  const bool follows_redirects_;
  bool connected_ = false;
  long connects_made_ = 0;      // new connections libcurl made for the exchange so far
  bool kept_ = false;           // the request went out on a connection kept from before
  bool reply_started_ = false;  // a line of the reply's head arrived on that connection
  bool held_bytes_ = false;     // a kept connection held bytes before the request went out
  SteadyClock::time_point last_data_;
  bool aborted_ = false;
  bool redirects_ = false;  // the response being read names a Location
  ResponseHead head_;
  bool head_ended_ = false;  // the final response's head reached its blank line
  bool head_delivered_ = false;
  std::uint64_t body_bytes_ = 0;
  std::optional<std::string> fault_;  // the reply is unusable as it stands
  std::optional<std::string> refusal_;
};

Failure failure_of(CURLcode code, const char* detail, bool head_delivered) {
  Failure failure;
  failure.stage = head_delivered ? Failure::Stage::body : Failure::Stage::head;
  failure.kind = code == CURLE_OPERATION_TIMEDOUT ? Failure::Kind::timeout : Failure::Kind::transfer;
  failure.text = detail != nullptr && detail[0] != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code));
  return failure;
}

// What can stand in a URL as it is: neither a blank, a control nor a byte
// outside ASCII.
bool stands_in_url(unsigned char byte) { return byte > 0x20 && byte < 0x7F; }

std::string escape_after_authority(std::string_view text) {
  std::size_t rest = 0;
  if (const std::size_t scheme_end = text.find("://"); scheme_end != std::string_view::npos) {
    rest = text.find_first_of("/?#", scheme_end + 3);
    if (rest == std::string_view::npos) rest = text.size();
  }
  return std::string(text.substr(0, rest)) + percent_encode(text.substr(rest), stands_in_url);
}

constexpr std::pair<long, std::string_view> reason_phrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

}  // namespace

// The standard reason phrase with its code ("404 Not Found"), or
// "<code> <unknown status code>".
std::string status_line_text(long status) {
  std::string text = std::to_string(status);
  text += ' ';
  for (const auto& [code, phrase] : reason_phrases) {
    if (code == status) return text.append(phrase);
  }
  return text.append("<unknown status code>");
}

std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
  for (const Header& header : headers) {
    if (equals_ignoring_ascii_case(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> ResponseHead::content_length() const {
  if (has_no_body(status)) return std::nullopt;
  return announced_length(headers).bytes;
}

std::expected<Url, std::string> parse_url(std::string_view text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  const std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) throw std::bad_alloc();
  const std::string escaped = escape_after_authority(cleaned);
  const CURLUcode parsed = curl_url_set(handle.get(), CURLUPART_URL, escaped.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (parsed != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(parsed)));
  char* whole = nullptr;
  char* scheme = nullptr;
  const CURLUcode got_whole = curl_url_get(handle.get(), CURLUPART_URL, &whole, 0);
  CurlString whole_owner(whole);
  const CURLUcode got_scheme = curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0);
  CurlString scheme_owner(scheme);
  if (got_whole != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(got_whole)));
  if (got_scheme != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(got_scheme)));
  return Url{whole, ascii_lower(scheme)};
}

namespace {

struct Attempt {
  std::expected<ResponseHead, Failure> outcome;
  // It failed for what a kept connection held past an earlier reply.
  bool spoiled = false;
};

// The exchange once, on handles of its own, within `timeout` (zero: no
// limit); `fresh`: on a new connection, whatever the pool holds.
Attempt attempt(const Request& request, const Handlers& handlers, std::chrono::milliseconds timeout, bool fresh) {
  SharedState& shared = SharedState::get();
  const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) throw std::bad_alloc();
  CURL* const e = easy.get();

  Exchange exchange(e, handlers, request);
  std::array<char, CURL_ERROR_SIZE> detail{};

  const char* protocols = request.protocols == Protocols::https_only ? "https" : "http,https";
  curl_easy_setopt(e, CURLOPT_SHARE, shared.share());
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  // HTTP/1.1 alone, also to a server that offers HTTP/2 (TLS then offers
  // "http/1.1" alone): libcurl cannot tell an HTTP/2 stream that the server
  // reset part way through a body without a length (with no error code)
  // from the body's end.
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, request.max_redirects);
  curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail.data());
  // Large pieces: fewer calls into the body handler on fast links.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Exchange::on_header_line);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Exchange::on_body_piece);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Exchange::on_request_ready);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &exchange);
  switch (request.proxy.mode) {
    case Proxy::Mode::libcurl_default: break;
    // An empty proxy name turns proxies off, the environment's included.
    case Proxy::Mode::none: curl_easy_setopt(e, CURLOPT_PROXY, ""); break;
    case Proxy::Mode::url: curl_easy_setopt(e, CURLOPT_PROXY, request.proxy.url.c_str()); break;
  }
  if (!request.ca_file.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, request.ca_file.c_str());
  } else if (const char* extra_ca = extra_ca_file(); extra_ca != nullptr) {
    curl_easy_setopt(e, CURLOPT_CAINFO, extra_ca);
  }

  curl_slist* header_list = nullptr;
  for (const Header& header : request.headers) {
    const std::string line = header.name + ": " + header.value;
    curl_slist* grown = curl_slist_append(header_list, line.c_str());
    if (grown == nullptr) {
      curl_slist_free_all(header_list);
      throw std::bad_alloc();
    }
    header_list = grown;
  }
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_owner(header_list, &curl_slist_free_all);
  if (header_list != nullptr) curl_easy_setopt(e, CURLOPT_HTTPHEADER, header_list);

  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) throw std::bad_alloc();
  CURLcode result = CURLE_OK;
  bool stopped = false;
  bool read_timed_out = false;
  {
    // Wakes the wait below from whichever thread asks the exchange to stop;
    // gone before the handles are.
    const std::stop_callback wake(request.stop, [&multi] { curl_multi_wakeup(multi.get()); });
    int running = 1;
    while (running != 0) {
      if (request.stop.stop_requested() || exchange.aborted()) {
        stopped = true;
        break;
      }
      if (const CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK) {
        result = CURLE_OUT_OF_MEMORY;
        break;
      }
      if (running == 0) break;
      const auto left = exchange.read_time_left(SteadyClock::now());
      if (left && left->count() == 0) {
        read_timed_out = true;
        break;
      }
      // An abort check has no way to wake the wait, so it is asked often.
      auto wait = request.abort ? abort_poll_interval : std::chrono::milliseconds(1000);
      if (left) wait = std::min(wait, *left + std::chrono::milliseconds(1));
      curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
  }
  note_kept_connection(e);
  curl_multi_remove_handle(multi.get(), e);

  const auto stage = exchange.head_delivered() ? Failure::Stage::body : Failure::Stage::head;
  if (stopped || exchange.was_aborted()) return {std::unexpected(Failure{stage, Failure::Kind::stopped, std::string(stopped_text)})};
  if (read_timed_out) {
    return {std::unexpected(Failure{stage, Failure::Kind::timeout,
                                    "No data arrived for " + std::to_string(request.read_timeout.count()) +
                                        " milliseconds"})};
  }
  if (exchange.refusal()) return {std::unexpected(Failure{stage, Failure::Kind::refused, *exchange.refusal()})};
  if (exchange.fault()) {
    return {std::unexpected(Failure{Failure::Stage::head, Failure::Kind::transfer, *exchange.fault()})};
  }
  if (result != CURLE_OK) {
    Failure failure = exchange.held_bytes_before_request()
                          ? Failure{Failure::Stage::head, Failure::Kind::transfer, spoiled_connection_text}
                          : failure_of(result, detail.data(), exchange.head_delivered());
    return {std::unexpected(std::move(failure)), exchange.spoiled_by_kept_connection(result)};
  }
  if (auto incomplete = exchange.incomplete()) return {std::unexpected(std::move(*incomplete))};
  // An empty body: the head is handed over now.
  if (!exchange.deliver_head()) {
    return {std::unexpected(Failure{stage, Failure::Kind::refused, *exchange.refusal()})};
  }
  return {exchange.take_head()};
}

}  // namespace

std::expected<ResponseHead, Failure> perform(const Request& request, const Handlers& handlers) {
  if (request.stop.stop_requested() || (request.abort && request.abort())) {
    return std::unexpected(Failure{Failure::Stage::head, Failure::Kind::stopped, std::string(stopped_text)});
  }
  const auto started = SteadyClock::now();
  Attempt first = attempt(request, handlers, request.timeout, false);
  if (!first.spoiled) return std::move(first.outcome);
  // Libcurl closed the spoiled connection and nothing reached the handlers:
  // the exchange starts over once, on a new connection, within what is left
  // of its time.
  auto timeout = request.timeout;
  if (timeout.count() > 0) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started);
    timeout = std::max(timeout - spent, std::chrono::milliseconds(1));
  }
  return attempt(request, handlers, timeout, true).outcome;
}

std::optional<std::string> status_error_text(long status) {
  if (status >= 400 && status <= 499) return "HTTP status client error (" + status_line_text(status) + ")";
  if (status >= 500 && status <= 599) return "HTTP status server error (" + status_line_text(status) + ")";
  return std::nullopt;
}

}  // namespace zuvi::core::http
