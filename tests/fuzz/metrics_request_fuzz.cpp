// Feeds what a network peer may send to the metrics endpoint's request reader,
// and arbitrary names to the exposition's label escaping. Checks: the head's end
// lies inside the input; every answer is one of the server's status lines with a
// Content-Length that matches what follows the head; with a token, only a request
// whose Authorization line is exactly "Bearer <token>" (scheme without regard to
// case) is answered with anything but 401; and an escaped label value is valid
// UTF-8 without a line break or an unescaped quote.

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "metrics/metrics_http.h"
#include "metrics/metrics_text.h"

namespace {

using fuzz::Check;

constexpr std::string_view kToken = "fuzz-token-0123456789";

bool ValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (lead >= 0x80 && lead < 0xC2) return false;
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

void CheckEscaping(std::string_view input) {
  const std::string escaped = metrics::EscapeLabelValue(std::string(input));
  Check(ValidUtf8(escaped));
  Check(escaped.find('\n') == std::string::npos);
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\') {
      Check(i + 1 < escaped.size());
      Check(escaped[i + 1] == '\\' || escaped[i + 1] == '"' || escaped[i + 1] == 'n');
      ++i;
    } else {
      Check(escaped[i] != '"');
    }
  }
}

bool Authorized(const metrics::RequestHead& head) {
  const std::string& given = head.authorization;
  if (given.size() < 7) return false;
  std::string scheme = given.substr(0, 7);
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string_view rest = std::string_view(given).substr(7);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  return scheme == "bearer " && rest == kToken;
}

void CheckAnswer(const metrics::Answer& answer, bool body_made) {
  const std::string& bytes = answer.bytes;
  const size_t head_end = bytes.find("\r\n\r\n");
  Check(head_end != std::string::npos);
  static const char* const kStatuses[] = {
      "HTTP/1.1 200 OK\r\n", "HTTP/1.1 400 Bad Request\r\n", "HTTP/1.1 401 Unauthorized\r\n",
      "HTTP/1.1 404 Not Found\r\n", "HTTP/1.1 405 Method Not Allowed\r\n"};
  bool known = false;
  for (const char* status : kStatuses) known |= bytes.rfind(status, 0) == 0;
  Check(known);
  const size_t length_at = bytes.find("Content-Length: ");
  Check(length_at != std::string::npos && length_at < head_end);
  const size_t length = std::stoul(bytes.substr(length_at + 16));
  const size_t body = bytes.size() - head_end - 4;
  // HEAD gives the length of a text it does not send.
  Check(body == length || (body == 0 && body_made));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckEscaping(input);

  const size_t end = metrics::FindHeadEnd(input);
  Check(end <= input.size());
  const metrics::RequestHead head =
      metrics::ParseRequestHead(end > 0 ? input.substr(0, end) : input);
  for (const std::string& token : {std::string(), std::string(kToken)}) {
    bool made = false;
    const metrics::Answer answer = metrics::AnswerRequest(head, token, [&made] {
      made = true;
      return std::string("up 1\n");
    });
    CheckAnswer(answer, made);
    if (!token.empty() && head.valid && !Authorized(head))
      Check(answer.bytes.rfind("HTTP/1.1 401 ", 0) == 0 && !made);
    if (!head.valid) Check(answer.close && !made);
  }
  return 0;
}
