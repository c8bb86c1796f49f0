// The details log's pure parts and its pieces one at a time: the line text, the
// bounded queue, the log file writer, and the sink the filter engine calls.
#include "details/details_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/ipv6_text.h"
#include "base/local_time.h"
#include "filters/filter_matching.h"
#include "filters/filter_record.h"
#include "resolver/host_hash.h"
#include "temp_directory.h"

namespace {

using namespace details;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits up to two seconds for condition.
template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

TEST(DetailsLine, DottedAddresses) {
  struct Case {
    uint8_t octets[4];
    const char* text;
  } cases[] = {{{0, 0, 0, 0}, "0.0.0.0"},
               {{255, 255, 255, 255}, "255.255.255.255"},
               {{10, 0, 100, 9}, "10.0.100.9"},
               {{192, 168, 1, 20}, "192.168.1.20"}};
  for (const Case& c : cases) {
    char text[16];
    EXPECT_EQ(FormatDottedAddress(c.octets, text), static_cast<int>(std::strlen(c.text)));
    EXPECT_STREQ(text, c.text);
  }
}

TEST(DetailsLine, TextAsTheStringTableHasIt) {
  struct Case {
    const char* time;
    const char* source;
    int source_port;
    const char* destination;
    int destination_port;
    uint32_t size;
    int protocol;
    const char* line;
  } cases[] = {
      {"12/21/26 09:30:00", "10.0.0.1", 51234, "93.184.216.34", 80, 1500, 6,
       "12/21/26 09:30:00: 10.0.0.1:51234 -> 93.184.216.34:80 : 1500 bytes, protocol: 6"},
      // ICMP has no ports: the engine passes 0.
      {"t", "a.example", 0, "b", 0, 84, 1, "t: a.example:0 -> b:0 : 84 bytes, protocol: 1"},
      {"t", "x", 65535, "y", 65535, 4294967295u, 255,
       "t: x:65535 -> y:65535 : 4294967295 bytes, protocol: 255"},
  };
  for (const Case& c : cases) {
    char line[kLineBytes];
    const int length = FormatDetailsLine(line, c.time, c.source, c.source_port, c.destination,
                                         c.destination_port, c.size, c.protocol);
    EXPECT_STREQ(line, c.line);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.line)));
  }
}

TEST(DetailsLine, TheLongestLineFitsAndAnythingLongerIsCut) {
  // The longest time text the cache keeps (79) and two 63-character host texts.
  const std::string host(63, 'h');
  const std::string time(79, 't');
  char line[kLineBytes];
  int length = FormatDetailsLine(line, time.c_str(), host.c_str(), 65535, host.c_str(), 65535,
                                 4294967295u, 255);
  const std::string whole =
      time + ": " + host + ":65535 -> " + host + ":65535 : 4294967295 bytes, protocol: 255";
  EXPECT_EQ(line, whole);
  EXPECT_EQ(length, static_cast<int>(whole.size()));
  const std::string too_long(300, 'x');
  length = FormatDetailsLine(line, too_long.c_str(), "a", 1, "b", 2, 3, 4);
  EXPECT_EQ(length, kLineBytes - 1);
  EXPECT_EQ(line, too_long.substr(0, kLineBytes - 1));
}

TEST(DetailsLine, TimeIsTheLocalesDateAndTime) {
  char text[80];
  const int length = FormatLineTime(1'800'001'234, text, sizeof(text));
  ASSERT_GT(length, 0);
  EXPECT_EQ(std::strlen(text), static_cast<size_t>(length));
  // In a time zone of whole hours the minutes and seconds are 20:34.
  EXPECT_NE(std::string(text).find(":20:34"), std::string::npos) << text;
}

TEST(LineQueue, KeepsOrderDropsAndCountsWhenFullAndGoesOnAcrossLaps) {
  LineQueue queue(5);  // rounded up to 8
  EXPECT_EQ(queue.Capacity(), 8);
  std::string line;
  EXPECT_FALSE(queue.Pop(line));
  EXPECT_TRUE(queue.Empty());
  int next_in = 0;
  int next_out = 0;
  for (int lap = 0; lap < 3; ++lap) {
    for (int i = 0; i < 8; ++i) {
      const std::string text = "line " + std::to_string(next_in++);
      EXPECT_TRUE(queue.Push(text.data(), static_cast<int>(text.size())));
    }
    EXPECT_FALSE(queue.Push("over", 4));
    EXPECT_EQ(queue.Dropped(), static_cast<uint64_t>(lap + 1));
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(queue.Pop(line));
      EXPECT_EQ(line, "line " + std::to_string(next_out++));
    }
    while (queue.Pop(line)) EXPECT_EQ(line, "line " + std::to_string(next_out++));
    EXPECT_EQ(next_out, next_in);
    EXPECT_TRUE(queue.Empty());
  }
  // A line longer than a slot is cut, not spilled into the next.
  const std::string long_line(kLineBytes + 40, 'x');
  EXPECT_TRUE(queue.Push(long_line.data(), static_cast<int>(long_line.size())));
  ASSERT_TRUE(queue.Pop(line));
  EXPECT_EQ(line, long_line.substr(0, kLineBytes - 1));
}

