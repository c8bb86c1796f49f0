// A packet source on the system's pcap library, loaded at run time: "wpcap.dll" on
// Windows (and Wine, which maps it onto the host's libpcap), "libpcap.so.0.8"
// elsewhere. Each capturing adapter has a small watcher thread that blocks in the
// library's read until a packet comes, so nothing wakes it while the device is idle
// (a stop ends the read with pcap_breakloop; the library's own wait handle is not
// used, since some implementations do not have a working one). It keeps the
// packets, cut to the headers the decoder reads, in a ring the capture thread takes
// them from in batches without a lock between the two, and sets the adapter's event
// only when the reader has caught up: the event lives in process memory, so the
// hand-off costs no system object. A close keeps what the ring still holds for the
// reader, so a stop or a reopening loses nothing the library handed over. Every
// thread of the driver holds what it uses (the library, its adapter, its own
// capture handle and ring), so one that is stuck in the library past the stop limit
// is left to finish on its own and can never reach freed state, not even after the
// driver is gone.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/network_driver.h"
#include "platform/platform.h"

namespace capture {

class PcapDriver : public NetworkDriver {
 public:
  // Adapters the driver ever listed keep their handle for its lifetime.
  static constexpr int kMaxKnownAdapters = 64;

  // How long a stop waits for a watcher thread before leaving it behind.
  static constexpr uint32_t kStopLimitMs = 5000;

  explicit PcapDriver(uint32_t stop_limit_ms = kStopLimitMs);
  ~PcapDriver() override;
  PcapDriver(const PcapDriver&) = delete;
  PcapDriver& operator=(const PcapDriver&) = delete;

  // Loads the library; false when it or one of the functions used is missing.
  bool Open();
  bool Open(const std::string& library_name);

  bool ListAdapters(AdapterList& list) override;
  bool ReadPacket(const ReadRequest& request) override;
  int ReadPackets(uint32_t adapter, uint8_t* buffers, int max_count) override;
  // What the library dropped for want of room, over every opening of the device,
  // as of the watcher's last reading (at most every half second while packets
  // flow, and at each close). False when the library cannot tell.
  bool QueryDroppedPackets(uint32_t adapter, uint64_t& dropped) override;
  bool SetCaptureMode(uint32_t adapter, uint32_t mode) override;
  bool ReleaseAdapter(uint32_t adapter) override;
  bool SetPacketEvent(uint32_t adapter, platform::Event* event) override;
  bool SetAdapterValue(AdapterValueBlock& block) override;
  bool QueryAdapterValue(AdapterValueBlock& block) override;
  bool SetAdapterChangeEvent(platform::Event* event) override;

  // The library's last complaint when opening a device failed.
  std::string LastError() const;

  struct Library;
  struct Adapter;
  struct Watch;
  struct ChangeWatch;

 private:
  Adapter* Find(uint32_t handle) const;
  bool OpenCapture(Adapter& adapter);
  void CloseCapture(Adapter& adapter);
  // Reopens a live capture whose promiscuous wish changed.
  bool ApplyPromiscuity(Adapter& adapter);
  void StopChangeWatch();

  const uint32_t stop_limit_ms_;
  std::shared_ptr<Library> library_;
  std::array<std::atomic<Adapter*>, kMaxKnownAdapters> adapters_{};
  std::vector<std::shared_ptr<Adapter>> owned_adapters_;
  mutable std::mutex error_mutex_;
  std::string last_error_;

  // The adapter-change watch: a slow poll of the device list, on state of its own.
  std::shared_ptr<ChangeWatch> change_watch_;
  std::unique_ptr<platform::Thread> change_thread_;
};

}  // namespace capture
