#include "metrics/metrics_http.h"

#include "metrics/metrics_text.h"

namespace metrics {
namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Whether the comma-separated list holds item, without regard to case.
bool ListHas(std::string_view list, std::string_view item) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (EqualsNoCase(Trim(list.substr(0, comma)), item)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

Answer Simple(const char* status, const std::string& extra_headers, bool close) {
  Answer answer;
  answer.bytes = std::string("HTTP/1.1 ") + status + "\r\n" + extra_headers +
                 "Content-Length: 0\r\n" + (close ? "Connection: close\r\n" : "") + "\r\n";
  answer.close = close;
  return answer;
}

}  // namespace

size_t FindHeadEnd(std::string_view buffer) {
  for (size_t i = 0; i < buffer.size(); ++i) {
    if (buffer[i] != '\n') continue;
    if (i + 1 < buffer.size() && buffer[i + 1] == '\n') return i + 2;
    if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') return i + 3;
  }
  return 0;
}

RequestHead ParseRequestHead(std::string_view head) {
  RequestHead result;
  size_t line_end = head.find('\n');
  if (line_end == std::string_view::npos) return result;
  std::string_view line = Trim(head.substr(0, line_end));
  head.remove_prefix(line_end + 1);

  const size_t first_space = line.find(' ');
  const size_t second_space = line.rfind(' ');
  if (first_space == std::string_view::npos || second_space == first_space) return result;
  result.method = std::string(line.substr(0, first_space));
  std::string_view target = line.substr(first_space + 1, second_space - first_space - 1);
  std::string_view version = line.substr(second_space + 1);
  if (version == "HTTP/1.1") {
    result.minor_version = 1;
  } else if (version == "HTTP/1.0") {
    result.minor_version = 0;
  } else {
    return result;
  }
  if (result.method.empty() || target.empty() || target.front() != '/') return result;
  result.path = std::string(target.substr(0, target.find('?')));

  while (!head.empty()) {
    line_end = head.find('\n');
    line = head.substr(0, line_end);
    head.remove_prefix(line_end == std::string_view::npos ? head.size() : line_end + 1);
    if (Trim(line).empty()) break;
    const size_t colon = line.find(':');
    // A folded or nameless line is not a header this server can read.
    if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' ||
        line.front() == '\t')
      return result;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (EqualsNoCase(name, "Authorization")) {
      result.authorization = std::string(value);
    } else if (EqualsNoCase(name, "Connection")) {
      result.connection_close = ListHas(value, "close");
      result.connection_keep_alive = ListHas(value, "keep-alive");
    } else if (EqualsNoCase(name, "Content-Length")) {
      if (value != "0") result.has_body = true;
    } else if (EqualsNoCase(name, "Transfer-Encoding")) {
      result.has_body = true;
    }
  }
  result.valid = true;
  return result;
}

bool TokensEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

Answer AnswerRequest(const RequestHead& head, const std::string& token,
                     const std::function<std::string()>& body) {
  if (!head.valid) return Simple("400 Bad Request", {}, true);
  // A body would have to be read past before the next request; none is wanted.
  const bool close = head.has_body || head.connection_close ||
                     (head.minor_version == 0 && !head.connection_keep_alive);
  if (!token.empty()) {
    constexpr std::string_view kScheme = "Bearer ";
    const std::string_view given = head.authorization;
    const bool bearer = given.size() > kScheme.size() && EqualsNoCase(given.substr(0, 7), kScheme);
    if (!bearer || !TokensEqual(Trim(given.substr(kScheme.size())), token))
      return Simple("401 Unauthorized", "WWW-Authenticate: Bearer realm=\"flowtab\"\r\n", close);
  }
  const bool head_only = head.method == "HEAD";
  if (head.method != "GET" && !head_only)
    return Simple("405 Method Not Allowed", "Allow: GET, HEAD\r\n", close);
  if (head.path != "/metrics") return Simple("404 Not Found", {}, close);

  const std::string text = body();
  Answer answer;
  answer.close = close;
  answer.bytes = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + kExpositionContentType +
                 "\r\nCache-Control: no-store\r\nContent-Length: " + std::to_string(text.size()) +
                 "\r\n" + (close ? "Connection: close\r\n" : "") + "\r\n";
  if (!head_only) answer.bytes += text;
  return answer;
}

Answer HeadTooLargeAnswer() {
  return Simple("431 Request Header Fields Too Large", {}, true);
}

Answer BusyAnswer() {
  return Simple("503 Service Unavailable", "Retry-After: 1\r\n", true);
}

}  // namespace metrics
