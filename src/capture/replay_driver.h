// A packet source that plays a classic pcap file once, as one Ethernet adapter.
// Packets are handed out as fast as they are read; at the end of the file the
// adapter has nothing more and its event is never set again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "capture/network_driver.h"
#include "platform/platform.h"

namespace capture {

class ReplayDriver : public NetworkDriver {
 public:
  static constexpr uint32_t kAdapterHandle = 1;
  static constexpr const char* kAdapterName = "Replay";

  ReplayDriver();
  ~ReplayDriver() override;

  // Opens the file and reads its header: both byte orders, microsecond and
  // nanosecond time stamps, and the link types of link_frame.h.
  bool Open(const std::string& path, const std::string& adapter_name = kAdapterName);
  // Why the last Open failed.
  const std::string& LastError() const { return error_; }

  bool ListAdapters(AdapterList& list) override;
  bool ReadPacket(const ReadRequest& request) override;
  bool SetCaptureMode(uint32_t adapter, uint32_t mode) override;
  bool ReleaseAdapter(uint32_t adapter) override;
  bool SetPacketEvent(uint32_t adapter, platform::Event* event) override;
  bool SetAdapterValue(AdapterValueBlock& block) override;
  bool QueryAdapterValue(AdapterValueBlock& block) override;
  bool SetAdapterChangeEvent(platform::Event* event) override;

 private:
  struct Reader;
  // Sets the event when it can deliver; the caller holds mutex_.
  void SignalWhenReady();

  std::string adapter_name_;
  std::string error_;
  std::mutex mutex_;
  std::unique_ptr<Reader> reader_;
  platform::Event* event_ = nullptr;
  std::atomic<uint32_t> mode_{kCaptureModeStop};
  uint32_t packet_filter_ = kDefaultPacketFilter;
};

}  // namespace capture
