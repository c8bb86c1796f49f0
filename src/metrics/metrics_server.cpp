#include "metrics/metrics_server.h"

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "metrics/metrics_http.h"

namespace metrics {

struct MetricsServer::Shared {
  std::atomic<bool> running{true};
  std::string token;
  BodySource body;
  platform::TcpListener listener;
};

namespace {

constexpr size_t kReceiveChunk = 4096;
constexpr uint32_t kWorkerJoinMs = 1000;
// How long a connection over the limit waits for a worker before it is refused.
constexpr uint32_t kBusyWaitMs = 300;
constexpr uint32_t kBusyStepMs = 5;

void ServeConnection(const std::shared_ptr<MetricsServer::Shared>& shared,
                     const std::shared_ptr<platform::TcpConnection>& connection) {
  connection->SetSendTimeout(kSendTimeoutMs);
  std::string buffer;
  uint64_t deadline = platform::TickMilliseconds() + kIdleTimeoutMs;
  char chunk[kReceiveChunk];
  while (shared->running.load()) {
    if (const size_t end = FindHeadEnd(buffer); end > 0) {
      const Answer answer = AnswerRequest(ParseRequestHead(std::string_view(buffer).substr(0, end)),
                                          shared->token, shared->body);
      if (!connection->SendAll(answer.bytes.data(), answer.bytes.size()) || answer.close) break;
      buffer.erase(0, end);
      deadline = platform::TickMilliseconds() + kIdleTimeoutMs;
      continue;
    }
    if (buffer.size() > kMaxRequestHeadBytes) {
      const Answer answer = HeadTooLargeAnswer();
      connection->SendAll(answer.bytes.data(), answer.bytes.size());
      break;
    }
    // Bytes that trickle in do not move the deadline: a head must be whole in time.
    const uint64_t now = platform::TickMilliseconds();
    if (now >= deadline) break;
    const uint64_t left = deadline - now;
    const int ready =
        connection->WaitReadable(left < kPollStepMs ? static_cast<uint32_t>(left) : kPollStepMs);
    if (ready < 0) break;
    if (ready == 0) continue;
    const int64_t got = connection->Receive(chunk, sizeof(chunk));
    if (got <= 0) break;
    buffer.append(chunk, static_cast<size_t>(got));
  }
  connection->Close();
}

platform::Thread* FreeWorker(std::array<platform::Thread, kMaxConnections>& workers) {
  for (platform::Thread& worker : workers) {
    if (worker.IsRunning()) continue;
    worker.Join(0);  // collects a worker that has ended
    return &worker;
  }
  return nullptr;
}

void RunListener(const std::shared_ptr<MetricsServer::Shared>& shared) {
  std::array<platform::Thread, kMaxConnections> workers;
  while (shared->running.load()) {
    const int ready = shared->listener.WaitAcceptable(kPollStepMs);
    if (ready <= 0) continue;
    // A client that reconnects at once may find its last worker still ending; a
    // moment's wait spares it a refusal.
    platform::Thread* free_worker = FreeWorker(workers);
    for (uint32_t waited = 0; !free_worker && waited < kBusyWaitMs && shared->running.load();
         waited += kBusyStepMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kBusyStepMs));
      free_worker = FreeWorker(workers);
    }
    auto connection = std::make_shared<platform::TcpConnection>();
    uint32_t peer = 0;
    if (!shared->listener.Accept(*connection, peer)) continue;
    if (!free_worker ||
        !free_worker->Start([shared, connection] { ServeConnection(shared, connection); })) {
      const Answer answer = BusyAnswer();
      connection->SetSendTimeout(kPollStepMs);
      connection->SendAll(answer.bytes.data(), answer.bytes.size());
    }
  }
  for (platform::Thread& worker : workers)
    if (worker.IsRunning() && !worker.Join(kWorkerJoinMs)) worker.Terminate();
  shared->listener.Close();
}

}  // namespace

bool MetricsServer::Start(uint32_t address, uint16_t port, const std::string& token,
                          BodySource body) {
  Stop();
  auto shared = std::make_shared<Shared>();
  shared->token = token;
  shared->body = std::move(body);
  if (!shared->listener.Listen(address, port, kMaxConnections)) return false;
  const uint16_t bound = shared->listener.Port();
  if (!listener_thread_.Start([shared] { RunListener(shared); })) return false;
  shared_ = shared;
  port_ = bound;
  return true;
}

void MetricsServer::Stop() {
  if (!shared_) return;
  shared_->running.store(false);
  // The listener gives each connection a second to end; wait for that too.
  if (!listener_thread_.Join(kWorkerJoinMs + 2 * kPollStepMs + 500)) listener_thread_.Terminate();
  shared_.reset();
  port_ = 0;
}

bool MetricsServer::IsRunning() const {
  return shared_ && listener_thread_.IsRunning();
}

}  // namespace metrics
