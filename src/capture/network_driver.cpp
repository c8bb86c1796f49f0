#include "capture/network_driver.h"

#include <cstring>

#include "base/byte_codec.h"
#include "capture/pcap_driver.h"
#include "capture/replay_driver.h"
#ifdef _WIN32
#include "capture/device_driver.h"
#endif

namespace capture {

using base::GetU32;
using base::PutU32;

int GetAdapterCount(const AdapterList& list) {
  uint32_t count = GetU32(list);
  return count > static_cast<uint32_t>(kMaxAdapters) ? kMaxAdapters : static_cast<int>(count);
}

AdapterEntry GetAdapterEntry(const AdapterList& list, int index) {
  AdapterEntry entry;
  entry.name =
      base::GetText(list + kAdapterNameOffset + kAdapterNameBytes * index, kAdapterNameBytes);
  entry.handle = GetU32(list + kAdapterHandleOffset + 4 * index);
  entry.medium = GetU32(list + kAdapterMediumOffset + 4 * index);
  std::memcpy(entry.address, list + kAdapterAddressOffset + kMacAddressBytes * index,
              kMacAddressBytes);
  return entry;
}

void PutAdapterEntry(AdapterList& list, int index, const AdapterEntry& entry) {
  base::PutText(list + kAdapterNameOffset + kAdapterNameBytes * index, kAdapterNameBytes,
                entry.name);
  PutU32(list + kAdapterHandleOffset + 4 * index, entry.handle);
  PutU32(list + kAdapterMediumOffset + 4 * index, entry.medium);
  std::memcpy(list + kAdapterAddressOffset + kMacAddressBytes * index, entry.address,
              kMacAddressBytes);
}

void PutAdapterCount(AdapterList& list, uint32_t count) {
  PutU32(list, count);
}

ReceiveHeader GetReceiveHeader(const uint8_t* buffer) {
  ReceiveHeader header;
  header.seconds = GetU32(buffer);
  header.microseconds = GetU32(buffer + 4);
  header.captured_bytes = GetU32(buffer + 8);
  header.original_bytes = GetU32(buffer + 12);
  return header;
}

void PutReceiveHeader(uint8_t* buffer, const ReceiveHeader& header) {
  PutU32(buffer, header.seconds);
  PutU32(buffer + 4, header.microseconds);
  PutU32(buffer + 8, header.captured_bytes);
  PutU32(buffer + 12, header.original_bytes);
  PutU32(buffer + 16, 0);
}

AdapterValue GetAdapterValue(const AdapterValueBlock& block) {
  AdapterValue value;
  value.adapter = GetU32(block);
  value.object_id = GetU32(block + 4);
  value.length = GetU32(block + 8);
  value.value = GetU32(block + 12);
  return value;
}

void PutAdapterValue(AdapterValueBlock& block, const AdapterValue& value) {
  PutU32(block, value.adapter);
  PutU32(block + 4, value.object_id);
  PutU32(block + 8, value.length);
  PutU32(block + 12, value.value);
}

bool QueryPacketFilter(NetworkDriver& driver, uint32_t adapter, uint32_t& value) {
  AdapterValueBlock block;
  PutAdapterValue(block, {adapter, kPacketFilterObject, 4, 0});
  if (!driver.QueryAdapterValue(block)) return false;
  AdapterValue answer = GetAdapterValue(block);
  if (answer.length != 4) return false;
  value = answer.value;
  return true;
}

bool SetPacketFilter(NetworkDriver& driver, uint32_t adapter, uint32_t value) {
  AdapterValueBlock block;
  PutAdapterValue(block, {adapter, kPacketFilterObject, 4, value});
  if (!driver.SetAdapterValue(block)) return false;
  return GetAdapterValue(block).length == 4;
}

std::unique_ptr<NetworkDriver> CreateNetworkDriver(const std::string& replay_file, bool paced,
                                                   std::string* replay_error) {
  if (!replay_file.empty()) {
    auto replay = std::make_unique<ReplayDriver>(paced);
    if (!replay->Open(replay_file)) {
      if (replay_error) *replay_error = replay->LastError();
      platform::DebugOutput("Flowtab: " + replay_file +
                            " could not be played: " + replay->LastError());
      return nullptr;
    }
    return replay;
  }
#ifdef _WIN32
  if (auto device = OpenDeviceDriver()) return device;
#endif
  auto pcap = std::make_unique<PcapDriver>();
  if (!pcap->Open()) return nullptr;
  return pcap;
}

int NetworkDriver::ReadPackets(uint32_t adapter, uint8_t* buffers, int max_count) {
  int count = 0;
  ReadRequest request;
  request.adapter = adapter;
  while (count < max_count) {
    request.buffer = buffers + static_cast<size_t>(count) * kReceiveBufferBytes;
    if (!ReadPacket(request)) break;
    ++count;
  }
  return count;
}

bool NetworkDriver::QueryDroppedPackets(uint32_t, uint64_t&) {
  return false;
}

}  // namespace capture
