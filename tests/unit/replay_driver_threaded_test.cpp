// Paced replay: packets come out at their recorded distances from the first one,
// set off by the driver's timer thread, never before they are due.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "capture/capture_thread.h"
#include "capture/replay_driver.h"
#include "capture_test_support.h"
#include "temp_directory.h"

using capture::ReplayDriver;
using testing_support::PcapRecord;

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kAdapter = ReplayDriver::kAdapterHandle;
constexpr uint32_t kFirstSecond = 1700000000;
// How late a packet may come on a busy two-core machine and still count as on time.
constexpr int64_t kLateMs = 1000;
// Much shorter than the waits the stop tests interrupt, much longer than a stop.
constexpr int64_t kPromptMs = 2000;

int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Records at the given milliseconds after an arbitrary second; offsets may go
// down as well as up. Packet i carries i + 1 payload bytes, so a reader can tell
// which one it has.
std::vector<PcapRecord> RecordsAt(const std::vector<int64_t>& offsets_ms) {
  std::vector<PcapRecord> records;
  for (size_t i = 0; i < offsets_ms.size(); ++i) {
    int64_t us = (static_cast<int64_t>(100) * 1000 + offsets_ms[i]) * 1000;  // 100 s of headroom
    testing_support::FrameSpec shape;
    shape.payload_bytes = static_cast<uint32_t>(i + 1);
    PcapRecord record;
    record.seconds = kFirstSecond + static_cast<uint32_t>(us / 1000000);
    record.fraction = static_cast<uint32_t>(us % 1000000);
    record.data = testing_support::MakeEthernetFrame(shape);
    records.push_back(std::move(record));
  }
  return records;
}

// Index of a packet made by RecordsAt, from its frame length.
int IndexOf(uint32_t frame_bytes) {
  testing_support::FrameSpec first;
  first.payload_bytes = 1;
  return static_cast<int>(frame_bytes) -
         static_cast<int>(testing_support::MakeEthernetFrame(first).size());
}

// When each packet may go out at the earliest, counted from the first: as far
// after it as its stamp lies, and at once for a stamp before it.
std::vector<int64_t> DueTimes(const std::vector<int64_t>& offsets_ms) {
  std::vector<int64_t> due;
  for (int64_t offset : offsets_ms) due.push_back(std::max<int64_t>(0, offset - offsets_ms[0]));
  return due;
}

// The threads of this process, or -1 where the system does not list them.
int ThreadCount() {
#ifdef __linux__
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
#else
  return -1;
#endif
}

struct Delivery {
  int index;
  int64_t at_ms;  // from just before the capture started
};

struct PacedRun {
  std::vector<Delivery> deliveries;
  int wakes = 0;        // times the event woke the reader
  int empty_wakes = 0;  // of those, times it found nothing due
};

// Reads the way a capture thread does: waits for the event, clears it, then reads
// until nothing more is due.
PacedRun PlayLikeACaptureThread(ReplayDriver& driver, size_t packets, int64_t limit_ms) {
  PacedRun run;
  platform::Event event(true);
  uint8_t buffer[capture::kReceiveBufferBytes];
  capture::ReadRequest request{kAdapter, buffer};
  EXPECT_TRUE(driver.SetPacketEvent(kAdapter, &event));
  Clock::time_point start = Clock::now();
  EXPECT_TRUE(driver.SetCaptureMode(kAdapter, capture::kCaptureModeLocal));
  while (run.deliveries.size() < packets && MillisecondsSince(start) < limit_ms) {
    if (!event.Wait(50)) continue;
    event.Reset();
    ++run.wakes;
    int read = 0;
    while (driver.ReadPacket(request)) {
      int64_t at = MillisecondsSince(start);
      run.deliveries.push_back({IndexOf(capture::GetReceiveHeader(buffer).captured_bytes), at});
      ++read;
    }
    if (read == 0) ++run.empty_wakes;
  }
  driver.SetPacketEvent(kAdapter, nullptr);
  driver.SetCaptureMode(kAdapter, capture::kCaptureModeStop);
  driver.ReleaseAdapter(kAdapter);
  return run;
}

