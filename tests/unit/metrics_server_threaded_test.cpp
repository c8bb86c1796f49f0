#include "metrics/metrics_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "metrics/metrics_http.h"
#include "platform/platform.h"

namespace {

using metrics::kLoopbackAddress;

// A client on loopback that reads one answer at a time: bytes of a following
// answer that came in the same read wait in pending_ for the next call.
class Client {
 public:
  bool Connect(uint16_t port) {
    return socket_.Create() && socket_.Connect(kLoopbackAddress, port);
  }
  bool Send(const std::string& bytes) { return socket_.SendAll(bytes.data(), bytes.size()); }
  // One answer: up to its Content-Length, or what came before the peer closed
  // or wait_ms passed without a byte. The wait is a deadline for a busy
  // machine, not a measure: a passing test never reaches it.
  std::string ReadAnswer(uint32_t wait_ms = 20000) {
    char chunk[4096];
    while (AnswerLength(pending_) == 0 && !closed_ && socket_.WaitReadable(wait_ms) == 1) {
      const int64_t n = socket_.Receive(chunk, sizeof(chunk));
      if (n <= 0) {
        closed_ = true;
        break;
      }
      pending_.append(chunk, static_cast<size_t>(n));
    }
    const size_t length = AnswerLength(pending_);
    std::string answer = length != 0 ? pending_.substr(0, length) : pending_;
    pending_.erase(0, answer.size());
    return answer;
  }
  // True when the server closed the connection within wait_ms.
  bool ClosedWithin(uint32_t wait_ms) {
    char byte;
    return closed_ || (socket_.WaitReadable(wait_ms) == 1 && socket_.Receive(&byte, 1) <= 0);
  }

 private:
  // The length of the first whole answer in got, 0 while it is incomplete.
  static size_t AnswerLength(const std::string& got) {
    const size_t head = got.find("\r\n\r\n");
    if (head == std::string::npos) return 0;
    const size_t length = got.find("Content-Length: ");
    if (length == std::string::npos || length > head) return got.size();
    const size_t whole = head + 4 + std::stoul(got.substr(length + 16));
    return got.size() >= whole ? whole : 0;
  }
  std::string pending_;
  platform::TcpConnection socket_;
  bool closed_ = false;
};

const std::string kGet = "GET /metrics HTTP/1.1\r\nHost: test\r\n\r\n";

class MetricsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::StartSockets());
    ASSERT_TRUE(server_.Start(kLoopbackAddress, 0, token_, [] { return std::string("up 1\n"); }));
    ASSERT_NE(server_.Port(), 0);
  }
  void TearDown() override {
    server_.Stop();
    platform::StopSockets();
  }
  std::string token_;
  metrics::MetricsServer server_;
};

TEST_F(MetricsServerTest, AnswersSeveralRequestsOnOneConnection) {
  Client client;
  ASSERT_TRUE(client.Connect(server_.Port()));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(client.Send(kGet));
    const std::string answer = client.ReadAnswer();
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.substr(answer.size() - 5), "up 1\n");
  }
  // Two requests in one send come back as two answers.
  ASSERT_TRUE(client.Send(kGet + kGet));
  EXPECT_EQ(client.ReadAnswer().substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(client.ReadAnswer().substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_F(MetricsServerTest, AnOversizedHeadIsRefusedAndClosed) {
  Client client;
  ASSERT_TRUE(client.Connect(server_.Port()));
  ASSERT_TRUE(client.Send("GET /metrics HTTP/1.1\r\nX: " +
                          std::string(metrics::kMaxRequestHeadBytes, 'a')));
  EXPECT_EQ(client.ReadAnswer().substr(0, 12), "HTTP/1.1 431");
  EXPECT_TRUE(client.ClosedWithin(5000));
}

TEST_F(MetricsServerTest, ConnectionsBeyondTheLimitGetBusyAndTheOthersStillWork) {
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < metrics::kMaxConnections; ++i) {
    held.push_back(std::make_unique<Client>());
    ASSERT_TRUE(held.back()->Connect(server_.Port()));
    // A full answer shows the connection has its worker.
    ASSERT_TRUE(held.back()->Send(kGet));
    ASSERT_EQ(held.back()->ReadAnswer().substr(0, 15), "HTTP/1.1 200 OK");
  }
  Client extra;
  ASSERT_TRUE(extra.Connect(server_.Port()));
  EXPECT_EQ(extra.ReadAnswer().substr(0, 12), "HTTP/1.1 503");
  EXPECT_TRUE(extra.ClosedWithin(5000));
  ASSERT_TRUE(held.front()->Send(kGet));
  EXPECT_EQ(held.front()->ReadAnswer().substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_F(MetricsServerTest, AnIdleOrTricklingConnectionIsClosed) {
  Client idle;
  ASSERT_TRUE(idle.Connect(server_.Port()));
  Client trickling;
  ASSERT_TRUE(trickling.Connect(server_.Port()));
  const uint64_t start = platform::TickMilliseconds();
  // One byte a second never completes a head; the deadline does not move for it.
  bool trickle_closed = false;
  for (int i = 0; i < 14 && !trickle_closed; ++i) {
    trickling.Send("G");
    trickle_closed = trickling.ClosedWithin(1000);
  }
  EXPECT_TRUE(trickle_closed);
  EXPECT_TRUE(idle.ClosedWithin(5000));
  const uint64_t took = platform::TickMilliseconds() - start;
  EXPECT_GE(took, metrics::kIdleTimeoutMs - 500);
  EXPECT_LE(took, metrics::kIdleTimeoutMs + 5000);
}

TEST_F(MetricsServerTest, StopEndsOpenConnectionsAndFreesThePort) {
  Client client;
  ASSERT_TRUE(client.Connect(server_.Port()));
  ASSERT_TRUE(client.Send(kGet));
  ASSERT_FALSE(client.ReadAnswer().empty());
  const uint16_t port = server_.Port();
  const uint64_t start = platform::TickMilliseconds();
  server_.Stop();
  // Well before an open connection's idle limit would have ended it.
  EXPECT_LT(platform::TickMilliseconds() - start, metrics::kIdleTimeoutMs / 2);
  EXPECT_FALSE(server_.IsRunning());
  EXPECT_TRUE(client.ClosedWithin(5000));
  Client refused;
  EXPECT_FALSE(refused.Connect(port));
  // The same port can be served again at once.
  EXPECT_TRUE(server_.Start(kLoopbackAddress, port, {}, [] { return std::string(); }));
}

TEST(MetricsServer, ATakenPortFailsTheStart) {
  ASSERT_TRUE(platform::StartSockets());
  metrics::MetricsServer first, second;
  ASSERT_TRUE(first.Start(kLoopbackAddress, 0, {}, [] { return std::string(); }));
  EXPECT_FALSE(second.Start(kLoopbackAddress, first.Port(), {}, [] { return std::string(); }));
  EXPECT_FALSE(second.IsRunning());
  platform::StopSockets();
}

}  // namespace
