// The pcap backend on this machine's loopback interface "lo", with datagrams the
// test sends to itself. The Windows build checks the same under Wine in tests/win,
// where the devices have other names.
#ifndef _WIN32
#include "capture/pcap_driver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "capture/capture_thread.h"
#include "capture/packet_decode.h"

namespace {

// A bound UDP socket on 127.0.0.1 and a sender to it.
class LoopbackDatagrams {
 public:
  LoopbackDatagrams() {
    receiver_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sender_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(receiver_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address_);
    ::getsockname(receiver_, reinterpret_cast<sockaddr*>(&address_), &length);
  }
  ~LoopbackDatagrams() {
    ::close(receiver_);
    ::close(sender_);
  }
  uint16_t Port() const { return ntohs(address_.sin_port); }
  bool Send(const std::string& payload) {
    return ::sendto(sender_, payload.data(), payload.size(), 0,
                    reinterpret_cast<const sockaddr*>(&address_),
                    sizeof(address_)) == static_cast<ssize_t>(payload.size());
  }

 private:
  int receiver_ = -1;
  int sender_ = -1;
  sockaddr_in address_{};
};

// Whether this process may capture, found by trying what the library does first:
// a packet socket, which the system refuses without CAP_NET_RAW.
bool MayCapture() {
  int probe = ::socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
  if (probe >= 0) {
    ::close(probe);
    return true;
  }
  // Other failures are the library's to report.
  return errno != EPERM && errno != EACCES;
}

const char* const kNoCaptureRights =
    "capturing on lo needs CAP_NET_RAW, which this process lacks (a packet socket was "
    "refused); run as root to include it";

// The handle of "lo" in the driver's adapter list, 0 when it is not there.
uint32_t LoopbackHandle(capture::PcapDriver& driver) {
  capture::AdapterList list;
  if (!driver.ListAdapters(list)) return 0;
  for (int i = 0; i < capture::GetAdapterCount(list); ++i) {
    capture::AdapterEntry entry = capture::GetAdapterEntry(list, i);
    if (entry.name == "lo") return entry.handle;
  }
  return 0;
}

}  // namespace

TEST(PcapDriver, ReadsLoopbackDatagramsThroughTheReceiveBuffer) {
  capture::PcapDriver driver;
  if (!driver.Open()) GTEST_SKIP() << "libpcap.so.0.8 cannot be loaded";
  if (!MayCapture()) GTEST_SKIP() << kNoCaptureRights;
  uint32_t lo = LoopbackHandle(driver);
  ASSERT_NE(lo, 0u) << "no \"lo\" among the devices";
  // The handle stays the same when the list is read again.
  EXPECT_EQ(LoopbackHandle(driver), lo);

  platform::Event event(true);
  ASSERT_TRUE(capture::SetPacketFilter(driver, lo, capture::kDefaultPacketFilter));
  ASSERT_TRUE(driver.SetPacketEvent(lo, &event)) << driver.LastError();
  ASSERT_TRUE(driver.SetCaptureMode(lo, capture::kCaptureModeLocal));

  LoopbackDatagrams datagrams;
  std::set<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    std::string payload = "flowtab capture test " + std::to_string(i);
    expected.insert(payload);
    ASSERT_TRUE(datagrams.Send(payload));
  }

  uint8_t buffer[capture::kReceiveBufferBytes];
  capture::ReadRequest request{lo, buffer};
  std::set<std::string> seen;
  uint64_t deadline = platform::TickMilliseconds() + 5000;
  while (seen.size() < expected.size() && platform::TickMilliseconds() < deadline) {
    if (!event.Wait(100)) continue;
    event.Reset();
    while (driver.ReadPacket(request)) {
      capture::ReceiveHeader header = capture::GetReceiveHeader(buffer);
      const uint8_t* frame = buffer + capture::kReceiveHeaderBytes;
      capture::Packet packet;
      if (!capture::DecodeFrame(frame, header.captured_bytes, packet)) continue;
      if (packet.protocol != 17 || packet.destination_port != datagrams.Port()) continue;
      EXPECT_EQ(header.captured_bytes, header.original_bytes);
      EXPECT_EQ(header.captured_bytes, 14 + packet.length);
      EXPECT_EQ(packet.source[0], 127);
      EXPECT_EQ(packet.destination[3], 1);
      EXPECT_NE(header.seconds, 0u);
      const char* payload = reinterpret_cast<const char*>(frame + 14 + 20 + 8);
      seen.insert(std::string(payload, packet.length - 28));
    }
  }
  EXPECT_EQ(seen, expected);

  ASSERT_TRUE(driver.SetPacketEvent(lo, nullptr));
  ASSERT_TRUE(driver.SetCaptureMode(lo, capture::kCaptureModeStop));
  ASSERT_TRUE(driver.ReleaseAdapter(lo));
  EXPECT_FALSE(driver.ReadPacket(request));
}

