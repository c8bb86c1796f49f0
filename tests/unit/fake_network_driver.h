// A packet source whose answers the test sets and whose control calls it records.
#pragma once

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/network_driver.h"

namespace testing_support {

class FakeNetworkDriver : public capture::NetworkDriver {
 public:
  // Answers.
  std::vector<capture::AdapterEntry> adapters;
  bool fail_list = false;
  bool fail_query = false;
  bool fail_set_promiscuous = false;
  bool fail_set_other = false;
  bool fail_packet_event = false;
  bool fail_change_event = false;
  bool fail_capture_mode = false;  // refuses every mode but stop
  uint32_t packet_filter = capture::kDefaultPacketFilter;

  // What happened, in order (reads are not recorded).
  std::vector<std::string> calls;
  platform::Event* change_event = nullptr;

  // Frames to deliver, each with the captured length its header is to claim.
  void Queue(const std::vector<uint8_t>& frame, uint32_t claimed_bytes = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back({frame, claimed_bytes ? claimed_bytes : static_cast<uint32_t>(frame.size())});
    if (event_) event_->Set();
  }

  bool ListAdapters(capture::AdapterList& list) override {
    std::memset(list, 0, capture::kAdapterListBytes);
    if (fail_list) return false;
    int count = 0;
    for (const auto& adapter : adapters) {
      if (count < capture::kMaxAdapters) capture::PutAdapterEntry(list, count, adapter);
      ++count;
    }
    capture::PutAdapterCount(list, static_cast<uint32_t>(count));
    return true;
  }

  // Holds the next read, outside every lock, until the test opens it: a read stuck
  // in the device. The read shares the gate, so the gate outlives the driver.
  struct ReadGate {
    platform::Event held{true};  // set once a read waits
    platform::Event open{true};
  };
  std::shared_ptr<ReadGate> HoldNextRead() {
    auto gate = std::make_shared<ReadGate>();
    std::lock_guard<std::mutex> lock(mutex_);
    next_gate_ = gate;
    return gate;
  }

  bool ReadPacket(const capture::ReadRequest& request) override {
    std::shared_ptr<ReadGate> gate;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      gate = std::move(next_gate_);
    }
    if (gate) {
      gate->held.Set();
      gate->open.Wait(-1);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (frames_.empty()) return false;
    const Frame& frame = frames_.front();
    capture::ReceiveHeader header;
    header.captured_bytes = frame.claimed_bytes;
    header.original_bytes = static_cast<uint32_t>(frame.bytes.size());
    capture::PutReceiveHeader(request.buffer, header);
    size_t bytes =
        frame.bytes.size() < capture::kMaxFrameBytes ? frame.bytes.size() : capture::kMaxFrameBytes;
    std::memcpy(request.buffer + capture::kReceiveHeaderBytes, frame.bytes.data(), bytes);
    frames_.pop_front();
    return true;
  }

  bool SetCaptureMode(uint32_t, uint32_t mode) override {
    calls.push_back("mode " + std::to_string(mode));
    return !fail_capture_mode || mode == capture::kCaptureModeStop;
  }
  bool ReleaseAdapter(uint32_t) override {
    calls.push_back("release");
    return true;
  }
  bool SetPacketEvent(uint32_t, platform::Event* event) override {
    calls.push_back(event ? "event on" : "event off");
    if (event && fail_packet_event) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    event_ = event;
    if (event_ && !frames_.empty()) event_->Set();
    return true;
  }
  bool SetAdapterValue(capture::AdapterValueBlock& block) override {
    capture::AdapterValue value = capture::GetAdapterValue(block);
    char text[32];
    std::snprintf(text, sizeof(text), "set 0x%X", value.value);
    calls.push_back(text);
    bool promiscuous = value.value == capture::kPacketTypePromiscuous;
    if (promiscuous ? fail_set_promiscuous : fail_set_other) return false;
    packet_filter = value.value;
    return true;
  }
  bool QueryAdapterValue(capture::AdapterValueBlock& block) override {
    calls.push_back("query");
    if (fail_query) return false;
    capture::AdapterValue value = capture::GetAdapterValue(block);
    value.value = packet_filter;
    capture::PutAdapterValue(block, value);
    return true;
  }
  bool IsRecording() const override { return recording; }
  bool recording = false;  // plays a recorded capture
  bool SetAdapterChangeEvent(platform::Event* event) override {
    calls.push_back(event ? "change on" : "change off");
    if (event && fail_change_event) return false;
    change_event = event;
    return true;
  }

 private:
  struct Frame {
    std::vector<uint8_t> bytes;
    uint32_t claimed_bytes;
  };
  std::mutex mutex_;
  std::shared_ptr<ReadGate> next_gate_;
  std::deque<Frame> frames_;
  platform::Event* event_ = nullptr;
};

inline capture::AdapterEntry MakeAdapter(const std::string& name, uint32_t handle,
                                         uint8_t address_tail = 0,
                                         uint32_t medium = capture::kMedium8023) {
  capture::AdapterEntry entry;
  entry.name = name;
  entry.handle = handle;
  entry.medium = medium;
  entry.address[0] = 0x02;
  entry.address[5] = address_tail;
  return entry;
}

}  // namespace testing_support
