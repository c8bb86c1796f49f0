#include "details/details_log.h"

#include <cstring>
#include <ctime>

#include "base/ipv6_text.h"
#include "base/record_name.h"
#include "platform/platform.h"
#include "resolver/host_hash.h"

namespace details {

namespace {

// Appends text to out at at, never past the line's last byte; the new end.
int Append(char* out, int at, const char* text) {
  while (*text != 0 && at < kLineBytes - 1) out[at++] = *text++;
  // At most kLineBytes - 1, so the caller can still store the closing zero at this index.
  return at;
}

// Digits come out lowest first and are copied back in reverse: 305 is stored as 5, 0, 3. A value
// that does not fit loses its last digits.
int AppendNumber(char* out, int at, int64_t value) {
  char digits[24];
  int count = 0;
  const bool negative = value < 0;
  // Negating in unsigned arithmetic keeps the smallest int64_t defined, whose positive counterpart
  // does not fit in the signed type.
  uint64_t rest = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (negative && at < kLineBytes - 1) out[at++] = '-';
  while (count > 0 && at < kLineBytes - 1) out[at++] = digits[--count];
  return at;
}

}  // namespace

int FormatDottedAddress(const uint8_t address[4], char* out) {
  int at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out[at++] = '.';
    const int octet = address[i];
    // Leading zeros are left out, but inner ones stay: 105 gives 1, then 10 % 10 = 0, then 5,
    // while 7 gives a single digit.
    if (octet >= 100) out[at++] = static_cast<char>('0' + octet / 100);
    if (octet >= 10) out[at++] = static_cast<char>('0' + octet / 10 % 10);
    out[at++] = static_cast<char>('0' + octet % 10);
  }
  out[at] = 0;
  return at;
}

int FormatLineTime(int64_t calendar_seconds, char* out, int bytes) {
  const platform::LocalTime local = platform::ToLocalTime(calendar_seconds);
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_wday = local.weekday;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  // A negative value tells the C library that it is not known whether daylight saving time
  // applies.
  tm.tm_isdst = -1;
  const size_t length = std::strftime(out, static_cast<size_t>(bytes), "%c", &tm);
  // strftime returns 0 when the text does not fit and leaves the buffer's contents unspecified, so
  // an empty string is stored instead.
  if (length == 0 && bytes > 0) out[0] = 0;
  return static_cast<int>(length);
}

int FormatDetailsLine(char* out, const char* time, const char* source, int source_port,
                      const char* destination, int destination_port, uint32_t size, int protocol) {
  int at = Append(out, 0, time);
  at = Append(out, at, ": ");
  at = Append(out, at, source);
  at = Append(out, at, ":");
  at = AppendNumber(out, at, source_port);
  at = Append(out, at, " -> ");
  at = Append(out, at, destination);
  at = Append(out, at, ":");
  at = AppendNumber(out, at, destination_port);
  at = Append(out, at, " : ");
  at = AppendNumber(out, at, size);
  at = Append(out, at, " bytes, protocol: ");
  at = AppendNumber(out, at, protocol);
  out[at] = 0;
  return at;
}

// ---- LineQueue ---------------------------------------------------------------