TEST(LogWriter, AppendsCrLfLinesToWhatTheFileHeldAndAgainAfterARestart) {
  testing_support::TempDirectory dir;
  {
    std::ofstream out(dir.Native("details.txt"), std::ios::binary);
    out << "kept\r\n";
  }
  LogWriter writer(64);
  ASSERT_TRUE(writer.Start(dir.Child("details.txt")));
  EXPECT_TRUE(writer.Log("one", 3));
  EXPECT_TRUE(writer.Log("two", 3));
  writer.Stop();
  EXPECT_FALSE(writer.Running());
  EXPECT_EQ(ReadAll(dir.Native("details.txt")), "kept\r\none\r\ntwo\r\n");
  ASSERT_TRUE(writer.Start(dir.Child("details.txt")));
  EXPECT_TRUE(writer.Log("three", 5));
  // Written while running, not only at Stop: the file is open and shared.
  EXPECT_TRUE(Eventually([&] { return ReadAll(dir.Native("details.txt")).size() == 23; }));
  writer.Stop();
  EXPECT_EQ(ReadAll(dir.Native("details.txt")), "kept\r\none\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(writer.Written(), 3u);
  EXPECT_FALSE(writer.OpenFailed());
}

TEST(LogWriter, AFileThatCannotBeOpenedIsReportedAndGetsNothing) {
  testing_support::TempDirectory dir;
  LogWriter writer(16);
  const std::string path =
      dir.Child("missing") +
      (dir.Path().find('\\') != std::string::npos ? "\\details.txt" : "/details.txt");
  ASSERT_TRUE(writer.Start(path));
  EXPECT_TRUE(writer.Log("lost", 4));
  EXPECT_TRUE(Eventually([&] { return writer.OpenFailed(); }));
  writer.Stop();
  EXPECT_EQ(writer.Written(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.Native("missing")));

  // A device's name counts as a file that cannot be opened: nothing is made.
  LogWriter device(16);
  ASSERT_TRUE(device.Start(dir.Child("COM3.txt")));
  EXPECT_TRUE(device.Log("lost", 4));
  EXPECT_TRUE(Eventually([&] { return device.OpenFailed(); }));
  device.Stop();
  EXPECT_EQ(device.Written(), 0u);
#ifndef _WIN32  // where the name is no device, no file of that name was made either
  EXPECT_FALSE(std::filesystem::exists(dir.Native("COM3.txt")));
#endif
}

// ---- The sink -----------------------------------------------------------------

class DetailsSink : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> stale;
    DrainWindowLines(stale, 1 << 20);
    SetResolveToHost(false);
    SetShowInWindow(true);
  }
  void TearDown() override {
    StopDetailsLog();
    std::vector<std::string> stale;
    DrainWindowLines(stale, 1 << 20);
  }
  static capture::Packet Packet() {
    capture::Packet packet;
    packet.length = 1500;
    const uint8_t source[4] = {10, 0, 0, 1};
    const uint8_t destination[4] = {10, 0, 0, 2};
    std::memcpy(packet.source, source, 4);
    std::memcpy(packet.destination, destination, 4);
    packet.protocol = 17;
    packet.source_port = 53;
    packet.destination_port = 40000;
    return packet;
  }
  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    DrainWindowLines(lines, 1 << 20);
    return lines;
  }
  // The part of a line after the time.
  static std::string Rest(const std::string& line) {
    const size_t at = line.find(": ");
    return at == std::string::npos ? line : line.substr(at + 2);
  }
  std::string name_ = "LAN";
};

TEST_F(DetailsSink, OnlySelectedFiltersAndOnlyTheDestinationsChosen) {
  WriteDetailsLine({name_, 0, false}, Packet());
  EXPECT_TRUE(Lines().empty());
  WriteDetailsLine({name_, 0, true}, Packet());
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Rest(lines[0]), "10.0.0.1:53 -> 10.0.0.2:40000 : 1500 bytes, protocol: 17");

  SetShowInWindow(false);
  WriteDetailsLine({name_, 0, true}, Packet());
  EXPECT_TRUE(Lines().empty());

  testing_support::TempDirectory dir;
  ASSERT_TRUE(StartLogFile(dir.Child("log.txt")));
  WriteDetailsLine({name_, 0, true}, Packet());
  StopLogFile();
  const std::string file = ReadAll(dir.Native("log.txt"));
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(Rest(file), "10.0.0.1:53 -> 10.0.0.2:40000 : 1500 bytes, protocol: 17\r\n");
}