namespace {
std::atomic<int> g_loopback_packets{0};
std::atomic<uint16_t> g_port{0};
void CountOurDatagrams(const capture::Interface&, const capture::Packet& packet) {
  if (packet.protocol == 17 && packet.destination_port == g_port.load())
    g_loopback_packets.fetch_add(1);
}

// Lists the driver's interfaces afresh; the index of "lo" among them, or -1.
int LoopbackInterface(const std::shared_ptr<capture::PcapDriver>& driver) {
  capture::FreeInterfaces();
  if (capture::AppendInterfaces(driver, capture::Interfaces()) != 0) return -1;
  for (int i = 0; i < capture::Interfaces().Count(); ++i)
    if (std::string(capture::Interfaces()[i].name) == "lo") return i;
  return -1;
}
}  // namespace

// The whole road: interface list, capture thread, all-traffic mode, sink.
TEST(PcapDriver, CaptureThreadCountsLoopbackTrafficInBothModes) {
  auto owner = std::make_shared<capture::PcapDriver>();
  capture::PcapDriver& driver = *owner;
  if (!driver.Open()) GTEST_SKIP() << "libpcap.so.0.8 cannot be loaded";
  if (!MayCapture()) GTEST_SKIP() << kNoCaptureRights;
  const int lo = LoopbackInterface(owner);
  ASSERT_GE(lo, 0);

  LoopbackDatagrams datagrams;
  g_port.store(datagrams.Port());
  capture::SetPacketSink(CountOurDatagrams);
  for (bool all_traffic : {false, true}) {
    SCOPED_TRACE(all_traffic);
    g_loopback_packets.store(0);
    ASSERT_TRUE(capture::StartCapture(lo, all_traffic)) << driver.LastError();
    EXPECT_EQ(capture::Interfaces()[lo].all_traffic, all_traffic);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(datagrams.Send("datagram " + std::to_string(i)));
    for (int i = 0; i < 500 && g_loopback_packets.load() < 20; ++i) platform::SleepMilliseconds(10);
    capture::StopCapture(lo);
    EXPECT_EQ(g_loopback_packets.load(), 20);
  }
  // The adapter's filter is back to what it was.
  uint32_t filter = 0;
  ASSERT_TRUE(capture::QueryPacketFilter(driver, capture::Interfaces()[lo].adapter_handle, filter));
  EXPECT_EQ(filter, capture::kDefaultPacketFilter);
  capture::SetPacketSink(nullptr);
  capture::FreeInterfaces();
}

namespace {
std::atomic<int> g_burst_packets{0};
std::atomic<int> g_burst_batches{0};
void CountBurstDatagrams(const capture::Interface&, const capture::Packet* packets, int count) {
  g_burst_batches.fetch_add(1);
  for (int i = 0; i < count; ++i)
    if (packets[i].protocol == 17 && packets[i].destination_port == g_port.load())
      g_burst_packets.fetch_add(1);
}

// Sends count 64-byte datagrams to port on 127.0.0.1 as fast as the system takes
// them, 64 to a call; how many went out.
int SendBurst(uint16_t port, int count) {
  int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sender, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) return 0;
  char payload[64] = {};
  iovec piece{payload, sizeof(payload)};
  mmsghdr messages[64] = {};
  for (mmsghdr& message : messages) {
    message.msg_hdr.msg_iov = &piece;
    message.msg_hdr.msg_iovlen = 1;
  }
  int sent = 0;
  while (sent < count) {
    unsigned group = static_cast<unsigned>(count - sent < 64 ? count - sent : 64);
    int n = ::sendmmsg(sender, messages, group, 0);
    if (n <= 0) break;
    sent += n;
  }
  ::close(sender);
  return sent;
}
}  // namespace

