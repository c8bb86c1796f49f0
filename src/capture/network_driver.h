// The session with a packet source. Every backend speaks the same eight control
// operations with the same buffer layouts, so the capture threads and the interface
// list neither know nor care whether packets come from the capture device, from a
// pcap library or from a recorded file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace capture {

// Control codes: device type 0x8300, buffered, any access.
inline constexpr uint32_t kListAdaptersCode = 0x830020C4;
inline constexpr uint32_t kReadPacketCode = 0x830020D0;
inline constexpr uint32_t kSetCaptureModeCode = 0x830020D4;
inline constexpr uint32_t kReleaseAdapterCode = 0x830020D8;
inline constexpr uint32_t kSetPacketEventCode = 0x830020DC;
inline constexpr uint32_t kSetAdapterValueCode = 0x830020E0;
inline constexpr uint32_t kQueryAdapterValueCode = 0x830020E4;
inline constexpr uint32_t kSetAdapterChangeEventCode = 0x830020E8;

// The adapter list: count at 0, then per entry i < 32 a zero-terminated name at
// 4 + 256 i, the handle at 8196 + 4 i, the medium at 8332 + 4 i and the 6-byte
// hardware address at 8644 + 6 i.
inline constexpr uint32_t kAdapterListBytes = 8900;
inline constexpr int kMaxAdapters = 32;
inline constexpr uint32_t kAdapterNameOffset = 4;
inline constexpr uint32_t kAdapterNameBytes = 256;
inline constexpr uint32_t kAdapterHandleOffset = 8196;
inline constexpr uint32_t kAdapterMediumOffset = 8332;
inline constexpr uint32_t kAdapterAddressOffset = 8644;
inline constexpr uint32_t kMacAddressBytes = 6;

// NDIS media.
inline constexpr uint32_t kMedium8023 = 0;
inline constexpr uint32_t kMediumWan = 3;

// The receive buffer: a 20-byte header, then the Ethernet II frame from its
// destination address on, cut to 1514 bytes.
inline constexpr uint32_t kReceiveBufferBytes = 1534;
inline constexpr uint32_t kReceiveHeaderBytes = 20;
inline constexpr uint32_t kMaxFrameBytes = 1514;

// Capture modes.
inline constexpr uint32_t kCaptureModeStop = 0;
inline constexpr uint32_t kCaptureModeLocal = 12;
inline constexpr uint32_t kCaptureModeAll = 92;

// Set and query adapter value: a 16-byte block of adapter handle, object id,
// value length (4) and value, sent and received back.
inline constexpr uint32_t kAdapterValueBytes = 16;
inline constexpr uint32_t kPacketFilterObject = 0x0001010E;  // OID_GEN_CURRENT_PACKET_FILTER
inline constexpr uint32_t kPacketTypePromiscuous = 0x20;
// Directed, multicast and broadcast: what an adapter filters for when nobody has
// changed it.
inline constexpr uint32_t kDefaultPacketFilter = 0x0B;

using AdapterList = uint8_t[kAdapterListBytes];
using AdapterValueBlock = uint8_t[kAdapterValueBytes];

struct AdapterEntry {
  std::string name;
  uint32_t handle = 0;
  uint32_t medium = kMedium8023;
  uint8_t address[kMacAddressBytes] = {};
};

// Count of the list, limited to the 32 entries it has room for.
int GetAdapterCount(const AdapterList& list);
AdapterEntry GetAdapterEntry(const AdapterList& list, int index);
// Writes entry index (< 32); the name is cut to 255 characters.
void PutAdapterEntry(AdapterList& list, int index, const AdapterEntry& entry);
void PutAdapterCount(AdapterList& list, uint32_t count);

// The receive buffer's header as our backends write it.
struct ReceiveHeader {
  uint32_t seconds = 0;
  uint32_t microseconds = 0;
  uint32_t captured_bytes = 0;  // frame bytes in the buffer, at most 1514
  uint32_t original_bytes = 0;  // frame length on the wire
};
ReceiveHeader GetReceiveHeader(const uint8_t* buffer);
void PutReceiveHeader(uint8_t* buffer, const ReceiveHeader& header);

struct AdapterValue {
  uint32_t adapter = 0;
  uint32_t object_id = 0;
  uint32_t length = 4;
  uint32_t value = 0;
};
AdapterValue GetAdapterValue(const AdapterValueBlock& block);
void PutAdapterValue(AdapterValueBlock& block, const AdapterValue& value);

// What the read-packet operation is given: the adapter and where its packet goes
// (kReceiveBufferBytes bytes).
struct ReadRequest {
  uint32_t adapter = 0;
  uint8_t* buffer = nullptr;
};

// All operations return success. Events are the caller's and must outlive their
// registration; null removes one. ReadPacket is called by capture threads, one
// per adapter, at the same time as each other; the others by one control thread.
class NetworkDriver {
 public:
  virtual ~NetworkDriver() = default;

  virtual bool ListAdapters(AdapterList& list) = 0;
  // Fills request.buffer with the next waiting packet; false when none waits.
  virtual bool ReadPacket(const ReadRequest& request) = 0;
  // Up to max_count waiting packets into consecutive receive buffers of
  // kReceiveBufferBytes each; how many. Backends that can hand over many at once
  // for one lock override it; this one reads them one by one.
  virtual int ReadPackets(uint32_t adapter, uint8_t* buffers, int max_count);
  // Packets the source lost for the adapter since it was first opened (kept
  // across stops and starts); false when the source cannot tell.
  virtual bool QueryDroppedPackets(uint32_t adapter, uint64_t& dropped);
  virtual bool SetCaptureMode(uint32_t adapter, uint32_t mode) = 0;
  virtual bool ReleaseAdapter(uint32_t adapter) = 0;
  // The event is set while packets wait for the adapter.
  virtual bool SetPacketEvent(uint32_t adapter, platform::Event* event) = 0;
  virtual bool SetAdapterValue(AdapterValueBlock& block) = 0;
  virtual bool QueryAdapterValue(AdapterValueBlock& block) = 0;
  // The event is set when the adapters change.
  virtual bool SetAdapterChangeEvent(platform::Event* event) = 0;
  // A recorded capture rather than a network: asked for explicitly, so it is
  // counted whatever the settings monitor.
  virtual bool IsRecording() const { return false; }
};

// The packet filter through set and query adapter value; both need success and
// the value length coming back unchanged.
bool QueryPacketFilter(NetworkDriver& driver, uint32_t adapter, uint32_t& value);
bool SetPacketFilter(NetworkDriver& driver, uint32_t adapter, uint32_t value);

// The packet source for this run: the recorded file when one is given (played at
// its recorded pace when paced), else the capture device (Windows), else the pcap
// library. Null when none opens; for a recorded file that cannot be played, why is
// in replay_error when given.
std::unique_ptr<NetworkDriver> CreateNetworkDriver(const std::string& replay_file,
                                                   bool paced = false,
                                                   std::string* replay_error = nullptr);

}  // namespace capture
