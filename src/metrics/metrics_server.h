// The metrics endpoint's server: a thread that listens on one address and port,
// and one thread per connection up to a limit, each answering requests with
// metrics::AnswerRequest. Nothing here waits for the user-interface thread; the
// exposition text comes from a source that only copies what that thread published.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace metrics {

// Connections served at once; one more waits a moment for a worker to end, then
// gets 503.
inline constexpr int kMaxConnections = 8;
// A connection that completes no request within this closes; keep-alive scrapes
// come every 15 s or more by default, so Prometheus reconnects then.
inline constexpr uint32_t kIdleTimeoutMs = 10000;
// How soon the threads see a stop.
inline constexpr uint32_t kPollStepMs = 100;
// A peer that stops reading the answer gives up its connection after this.
inline constexpr uint32_t kSendTimeoutMs = 5000;

inline constexpr uint32_t kLoopbackAddress = 0x0100007F;  // 127.0.0.1 in packet order
inline constexpr uint32_t kAnyAddress = 0;

class MetricsServer {
 public:
  using BodySource = std::function<std::string()>;

  MetricsServer() = default;
  ~MetricsServer() { Stop(); }
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // Listens on address and port (0: the system picks one, see Port) and starts
  // serving. token empty: no authorization asked. False when the port cannot be
  // bound or the thread does not start; nothing runs then.
  bool Start(uint32_t address, uint16_t port, const std::string& token, BodySource body);
  // Ends the connections and the listener; returns within about a second.
  void Stop();
  bool IsRunning() const;
  uint16_t Port() const { return port_; }

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  platform::Thread listener_thread_;
  uint16_t port_ = 0;
};

}  // namespace metrics