// A fast burst through the capture thread's batches: every datagram arrives, or
// the driver reports at least as many drops as are missing (lo may carry other
// traffic of this machine, whose drops count too, so not exactly as many).
TEST(PcapDriver, FastBurstArrivesWholeOrTheLossIsReported) {
  auto owner = std::make_shared<capture::PcapDriver>();
  capture::PcapDriver& driver = *owner;
  if (!driver.Open()) GTEST_SKIP() << "libpcap.so.0.8 cannot be loaded";
  if (!MayCapture()) GTEST_SKIP() << kNoCaptureRights;
  const int lo = LoopbackInterface(owner);
  ASSERT_GE(lo, 0);
  const uint32_t handle = capture::Interfaces()[lo].adapter_handle;

  // A receiver that never reads: the datagrams need no answer.
  LoopbackDatagrams datagrams;
  g_port.store(datagrams.Port());
  g_burst_packets.store(0);
  g_burst_batches.store(0);
  capture::SetPacketBatchSink(CountBurstDatagrams);
  uint64_t dropped_before = 0;
  ASSERT_TRUE(driver.QueryDroppedPackets(handle, dropped_before));
  ASSERT_TRUE(capture::StartCapture(lo, false)) << driver.LastError();

  constexpr int kDatagrams = 200000;
  int sent = SendBurst(datagrams.Port(), kDatagrams);
  ASSERT_EQ(sent, kDatagrams);
  // Until the count stops growing: the last of the burst is still on its way.
  int last = -1;
  for (int i = 0; i < 100 && g_burst_packets.load() != last; ++i) {
    last = g_burst_packets.load();
    platform::SleepMilliseconds(100);
  }
  capture::StopCapture(lo);
  capture::SetPacketBatchSink(nullptr);

  uint64_t dropped = 0;
  ASSERT_TRUE(driver.QueryDroppedPackets(handle, dropped));
  dropped -= dropped_before;
  int counted = g_burst_packets.load();
  EXPECT_LE(counted, sent);
  if (dropped == 0) {
    EXPECT_EQ(counted, sent);
  } else {
    EXPECT_GE(dropped, static_cast<uint64_t>(sent - counted));
  }
  // Packets came in batches, not one by one.
  EXPECT_LT(g_burst_batches.load(), counted);
  std::printf("burst of %d: %d counted, %llu dropped, %d batches\n", sent, counted,
              static_cast<unsigned long long>(dropped), g_burst_batches.load());
  capture::FreeInterfaces();
}

namespace {
constexpr int kNoPlaceForADevice = 77;
// Runs in a child process with a network namespace of its own, so the device it
// adds is seen by nobody else and goes when the child ends.
int WatchForANewDevice() {
  if (::unshare(CLONE_NEWNET) != 0) return kNoPlaceForADevice;
  capture::PcapDriver driver;
  if (!driver.Open()) return 2;
  platform::Event event(true);
  if (!driver.SetAdapterChangeEvent(&event)) return 3;
  platform::SleepMilliseconds(300);
  if (event.Wait(0)) return 4;  // nothing changed yet
  int tun = ::open("/dev/net/tun", O_RDWR);
  ifreq request{};
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  std::strcpy(request.ifr_name, "flowtab0");
  if (tun < 0 || ::ioctl(tun, TUNSETIFF, &request) != 0) return kNoPlaceForADevice;
  bool seen = event.Wait(10000);
  if (!driver.SetAdapterChangeEvent(nullptr)) return 5;
  return seen ? 0 : 6;
}
}  // namespace

TEST(PcapDriver, AdapterChangeEventFollowsTheDeviceList) {
  capture::PcapDriver probe;
  if (!probe.Open()) GTEST_SKIP() << "libpcap.so.0.8 cannot be loaded";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(WatchForANewDevice());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoPlaceForADevice)
    GTEST_SKIP() << "no private network namespace with a tap device here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
