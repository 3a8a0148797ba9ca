#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/asset_scope.hpp"
#include "host/bulk_tickets.hpp"

namespace zuvi::host {

struct AssetServerOptions {
  // Origins whose scripts may read the responses (CORS). The app's own page
  // only; a development build may add the dev server's origin.
  std::vector<std::string> allowed_origins{"zuvi://localhost"};
  // Connections served at once. When all are taken, the one that has waited
  // longest for its next request head is closed to make room; only when
  // every one is busy answering is a new connection answered 503 and closed.
  std::size_t max_connections = 64;
  // How long a kept-alive connection may sit idle, how long a peer may take
  // for a whole request head (from its first byte, however slowly it sends),
  // and how long it may take to accept more of a response.
  std::chrono::milliseconds idle_timeout{15000};
  std::chrono::milliseconds head_timeout{5000};
  std::chrono::milliseconds io_timeout{30000};
  // Where command bodies too large for the page's message road wait, served
  // under "/ipc/<secret>/<token>"; none: that prefix answers 403.
  std::shared_ptr<BulkTickets> tickets;
};

// The loopback HTTP server through which the page loads local files: images,
// video and audio (with ranges), text; and through which large command bodies
// travel at loopback speed, each under a one-time ticket. Bound to 127.0.0.1 on a random port;
// every URL starts with a random secret. It serves only regular files that
// its scope allows, on threads of its own, until it is destroyed.
class AssetServer {
 public:
  // Binds and starts serving. Fails with the system's error text when the
  // socket cannot be set up.
  static std::expected<std::unique_ptr<AssetServer>, std::string> start(std::shared_ptr<AssetScope> scope,
                                                                        AssetServerOptions options = {});

  // Stops accepting, ends every connection and joins every thread.
  ~AssetServer();
  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  // 64 lower-case hex digits (32 random bytes).
  [[nodiscard]] const std::string& secret() const;
  // "http://asset.localhost:<port>/<secret>"; a file's URL is this followed
  // by its absolute path with each segment percent-encoded.
  [[nodiscard]] std::string base_url() const;
  // The URL of an absolute path.
  [[nodiscard]] std::string url_for(std::string_view absolute_path) const;
  // The URL of a bulk ticket's token.
  [[nodiscard]] std::string ticket_url(std::string_view token) const;

  [[nodiscard]] AssetScope& scope() const;

  struct State;

 private:
  explicit AssetServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace zuvi::host
