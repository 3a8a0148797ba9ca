#pragma once

// One-time tickets through which large command bodies travel outside the
// page's message road: a raw request body the page uploads for a command the
// host has already accepted, and a raw reply waiting for the page to fetch
// it. A ticket is issued only through the message road (whose origin the
// host checks), names a single transfer, and is gone once taken or after its
// lifetime, so a page that went away leaves nothing behind for long.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/byte_source.hpp"
#include "shell/invoke.hpp"

namespace zuvi::host {

// The whole answer to an upload, as it goes back over HTTP.
struct BulkAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
};

// How a command's outcome goes back over HTTP, on either road: its error
// string with 400, JSON text or raw bytes with 200.
BulkAnswer http_answer(zuvi::CommandOutcome outcome);

// Called once, from any thread.
using BulkAnswerFn = std::function<void(BulkAnswer)>;
// Starts the accepted command on the uploaded body, which it reads as the
// body arrives, and answers once.
using BulkUploadFn = std::move_only_function<void(std::shared_ptr<core::ByteSource> body, BulkAnswerFn answer)>;

class BulkTickets {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds default_lifetime{60};

  explicit BulkTickets(std::chrono::milliseconds lifetime = default_lifetime) : lifetime_(lifetime) {}

  // Holds a reply for one fetch; answers the ticket's token.
  std::string hold_reply(std::string bytes);
  // Waits for one upload of a command's body; answers the ticket's token.
  std::string expect_upload(BulkUploadFn run);

  // Take a ticket of the kind asked for, which ends it; nothing for an
  // unknown, expired or already taken token, or one of the other kind.
  std::optional<std::string> take_reply(std::string_view token);
  std::optional<BulkUploadFn> take_upload(std::string_view token);

  // Ends the tickets older than the lifetime.
  void drop_expired();
  [[nodiscard]] std::size_t size() const;

 private:
  struct Ticket {
    Clock::time_point issued;
    std::variant<std::string, BulkUploadFn> content;
  };
  std::string add(std::variant<std::string, BulkUploadFn> content);
  std::optional<Ticket> take(std::string_view token, std::size_t kind);

  const std::chrono::milliseconds lifetime_;
  mutable std::mutex mutex_;
  std::map<std::string, Ticket, std::less<>> tickets_;
};

}  // namespace zuvi::host
