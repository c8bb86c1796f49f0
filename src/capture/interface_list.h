// The network interfaces the packet source can capture on, the session with that
// source, and the watch on its adapter-change signal.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/growable_array.h"
#include "capture/network_driver.h"
#include "platform/platform.h"

namespace capture {

inline constexpr int kInterfaceNameBytes = 260;
inline constexpr int kInterfaceTitleBytes = 260;
inline constexpr int kMaxInterfaces = kMaxAdapters;
inline constexpr uint32_t kAdapterChangeNotice = 0x8003;
// Packets a capture thread takes from the source in one read.
inline constexpr int kCaptureBatch = 64;

// The part of an entry that its capture thread uses. It lives apart from the
// record, so that copies of the record (the list stores by value) share one event,
// one flag and one buffer, and so that it stays put while the thread runs. The
// thread holds it too: one abandoned at a stop keeps it, and the entry goes on
// with a new one.
struct CaptureState {
  platform::Event packet_event{true};  // manual reset, created clear
  std::atomic<bool> capturing{false};
  // Packets read from the source since this capture started (the metrics' count).
  std::atomic<uint64_t> packets_read{0};
  platform::Thread thread;
  uint8_t batch_buffer[kCaptureBatch * kReceiveBufferBytes] = {};  // kCaptureBatch of them
};

struct Interface {
  char name[kInterfaceNameBytes] = {};  // the driver's adapter name
  uint32_t adapter_handle = 0;
  char title[kInterfaceTitleBytes] = {};  // readable name; empty until found
  uint8_t mac_address[kMacAddressBytes] = {};
  uint32_t medium = kMedium8023;
  bool all_traffic = false;          // captures everything on the network
  uint32_t saved_packet_filter = 0;  // the adapter's filter before our first change
  // Packets the session lost for this adapter, as of the last ReportDroppedPackets.
  uint64_t dropped_packets = 0;
  // The session the entry came from; shared with the capture thread, so the
  // session outlives a thread that had to be abandoned in one of its calls.
  std::shared_ptr<NetworkDriver> driver;
  std::shared_ptr<CaptureState> capture;

  bool IsCapturing() const { return capture && capture->capturing.load(); }
  bool IsWan() const { return medium == kMediumWan; }
};

using InterfaceList = base::GrowableArray<Interface>;

// The program's interface list, in the order of the driver's adapter list.
InterfaceList& Interfaces();
// The open session, or null.
NetworkDriver* Session();

// Opens the session (a recorded file when replay_file is not empty, paced or not),
// loads the IP helper where the system has it, and starts the adapter-change
// notification. False when no packet source opens.
bool OpenNetworkDriver(const std::string& replay_file = {}, bool paced = false);
// Why the last OpenNetworkDriver could not play its recorded file (empty when it
// could, or was given none).
const std::string& ReplayError();
// The same on a packet source made by the caller; false when driver is null.
bool OpenNetworkDriver(std::shared_ptr<NetworkDriver> driver);
// Rebuilds Interfaces() from the session's adapter list, finds the titles and
// refreshes this computer's addresses. 0, or -1 when the adapter list cannot be
// read (the list is then empty).
int EnumerateInterfaces();
// Reads each entry's dropped_packets from its session and writes a log line for
// every entry that has lost any; how many have.
int ReportDroppedPackets();
// Stops any capture still running, closes every entry's event and empties the list.
void FreeInterfaces();
// Stops the notification, closes the session and unloads the IP helper.
void CloseNetworkDriver();

// Appends the adapters that driver lists to list, each with a new clear packet
// event and driver as its session. 0, or -1 when the list cannot be read.
int AppendInterfaces(const std::shared_ptr<NetworkDriver>& driver, InterfaceList& list);

// Called on the notification thread for each adapter-change signal (the program
// hands the notice to its main window). It must not wait for the user-interface
// thread: that thread may be waiting for the notification thread to end, so a
// posted message serves where a sent one could stall the stop.
void SetAdapterChangeCallback(void (*callback)());
// Called after every enumeration to rebuild this computer's address list.
void SetLocalAddressRefresh(void (*refresh)());

}  // namespace capture
