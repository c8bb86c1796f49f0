#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "resolver/host_hash.h"

namespace {

using resolver::HostEntry;

constexpr int kThreads = 8;
constexpr int kNames = 307;  // prime, so every stride below visits every name
constexpr int kRounds = 4;

std::string NameOf(int i) {
  return "host" + std::to_string(i) + ".invalid";
}
// 10.0.x.y in packet order, never 0.
uint32_t AddressOf(int i) {
  return 10u | (static_cast<uint32_t>(i + 1) << 16);
}
std::string DottedOf(int i) {
  uint32_t a = AddressOf(i);
  char text[16];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF,
                a >> 24);
  return text;
}
std::string ReverseNameOf(uint32_t address) {
  return "rev-" + std::to_string(address) + ".invalid";
}

// Answers from the names alone, so the test stays off the network and the final
// value of every entry is known.
std::vector<uint32_t> NameLookup(const std::string& name) {
  int i = 0;
  if (std::sscanf(name.c_str(), "host%d.invalid", &i) != 1) return {};
  return {AddressOf(i)};
}
std::string AddressLookup(uint32_t address) {
  return ReverseNameOf(address);
}

TEST(HostHashThreaded, ConcurrentLookupsWhileTheResolverRuns) {
  ASSERT_EQ(resolver::StartResolver({NameLookup, AddressLookup}), 0);

  std::vector<std::vector<HostEntry*>> by_name(kThreads, std::vector<HostEntry*>(kNames));
  std::vector<std::vector<HostEntry*>> by_address(kThreads, std::vector<HostEntry*>(kNames));
  std::atomic<int> bad_reads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < kNames; ++k) {
          // Each thread walks the names in its own order, so they race on creation.
          int i = (k * (2 * t + 1) + t * 37) % kNames;
          HostEntry* name_entry = resolver::FindHostByName(NameOf(i));
          HostEntry* address_entry = resolver::FindHostByAddress(AddressOf(i));
          if (!name_entry || !address_entry) {
            ++bad_reads;
            continue;
          }
          if (round == 0) {
            by_name[t][i] = name_entry;
            by_address[t][i] = address_entry;
          } else if (by_name[t][i] != name_entry || by_address[t][i] != address_entry) {
            ++bad_reads;
          }
          // A reader sees the value before resolution or the final one, nothing else.
          uint32_t address = resolver::HostAddress(*name_entry);
          if (address != 0 && address != AddressOf(i)) ++bad_reads;
          if (resolver::HostText(*name_entry) != NameOf(i)) ++bad_reads;
          std::string text = resolver::HostText(*address_entry);
          if (text != DottedOf(i) && text != ReverseNameOf(AddressOf(i))) ++bad_reads;
          if (resolver::HostAddress(*address_entry) != AddressOf(i)) ++bad_reads;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bad_reads.load(), 0);

  // Every thread got the same entry for the same name or address.
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(by_name[t], by_name[0]);
    EXPECT_EQ(by_address[t], by_address[0]);
  }

  uint64_t start = platform::TickMilliseconds();
  auto all_done = [&] {
    for (int i = 0; i < kNames; ++i)
      if (resolver::HostStateOf(*by_name[0][i]) != resolver::kHostDone ||
          resolver::HostStateOf(*by_address[0][i]) != resolver::kHostDone)
        return false;
    return true;
  };
  while (!all_done() && platform::TickMilliseconds() - start < 20000)
    platform::SleepMilliseconds(5);
  ASSERT_TRUE(all_done());
  EXPECT_EQ(resolver::QueuedHostCount(), 0);
  for (int i = 0; i < kNames; ++i) {
    EXPECT_EQ(resolver::HostAddress(*by_name[0][i]), AddressOf(i));
    EXPECT_EQ(resolver::HostText(*by_address[0][i]), ReverseNameOf(AddressOf(i)));
  }

  resolver::StopResolver();
}

}  // namespace
