/*
 * Tests the one-time tickets under which a reply is held or an upload is expected, and the HTTP
 * form of a command's outcome. Issuing a ticket returns a token, and taking it with the matching
 * method hands over what was stored and removes it. Tickets also end with time, so the expiry test
 * depends on real waiting.
 */
#include "host/bulk_tickets.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace zuvi::host {
namespace {

TEST(BulkTickets, ATicketIsTakenOnceAndOnlyAsItsOwnKind) {
  BulkTickets tickets;
  const std::string reply = tickets.hold_reply("bytes");
  int runs = 0;
  const std::string upload = tickets.expect_upload([&](std::shared_ptr<core::ByteSource>, BulkAnswerFn) { ++runs; });

  // Asking for a ticket as the wrong kind fails without using it up: both are still held, and both
  // can be taken below.
  EXPECT_FALSE(tickets.take_upload(reply).has_value());
  EXPECT_FALSE(tickets.take_reply(upload).has_value());
  EXPECT_EQ(tickets.size(), 2u);

  EXPECT_EQ(tickets.take_reply(reply), "bytes");
  EXPECT_FALSE(tickets.take_reply(reply).has_value());
  // Taking an upload ticket only hands back the stored function; it runs when the caller calls it,
  // so the count reaches 1 on the next call.
  auto run = tickets.take_upload(upload);
  ASSERT_TRUE(run.has_value());
  (*run)(std::make_shared<core::MemoryByteSource>(""), [](BulkAnswer) {});
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(tickets.take_upload(upload).has_value());
  EXPECT_EQ(tickets.size(), 0u);
}

TEST(BulkTickets, TokensAreLongRandomAndDistinct) {
  BulkTickets tickets;
  std::set<std::string> tokens;
  for (int i = 0; i < 100; ++i) {
    const std::string token = tickets.hold_reply("");
    EXPECT_EQ(token.size(), 32u);
    // With 32 lowercase hex digits of four bits each, a token has room for 128 bits.
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    tokens.insert(token);
  }
  EXPECT_EQ(tokens.size(), 100u);
}

TEST(BulkTickets, ExpiredTicketsAreRefusedAndDropped) {
  BulkTickets tickets(std::chrono::milliseconds(20));
  const std::string old_reply = tickets.hold_reply(std::string(1 << 20, 'x'));
  const std::string old_upload = tickets.expect_upload([](std::shared_ptr<core::ByteSource>, BulkAnswerFn) {});
  // Waiting 40 ms against a lifetime of 20 ms leaves a margin, so both tickets are surely too old.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_FALSE(tickets.take_reply(old_reply).has_value());
  (void)tickets.hold_reply("fresh");
  // Issuing a ticket sweeps out the ones that nobody came for.
  EXPECT_EQ(tickets.size(), 1u);
  EXPECT_FALSE(tickets.take_upload(old_upload).has_value());
}

TEST(BulkTickets, AnOutcomeTravelsOverHttpAsOnTheSchemeRoad) {
  struct Case {
    zuvi::CommandOutcome outcome;
    BulkAnswer expected;
  };
  // An error becomes status 400 with its text as the body. The byte string gives its length
  // because it starts with a NUL, which would otherwise make it empty.
  const Case cases[] = {
      {std::unexpected(std::string("Workflow not found.")), {400, "text/plain; charset=utf-8", "Workflow not found."}},
      {zuvi::CommandReply::json("{\"a\":1}"), {200, "application/json", "{\"a\":1}"}},
      {zuvi::CommandReply::bytes(std::string("\0\1", 2)), {200, "application/octet-stream", std::string("\0\1", 2)}},
  };
  for (const auto& c : cases) {
    const BulkAnswer answer = http_answer(c.outcome);
    EXPECT_EQ(answer.status, c.expected.status);
    EXPECT_EQ(answer.content_type, c.expected.content_type);
    EXPECT_EQ(answer.body, c.expected.body);
  }
}

}  // namespace
}  // namespace zuvi::host
