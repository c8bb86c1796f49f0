#include "capture/replay_driver.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/record_name.h"
#include "base/thread_wait.h"
#include "capture/link_frame.h"

namespace capture {
namespace {

constexpr uint32_t kMagicMicroseconds = 0xA1B2C3D4;
constexpr uint32_t kMagicNanoseconds = 0xA1B23C4D;
// pcapng: the section header block's type (the same in both byte orders) and the
// byte-order magic inside it.
constexpr uint32_t kBlockSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint32_t kBlockInterface = 1;
constexpr uint32_t kBlockSimplePacket = 3;
constexpr uint32_t kBlockEnhancedPacket = 6;
constexpr uint32_t kOptionTimeResolution = 9;
// Interfaces of one section that are remembered; packets of later ones are skipped.
constexpr size_t kMaxNgInterfaces = 256;
constexpr uint32_t kFileHeaderBytes = 24;
constexpr uint32_t kRecordHeaderBytes = 16;
// A record claiming more than this is taken as a damaged file, not skipped.
constexpr uint32_t kLargestRecordBytes = 16u << 20;
// Enough of a record to make the frame: the widest link header plus 1514 bytes.
constexpr uint32_t kKeptRecordBytes = kMaxFrameBytes + 16;
// The timer thread only ever waits on its own event or briefly for the mutex.
constexpr uint32_t kTimerStopLimitMs = 5000;

uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

std::string LinkTypeError(int link_type) {
  return "its link type " + std::to_string(link_type) + " is not one this program reads";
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

  // pcapng: the current section's interfaces, in the order they were described.
  struct NgInterface {
    int link_type = 0;
    uint64_t units_per_second = 1000000;
  };
  bool pcapng = false;
  std::vector<NgInterface> interfaces;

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

  uint16_t Field16(const uint8_t* p) const {
    uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return swapped ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
  }

  uint32_t Field(const uint8_t* p) const {
    uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return swapped ? Swap32(v) : v;
  }

  // The next record into receive_buffer; sets at_end when there is none.
  bool Next(uint8_t* receive_buffer) {
    if (pcapng) return NextBlockPacket(receive_buffer);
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

  // ---- pcapng ----

  // The next block's type and the bytes of its body (between the 8-byte head and
  // the 4-byte trailing length); false at the end or at a damaged length. A
  // section header sets the byte order for itself and what follows; one of a
  // format version this reader does not know is an end too, since its blocks may
  // not mean what they say here.
  bool NextBlock(uint32_t& type, uint32_t& body_bytes) {
    uint8_t head[8];
    if (!Take(head, 8)) return false;
    type = Field(head);
    uint32_t total = Field(head + 4);
    if (type == kBlockSectionHeader) {
      uint8_t order[4];
      if (!Take(order, 4)) return false;
      const uint32_t magic = Field(order);
      if (magic == Swap32(kByteOrderMagic)) {
        swapped = !swapped;
        total = Swap32(total);
      } else if (magic != kByteOrderMagic) {
        return false;
      }
      if (total < 28 || total % 4 != 0 || total > kLargestRecordBytes) return false;
      uint8_t version[4];
      if (!Take(version, 4) || Field16(version) != 1) return false;
      body_bytes = total - 20;  // the byte-order magic and the version were taken already
      interfaces.clear();
      return true;
    }
    if (total < 12 || total % 4 != 0 || total > kLargestRecordBytes) return false;
    body_bytes = total - 12;
    return true;
  }

  // Reads an interface description block's body.
  bool ReadInterface(uint32_t body_bytes) {
    const uint32_t kept = body_bytes < kKeptRecordBytes ? body_bytes : kKeptRecordBytes;
    if (body_bytes < 8 || !Take(record, kept) || !Take(nullptr, body_bytes - kept + 4))
      return false;
    NgInterface described;
    described.link_type = Field16(record);
    // Options: code, length, value padded to 4 bytes; the time resolution is a
    // power of ten, or of two when its top bit is set.
    for (uint32_t at = 8; at + 4 <= kept;) {
      const uint16_t code = Field16(record + at);
      const uint16_t length = Field16(record + at + 2);
      if (code == 0) break;
      if (code == kOptionTimeResolution && length >= 1 && at + 5 <= kept) {
        const uint8_t resolution = record[at + 4];
        const uint32_t exponent = resolution & 0x7F;
        uint64_t units = 1;
        const uint64_t base = (resolution & 0x80) ? 2 : 10;
        for (uint32_t i = 0; i < exponent && units <= UINT64_MAX / base; ++i) units *= base;
        described.units_per_second = units;
      }
      at += 4 + ((length + 3u) & ~3u);
    }
    if (interfaces.size() < kMaxNgInterfaces) interfaces.push_back(described);
    return true;
  }

  // The next packet block into receive_buffer, past the blocks that carry none.
  bool NextBlockPacket(uint8_t* receive_buffer) {
    while (!at_end) {
      uint32_t type = 0, body = 0;
      if (!NextBlock(type, body)) break;
      if (type == kBlockInterface) {
        if (!ReadInterface(body)) break;
        continue;
      }
      uint32_t fields = 0;  // bytes before the packet data
      uint32_t interface = 0, captured = 0, original = 0;
      uint64_t stamp = 0;
      uint8_t head[20];
      if (type == kBlockEnhancedPacket && body >= 20) {
        fields = 20;
        if (!Take(head, fields)) break;
        interface = Field(head);
        stamp = uint64_t{Field(head + 4)} << 32 | Field(head + 8);
        captured = Field(head + 12);
        original = Field(head + 16);
      } else if (type == kBlockSimplePacket && body >= 4 && !interfaces.empty()) {
        fields = 4;
        if (!Take(head, fields)) break;
        original = Field(head);
        captured = original;
      } else {
        if (!Take(nullptr, body + 4)) break;  // a block that carries no packet
        continue;
      }
      if (captured > body - fields) captured = body - fields;
      const uint32_t kept = captured < kKeptRecordBytes ? captured : kKeptRecordBytes;
      if (!Take(record, kept) || !Take(nullptr, body - fields - kept + 4)) break;
      if (interface >= interfaces.size()) continue;  // no interface described for it
      const NgInterface& from = interfaces[interface];
      const uint64_t units = from.units_per_second == 0 ? 1 : from.units_per_second;
      const uint64_t part = stamp % units;
      const uint64_t microseconds =
          units <= 1000000000000ull ? part * 1000000 / units : part / (units / 1000000);
      if (StoreFrame(from.link_type, record, kept, original, static_cast<uint32_t>(stamp / units),
                     static_cast<uint32_t>(microseconds), receive_buffer))
        return true;
    }
    at_end = true;
    return false;
  }
};

// Everything the capture thread, the control thread and the timer thread share,
// under mutex.
struct ReplayDriver::Play {
  explicit Play(bool is_paced) : paced(is_paced) {}

  const bool paced;
  std::mutex mutex;
  std::unique_ptr<Reader> reader;
  platform::Event* event = nullptr;
  std::atomic<uint32_t> mode{kCaptureModeStop};
  uint32_t packet_filter = kDefaultPacketFilter;

  // Paced play reads one packet ahead, so that its time stamp is known before it
  // is handed out.
  bool has_next = false;
  int64_t next_stamp_us = 0;
  uint8_t next[kReceiveBufferBytes];
  // The capture's first packet: the others keep their distance from it.
  bool has_base = false;
  int64_t base_stamp_us = 0;
  uint64_t base_tick_ms = 0;
  // The event was set for the packet that is due; the timer waits until a read
  // finds the next one not yet due, which clears this and wakes it.
  bool signalled = false;
  // The timer thread sleeps on wake until what it waits for may have changed, and
  // ends once timer_generation is no longer the one it was started with.
  platform::Event wake{false};
  uint32_t timer_generation = 0;

  bool Capturing() const { return mode.load() != kCaptureModeStop; }

  // The next packet of a paced play, read ahead; false at the end of the file.
  bool Peek() {
    if (!has_next && reader && !reader->at_end && reader->Next(next)) {
      ReceiveHeader header = GetReceiveHeader(next);
      next_stamp_us = static_cast<int64_t>(header.seconds) * 1000000 + header.microseconds;
      has_next = true;
    }
    return has_next;
  }

  // The tick from which the peeked packet may go out.
  uint64_t DueTick() const {
    if (!has_base) return 0;
    int64_t offset_us = next_stamp_us - base_stamp_us;
    if (offset_us <= 0) return 0;
    // The base tick was read up to a millisecond after the tick began, so one more
    // than the rounded-up offset keeps a packet from going out early.
    return base_tick_ms + static_cast<uint64_t>((offset_us + 999) / 1000) + 1;
  }

  // A new capture or a new event: the first packet is due at once again.
  void Restart() {
    has_base = false;
    signalled = false;
    wake.Set();
  }

  // Sets the event when a packet can go out now. Paced, a packet not yet due
  // is left to the timer.
  void SignalWhenReady() {
    if (!event || !Capturing()) return;
    if (!paced) {
      if (reader && !reader->at_end) event->Set();
      return;
    }
    if (signalled || !Peek()) return;
    if (platform::TickMilliseconds() >= DueTick()) {
      event->Set();
      signalled = true;
    } else {
      wake.Set();
    }
  }

  bool ReadPaced(uint8_t* buffer) {
    if (!Peek()) return false;
    uint64_t now = platform::TickMilliseconds();
    if (now < DueTick()) {
      if (signalled) {
        signalled = false;
        wake.Set();
      }
      return false;
    }
    uint32_t captured = GetReceiveHeader(next).captured_bytes;
    std::memcpy(buffer, next, kReceiveHeaderBytes + captured);
    if (!has_base) {
      has_base = true;
      base_stamp_us = next_stamp_us;
      base_tick_ms = now;
    }
    has_next = false;
    return true;
  }

  // The timer thread's body. Sleeps until the peeked packet is due, sets the event
  // once, then sleeps until a read has taken every packet due; ends when the
  // driver moves the generation on.
  void RunTimer(uint32_t generation) {
    std::unique_lock<std::mutex> lock(mutex);
    while (timer_generation == generation) {
      int32_t wait_ms = -1;
      if (event && Capturing() && !signalled && Peek()) {
        uint64_t due = DueTick();
        uint64_t now = platform::TickMilliseconds();
        if (now >= due) {
          event->Set();
          signalled = true;
        } else {
          uint64_t left = due - now;
          wait_ms = left < 0x7FFFFFFF ? static_cast<int32_t>(left) : 0x7FFFFFFF;
        }
      }
      lock.unlock();
      wake.Wait(wait_ms);
      lock.lock();
    }
  }
};

ReplayDriver::ReplayDriver(bool paced) : play_(std::make_shared<Play>(paced)) {}

ReplayDriver::~ReplayDriver() {
  StopTimer();
}

bool ReplayDriver::Open(const std::string& path, const std::string& adapter_name) {
  std::lock_guard<std::mutex> lock(play_->mutex);
  play_->reader.reset();
  play_->has_next = false;
  play_->Restart();
  // A device (COM1, \\.\...) would be read for good: no packets, no start.
  if (base::NamesDevice(path)) {
    error_ = "it names a device, not a file";
    return false;
  }
  auto reader = std::make_unique<Reader>();
  reader->file = platform::File::OpenRead(path);
  if (!reader->file.IsOpen()) {
    error_ = "it cannot be opened";
    return false;
  }
  uint8_t header[kFileHeaderBytes];
  if (!reader->Take(header, kFileHeaderBytes)) {
    error_ = "it is too short to be a capture file";
    return false;
  }
  uint32_t magic = reader->Field(header);
  if (magic == kBlockSectionHeader) return OpenPcapng(std::move(reader), header, adapter_name);
  if (magic == Swap32(kMagicMicroseconds) || magic == Swap32(kMagicNanoseconds)) {
    reader->swapped = true;
    magic = Swap32(magic);
  }
  if (magic != kMagicMicroseconds && magic != kMagicNanoseconds) {
    error_ = "it is neither a pcap nor a pcapng file";
    return false;
  }
  reader->nanoseconds = magic == kMagicNanoseconds;
  // Major and minor version are two 16-bit fields; the major one comes first.
  uint32_t version = reader->Field(header + 4);
  uint32_t major = reader->swapped ? version >> 16 : version & 0xFFFF;
  if (major != 2) {
    error_ = "it is pcap version " + std::to_string(major) + ", which this program does not read";
    return false;
  }
  // The link type sits in the low 16 bits; the upper ones may carry flags.
  reader->link_type = static_cast<int>(reader->Field(header + 20) & 0xFFFF);
  if (!IsSupportedLinkType(reader->link_type)) {
    error_ = LinkTypeError(reader->link_type);
    return false;
  }
  play_->reader = std::move(reader);
  adapter_name_ = adapter_name;
  error_.clear();
  return true;
}

bool ReplayDriver::OpenPcapng(std::unique_ptr<Reader> reader, const uint8_t* header,
                              const std::string& adapter_name) {
  // The section header's first 24 bytes are in: type, length, byte-order magic,
  // version, section length.
  reader->pcapng = true;
  const uint32_t order = reader->Field(header + 8);
  if (order == Swap32(kByteOrderMagic)) {
    reader->swapped = true;
  } else if (order != kByteOrderMagic) {
    error_ = "its pcapng section header is damaged";
    return false;
  }
  const uint32_t total = reader->Field(header + 4);
  const uint16_t major = reader->Field16(header + 12);
  if (major != 1) {
    error_ = "it is pcapng version " + std::to_string(major) + ", which this program does not read";
    return false;
  }
  if (total < 28 || total % 4 != 0 || !reader->Take(nullptr, total - 24)) {
    error_ = "its pcapng section header is damaged";
    return false;
  }
  // The first interface says whether the file can be played at all; packets come
  // only after an interface, so nothing is skipped by looking.
  for (;;) {
    uint32_t type = 0, body = 0;
    if (!reader->NextBlock(type, body)) {
      error_ = "it describes no capture interface";
      return false;
    }
    if (type == kBlockInterface) {
      if (!reader->ReadInterface(body)) {
        error_ = "its interface description is damaged";
        return false;
      }
      break;
    }
    if (!reader->Take(nullptr, body + 4)) {
      error_ = "it describes no capture interface";
      return false;
    }
  }
  reader->link_type = reader->interfaces.front().link_type;
  if (!IsSupportedLinkType(reader->link_type)) {
    error_ = LinkTypeError(reader->link_type);
    return false;
  }
  play_->reader = std::move(reader);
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
  if (!play_->Capturing()) return false;
  std::lock_guard<std::mutex> lock(play_->mutex);
  if (play_->paced) return play_->ReadPaced(request.buffer);
  return play_->reader && play_->reader->Next(request.buffer);
}

bool ReplayDriver::SetCaptureMode(uint32_t adapter, uint32_t mode) {
  if (adapter != kAdapterHandle) return false;
  // Paced play sets its event from the timer alone: without it there is no capture.
  if (play_->paced && mode != kCaptureModeStop && !StartTimer()) return false;
  std::lock_guard<std::mutex> lock(play_->mutex);
  if (!play_->Capturing() && mode != kCaptureModeStop) play_->Restart();
  play_->mode.store(mode);
  play_->SignalWhenReady();
  return true;
}

bool ReplayDriver::ReleaseAdapter(uint32_t adapter) {
  if (adapter != kAdapterHandle) return false;
  {
    std::lock_guard<std::mutex> lock(play_->mutex);
    // The place in the file is kept: a later capture goes on from there.
    play_->mode.store(kCaptureModeStop);
    play_->event = nullptr;
  }
  StopTimer();
  return true;
}

bool ReplayDriver::SetPacketEvent(uint32_t adapter, platform::Event* event) {
  if (adapter != kAdapterHandle) return false;
  std::lock_guard<std::mutex> lock(play_->mutex);
  if (event != play_->event) play_->signalled = false;
  play_->event = event;
  play_->SignalWhenReady();
  return true;
}

bool ReplayDriver::StartTimer() {
  if (timer_.IsRunning()) return true;
  uint32_t generation;
  {
    std::lock_guard<std::mutex> lock(play_->mutex);
    generation = play_->timer_generation;
  }
  // The thread holds the play, so one left behind by a stop that timed out never
  // reaches freed state.
  return timer_.Start([play = play_, generation]() { play->RunTimer(generation); });
}

void ReplayDriver::StopTimer() {
  if (!timer_.IsRunning()) return;
  {
    std::lock_guard<std::mutex> lock(play_->mutex);
    ++play_->timer_generation;
    play_->wake.Set();
  }
  base::WaitForThread(timer_, kTimerStopLimitMs);
}

bool ReplayDriver::SetAdapterValue(AdapterValueBlock& block) {
  AdapterValue request = GetAdapterValue(block);
  if (request.adapter != kAdapterHandle || request.object_id != kPacketFilterObject ||
      request.length != 4)
    return false;
  std::lock_guard<std::mutex> lock(play_->mutex);
  play_->packet_filter = request.value;
  return true;
}

bool ReplayDriver::QueryAdapterValue(AdapterValueBlock& block) {
  AdapterValue request = GetAdapterValue(block);
  if (request.adapter != kAdapterHandle || request.object_id != kPacketFilterObject ||
      request.length != 4)
    return false;
  std::lock_guard<std::mutex> lock(play_->mutex);
  request.value = play_->packet_filter;
  PutAdapterValue(block, request);
  return true;
}

// A recorded file has a fixed set of adapters: the event is accepted and never set.
bool ReplayDriver::SetAdapterChangeEvent(platform::Event* /*event*/) {
  return true;
}

}  // namespace capture
