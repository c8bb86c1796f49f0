// The details log: one text line for every packet that matches a Filter chosen on
// the Details page, for the page's list and for a log file.
//
// Capture threads format each line themselves and hand it over through bounded
// lock-free queues, one for the page's list and one for the log file; a full queue
// drops the line and counts it. The user-interface thread drains the list's queue;
// a writer thread of its own drains the file's queue and writes whole lines. No
// capture thread ever waits for the user-interface thread, the writer or the disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/packet.h"
#include "filters/filter_matching.h"
#include "platform/platform.h"

namespace details {

inline constexpr int kMaxShownLines = 512;
// Room for the longest line, 257 characters: a date and time of 79, two host
// texts of 63, the largest numbers and the fixed text; and a zero.
inline constexpr int kLineBytes = 264;

// ---- The line text (pure) ------------------------------------------------

// "a.b.c.d", first octet first; its length (at most 15). out holds 16 bytes.
int FormatDottedAddress(const uint8_t address[4], char* out);
// The local time of calendar_seconds as the C locale's "%c"; its length.
int FormatLineTime(int64_t calendar_seconds, char* out, int bytes);
// "<time>: <source>:<port> -> <destination>:<port> : <size> bytes, protocol:
// <protocol>" into out (kLineBytes), cut to fit; its length. No line end.
int FormatDetailsLine(char* out, const char* time, const char* source, int source_port,
                      const char* destination, int destination_port, uint32_t size, int protocol);

// ---- The queue -------------------------------------------------------------

// A bounded queue of lines for any number of producers and one consumer, without
// locks: each slot carries a sequence number that tells producers and the consumer
// whose turn it is.
class LineQueue {
 public:
  // capacity is rounded up to a power of two.
  explicit LineQueue(int capacity);
  LineQueue(const LineQueue&) = delete;
  LineQueue& operator=(const LineQueue&) = delete;

  // Copies the line in; false, and one more dropped, when the queue is full.
  bool Push(const char* text, int length);
  // Takes the oldest line; false when none is complete yet.
  bool Pop(std::string& line);
  bool Empty() const;
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }
  int Capacity() const { return static_cast<int>(mask_ + 1); }

 private:
  struct Slot {
    std::atomic<uint64_t> sequence{0};
    uint16_t length = 0;
    char text[kLineBytes];
  };
  std::unique_ptr<Slot[]> slots_;
  uint64_t mask_;
  alignas(64) std::atomic<uint64_t> tail_{0};  // next slot to fill
  alignas(64) uint64_t head_ = 0;              // next slot to take; the consumer's
  std::atomic<uint64_t> dropped_{0};
};

// ---- The log file writer ---------------------------------------------------

// A thread that appends the lines of a queue to one file, each followed by CR LF.
// The file is opened at the first line (created when missing, kept, shared for
// reading and writing), written at its end and kept open until Stop. Lines are
// written in whole batches from the one thread, so lines never interleave.
class LogWriter {
 public:
  explicit LogWriter(int capacity);
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Starts the thread for path; false when it cannot start.
  bool Start(const std::string& path);
  // Writes what is queued, closes the file and ends the thread.
  void Stop();
  bool Running() const { return running_.load(std::memory_order_acquire); }

  // Any thread. Queues the line (without its line end) and wakes the thread when
  // it sleeps; false when the queue was full.
  bool Log(const char* text, int length);
  uint64_t Dropped() const { return queue_.Dropped(); }
  // Lines written since the writer was made.
  uint64_t Written() const { return written_.load(std::memory_order_relaxed); }
  // Whether the file could not be opened; lines are then thrown away until the
  // next Start.
  bool OpenFailed() const { return open_failed_.load(std::memory_order_acquire); }

 private:
  void Run();
  LineQueue queue_;
  platform::Event wake_{false};
  std::atomic<bool> sleeping_{false};
  std::atomic<bool> stop_{false};
  std::unique_ptr<platform::Thread> thread_;  // the user-interface thread's
  std::string path_;
  std::atomic<bool> running_{false};
  std::atomic<bool> open_failed_{false};
  std::atomic<uint64_t> written_{0};
};

// ---- The program's details log ---------------------------------------------

// The sink the filter engine calls on capture threads while recording.
void WriteDetailsLine(const filters::DetailsFilter& filter, const capture::Packet& packet);

// What the capture threads read at every line; the user-interface thread sets it.
void SetResolveToHost(bool resolve);
// Whether lines go to the page's list: only while the page's list exists and the
// user wants them there.
void SetShowInWindow(bool show);
bool ShowingInWindow();

// Starts writing to path (stopping a previous file first); empty path stops.
bool StartLogFile(const std::string& path);
void StopLogFile();
bool LogFileRunning();
// True once when the file could not be opened since the last call; the writer
// then stops.
bool TakeLogFileFailure();

// Recording on or off, with the sink installed. The user-interface thread.
void SetRecording(bool recording);
bool Recording();

// At start-up, from the saved settings: recording goes on where it was left,
// into the log file alone until the Details page is opened.
void StartDetailsLog(bool recording, bool to_file, const std::string& path, bool resolve);
// At shut-down: recording off, the file written and closed.
void StopDetailsLog();

// The user-interface thread: up to max lines waiting for the list, oldest first.
int DrainWindowLines(std::vector<std::string>& lines, int max);
// Lines that were dropped because a queue was full, since the start.
uint64_t DroppedWindowLines();
uint64_t DroppedFileLines();
uint64_t WrittenFileLines();

}  // namespace details
