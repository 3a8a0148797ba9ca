#include "core/kept_connections.hpp"

#include <openssl/ssl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zuvi::core::http {

namespace {

struct KeptConnection {
  std::string local_ip;
  long local_port = 0;
  std::string remote_ip;
  long remote_port = 0;
  curl_socket_t socket = CURL_SOCKET_BAD;

  [[nodiscard]] bool has_ends(const ConnectionEnds& ends) const {
    return ends.local_ip != nullptr && ends.remote_ip != nullptr && local_port == ends.local_port &&
           remote_port == ends.remote_port && local_ip == ends.local_ip && remote_ip == ends.remote_ip;
  }
};

// The sockets of the connections transfers left in the pool, by their ends.
// A socket number the system hands out again replaces the entry that held
// it, so the list stays as short as the most sockets open at once. Made
// once and never torn down: requests may still run on detached threads
// while the process exits.
class KeptConnections {
 public:
  static KeptConnections& get() {
    static KeptConnections* kept = new KeptConnections();
    return *kept;
  }

  void note(KeptConnection connection) {
    const std::lock_guard lock(mutex_);
    const ConnectionEnds ends{connection.local_ip.c_str(), static_cast<int>(connection.local_port),
                              connection.remote_ip.c_str(), static_cast<int>(connection.remote_port)};
    std::erase_if(connections_, [&](const KeptConnection& noted) {
      return noted.socket == connection.socket || noted.has_ends(ends);
    });
    connections_.push_back(std::move(connection));
  }

  [[nodiscard]] std::optional<curl_socket_t> socket(const ConnectionEnds& ends) const {
    const std::lock_guard lock(mutex_);
    for (const KeptConnection& noted : connections_) {
      if (noted.has_ends(ends)) return noted.socket;
    }
    return std::nullopt;
  }

 private:
  KeptConnections() = default;

  mutable std::mutex mutex_;
  std::vector<KeptConnection> connections_;
};

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Whether a byte or an end of file waits on the socket, asked without
// waiting: through a multi handle of its own, which polls the sockets it is
// given beside those of its (no) transfers.
std::optional<bool> input_waiting(curl_socket_t socket) {
  const std::unique_ptr<CURLM, MultiDeleter> probe(curl_multi_init());
  if (!probe) return std::nullopt;
  curl_waitfd wanted{socket, CURL_WAIT_POLLIN, 0};
  if (curl_multi_wait(probe.get(), &wanted, 1, 0, nullptr) != CURLM_OK) return std::nullopt;
  return (wanted.revents & CURL_WAIT_POLLIN) != 0;
}

}  // namespace

void note_kept_connection(CURL* easy) {
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD) return;
  char* local_ip = nullptr;
  char* remote_ip = nullptr;
  KeptConnection connection;
  if (curl_easy_getinfo(easy, CURLINFO_LOCAL_IP, &local_ip) != CURLE_OK || local_ip == nullptr ||
      curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &remote_ip) != CURLE_OK || remote_ip == nullptr ||
      curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &connection.local_port) != CURLE_OK ||
      curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &connection.remote_port) != CURLE_OK) {
    return;
  }
  connection.local_ip = local_ip;
  connection.remote_ip = remote_ip;
  connection.socket = socket;
  KeptConnections::get().note(std::move(connection));
}

bool kept_connection_clean(CURL* easy, const ConnectionEnds& ends) {
  curl_tlssessioninfo* tls = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls != nullptr &&
      tls->backend == CURLSSLBACKEND_OPENSSL && tls->internals != nullptr) {
    // Decrypted already, so the socket no longer shows it.
    if (SSL_pending(static_cast<const SSL*>(tls->internals)) > 0) return false;
  }
  const auto socket = KeptConnections::get().socket(ends);
  if (!socket) return true;
  return !input_waiting(*socket).value_or(false);
}

}  // namespace zuvi::core::http
