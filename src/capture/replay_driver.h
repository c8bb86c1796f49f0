// A packet source that plays a capture file (pcap, or pcapng with its section
// header, interface description, enhanced and simple packet blocks) once, as one
// Ethernet adapter.
// Unpaced, packets are handed out as fast as they are read. Paced, a packet is
// handed out once as much time has passed since the capture's first packet went
// out as its time stamp lies after that packet's (at once when it lies before), so
// a recording plays at the speed it was made; a timer thread of the driver's sets
// the event as each packet falls due. A capture started again after a stop goes on
// from the packet where the last one stopped, with that packet as its first. At
// the end of the file the adapter has nothing more and its event is never set
// again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture/network_driver.h"
#include "platform/platform.h"

namespace capture {

class ReplayDriver : public NetworkDriver {
 public:
  static constexpr uint32_t kAdapterHandle = 1;
  static constexpr const char* kAdapterName = "Replay";

  // Paced or as fast as it reads; see above.
  explicit ReplayDriver(bool paced = false);
  ~ReplayDriver() override;

  // Opens the file and reads its header: both byte orders, microsecond and
  // nanosecond time stamps (pcapng: any resolution), and the link types of
  // link_frame.h. A pcapng file is judged by its first interface; later packets of
  // an interface whose link type cannot be read are skipped.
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
  bool IsRecording() const override { return true; }

 private:
  struct Reader;
  struct Play;
  // Open's second half for a pcapng file, its first 24 bytes in header.
  bool OpenPcapng(std::unique_ptr<Reader> reader, const uint8_t* header,
                  const std::string& adapter_name);
  // Starts the timer thread unless it runs; false when it cannot start.
  bool StartTimer();
  // Ends the timer thread and waits for it; the caller holds no lock.
  void StopTimer();

  std::string adapter_name_;
  std::string error_;
  // Shared with the timer thread, which holds it for as long as it runs.
  const std::shared_ptr<Play> play_;
  platform::Thread timer_;
};

}  // namespace capture
