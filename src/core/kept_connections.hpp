#pragma once

// Whether a connection the HTTP client kept from an earlier exchange is
// clean enough to carry the next request. The client speaks HTTP/1.1 alone,
// whose connection carries one reply after another with nothing between
// them: a byte or an end of file waiting on it before a request goes out
// belongs to no reply to come (the tail of a body longer than its length,
// anything after the last chunk, the server's close) and would be read as
// the next reply's head. Libcurl notices such bytes only when they come in
// the same read as the body's end, and keeps the connection otherwise.

#include <curl/curl.h>

namespace zuvi::core::http {

// Notes the connection a finished transfer left in the pool, with its
// socket: libcurl 7.88 names a transfer's socket only once the transfer is
// done, so a later transfer that takes the connection over finds it here.
// Call after the transfer ended, before its handle leaves its multi handle.
void note_kept_connection(CURL* easy);

// Where a connection runs between, as libcurl's request-ready callback
// names it.
struct ConnectionEnds {
  const char* local_ip;
  int local_port;
  const char* remote_ip;
  int remote_port;
};

// Whether the kept connection the transfer stands on may carry its request:
// when nothing waits to be read on it, neither on its socket nor decrypted
// already inside its TLS layer. A connection never noted cannot be looked
// at and counts as clean.
bool kept_connection_clean(CURL* easy, const ConnectionEnds& ends);

}  // namespace zuvi::core::http
