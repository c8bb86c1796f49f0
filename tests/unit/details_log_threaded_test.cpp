// Four capture-like threads write details lines at once while this thread drains
// the list's queue and the writer thread writes the log file: every line arrives
// whole, exactly once, in each thread's order, or is counted as dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "details/details_log.h"
#include "temp_directory.h"

namespace {

constexpr int kThreads = 4;
constexpr int kLinesPerThread = 20'000;

// Thread t's packet number i: the source port tells the thread, the size the number.
capture::Packet PacketOf(int thread, int number) {
  capture::Packet packet;
  const uint8_t source[4] = {10, 1, 2, static_cast<uint8_t>(thread)};
  const uint8_t destination[4] = {192, 168, 0, 1};
  std::memcpy(packet.source, source, 4);
  std::memcpy(packet.destination, destination, 4);
  packet.source_port = static_cast<uint16_t>(1000 + thread);
  packet.destination_port = 80;
  packet.length = static_cast<uint32_t>(number);
  packet.protocol = 6;
  return packet;
}

// Checks one line and counts it for its thread; false for a line that is not whole.
class Tally {
 public:
  bool Take(const std::string& line) {
    static const std::regex kLine(
        R"(^.+: 10\.1\.2\.([0-3]):(100[0-3]) -> 192\.168\.0\.1:80 : (\d+) bytes, protocol: 6$)");
    std::smatch match;
    if (!std::regex_match(line, match, kLine)) return false;
    const int thread = std::stoi(match[1]);
    if (std::stoi(match[2]) != 1000 + thread) return false;
    const int number = std::stoi(match[3]);
    // Lines of one thread come in its order; none twice.
    if (number <= last_[thread]) return false;
    last_[thread] = number;
    ++count_;
    return true;
  }
  uint64_t Count() const { return count_; }

 private:
  int last_[kThreads] = {-1, -1, -1, -1};
  uint64_t count_ = 0;
};

TEST(DetailsLogThreaded, EveryLineWholeAndNoneLostUnlessCountedAsDropped) {
  testing_support::TempDirectory dir;
  const std::string path = dir.Child("details.txt");
  details::SetResolveToHost(false);
  details::SetShowInWindow(true);
  ASSERT_TRUE(details::StartLogFile(path));
  const uint64_t window_dropped_before = details::DroppedWindowLines();
  const uint64_t file_dropped_before = details::DroppedFileLines();

  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  const std::string name = "Internet";
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &name, &finished] {
      const filters::DetailsFilter filter{name, 1, true};
      for (int i = 0; i < kLinesPerThread; ++i) {
        details::WriteDetailsLine(filter, PacketOf(t, i));
        // Now and then a pause, as real traffic has, so the list's side keeps up
        // for part of the run and drops for the rest.
        if (i % 4096 == 0) std::this_thread::yield();
      }
      finished.fetch_add(1);
    });
  }
  Tally window;
  std::vector<std::string> lines;
  bool all_whole = true;
  auto drain = [&] {
    lines.clear();
    details::DrainWindowLines(lines, 1 << 20);
    for (const std::string& line : lines)
      if (!window.Take(line)) {
        ADD_FAILURE() << "broken line in the list: " << line;
        all_whole = false;
        break;
      }
  };
  while (finished.load() < kThreads) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (std::thread& thread : threads) thread.join();
  drain();
  details::StopLogFile();
  details::SetShowInWindow(false);
  ASSERT_TRUE(all_whole);

  const uint64_t total = static_cast<uint64_t>(kThreads) * kLinesPerThread;
  const uint64_t window_dropped = details::DroppedWindowLines() - window_dropped_before;
  const uint64_t file_dropped = details::DroppedFileLines() - file_dropped_before;
  EXPECT_EQ(window.Count() + window_dropped, total);

  std::ifstream in(dir.Native("details.txt"), std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(file.substr(file.size() - 2), "\r\n");
  Tally logged;
  size_t at = 0;
  while (at < file.size()) {
    const size_t end = file.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a half line at the end";
    const std::string line = file.substr(at, end - at);
    ASSERT_TRUE(logged.Take(line)) << "broken line in the file at byte " << at << ": " << line;
    at = end + 2;
  }
  EXPECT_EQ(logged.Count() + file_dropped, total);
  // Lines did get through both ways (at least the first queue's worth).
  EXPECT_GT(logged.Count(), 0u);
  EXPECT_GT(window.Count(), 0u);
  std::printf("window: %llu shown, %llu dropped; file: %llu written, %llu dropped\n",
              static_cast<unsigned long long>(window.Count()),
              static_cast<unsigned long long>(window_dropped),
              static_cast<unsigned long long>(logged.Count()),
              static_cast<unsigned long long>(file_dropped));
}

}  // namespace
