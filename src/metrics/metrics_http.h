// The little HTTP/1.1 the metrics endpoint speaks: one GET (or HEAD) of /metrics
// per request, with keep-alive, no request bodies, and a bearer token when the
// endpoint is open to the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace metrics {

// A request head larger than this is refused with 431 and the connection closed.
inline constexpr size_t kMaxRequestHeadBytes = 8192;

struct RequestHead {
  bool valid = false;
  std::string method;
  std::string path;  // the target without its query
  int minor_version = 1;
  std::string authorization;
  bool connection_close = false;
  bool connection_keep_alive = false;
  bool has_body = false;  // a Content-Length above 0 or any Transfer-Encoding
};

// Where the head ends in buffer (just after the blank line), or 0 while none has.
size_t FindHeadEnd(std::string_view buffer);
// Reads a request line and header lines (CR LF or bare LF line ends).
RequestHead ParseRequestHead(std::string_view head);

// Compares the two in a time that depends on their lengths only, so that timing
// the answers does not reveal how much of a guessed token was right.
bool TokensEqual(std::string_view a, std::string_view b);

struct Answer {
  std::string bytes;   // status line, headers and body
  bool close = false;  // the connection ends after it
};

// The answer to head. With a token, every request without "Authorization: Bearer
// <token>" gets 401 and nothing more; body() makes the exposition text only for a
// GET of /metrics that passes.
Answer AnswerRequest(const RequestHead& head, const std::string& token,
                     const std::function<std::string()>& body);
// The answer when the head grew beyond kMaxRequestHeadBytes, and to a connection
// over the limit.
Answer HeadTooLargeAnswer();
Answer BusyAnswer();

}  // namespace metrics
