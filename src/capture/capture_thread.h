// One capture thread per monitored interface: it drains the packet source after
// every signal, decodes each frame and hands the IPv4 packets to the packet sink.
// Start and stop run on the user-interface thread.
#pragma once

#include <cstdint>

#include "capture/interface_list.h"
#include "capture/packet.h"

namespace capture {

inline constexpr int kMaxMonitoredInterfaces = 16;
inline constexpr uint32_t kCaptureStopLimitMs = 5000;

// The interfaces the user chose: the CRC-32 of each one's name and its mode
// (0 local traffic, 1 all traffic on the network), in stored order.
struct MonitoredInterfaces {
  int count = 0;  // at most kMaxMonitoredInterfaces are used
  uint32_t ids[kMaxMonitoredInterfaces] = {};
  uint8_t modes[kMaxMonitoredInterfaces] = {};
};

// Where every decoded packet goes; called on the capture threads, at the same time
// as each other. The packet's frame points into the thread's receive buffer and is
// valid only during the call. Null drops the packets.
using PacketSink = void (*)(const Interface& entry, const Packet& packet);
void SetPacketSink(PacketSink sink);
// The same for every batch the thread read at once (1 to kCaptureBatch packets,
// in order); when set, it takes the packets in place of the single sink.
using PacketBatchSink = void (*)(const Interface& entry, const Packet* packets, int count);
void SetPacketBatchSink(PacketBatchSink sink);

// Capture in local mode ("only local traffic") counts only the interface's own
// frames, whatever the card's promiscuous state (another program may have set it):
// those sent from or to its MAC address and those sent to a group address
// (broadcast, multicast). An interface without a known MAC address (all zeros:
// loopback, a replay, a backend that names none) keeps every frame.
bool HasKnownMac(const Interface& entry);
bool IsOwnFrame(const uint8_t* frame, uint32_t captured, const uint8_t* mac);

// Stops capture on every entry of Interfaces(), then starts it on each monitored
// one found by the CRC-32 of its name, and on every adapter of a recorded capture
// that the settings leave out (in local mode). Failures are not reported.
void StartMonitoring(const MonitoredInterfaces& monitored);
// Starts capture on entry index (stopping it first when it runs). False, with the
// entry stopped, when the adapter refuses its filter, event or capture mode.
bool StartCapture(int index, bool all_traffic);
// Stops entry index; nothing when it is not capturing. A thread that has not ended
// within limit_ms is ended forcibly, or abandoned where that cannot be done.
void StopCapture(int index, uint32_t limit_ms = kCaptureStopLimitMs);
void StopAllCapture();

}  // namespace capture
