// A server in memory behind the client's transport, for tests and fuzzing: it
// sends its pieces one after the other, the next once the client has said
// something since the last whole reply went out, and closes after the last.
// Where the real server would now wait for a client that waits for it, it
// closes too, so that no run waits out a silence limit.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mail/smtp_connection.h"

namespace mail {

class MemoryTransport : public SmtpTransport {
 public:
  // sent, when given, receives every byte the client sends.
  MemoryTransport(std::vector<std::string> pieces, bool loopback, std::string* sent = nullptr)
      : pieces_(std::move(pieces)), loopback_(loopback), sent_(sent) {}

  int Connect(const std::string&, uint16_t) override {
    open_ = true;
    return kSmtpOk;
  }
  bool IsOpen() const override { return open_; }
  bool SendAll(const char* data, size_t bytes) override {
    if (!open_) return false;
    if (sent_) sent_->append(data, bytes);
    client_spoke_ = true;
    return true;
  }
  int WaitReadable(uint32_t) override {
    if (!open_) return -1;
    Release();
    return 1;  // data, or the close
  }
  int64_t Receive(char* buffer, size_t bytes) override {
    if (!open_) return -1;
    Release();
    const size_t taken = pending_.size() < bytes ? pending_.size() : bytes;
    std::memcpy(buffer, pending_.data(), taken);
    pending_.erase(0, taken);
    return static_cast<int64_t>(taken);
  }
  void Close() override { open_ = false; }
  bool PeerIsLoopback() const override { return loopback_; }

 private:
  void Release() {
    while (pending_.empty() && next_ < pieces_.size()) {
      if (ParseReply(since_).complete) {
        if (!client_spoke_) return;
        client_spoke_ = false;
        since_.clear();
      }
      pending_ += pieces_[next_];
      since_ += pieces_[next_];
      ++next_;
    }
  }

  std::vector<std::string> pieces_;
  size_t next_ = 0;
  std::string pending_;  // sent by the server, not yet received
  std::string since_;    // sent since the client last spoke
  bool client_spoke_ = false;
  bool open_ = false;
  bool loopback_;
  std::string* sent_;
};

}  // namespace mail