std::string ReverseName(uint32_t address) {
  return address == (10u | 2u << 24) ? "server.test" : "";
}
std::vector<uint32_t> NoAddresses(const std::string&) {
  return {};
}

TEST_F(DetailsSink, ResolvedNamesReplaceTheDottedAddressOnceKnown) {
  ASSERT_EQ(resolver::StartResolver({NoAddresses, ReverseName}), 0);
  SetResolveToHost(true);
  // Unknown at first: the dotted form, and the address is queued.
  WriteDetailsLine({name_, 0, true}, Packet());
  std::vector<std::string> first = Lines();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].find("10.0.0.2:40000"), std::string::npos) << first[0];
  uint32_t address = 10u | 2u << 24;
  resolver::HostEntry* entry = resolver::FindHostByAddress(address);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(Eventually([&] { return resolver::HostText(*entry) == "server.test"; }));
  WriteDetailsLine({name_, 0, true}, Packet());
  std::vector<std::string> later = Lines();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(Rest(later[0]), "10.0.0.1:53 -> server.test:40000 : 1500 bytes, protocol: 17");
  resolver::StopResolver();
}

capture::Packet Ipv6Packet(const char* source, const char* destination) {
  capture::Packet packet;
  packet.version = 6;
  packet.length = 1000;
  base::Ipv6Address a, b;
  EXPECT_TRUE(base::ParseIpv6(source, a) && base::ParseIpv6(destination, b));
  std::memcpy(packet.source, a.data(), 16);
  std::memcpy(packet.destination, b.data(), 16);
  packet.protocol = 6;
  packet.source_port = 443;
  packet.destination_port = 50000;
  return packet;
}

std::string ReverseName6(const uint8_t* address) {
  return address[15] == 2 ? "v6server.test" : "";
}

TEST_F(DetailsSink, Ipv6AddressesInBracketsAndResolvedToo) {
  const capture::Packet packet = Ipv6Packet("2001:db8::1", "2001:db8::2");
  WriteDetailsLine({name_, 0, true}, packet);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Rest(lines[0]), "[2001:db8::1]:443 -> [2001:db8::2]:50000 : 1000 bytes, protocol: 6");
  // The longest IPv6 text in brackets still fits the host text.
  WriteDetailsLine({name_, 0, true},
                   Ipv6Packet("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "::ffff:255.255.255.255"));
  lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Rest(lines[0]),
            "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]:443 -> [::ffff:255.255.255.255]:50000 : "
            "1000 bytes, protocol: 6");

  ASSERT_EQ(resolver::StartResolver({.by_address6 = ReverseName6}), 0);
  SetResolveToHost(true);
  WriteDetailsLine({name_, 0, true}, packet);
  Lines();
  resolver::HostEntry* entry = resolver::FindHostByAddress6(packet.destination);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(Eventually([&] { return resolver::HostStateOf(*entry) == resolver::kHostDone; }));
  WriteDetailsLine({name_, 0, true}, packet);
  lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Rest(lines[0]), "[2001:db8::1]:443 -> v6server.test:50000 : 1000 bytes, protocol: 6");
  resolver::StopResolver();
}

TEST_F(DetailsSink, TheFilterEngineWritesLinesOnlyWhileRecording) {
  filters::ResetFilterEngine();
  filters::LiveFilters().Append(filters::NewFilterTemplate("All"));
  filters::LiveFilters().Append(filters::NewFilterTemplate("Also all"));
  filters::LiveFilters()[0].SetSelectedDetails(true);
  filters::LiveFilters()[1].SetSelectedDetails(true);
  filters::RebuildActiveFilters(base::TimeSnapshot());
  filters::ClassifyPacket(Packet());
  EXPECT_TRUE(Lines().empty());

  SetRecording(true);
  filters::ClassifyPacket(Packet());
  EXPECT_EQ(Lines().size(), 2u);  // one line per selected Filter matched
  // A cleared selection counts at once, without a rebuild.
  filters::LiveFilters()[1].SetSelectedDetails(false);
  filters::ClassifyPacket(Packet());
  EXPECT_EQ(Lines().size(), 1u);

  SetRecording(false);
  filters::ClassifyPacket(Packet());
  EXPECT_TRUE(Lines().empty());
  filters::ResetFilterEngine();
}

}  // namespace
