#pragma once

// Replies that break off, or whose length nobody can read, as the raw bytes
// a server sends before it closes the connection. Every download road is
// run against each of them: none may take such a reply for a whole one.

#include <string>
#include <vector>

#include "support/media_server.hpp"

namespace zuvi::test {

struct CutReply {
  std::string name;
  MediaResponse response;
  // The head itself broke off or cannot be acted on, so the road fails as it
  // does when no reply came (its "could not download" text); otherwise the
  // body broke off (its "could not read" text).
  bool fails_in_head;
  // The HTTP client's description, which follows the road's own words.
  std::string detail;
};

// The body, where one is sent at all, is "hello": five bytes.
inline std::vector<CutReply> cut_replies() {
  return {
      {"a head cut inside a header", MediaResponse::raw_reply("HTTP/1.1 200 OK\r\nContent-Le"), true,
       "The reply ended before its head was complete"},
      {"a length above any number",
       MediaResponse::raw_reply("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhello"), true,
       "The reply's Content-Length cannot be read"},
      {"a body short of its length", MediaResponse::raw_reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"),
       false, "transfer closed with 5 bytes remaining to read"},
      {"a chunked body cut before its last chunk",
       MediaResponse::raw_reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"), false,
       "transfer closed with outstanding read data remaining"},
  };
}

}  // namespace zuvi::test