class PacedReplay : public ::testing::Test {
 protected:
  std::string Write(const std::vector<PcapRecord>& records) {
    std::string path = directory_.Child("capture" + std::to_string(files_++) + ".pcap");
    EXPECT_TRUE(testing_support::WriteBytes(path, testing_support::MakePcapImage({}, records)));
    return path;
  }

  testing_support::TempDirectory directory_;
  int files_ = 0;
};

}  // namespace

TEST_F(PacedReplay, PacketsComeAtTheirRecordedDistancesAndNeverEarly) {
  struct Case {
    const char* name;
    std::vector<int64_t> offsets_ms;
  } cases[] = {
      {"evenly spaced", {0, 200, 400}},
      // Stamps that go back are due at once: nothing waits for a distance back.
      {"going backwards", {10000, 5000, 0}},
      {"one step back", {0, 300, 100, 600}},
      {"a burst at one time", {0, 250, 250, 250}},
      {"a millisecond apart", {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayDriver driver(true);
    ASSERT_TRUE(driver.Open(Write(RecordsAt(c.offsets_ms))));
    std::vector<int64_t> due = DueTimes(c.offsets_ms);
    PacedRun run = PlayLikeACaptureThread(driver, due.size(), 10000);

    ASSERT_EQ(run.deliveries.size(), due.size());
    // Packets go out in file order, so one due earlier than its predecessor waits
    // for that one; the latest due so far bounds how late it may come.
    int64_t latest_due = 0;
    std::set<int64_t> wake_times;
    for (size_t i = 0; i < due.size(); ++i) {
      SCOPED_TRACE(i);
      latest_due = std::max(latest_due, due[i]);
      wake_times.insert(latest_due);
      EXPECT_EQ(run.deliveries[i].index, static_cast<int>(i));
      EXPECT_GE(run.deliveries[i].at_ms, due[i]);
      EXPECT_LE(run.deliveries[i].at_ms, latest_due + kLateMs);
    }
    // The event is set only once something is due, once for each time packets fall
    // due: the reader neither wakes for nothing nor spins.
    EXPECT_EQ(run.empty_wakes, 0);
    EXPECT_LE(run.wakes, static_cast<int>(wake_times.size()));
  }
}

TEST_F(PacedReplay, NanosecondFilesKeepTheirPaceToo) {
  std::vector<PcapRecord> records = RecordsAt({0, 300});
  for (PcapRecord& record : records) record.fraction *= 1000;
  std::string path = directory_.Child("nanoseconds.pcap");
  ASSERT_TRUE(
      testing_support::WriteBytes(path, testing_support::MakePcapImage({true, true, 1}, records)));
  ReplayDriver driver(true);
  ASSERT_TRUE(driver.Open(path));
  PacedRun run = PlayLikeACaptureThread(driver, 2, 10000);
  ASSERT_EQ(run.deliveries.size(), 2u);
  EXPECT_GE(run.deliveries[1].at_ms, 300);
  EXPECT_LE(run.deliveries[1].at_ms, 300 + kLateMs);
}

// A packet a minute away keeps the timer waiting; the stop or the driver's end
// must cut that wait short and leave no thread behind.
TEST_F(PacedReplay, StopAndDestructionEndALongWaitPromptly) {
  // A sanitizer starts a helper thread of its own with the process's first thread;
  // one started and joined beforehand keeps that helper out of the counts below.
  platform::Thread warm_up;
  ASSERT_TRUE(warm_up.Start([] {}));
  ASSERT_TRUE(warm_up.Join(5000));
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "released");
    int threads_before = ThreadCount();
    auto driver = std::make_unique<ReplayDriver>(true);
    ASSERT_TRUE(driver->Open(Write(RecordsAt({0, 60000, 60100}))));
    platform::Event event(true);
    uint8_t buffer[capture::kReceiveBufferBytes];
    capture::ReadRequest request{kAdapter, buffer};
    ASSERT_TRUE(driver->SetPacketEvent(kAdapter, &event));
    ASSERT_TRUE(driver->SetCaptureMode(kAdapter, capture::kCaptureModeLocal));
    ASSERT_TRUE(event.Wait(5000));
    event.Reset();
    ASSERT_TRUE(driver->ReadPacket(request));
    EXPECT_FALSE(driver->ReadPacket(request));
    platform::SleepMilliseconds(50);  // the timer is in its long wait by now

    Clock::time_point start = Clock::now();
    if (destroy) {
      driver.reset();
    } else {
      ASSERT_TRUE(driver->SetPacketEvent(kAdapter, nullptr));
      ASSERT_TRUE(driver->SetCaptureMode(kAdapter, capture::kCaptureModeStop));
      ASSERT_TRUE(driver->ReleaseAdapter(kAdapter));
    }
    EXPECT_LT(MillisecondsSince(start), kPromptMs);
    if (threads_before >= 0) {
      EXPECT_EQ(ThreadCount(), threads_before);
    }
    if (destroy) continue;

    // Captured again, the play goes on with the packet it stopped at as its first:
    // due at once, and the next one 100 ms after it.
    EXPECT_FALSE(event.Wait(0));
    start = Clock::now();
    ASSERT_TRUE(driver->SetPacketEvent(kAdapter, &event));
    ASSERT_TRUE(driver->SetCaptureMode(kAdapter, capture::kCaptureModeLocal));
    ASSERT_TRUE(event.Wait(5000));
    event.Reset();
    ASSERT_TRUE(driver->ReadPacket(request));
    EXPECT_EQ(IndexOf(capture::GetReceiveHeader(buffer).captured_bytes), 1);
    EXPECT_FALSE(driver->ReadPacket(request));
    ASSERT_TRUE(event.Wait(5000));
    ASSERT_TRUE(driver->ReadPacket(request));
    EXPECT_EQ(IndexOf(capture::GetReceiveHeader(buffer).captured_bytes), 2);
    EXPECT_GE(MillisecondsSince(start), 100);
    driver.reset();
  }
}

