#include "capture/replay_driver.h"

#include <cstring>

#include "capture/link_frame.h"

namespace capture {
namespace {

constexpr uint32_t kMagicMicroseconds = 0xA1B2C3D4;
constexpr uint32_t kMagicNanoseconds = 0xA1B23C4D;
constexpr uint32_t kFileHeaderBytes = 24;
constexpr uint32_t kRecordHeaderBytes = 16;
// A record claiming more than this is taken as a damaged file, not skipped.
constexpr uint32_t kLargestRecordBytes = 16u << 20;
// Enough of a record to make the frame: the widest link header plus 1514 bytes.
constexpr uint32_t kKeptRecordBytes = kMaxFrameBytes + 16;

uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

}  // namespace

// Reads the file through a buffer of its own, so playing costs no allocation and
// few system calls per packet.
struct ReplayDriver::Reader {
  static constexpr uint32_t kBufferBytes = 64 * 1024;

  platform::File file;
  bool swapped = false;
  bool nanoseconds = false;
  int link_type = 0;
  bool at_end = false;
  uint8_t buffer[kBufferBytes];
  uint32_t buffered = 0;
  uint32_t position = 0;
  uint8_t record[kKeptRecordBytes];

  // Copies bytes into target (or drops them when target is null); false at the
  // end of the file or on a read error.
  bool Take(uint8_t* target, uint32_t bytes) {
    while (bytes > 0) {
      if (position == buffered) {
        int64_t got = file.Read(buffer, kBufferBytes);
        if (got <= 0) return false;
        buffered = static_cast<uint32_t>(got);
        position = 0;
      }
      uint32_t step = buffered - position < bytes ? buffered - position : bytes;
      if (target) {
        std::memcpy(target, buffer + position, step);
        target += step;
      }
      position += step;
      bytes -= step;
    }
    return true;
  }

  uint32_t Field(const uint8_t* p) const {
    uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return swapped ? Swap32(v) : v;
  }

  // The next record into receive_buffer; sets at_end when there is none.
  bool Next(uint8_t* receive_buffer) {
    while (!at_end) {
      uint8_t header[kRecordHeaderBytes];
      if (!Take(header, kRecordHeaderBytes)) break;
      uint32_t seconds = Field(header);
      uint32_t fraction = Field(header + 4);
      uint32_t captured = Field(header + 8);
      uint32_t original = Field(header + 12);
      if (captured > kLargestRecordBytes) break;
      uint32_t kept = captured < kKeptRecordBytes ? captured : kKeptRecordBytes;
      if (!Take(record, kept) || !Take(nullptr, captured - kept)) break;
      uint32_t microseconds = nanoseconds ? fraction / 1000 : fraction;
      // A record too short for its link header carries nothing to count.
      if (StoreFrame(link_type, record, kept, original, seconds, microseconds, receive_buffer))
        return true;
    }
    at_end = true;
    return false;
  }
};

ReplayDriver::ReplayDriver() = default;
ReplayDriver::~ReplayDriver() = default;

bool ReplayDriver::Open(const std::string& path, const std::string& adapter_name) {
  std::lock_guard<std::mutex> lock(mutex_);
  reader_.reset();
  auto reader = std::make_unique<Reader>();
  reader->file = platform::File::OpenRead(path);
  if (!reader->file.IsOpen()) {
    error_ = "cannot open " + path;
    return false;
  }
  uint8_t header[kFileHeaderBytes];
  if (!reader->Take(header, kFileHeaderBytes)) {
    error_ = "no pcap file header";
    return false;
  }
  uint32_t magic = reader->Field(header);
  if (magic == Swap32(kMagicMicroseconds) || magic == Swap32(kMagicNanoseconds)) {
    reader->swapped = true;
    magic = Swap32(magic);
  }
  if (magic != kMagicMicroseconds && magic != kMagicNanoseconds) {
    error_ = "not a pcap file";
    return false;
  }
  reader->nanoseconds = magic == kMagicNanoseconds;
  // Major and minor version are two 16-bit fields; the major one comes first.
  uint32_t version = reader->Field(header + 4);
  uint32_t major = reader->swapped ? version >> 16 : version & 0xFFFF;
  if (major != 2) {
    error_ = "unknown pcap version";
    return false;
  }
  // The link type sits in the low 16 bits; the upper ones may carry flags.
  reader->link_type = static_cast<int>(reader->Field(header + 20) & 0xFFFF);
  if (!IsSupportedLinkType(reader->link_type)) {
    error_ = "unsupported link type";
    return false;
  }
  reader_ = std::move(reader);
  adapter_name_ = adapter_name;
  error_.clear();
  return true;
}

bool ReplayDriver::ListAdapters(AdapterList& list) {
  std::memset(list, 0, kAdapterListBytes);
  AdapterEntry entry;
  entry.name = adapter_name_;
  entry.handle = kAdapterHandle;
  entry.medium = kMedium8023;
  PutAdapterEntry(list, 0, entry);
  PutAdapterCount(list, 1);
  return true;
}

bool ReplayDriver::ReadPacket(const ReadRequest& request) {
  if (request.adapter != kAdapterHandle || !request.buffer) return false;
  if (mode_.load() == kCaptureModeStop) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return reader_ && reader_->Next(request.buffer);
}

void ReplayDriver::SignalWhenReady() {
  if (event_ && mode_.load() != kCaptureModeStop && reader_ && !reader_->at_end) event_->Set();
}

bool ReplayDriver::SetCaptureMode(uint32_t adapter, uint32_t mode) {
  if (adapter != kAdapterHandle) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  mode_.store(mode);
  SignalWhenReady();
  return true;
}

bool ReplayDriver::ReleaseAdapter(uint32_t adapter) {
  if (adapter != kAdapterHandle) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // The place in the file is kept: a later capture goes on from there.
  mode_.store(kCaptureModeStop);
  event_ = nullptr;
  return true;
}

bool ReplayDriver::SetPacketEvent(uint32_t adapter, platform::Event* event) {
  if (adapter != kAdapterHandle) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  event_ = event;
  SignalWhenReady();
  return true;
}

bool ReplayDriver::SetAdapterValue(AdapterValueBlock& block) {
  AdapterValue request = GetAdapterValue(block);
  if (request.adapter != kAdapterHandle || request.object_id != kPacketFilterObject ||
      request.length != 4)
    return false;
  std::lock_guard<std::mutex> lock(mutex_);
  packet_filter_ = request.value;
  return true;
}

bool ReplayDriver::QueryAdapterValue(AdapterValueBlock& block) {
  AdapterValue request = GetAdapterValue(block);
  if (request.adapter != kAdapterHandle || request.object_id != kPacketFilterObject ||
      request.length != 4)
    return false;
  std::lock_guard<std::mutex> lock(mutex_);
  request.value = packet_filter_;
  PutAdapterValue(block, request);
  return true;
}

// A recorded file has a fixed set of adapters: the event is accepted and never set.
bool ReplayDriver::SetAdapterChangeEvent(platform::Event* /*event*/) {
  return true;
}

}  // namespace capture
