/*
 * Runs the Node script as a child process and talks to it through its output lines. The first line
 * must be the port; later ones each report a request, which next_request() hands on. A failed
 * start adds a test failure and leaves `port_` at 0, so running() must be checked before url() is
 * used.
 */
#include "support/http2_server.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>

#include "support/source_tree.hpp"

namespace zuvi::test {

namespace {

// Node may take seconds to start on a loaded machine.
constexpr std::chrono::seconds start_limit{60};

}  // namespace

Http2Server::Http2Server(const LoopbackCertificate& certificate)
    : node_("node", {(source_dir() / "tests/native/support/http2_server.mjs").string(), certificate.cert.string(),
                     certificate.key.string()}) {
  if (!node_.started()) {
    ADD_FAILURE() << "node did not start (scripts/deps.sh installs it)";
    return;
  }
  const std::optional<std::string> line = node_.next_line(start_limit);
  if (!line) {
    ADD_FAILURE() << "the HTTP/2 test server ended, or printed no port within " << start_limit.count() << " s";
    return;
  }
  int port = 0;
  const auto [end, error] = std::from_chars(line->data(), line->data() + line->size(), port);
  // The whole line has to be the number: "8443x" stops the parse at the x and is refused.
  if (error != std::errc() || end != line->data() + line->size() || port <= 0 || port > 65535) {
    ADD_FAILURE() << "the HTTP/2 test server printed \"" << *line << "\" in place of its port";
    return;
  }
  port_ = port;
}

std::string Http2Server::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string Http2Server::next_request(std::chrono::milliseconds limit) {
  const std::optional<std::string> line = node_.next_line(limit);
  constexpr std::string_view mark = "request ";
  if (!line) return "";
  return line->starts_with(mark) ? line->substr(mark.size()) : *line;
}

const std::string& Http2Server::large_body() {
  static const std::string body = [] {
    std::string bytes(8 << 20, '\0');
    // The pattern repeats every 251 bytes, which divides no power of two, so a block shifted by
    // such a size shows up.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
  }();
  return body;
}

}  // namespace zuvi::test
