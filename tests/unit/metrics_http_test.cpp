#include "metrics/metrics_http.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using metrics::AnswerRequest;
using metrics::ParseRequestHead;

std::string StatusOf(const std::string& answer) {
  return answer.substr(0, answer.find("\r\n"));
}

TEST(MetricsHttp, HeadEndsAtTheFirstBlankLine) {
  EXPECT_EQ(metrics::FindHeadEnd("GET / HTTP/1.1\r\nHost: x\r\n"), 0u);
  EXPECT_EQ(metrics::FindHeadEnd("GET / HTTP/1.1\r\n\r\nGET"), 18u);
  EXPECT_EQ(metrics::FindHeadEnd("GET / HTTP/1.1\n\nGET"), 16u);
}

TEST(MetricsHttp, AnswersByMethodPathAndToken) {
  const std::string token = "0123456789abcdefABCDEF";
  int made = 0;
  const auto body = [&made] {
    ++made;
    return std::string("flowtab_build_info{version=\"1\"} 1\n");
  };
  struct Case {
    const char* request;
    const std::string& token;
    const char* status;
    bool close;
  };
  const std::string none;
  const Case cases[] = {
      {"GET /metrics HTTP/1.1\r\nHost: h\r\n\r\n", none, "HTTP/1.1 200 OK", false},
      {"GET /metrics?x=1 HTTP/1.0\r\n\r\n", none, "HTTP/1.1 200 OK", true},
      {"GET /metrics HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", none, "HTTP/1.1 200 OK", false},
      {"GET /metrics HTTP/1.1\r\nConnection: close\r\n\r\n", none, "HTTP/1.1 200 OK", true},
      {"GET / HTTP/1.1\r\n\r\n", none, "HTTP/1.1 404 Not Found", false},
      {"POST /metrics HTTP/1.1\r\nContent-Length: 3\r\n\r\n", none,
       "HTTP/1.1 405 Method Not Allowed", true},
      {"GET /metrics HTTP/2.0\r\n\r\n", none, "HTTP/1.1 400 Bad Request", true},
      {"GET metrics HTTP/1.1\r\n\r\n", none, "HTTP/1.1 400 Bad Request", true},
      {"GET /metrics HTTP/1.1\r\n folded\r\n\r\n", none, "HTTP/1.1 400 Bad Request", true},
      {"GET /metrics HTTP/1.1\r\nAuthorization: Bearer 0123456789abcdefABCDEF\r\n\r\n", token,
       "HTTP/1.1 200 OK", false},
      {"GET /metrics HTTP/1.1\r\nauthorization: bearer 0123456789abcdefABCDEF\r\n\r\n", token,
       "HTTP/1.1 200 OK", false},
      {"GET /metrics HTTP/1.1\r\n\r\n", token, "HTTP/1.1 401 Unauthorized", false},
      {"GET /metrics HTTP/1.1\r\nAuthorization: Bearer 0123456789abcdefABCDEX\r\n\r\n", token,
       "HTTP/1.1 401 Unauthorized", false},
      {"GET /metrics HTTP/1.1\r\nAuthorization: Bearer 0123456789abcdefABCDE\r\n\r\n", token,
       "HTTP/1.1 401 Unauthorized", false},
      {"GET /metrics HTTP/1.1\r\nAuthorization: Basic 0123456789abcdefABCDEF\r\n\r\n", token,
       "HTTP/1.1 401 Unauthorized", false},
      // Without the token even a wrong path or method learns nothing more.
      {"DELETE /other HTTP/1.1\r\n\r\n", token, "HTTP/1.1 401 Unauthorized", false},
  };
  for (const Case& c : cases) {
    const std::string request = c.request;
    const metrics::Answer answer = AnswerRequest(
        ParseRequestHead(request.substr(0, metrics::FindHeadEnd(request))), c.token, body);
    EXPECT_EQ(StatusOf(answer.bytes), c.status) << c.request;
    EXPECT_EQ(answer.close, c.close) << c.request;
    const bool ok = std::string(c.status) == "HTTP/1.1 200 OK";
    EXPECT_EQ(answer.bytes.find("Content-Type: text/plain; version=0.0.4") != std::string::npos, ok)
        << c.request;
    if (std::string(c.status).find("401") != std::string::npos) {
      EXPECT_NE(answer.bytes.find("WWW-Authenticate: Bearer"), std::string::npos);
      EXPECT_NE(answer.bytes.find("Content-Length: 0\r\n"), std::string::npos);
    }
  }
  // The text is made only for the answers that carry it.
  EXPECT_EQ(made, 6);
}

TEST(MetricsHttp, HeadAnswersTheLengthWithoutTheText) {
  const std::string request = "HEAD /metrics HTTP/1.1\r\n\r\n";
  const metrics::Answer answer =
      AnswerRequest(ParseRequestHead(request), {}, [] { return std::string(100, 'x'); });
  EXPECT_NE(answer.bytes.find("Content-Length: 100\r\n"), std::string::npos);
  EXPECT_EQ(answer.bytes.substr(answer.bytes.size() - 4), "\r\n\r\n");
}

TEST(MetricsHttp, TokensCompareWhole) {
  EXPECT_TRUE(metrics::TokensEqual("abc", "abc"));
  EXPECT_FALSE(metrics::TokensEqual("abc", "abd"));
  EXPECT_FALSE(metrics::TokensEqual("abc", "abcd"));
  EXPECT_FALSE(metrics::TokensEqual("", "a"));
}

}  // namespace
