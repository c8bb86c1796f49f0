// The pcap backend as the program uses it on Windows: "wpcap.dll" (under Wine,
// mapped onto the host's libpcap), adapters named "\Device\NPF_{...}", and
// loopback datagrams that the test sends to itself read back through it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "capture/capture_thread.h"
#include "capture/interface_list.h"
#include "capture/packet_decode.h"
#include "capture/pcap_driver.h"

namespace {

class LoopbackDatagrams {
 public:
  LoopbackDatagrams() {
    platform::StartSockets();
    receiver_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sender_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(receiver_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address_);
    ::getsockname(receiver_, reinterpret_cast<sockaddr*>(&address_), &length);
  }
  ~LoopbackDatagrams() {
    ::closesocket(receiver_);
    ::closesocket(sender_);
  }
  uint16_t Port() const { return ntohs(address_.sin_port); }
  bool Send(const std::string& payload) {
    return ::sendto(sender_, payload.data(), static_cast<int>(payload.size()), 0,
                    reinterpret_cast<const sockaddr*>(&address_),
                    sizeof(address_)) == static_cast<int>(payload.size());
  }

 private:
  SOCKET receiver_ = INVALID_SOCKET;
  SOCKET sender_ = INVALID_SOCKET;
  sockaddr_in address_{};
};

std::atomic<uint16_t> g_port{0};
std::atomic<int> g_counts[capture::kMaxInterfaces];
void CountOurDatagrams(const capture::Interface& entry, const capture::Packet& packet) {
  if (packet.protocol != 17 || packet.destination_port != g_port.load()) return;
  // The entry is the capture thread's copy; its handle tells which one it is.
  for (int i = 0; i < capture::Interfaces().Count(); ++i)
    if (capture::Interfaces()[i].adapter_handle == entry.adapter_handle) g_counts[i].fetch_add(1);
}

// The library's words when the system refuses the capture for want of rights.
bool IsPermissionRefusal(const std::string& error) {
  return error.find("ermission") != std::string::npos ||
         error.find("not permitted") != std::string::npos;
}

}  // namespace

TEST(PcapDriverOnWindows, ListsNpfAdaptersAndCapturesLoopbackTraffic) {
  auto owner = std::make_shared<capture::PcapDriver>();
  capture::PcapDriver& driver = *owner;
  if (!driver.Open()) GTEST_SKIP() << "wpcap.dll cannot be loaded";

  capture::AdapterList list;
  ASSERT_TRUE(driver.ListAdapters(list));
  int count = capture::GetAdapterCount(list);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    capture::AdapterEntry entry = capture::GetAdapterEntry(list, i);
    EXPECT_EQ(entry.name.rfind("\\Device\\NPF_", 0), 0u) << entry.name;
    char address[32];
    std::snprintf(address, sizeof(address), "%02x:%02x:%02x:%02x:%02x:%02x", entry.address[0],
                  entry.address[1], entry.address[2], entry.address[3], entry.address[4],
                  entry.address[5]);
    std::cout << "adapter " << entry.handle << " " << entry.name << " " << address << " medium "
              << entry.medium << "\n";
  }

  // Capture on every adapter at once: the loopback one must see each datagram.
  capture::FreeInterfaces();
  ASSERT_EQ(capture::AppendInterfaces(owner, capture::Interfaces()), 0);
  LoopbackDatagrams datagrams;
  g_port.store(datagrams.Port());
  for (auto& counter : g_counts) counter.store(0);
  capture::SetPacketSink(CountOurDatagrams);
  for (bool all_traffic : {false, true}) {
    SCOPED_TRACE(all_traffic);
    for (auto& counter : g_counts) counter.store(0);
    int started = 0;
    int refused = 0;
    for (int i = 0; i < capture::Interfaces().Count(); ++i) {
      if (capture::StartCapture(i, all_traffic)) {
        ++started;
        continue;
      }
      std::string error = driver.LastError();
      std::cout << "no capture on " << capture::Interfaces()[i].name << ": " << error << "\n";
      if (IsPermissionRefusal(error)) ++refused;
    }
    // Under Wine the host's library opens the devices, with this user's rights.
    if (started == 0 && refused == capture::Interfaces().Count()) {
      capture::SetPacketSink(nullptr);
      capture::FreeInterfaces();
      GTEST_SKIP() << "capturing needs CAP_NET_RAW on the host, which this process lacks "
                      "(every device refused it); run as root to include it";
    }
    ASSERT_GT(started, 0);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(datagrams.Send("datagram " + std::to_string(i)));
    int best = 0;
    for (int wait = 0; wait < 500 && best < 10; ++wait) {
      platform::SleepMilliseconds(10);
      for (auto& counter : g_counts) best = std::max(best, counter.load());
    }
    capture::StopAllCapture();
    EXPECT_EQ(best, 10);
  }
  capture::SetPacketSink(nullptr);
  capture::FreeInterfaces();
}

// The program's own way in: the session, enumeration and titles.
TEST(PcapDriverOnWindows, SessionEnumeratesWithTitles) {
  ASSERT_TRUE(capture::OpenNetworkDriver());
  ASSERT_EQ(capture::EnumerateInterfaces(), 0);
  ASSERT_GT(capture::Interfaces().Count(), 0);
  int titled = 0;
  for (const capture::Interface& entry : capture::Interfaces()) {
    std::cout << entry.name << " title \"" << entry.title << "\"\n";
    if (entry.title[0]) ++titled;
  }
  // Adapters with a hardware address take the IP helper's description.
  EXPECT_GT(titled, 0);
  capture::CloseNetworkDriver();
  EXPECT_EQ(capture::Interfaces().Count(), 0);
}