namespace {

std::mutex g_arrivals_mutex;
std::vector<Delivery> g_arrivals;
Clock::time_point g_capture_start;

void RecordArrival(const capture::Interface&, const capture::Packet& packet) {
  int64_t at = MillisecondsSince(g_capture_start);
  std::lock_guard<std::mutex> lock(g_arrivals_mutex);
  g_arrivals.push_back({IndexOf(packet.length + 14), at});
}

size_t ArrivalCount() {
  std::lock_guard<std::mutex> lock(g_arrivals_mutex);
  return g_arrivals.size();
}

}  // namespace

// The whole path: the capture thread sleeps on its event between the packets and
// a stop ends it while the next one is still far off.
TEST_F(PacedReplay, CaptureThreadGetsEachPacketOnTimeAndStopsWhileWaiting) {
  auto driver = std::make_shared<ReplayDriver>(true);
  ASSERT_TRUE(driver->Open(Write(RecordsAt({0, 150, 300, 60000}))));
  capture::FreeInterfaces();
  ASSERT_EQ(capture::AppendInterfaces(driver, capture::Interfaces()), 0);
  {
    std::lock_guard<std::mutex> lock(g_arrivals_mutex);
    g_arrivals.clear();
  }
  capture::SetPacketSink(RecordArrival);
  g_capture_start = Clock::now();
  ASSERT_TRUE(capture::StartCapture(0, false));
  for (int i = 0; i < 500 && ArrivalCount() < 3; ++i) platform::SleepMilliseconds(10);

  Clock::time_point stop_start = Clock::now();
  capture::StopCapture(0);
  EXPECT_LT(MillisecondsSince(stop_start), kPromptMs);
  EXPECT_FALSE(capture::Interfaces()[0].IsCapturing());
  capture::SetPacketSink(nullptr);
  capture::FreeInterfaces();

  std::lock_guard<std::mutex> lock(g_arrivals_mutex);
  ASSERT_EQ(g_arrivals.size(), 3u);
  const int64_t due[] = {0, 150, 300};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_arrivals[static_cast<size_t>(i)].index, i);
    EXPECT_GE(g_arrivals[static_cast<size_t>(i)].at_ms, due[i]);
    EXPECT_LE(g_arrivals[static_cast<size_t>(i)].at_ms, due[i] + kLateMs);
  }
}