LineQueue::LineQueue(int capacity) {
  // A power of two lets the mask replace a division: 5000 becomes 8192. At least two slots are
  // needed, because with one slot "filled at p" and "free for p + 1" would be the same sequence
  // number.
  uint64_t size = 1;
  while (size < static_cast<uint64_t>(capacity < 2 ? 2 : capacity)) size <<= 1;
  slots_ = std::make_unique<Slot[]>(size);
  // Sequence i marks slot i as free for position i, the state the first lap of producers expects.
  for (uint64_t i = 0; i < size; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
  mask_ = size - 1;
}

// A slot's sequence equals the position when it is free and position + 1 when its line is
// complete. With four slots, position 5 maps to slot 1: sequence 5 means free, 2 means the line of
// position 1 is still there, and 6 means another producer has already filled it, so the tail is
// read again.
bool LineQueue::Push(const char* text, int length) {
  uint64_t position = tail_.load(std::memory_order_relaxed);
  Slot* slot;
  for (;;) {
    slot = &slots_[position & mask_];
    const uint64_t sequence = slot->sequence.load(std::memory_order_acquire);
    const int64_t lag = static_cast<int64_t>(sequence - position);
    if (lag == 0) {
      // The slot is free for this position: claim the position.
      if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (lag < 0) {
      // The slot still holds the line of one lap ago: full.
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    } else {
      position = tail_.load(std::memory_order_relaxed);
    }
  }
  // The slot now belongs to this producer alone until the sequence is stored below, so the text
  // can be copied without further synchronisation. Overlong lines are cut to the slot.
  if (length > kLineBytes - 1) length = kLineBytes - 1;
  if (length < 0) length = 0;
  std::memcpy(slot->text, text, static_cast<size_t>(length));
  slot->length = static_cast<uint16_t>(length);
  // Sequentially consistent, as the writer's announcement of its sleep: either the
  // writer then sees this line, or the producer sees it sleeping and wakes it.
  slot->sequence.store(position + 1, std::memory_order_seq_cst);
  return true;
}

// For one consumer only, since head_ is a plain integer. A slot that is claimed but not yet
// published stops the consumer there, even when later slots are complete, which keeps lines in the
// order of their positions.
bool LineQueue::Pop(std::string& line) {
  Slot& slot = slots_[head_ & mask_];
  if (slot.sequence.load(std::memory_order_acquire) != head_ + 1) return false;
  // The copy has to finish before the sequence is stored, because from then on a producer may
  // overwrite the slot.
  line.assign(slot.text, slot.length);
  // Free for the producer of the next lap.
  slot.sequence.store(head_ + mask_ + 1, std::memory_order_release);
  ++head_;
  return true;
}

// Reads head_, so it is for the consumer's thread as well. It is also true while the next line is
// claimed but not published.
bool LineQueue::Empty() const {
  return slots_[head_ & mask_].sequence.load(std::memory_order_seq_cst) != head_ + 1;
}

// ---- LogWriter ---------------------------------------------------------------

LogWriter::LogWriter(int capacity) : queue_(capacity) {}

LogWriter::~LogWriter() {
  Stop();
}

// The previous thread is ended first, so path_ and the flags are set while no writer reads them.
// They have to be in place before the new thread starts, or it could see the old stop request and
// end at once.
bool LogWriter::Start(const std::string& path) {
  Stop();
  if (!wake_.IsValid()) return false;
  path_ = path;
  open_failed_.store(false, std::memory_order_release);
  stop_.store(false, std::memory_order_seq_cst);
  thread_ = std::make_unique<platform::Thread>();
  running_.store(true, std::memory_order_release);
  if (!thread_->Start([this] { Run(); })) {
    running_.store(false, std::memory_order_release);
    thread_.reset();
    return false;
  }
  return true;
}

// Clearing running_ first makes WriteDetailsLine stop feeding the queue. The stop request is
// stored before the event is set, so a writer woken by it finds the request. Without a thread the
// call does nothing.
void LogWriter::Stop() {
  if (!thread_) return;
  running_.store(false, std::memory_order_release);
  stop_.store(true, std::memory_order_seq_cst);
  wake_.Set();
  // The thread only writes to disk; it finishes unless the disk hangs, and then
  // it is better ended than waited for without end.
  if (!thread_->Join(5000)) thread_->Terminate();
  thread_.reset();
}

bool LogWriter::Log(const char* text, int length) {
  if (!queue_.Push(text, length)) return false;
  // The line was published before this look (both sequentially consistent).
  if (sleeping_.load(std::memory_order_seq_cst) && sleeping_.exchange(false)) wake_.Set();
  return true;
}

void LogWriter::Run() {
  platform::File file;
  std::string batch;
  std::string line;
  batch.reserve(1 << 16);
  auto write_batch = [&] {
    if (batch.empty()) return;
    if (file.IsOpen()) {
      // Another program may write the file too (it is shared): always at its end.
      const int64_t size = file.Size();
      if (size >= 0) file.Seek(size);
      file.Write(batch.data(), static_cast<int64_t>(batch.size()));  // errors are ignored
    }
    batch.clear();
  };
  for (;;) {
    while (queue_.Pop(line)) {
      if (!file.IsOpen() && !open_failed_.load(std::memory_order_relaxed)) {
        // A device's name (COM1, \\.\...) is refused as a file that cannot be
        // opened: the writer would wait on the device for good.
        if (!base::NamesDevice(path_)) file = platform::File::OpenReadWrite(path_, true);
        if (!file.IsOpen()) open_failed_.store(true, std::memory_order_release);
      }
      if (!file.IsOpen()) continue;
      batch += line;
      batch += "\r\n";
      written_.fetch_add(1, std::memory_order_relaxed);
      if (batch.size() >= (1 << 16) - kLineBytes) write_batch();
    }
    write_batch();
    if (stop_.load(std::memory_order_seq_cst)) {
      if (queue_.Empty()) break;
      continue;
    }
    sleeping_.store(true, std::memory_order_seq_cst);
    if (!queue_.Empty() || stop_.load(std::memory_order_seq_cst)) {
      sleeping_.store(false, std::memory_order_relaxed);
      continue;
    }
    wake_.Wait(1000);
    sleeping_.store(false, std::memory_order_relaxed);
  }
  file.Close();
}

// ---- The program's details log -----------------------------------------------

namespace {

struct ProgramLog {
  // The list shows 512 lines and is drained ten times a second: 4096 lines is
  // room for 40,000 lines a second before any is dropped.
  LineQueue window{4096};
  // 8192 lines are about 80 ms at 100,000 lines a second; the writer takes them
  // in batches of 64 KiB.
  LogWriter file{8192};
  std::atomic<bool> resolve{true};
  std::atomic<bool> show{false};
  std::atomic<bool> recording{false};
  // Not atomic, unlike the flags above, because the capture path does not touch it.
  bool failure_reported = false;
};

ProgramLog& Log() {
  static ProgramLog* log = new ProgramLog;  // capture threads may outlive exit's order
  return *log;
}

// Kept per capture thread, so it needs no lock. The starting value of -1 differs from the current
// time, so the first line formats its own text.
struct TimeCache {
  int64_t seconds = -1;
  int length = 0;
  char text[80] = {};
};

// The host text of address, or its dotted form (IPv6: its short form in brackets,
// so that the port after it stays apart); its length. 64 bytes.
int AddressText(const uint8_t* address, bool ipv6, bool resolve, char* out) {
  if (ipv6) {
    if (resolve) {
      if (resolver::HostEntry* entry = resolver::FindHostByAddress6(address)) {
        // Until the name is found the entry's text is the bare address.
        if (resolver::HostStateOf(*entry) == resolver::kHostDone &&
            resolver::CopyHostText(*entry, out, resolver::kHostTextBytes) > 0 &&
            std::strchr(out, ':') == nullptr)
          return static_cast<int>(std::strlen(out));
      }
    }
    out[0] = '[';
    int length = 1 + base::FormatIpv6(address, out + 1);
    out[length++] = ']';
    out[length] = 0;
    return length;
  }
  if (resolve) {
    uint32_t value;
    std::memcpy(&value, address, 4);
    if (resolver::HostEntry* entry = resolver::FindHostByAddress(value))
      return resolver::CopyHostText(*entry, out, resolver::kHostTextBytes);
  }
  return FormatDottedAddress(address, out);
}

}  // namespace

void WriteDetailsLine(const filters::DetailsFilter& filter, const capture::Packet& packet) {
  if (!filter.selected_details) return;
  ProgramLog& log = Log();
  const bool to_window = log.show.load(std::memory_order_relaxed);
  const bool to_file = log.file.Running();
  if (!to_window && !to_file) return;

  // "%c" costs far more than the rest of the line; it changes once a second.
  thread_local TimeCache time;
  const int64_t now = platform::CalendarSeconds();
  if (now != time.seconds) {
    time.seconds = now;
    time.length = FormatLineTime(now, time.text, sizeof(time.text));
  }
  const bool resolve = log.resolve.load(std::memory_order_relaxed);
  char source[resolver::kHostTextBytes];
  char destination[resolver::kHostTextBytes];
  const bool ipv6 = capture::IsIpv6(packet);
  AddressText(packet.source, ipv6, resolve, source);
  AddressText(packet.destination, ipv6, resolve, destination);
  char line[kLineBytes];
  const int length = FormatDetailsLine(line, time.text, source, packet.source_port, destination,
                                       packet.destination_port, packet.length, packet.protocol);
  if (to_window) log.window.Push(line, length);
  if (to_file) log.file.Log(line, length);
}

void SetResolveToHost(bool resolve) {
  Log().resolve.store(resolve, std::memory_order_relaxed);
}

void SetShowInWindow(bool show) {
  Log().show.store(show, std::memory_order_relaxed);
}

bool ShowingInWindow() {
  return Log().show.load(std::memory_order_relaxed);
}

// Clearing failure_reported lets a failure of the new file be reported again.
bool StartLogFile(const std::string& path) {
  ProgramLog& log = Log();
  log.file.Stop();
  log.failure_reported = false;
  if (path.empty()) return false;
  return log.file.Start(path);
}

void StopLogFile() {
  Log().file.Stop();
}

bool LogFileRunning() {
  return Log().file.Running();
}

// OpenFailed stays true until the next Start, so failure_reported is what limits the report to
// one. Stopping the writer also ends the formatting of lines that would be thrown away.
bool TakeLogFileFailure() {
  ProgramLog& log = Log();
  if (log.failure_reported || !log.file.OpenFailed()) return false;
  log.failure_reported = true;
  log.file.Stop();
  return true;
}

// When recording is turned on, the sink is installed before the filter engine is told to record.
void SetRecording(bool recording) {
  ProgramLog& log = Log();
  log.recording.store(recording, std::memory_order_relaxed);
  filters::SetDetailsSink(recording ? WriteDetailsLine : nullptr);
  filters::SetDetailsRecording(recording);
}

bool Recording() {
  return Log().recording.load(std::memory_order_relaxed);
}

// Recording comes last, so the first packet already meets the chosen name setting and a running
// log file.
void StartDetailsLog(bool recording, bool to_file, const std::string& path, bool resolve) {
  SetResolveToHost(resolve);
  SetShowInWindow(false);
  if (recording && to_file && !path.empty()) StartLogFile(path);
  SetRecording(recording);
}

void StopDetailsLog() {
  SetRecording(false);
  SetShowInWindow(false);
  StopLogFile();
}

// The queue allows one consumer, so calls must not overlap. The limit keeps a steady stream of new
// lines from holding the caller here.
int DrainWindowLines(std::vector<std::string>& lines, int max) {
  ProgramLog& log = Log();
  int taken = 0;
  std::string line;
  while (taken < max && log.window.Pop(line)) {
    lines.push_back(line);
    ++taken;
  }
  return taken;
}

uint64_t DroppedWindowLines() {
  return Log().window.Dropped();
}

uint64_t DroppedFileLines() {
  return Log().file.Dropped();
}

// Starting another file does not reset this count, so it adds up over all the log files of the
// run.
uint64_t WrittenFileLines() {
  return Log().file.Written();
}

}  // namespace details
