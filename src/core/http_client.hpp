#pragma once

// The one HTTP client of the native side, over libcurl. Every download of
// the application runs through `perform`: one request, its response head
// handed to the caller before any body byte is taken, then the body streamed
// piece by piece, never held whole in memory.
//
// The client is made once, on first use: a share handle keeps resolved
// names, TLS sessions and open connections across requests and threads,
// while each request runs on its own handle on the calling thread. An
// exchange blocks that thread (run it on the blocking pool) and ends at once
// when the request's stop token is requested.
//
// Every request goes out in HTTP/1.1, whatever the server offers: libcurl
// cannot tell an HTTP/2 stream that the server reset from the end of a body
// without a length, while each way an HTTP/1.1 body ends is checked here.
//
// A kept connection carries a request only when nothing the server sent
// past its previous reply waits on it. One that held such bytes, found
// before the request went out or read in place of the reply's head, is
// closed, and the request goes out once more on a new connection.
//
// Bodies are never decoded (no Accept-Encoding is sent and a compressed body
// arrives as sent). Error texts describe the fault without the URL, which
// may carry credentials.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuvi::core::http {

struct Header {
  std::string name;
  std::string value;
};

// An absolute URL as the client will send it.
struct Url {
  std::string text;    // normalised: the scheme in lower case, blanks and bytes above 0x7E escaped
  std::string scheme;  // in lower case
};

// Parses an absolute URL of any scheme (the caller decides which it
// accepts). Tabs and line breaks are dropped and blanks and bytes outside
// ASCII after the host are percent-escaped, as a web page's URL parser does.
// The error is the parser's description ("Bad scheme", "No host part in the
// URL").
std::expected<Url, std::string> parse_url(std::string_view text);

enum class Protocols { http_and_https, https_only };

// Which proxy a request goes through.
struct Proxy {
  enum class Mode {
    libcurl_default,  // libcurl's own handling (the proxy environment variables)
    none,             // straight to the server, whatever the environment says
    url,              // through `url`
  };
  Mode mode = Mode::libcurl_default;
  std::string url;

  static Proxy direct() { return Proxy{Mode::none, {}}; }
  static Proxy through(std::string url) { return Proxy{Mode::url, std::move(url)}; }
};

// How a caller wants its requests made; one set per kind of download.
struct ClientOptions {
  // From connecting to the last byte of the body; zero: no limit.
  std::chrono::milliseconds timeout{0};
  // For the connection alone; zero: libcurl's default.
  std::chrono::milliseconds connect_timeout{0};
  // Bounds each wait for data once connected: for the response head after
  // the request went out, then for each piece of the body, counted from the
  // last byte received. Zero: waits are unbounded. A server that sends
  // slowly but steadily is never cut by it.
  std::chrono::milliseconds read_timeout{0};
  // Allowed for the request and for every redirect it follows.
  Protocols protocols = Protocols::http_and_https;
  // Redirects followed at most; zero: a redirect is the response.
  long max_redirects = 10;
  Proxy proxy;
  // A file of trusted certificates in place of the system's; empty: the system's.
  std::string ca_file;
};

struct Request : ClientOptions {
  std::string url;              // absolute; see parse_url
  std::vector<Header> headers;  // sent as given
  // Requested: the exchange ends at once with Failure::Kind::stopped.
  std::stop_token stop;
  // Asked in every callback and at least every 100 ms while the exchange
  // waits; true ends it with Failure::Kind::stopped. For stop signals that
  // are not a stop token (a cancel flag).
  std::function<bool()> abort;
};

struct ResponseHead {
  long status = 0;
  // Of the final response (redirects followed are forgotten), in the order
  // received, names as sent.
  std::vector<Header> headers;

  // The first header of that name, compared without regard to ASCII case.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
  // The length the body is delimited by: the Content-Length, unless a
  // Transfer-Encoding frames the body or the status has none (204, 304).
  // A head handed over by `perform` never holds a length that cannot be read.
  [[nodiscard]] std::optional<std::uint64_t> content_length() const;
};

// The text of a failure of Kind::stopped.
inline constexpr std::string_view stopped_text = "The transfer was stopped.";

struct Failure {
  // Whether the response head had been handed over when the exchange failed.
  enum class Stage { head, body };
  enum class Kind {
    transfer,  // sending, connecting, receiving (libcurl's description)
    timeout,   // a time limit ran out (connect, read or whole exchange)
    stopped,   // the stop token was requested or the abort check said so
    refused,   // a handler answered an error (its text)
  };
  Stage stage = Stage::head;
  Kind kind = Kind::transfer;
  std::string text;
};

struct Handlers {
  // Sees the final response's head before any body byte is taken. An error
  // refuses the response: the exchange ends with Kind::refused and its text.
  std::function<std::expected<void, std::string>(const ResponseHead&)> on_head;
  // Takes each piece of the body, in order. An error ends the exchange with
  // Kind::refused and its text.
  std::function<std::expected<void, std::string>(std::span<const char>)> on_body;
};

// One GET exchange. Answers the response head once the whole body has been
// taken (the head handler has always run by then, also for an empty body).
// A reply is whole only when its head ended and its body brought every byte
// of its length: a head cut short, or a Content-Length that cannot be read
// (not a plain number, too large for 64 bits, several that disagree), fails
// at Stage::head before the head handler runs; a body that ends short of its
// length, or a chunked body cut before its last chunk, fails at
// Stage::body. A body without a length ends with the connection. Bytes a
// server sends past the end of its length or of its last chunk belong to no
// reply: the reply is whole at its end, and those bytes go with the
// connection.
std::expected<ResponseHead, Failure> perform(const Request& request, const Handlers& handlers);

// The standard reason phrase with its code ("404 Not Found"), or
// "<code> <unknown status code>".
std::string status_line_text(long status);

// "HTTP status client error (404 Not Found)" for 400..499, "HTTP status
// server error (503 Service Unavailable)" for 500..599; none otherwise.
std::optional<std::string> status_error_text(long status);

}  // namespace zuvi::core::http
