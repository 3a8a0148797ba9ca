/*
 * Keeps one-time tickets in a map behind one mutex, and turns command outcomes into HTTP answers.
 * Reply bytes or an upload's closure go in through add, which stamps them with the steady clock
 * and returns a random token. take removes a ticket of the right kind as it hands it over, so the
 * same token gets nothing a second time. Adding a ticket also clears out the expired ones.
 */
#include "host/bulk_tickets.hpp"

#include <utility>
#include <vector>

#include "platform/random.hpp"

namespace zuvi::host {

BulkAnswer http_answer(zuvi::CommandOutcome outcome) {
  if (!outcome) return {400, "text/plain; charset=utf-8", std::move(outcome.error())};
  if (outcome->kind == zuvi::CommandReply::Kind::bytes) return {200, "application/octet-stream", std::move(outcome->data)};
  return {200, "application/json", std::move(outcome->data)};
}

std::string BulkTickets::hold_reply(std::string bytes) { return add(std::move(bytes)); }

std::string BulkTickets::expect_upload(BulkUploadFn run) { return add(std::move(run)); }

std::string BulkTickets::add(std::variant<std::string, BulkUploadFn> content) {
  // Must come before the lock below, since drop_expired locks the same non-recursive mutex.
  drop_expired();
  // 128 random bits: a token cannot be guessed within its lifetime.
  std::string token = platform::random_hex(16);
  std::lock_guard lock(mutex_);
  tickets_.insert_or_assign(token, Ticket{Clock::now(), std::move(content)});
  return token;
}

// The kind is the variant's index: 0 for reply bytes, 1 for an upload. Asking for the wrong kind
// leaves the ticket in place, while an expired one is removed and still answers nothing.
std::optional<BulkTickets::Ticket> BulkTickets::take(std::string_view token, std::size_t kind) {
  std::lock_guard lock(mutex_);
  const auto found = tickets_.find(token);
  if (found == tickets_.end() || found->second.content.index() != kind) return std::nullopt;
  const bool expired = Clock::now() - found->second.issued > lifetime_;
  auto node = tickets_.extract(found);
  if (expired) return std::nullopt;
  return std::move(node.mapped());
}

std::optional<std::string> BulkTickets::take_reply(std::string_view token) {
  auto ticket = take(token, 0);
  if (!ticket) return std::nullopt;
  return std::move(std::get<0>(ticket->content));
}

std::optional<BulkUploadFn> BulkTickets::take_upload(std::string_view token) {
  auto ticket = take(token, 1);
  if (!ticket) return std::nullopt;
  return std::move(std::get<1>(ticket->content));
}

void BulkTickets::drop_expired() {
  // Ended outside the lock: a dropped upload's closure may hold much.
  std::vector<Ticket> ended;
  {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    for (auto it = tickets_.begin(); it != tickets_.end();) {
      if (now - it->second.issued > lifetime_) {
        // The iterator steps on before extract invalidates the element it pointed to.
        ended.push_back(std::move(tickets_.extract(it++).mapped()));
      } else {
        ++it;
      }
    }
  }
}

std::size_t BulkTickets::size() const {
  std::lock_guard lock(mutex_);
  return tickets_.size();
}

}  // namespace zuvi::host
