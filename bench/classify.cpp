// Classifying captured frames: the filter engine against libpcap's BPF interpreter
// running one filter expression per Filter and direction, and against a floor that
// only reads each frame's length and addresses. All three see the same million
// synthetic frames; the engine and BPF must agree on every Filter's byte counts.
// Three workloads: IPv4 only, IPv6 only (the same network numbered in IPv6), and
// mixed (every other frame IPv6), each with the same Filters.

#include <benchmark/benchmark.h>
#include <pcap/pcap.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/ipv6_text.h"
#include "capture/packet_decode.h"
#include "details/details_log.h"
#include "filters/filter_matching.h"
#include "platform/platform.h"
#include "tools/bpf_expression.h"

#include "count_allocations.h"

namespace {

using namespace filters;
using Octets = std::array<uint8_t, 4>;
using Mac = std::array<uint8_t, 6>;

// Builds one fixed set of synthetic frames and three lists of Filters, then times passes over the
// same frames. main makes the network, the frames and a Scenario per list size, and registers
// benchmarks that receive pointers to those Scenarios. Each benchmark function leaves its best
// time and its byte counts in its Scenario or in g_details. After the run, main compares the
// counts first and prints the summary lines from the stored results, so the benchmarks must have
// finished before anything is reported.
constexpr int kFrameCount = 1000000;

// ---- The synthetic network ----------------------------------------------------

const Octets kThisComputer = {192, 168, 1, 10};
const Octets kGateway = {192, 168, 1, 1};

Mac MacOf(const Octets& address) {
  return {0x02, 0x42, address[0], address[1], address[2], address[3]};
}

// The IPv6 numbering of the same network: the local network 192.168.1.0/24 is
// 2001:db8:1::/64 (host x at ::x), an Internet host a.b.c.d is 2a00:a:b:c::d,
// outside every local prefix.
std::array<uint8_t, 16> Ipv6Of(const Octets& a) {
  std::array<uint8_t, 16> v6{};
  if (a[0] == 192 && a[1] == 168 && a[2] == 1) {
    const uint8_t prefix[] = {0x20, 0x01, 0x0d, 0xb8, 0x00, 0x01};
    std::memcpy(v6.data(), prefix, sizeof(prefix));
  } else {
    v6[0] = 0x2a;
    v6[3] = a[0];
    v6[5] = a[1];
    v6[7] = a[2];
  }
  v6[15] = a[3];
  return v6;
}

// The frames one after another, as in a capture buffer, in memory backed by huge
// pages where the system allows it: a capture thread's receive buffer is always in
// the TLB, so a TLB miss per few frames is not part of what is measured.
class FrameStore {
 public:
  FrameStore() = default;
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;
  ~FrameStore() {
    if (data_ != nullptr) munmap(data_, mapped_);
  }
  void Assign(const std::vector<uint8_t>& bytes) {
    if (data_ != nullptr) munmap(data_, mapped_);
    constexpr size_t kHugePage = size_t{2} << 20;
    size_ = bytes.size();
    mapped_ = (size_ + kHugePage - 1) / kHugePage * kHugePage;
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      std::fprintf(stderr, "cannot map %zu bytes for the frames\n", mapped_);
      std::abort();
    }
    madvise(p, mapped_, MADV_HUGEPAGE);
    data_ = static_cast<uint8_t*>(p);
    std::memcpy(data_, bytes.data(), size_);
  }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint8_t operator[](size_t i) const { return data_[i]; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;
};

// Frame i starts at offsets[i] in bytes and is lengths[i] long; the two vectors run in parallel.
// Offsets of 32 bits suffice because a million frames of at most 1514 bytes take about 1.5 GB.
struct Frames {
  FrameStore bytes;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> lengths;
};

struct Network {
  std::vector<Octets> lan;     // other computers of the local network
  std::vector<Octets> remote;  // hosts on the Internet
};

// Draws from the same generator that MakeFrames uses next, so a change in the number of draws here
// changes all the frames too.
Network MakeNetwork(std::mt19937& random) {
  Network net;
  for (uint8_t i = 20; i < 50; ++i) net.lan.push_back({192, 168, 1, i});
  const Octets prefixes[] = {
      {203, 0, 113, 0}, {198, 51, 100, 0}, {93, 184, 216, 0}, {151, 101, 0, 0}, {142, 250, 0, 0},
      {8, 8, 0, 0},     {104, 16, 0, 0},   {13, 107, 0, 0},   {31, 13, 0, 0},   {185, 199, 108, 0}};
  // Repeats are thrown away and drawn again, so the loop ends with 300 distinct hosts. MakeFilters
  // relies on this to give its host Filters different addresses.
  while (net.remote.size() < 300) {
    Octets a = prefixes[random() % 10];
    if (a[2] == 0) a[2] = static_cast<uint8_t>(random() % 256);
    a[3] = static_cast<uint8_t>(1 + random() % 254);
    if (std::find(net.remote.begin(), net.remote.end(), a) == net.remote.end())
      net.remote.push_back(a);
  }
  return net;
}

// Writes in network byte order and drops anything above 16 bits: 443, or 0x01BB, is stored as 01
// BB.
void PutBig16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// ipv6_percent of the frames (drawn at random) are IPv6; with 0 the frames are
// exactly the IPv4 workload's, the random numbers drawn as they always were.
void MakeFrames(const Network& net, std::mt19937& random, Frames& frames, int ipv6_percent) {
  struct {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t>& offsets;
    std::vector<uint32_t>& lengths;
  } f{{}, frames.offsets, frames.lengths};
  f.offsets.clear();
  f.lengths.clear();
  f.offsets.reserve(kFrameCount);
  f.lengths.reserve(kFrameCount);
  f.bytes.reserve(size_t{kFrameCount} * 800);
  const uint16_t tcp_services[] = {80, 443, 443, 443, 22, 25, 587, 993, 8080, 3389};
  const uint16_t udp_services[] = {53, 53, 123, 443, 5353, 1900, 3478, 20000, 27015, 51820};
  for (int n = 0; n < kFrameCount; ++n) {
    uint32_t r = random();
    // Mostly this computer with the Internet, then with its neighbours, and some
    // traffic between neighbours that an all-traffic capture sees too.
    Octets local = kThisComputer;
    Octets other;
    Mac local_mac = MacOf(kThisComputer);
    Mac other_mac;
    uint32_t kind = r % 100;
    if (kind < 70) {
      other = net.remote[random() % net.remote.size()];
      other_mac = MacOf(kGateway);
    } else if (kind < 92) {
      other = net.lan[random() % net.lan.size()];
      other_mac = MacOf(other);
    } else {
      local = net.lan[random() % net.lan.size()];
      local_mac = MacOf(local);
      other = net.lan[random() % net.lan.size()];
      other_mac = MacOf(other);
    }
    bool outgoing = (random() & 1) != 0;
    uint32_t p = random() % 100;
    uint8_t protocol = p < 75 ? 6 : p < 96 ? 17 : 1;
    uint16_t service = protocol == 6 ? tcp_services[random() % 10] : udp_services[random() % 10];
    uint16_t ephemeral = static_cast<uint16_t>(32768 + random() % 28232);
    uint32_t header_words = random() % 100 < 5 ? 6 + random() % 3 : 5;  // some with options
    uint32_t s = random() % 100;
    uint32_t frame_bytes = s < 40 ? 60 + random() % 41 : s < 60 ? 100 + random() % 1300 : 1514;
    const bool ipv6 = ipv6_percent > 0 && static_cast<int>(random() % 100) < ipv6_percent;
    if (ipv6) {
      header_words = 10;  // the fixed 40-byte header, no extension headers
      if (protocol == 1) protocol = 58;
    }
    uint32_t minimum = 14 + 4 * header_words + (protocol == 6 ? 20 : 8);
    frame_bytes = std::max(frame_bytes, minimum);

    if (random() % 100 == 0) {
      // An ARP frame now and then, which neither side may count.
      size_t at = f.bytes.size();
      f.bytes.resize(at + 60);
      uint8_t* e = f.bytes.data() + at;
      std::memset(e, 0xFF, 6);
      std::memcpy(e + 6, local_mac.data(), 6);
      e[12] = 0x08;
      e[13] = 0x06;
      f.offsets.push_back(static_cast<uint32_t>(at));
      f.lengths.push_back(60);
      continue;
    }
    size_t at = f.bytes.size();
    f.bytes.resize(at + frame_bytes);
    uint8_t* e = f.bytes.data() + at;
    const Octets& source = outgoing ? local : other;
    const Octets& destination = outgoing ? other : local;
    std::memcpy(e, (outgoing ? other_mac : local_mac).data(), 6);
    std::memcpy(e + 6, (outgoing ? local_mac : other_mac).data(), 6);
    uint8_t* ip = e + 14;
    if (ipv6) {
      e[12] = 0x86;
      e[13] = 0xDD;
      ip[0] = 0x60;
      PutBig16(ip + 4, frame_bytes - 14 - 40);
      ip[6] = protocol;
      ip[7] = 64;
      std::memcpy(ip + 8, Ipv6Of(source).data(), 16);
      std::memcpy(ip + 24, Ipv6Of(destination).data(), 16);
      uint8_t* transport = ip + 40;
      if (protocol == 58) {
        transport[0] = 128;
      } else {
        PutBig16(transport, outgoing ? ephemeral : service);
        PutBig16(transport + 2, outgoing ? service : ephemeral);
      }
      f.offsets.push_back(static_cast<uint32_t>(at));
      f.lengths.push_back(frame_bytes);
      continue;
    }
    e[12] = 0x08;
    e[13] = 0x00;
    ip[0] = static_cast<uint8_t>(0x40 | header_words);
    PutBig16(ip + 2, frame_bytes - 14);
    ip[8] = 64;
    ip[9] = protocol;
    std::memcpy(ip + 12, source.data(), 4);
    std::memcpy(ip + 16, destination.data(), 4);
    for (uint32_t i = 20; i < 4 * header_words; ++i) ip[i] = 1;  // NOP options
    uint8_t* transport = ip + 4 * header_words;
    if (protocol == 1) {
      transport[0] = 8;
    } else {
      PutBig16(transport, outgoing ? ephemeral : service);
      PutBig16(transport + 2, outgoing ? service : ephemeral);
    }
    f.offsets.push_back(static_cast<uint32_t>(at));
    f.lengths.push_back(frame_bytes);
  }
  frames.bytes.Assign(f.bytes);
}

// ---- Filters ------------------------------------------------------------------

AddressRule Host(const Octets& a) {
  char text[32];
  std::snprintf(text, sizeof(text), "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  AddressRule rule = MakeHostOrMaskRule(text);
  PrepareAddressRule(rule);
  return rule;
}

AddressRule Mask(const std::string& text) {
  AddressRule rule = MakeHostOrMaskRule(text);
  PrepareAddressRule(rule);
  return rule;
}

// A Filter measuring this computer's traffic with the rest of the world.
Filter Outside(const std::string& name) {
  Filter f = NewFilterTemplate(name);
  f.config.source_include.rules[0] = MakeAddressRule(kAddressThisComputer);
  f.config.destination_exclude.Add(MakeAddressRule(kAddressLocalNetwork));
  return f;
}

Filter Service(const std::string& name, uint8_t protocol, std::vector<uint16_t> ports) {
  Filter f = Outside(name);
  f.config.protocol_include.rules[0] = MakeProtocolRule(kProtocolThis, protocol);
  // Empties the list first, so that the given ports are the whole of it and no entry from the
  // template stays beside them.
  f.config.port_include.count = 0;
  for (uint16_t p : ports) f.config.port_include.Add(MakeSimplePortRule(kPortThis, p));
  return f;
}

// Builds the lists as prefixes of each other: 2 Filters, the same 2 plus 14, and those 16 plus
// 240. Only 2, 16 and 256 are meaningful; another count falls through to 256, which main catches
// by comparing sizes.
std::vector<Filter> MakeFilters(int count, const Network& net) {
  std::vector<Filter> list = {DefaultLanFilter(), DefaultInternetFilter()};
  if (count == 2) return list;
  list.push_back(Service("Web", 6, {80, 443, 8080}));
  list.push_back(Service("DNS", 17, {53}));
  list.push_back(Service("Mail", 6, {25, 587, 993}));
  list.push_back(Service("SSH", 6, {22}));
  list.push_back(Service("NTP", 17, {123}));
  Filter icmp = Outside("ICMP");
  icmp.config.protocol_include.rules[0] = MakeProtocolRule(kProtocolThis, 1);
  list.push_back(icmp);
  Filter high = Outside("High ports");
  // Reaches part of the generated traffic: of the ephemeral ports from 32768 to 60999, about 42%
  // are 49152 or higher.
  high.config.port_include.rules[0] = MakeSimplePortRule(kPortRange, 49152, 65535);
  list.push_back(high);
  Filter games = Outside("Game servers");
  games.config.protocol_include.rules[0] = MakeProtocolRule(kProtocolThis, 17);
  // Two mirrored rules, each with the range on one side and any port on the other, so a port such
  // as 27015 can be at either end of the connection.
  games.config.port_include.rules[0] =
      MakeAdvancedPortRule(kPortRange, 27000, 27100, kPortAny, 0, 0);
  games.config.port_include.Add(MakeAdvancedPortRule(kPortAny, 0, 0, kPortRange, 27000, 27100));
  list.push_back(games);
  Filter not_web = Outside("Not web");
  not_web.config.port_exclude.Add(MakeSimplePortRule(kPortThis, 80));
  not_web.config.port_exclude.Add(MakeSimplePortRule(kPortThis, 443));
  not_web.config.protocol_exclude.Add(MakeProtocolRule(kProtocolThis, 1));
  list.push_back(not_web);
  Filter host = Outside("Host");
  host.config.destination_include.rules[0] = Host(net.remote[0]);
  list.push_back(host);
  Filter subnet = Outside("Subnet");
  subnet.config.destination_include.rules[0] = Mask("198.51.100.*");
  list.push_back(subnet);
  Filter range = Outside("Range");
  range.config.destination_include.rules[0] = MakeRangeRule({140, 0, 0, 0}, {155, 255, 255, 128});
  list.push_back(range);
  Filter nas = NewFilterTemplate("NAS");
  nas.config.destination_include.rules[0] = MakeMacRule(MacOf(net.lan[3]));
  list.push_back(nas);
  Filter neighbours = NewFilterTemplate("Neighbours");
  neighbours.config.source_include.rules[0] = MakeAddressRule(kAddressLocalNetwork);
  neighbours.config.source_exclude.Add(MakeAddressRule(kAddressThisComputer));
  neighbours.config.destination_include.rules[0] = MakeAddressRule(kAddressLocalNetwork);
  list.push_back(neighbours);
  if (count == 16) return list;

  // 256: the same, then one Filter per LAN computer (by MAC address), subnets,
  // octet ranges, and hosts of the Internet, some of them with service ports.
  for (int i = 0; i < 20; ++i) {
    Filter f = NewFilterTemplate("MAC " + std::to_string(i));
    f.config.source_include.rules[0] = MakeMacRule(MacOf(net.lan[i]));
    list.push_back(f);
  }
  const char* masks[] = {"203.0.113.*", "93.184.*.*", "151.101.*.*", "142.250.*.*", "8.8.*.*",
                         "104.16.*.*",  "13.107.*.*", "31.13.*.*",   "185.199.*.*", "10.*.*.*"};
  for (const char* m : masks) {
    Filter f = Outside(std::string("Net ") + m);
    f.config.destination_include.rules[0] = Mask(m);
    list.push_back(f);
  }
  for (int i = 0; i < 10; ++i) {
    Filter f = Outside("Range " + std::to_string(i));
    // The bounds stay within a byte: the last round has low = 225, so the first rule ends at 245
    // and the second at 229.
    uint8_t low = static_cast<uint8_t>(i * 25);
    f.config.destination_include.rules[0] =
        MakeRangeRule({0, 0, 0, low}, {255, 255, 255, static_cast<uint8_t>(low + 20)});
    f.config.destination_include.Add(
        MakeRangeRule({192, 168, 1, low}, {192, 168, 1, static_cast<uint8_t>(low + 4)}));
    list.push_back(f);
  }
  // Starts with 56 Filters (16, 20 by MAC, 10 masks, 10 ranges), so it runs 200 times and uses 200
  // different hosts. A Filter added above takes the place of one here instead of changing the
  // total.
  for (size_t i = 0; list.size() < 256; ++i) {
    const Octets& a = net.remote[i % net.remote.size()];
    Filter f = Outside("Host " + std::to_string(i));
    f.config.destination_include.rules[0] = Host(a);
    // The index and these remainders vary the rules in a repeatable way: i = 1 adds host 7, i = 2
    // gets the ports, i = 3 the protocol range 6 to 17, which leaves out ICMP, and i = 17 gets a
    // second host as well as ports.
    if (i % 4 == 1) f.config.destination_include.Add(Host(net.remote[(i * 7) % net.remote.size()]));
    if (i % 5 == 2) {
      f.config.port_include.rules[0] = MakeSimplePortRule(kPortThis, 443);
      f.config.port_include.Add(MakeSimplePortRule(kPortRange, 8000, 8010));
    }
    if (i % 7 == 3) f.config.protocol_include.rules[0] = MakeProtocolRule(kProtocolRange, 6, 17);
    list.push_back(f);
  }
  return list;
}

// A BPF program only accepts or rejects a frame, so telling upload from download takes one program
// per direction.
struct BpfFilter {
  bpf_program upload{};
  bpf_program download{};
};

// Entry i of the result belongs to list[i]; BM_Bpf and the comparison in main pair them by index.
// The handle serves only for compiling Ethernet frames without a device, and the compiled programs
// outlive it.
std::vector<BpfFilter> CompileAll(const std::vector<Filter>& list,
                                  const bpf_reference::BpfLocalSide& local) {
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
  std::vector<BpfFilter> out(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    for (int d = 0; d < 2; ++d) {
      std::string expr = bpf_reference::DirectionExpression(list[i].config, d == 0, local);
      bpf_program& program = d == 0 ? out[i].upload : out[i].download;
      // The 1 turns on libpcap's optimizer, so the engine is compared with BPF at its best. The
      // netmask matters only to tests for IPv4 broadcast addresses.
      if (pcap_compile(dead, &program, expr.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
        std::fprintf(stderr, "cannot compile \"%s\": %s\n", expr.c_str(), pcap_geterr(dead));
        std::abort();
      }
    }
  }
  pcap_close(dead);
  return out;
}

// ---- The three measurements ---------------------------------------------------

struct Scenario {
  const char* workload = "ipv4";
  int filter_count = 0;
  std::vector<Filter> filters;  // sharing counters with the live list
  std::vector<BpfFilter> bpf;
  // For the three times, 0 means that the benchmark has not run; otherwise each holds its fastest
  // pass.
  double flowtab_ns = 0;
  double bpf_ns = 0;
  double floor_ns = 0;
  // Summed over all timed passes, unlike the times, so a single allocation in one pass still
  // shows.
  uint64_t packet_allocations = 0;
  std::vector<base::TrafficCounter> flowtab_counts;  // one pass over the frames
  std::vector<base::TrafficCounter> bpf_counts;
};

Network g_network;
Frames g_frames;  // the workload being measured
bpf_reference::BpfLocalSide g_local;
// main sizes this before it takes pointers to the elements for the benchmarks. Growing it later
// would leave those pointers dangling.
std::vector<Scenario> g_scenarios;

// Puts the Scenario's Filters in place of the live ones. The rebuild comes last because it has to
// see the finished list, and the time is fixed so that a run does not depend on the clock.
void Activate(Scenario& s) {
  LiveFilters().Clear();
  for (const Filter& f : s.filters) LiveFilters().Append(f);
  base::LocalTimeSnapshot now;
  now.weekday = 3;
  now.hour = 12;
  RebuildActiveFilters(now);
}

// A capture thread gets each frame just after the driver wrote it, so its headers
// are in the cache. Every loop below fetches the headers a few frames ahead to give
// all three the same cache-warm frames, instead of measuring memory latency.
constexpr int kPrefetchAhead = 32;
inline void PrefetchHeaders(const Frames& frames, int i) {
  // The last 32 frames have nothing that far ahead, and offsets would be read past its end.
  if (i + kPrefetchAhead < kFrameCount) {
    const uint8_t* ahead = frames.bytes.data() + frames.offsets[i + kPrefetchAhead];
    // An asm statement, since the compiler drops __builtin_prefetch in these loops.
    asm volatile("prefetcht0 %0" : : "m"(*ahead));
    // Frames start at arbitrary addresses, so their headers may cross into a second cache line. In
    // a 60-byte frame this address lies beyond the end, which is harmless because a prefetch does
    // not fault.
    asm volatile("prefetcht0 %0" : : "m"(*(ahead + 63)));
  }
}

// Divides by all frames, ARP included, so the measurements share one divisor: a pass of 20 ms is
// 20 ns per frame.
double NsPerFrame(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::nano>(d).count() / kFrameCount;
}

// As a capture thread does: the frames of one read decoded into a batch, which is
// classified as one.
constexpr int kBatchPackets = 64;

void RunFlowtab(const Frames& frames) {
  const uint8_t* base = frames.bytes.data();
  capture::Packet batch[kBatchPackets];
  int held = 0;
  for (int i = 0; i < kFrameCount; ++i) {
    PrefetchHeaders(frames, i);
    // held advances only when decoding succeeds, so a refused frame's slot is simply written again
    // by the next one. A full batch of 64 is classified at once, before the index could leave the
    // array.
    if (capture::DecodeFrame(base + frames.offsets[i], frames.lengths[i], batch[held]) &&
        ++held == kBatchPackets) {
      ClassifyPackets(batch, held);
      held = 0;
    }
  }
  // Classifies what is left over, from 0 to 63 packets. With 990,000 decoded frames, 15,468 full
  // batches leave 48, and without this call they would be missing from the counts.
  ClassifyPackets(batch, held);
}

void BM_Flowtab(benchmark::State& state, Scenario* s) {
  Activate(*s);
  RunFlowtab(g_frames);  // warm-up: the thread's reader slot is claimed here
  std::vector<base::TrafficCounter> before(s->filters.size());
  for (auto _ : state) {
    // The hour counters keep growing through the warm-up and each pass, so the snapshot is renewed
    // every time. It lies outside both the timing and the allocation count.
    for (size_t i = 0; i < s->filters.size(); ++i) before[i] = s->filters[i].HourCounter();
    bench::StartCountingAllocations();
    auto start = std::chrono::steady_clock::now();
    RunFlowtab(g_frames);
    auto elapsed = std::chrono::steady_clock::now() - start;
    s->packet_allocations += bench::StopCountingAllocations();
    double ns = NsPerFrame(elapsed);
    if (s->flowtab_ns == 0 || ns < s->flowtab_ns) s->flowtab_ns = ns;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  // One pass's counts, for the comparison with BPF.
  s->flowtab_counts.resize(s->filters.size());
  // before still holds the snapshot from the start of the last pass, so the difference is exactly
  // one pass, the same amount that BM_Bpf stores.
  for (size_t i = 0; i < s->filters.size(); ++i) {
    base::TrafficCounter now = s->filters[i].HourCounter();
    s->flowtab_counts[i] = {now.upload - before[i].upload, now.download - before[i].download};
  }
  state.counters["ns_per_frame"] = s->flowtab_ns;
  state.counters["allocations"] = static_cast<double>(s->packet_allocations);
}

void BM_Bpf(benchmark::State& state, Scenario* s) {
  const uint8_t* base = g_frames.bytes.data();
  for (auto _ : state) {
    std::vector<uint64_t> up(s->filters.size());
    std::vector<uint64_t> down(s->filters.size());
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrameCount; ++i) {
      PrefetchHeaders(g_frames, i);
      const uint8_t* frame = base + g_frames.offsets[i];
      pcap_pkthdr header{};
      header.caplen = header.len = g_frames.lengths[i];
      // The IP packet's length, as the engine counts it.
      uint64_t length = frame[12] == 0x86 ? 40 + ((uint32_t{frame[18]} << 8) | frame[19])
                                          : (uint32_t{frame[16]} << 8) | frame[17];
      for (size_t f = 0; f < s->bpf.size(); ++f) {
        if (pcap_offline_filter(&s->bpf[f].upload, &header, frame)) up[f] += length;
        if (pcap_offline_filter(&s->bpf[f].download, &header, frame)) down[f] += length;
      }
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(up.data());
    benchmark::DoNotOptimize(down.data());
    double ns = NsPerFrame(elapsed);
    if (s->bpf_ns == 0 || ns < s->bpf_ns) s->bpf_ns = ns;
    s->bpf_counts.resize(s->filters.size());
    for (size_t f = 0; f < s->filters.size(); ++f) s->bpf_counts[f] = {up[f], down[f]};
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  state.counters["ns_per_frame"] = s->bpf_ns;
}

void BM_Floor(benchmark::State& state, Scenario* s) {
  const uint8_t* base = g_frames.bytes.data();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    uint64_t counter = 0;
    for (int i = 0; i < kFrameCount; ++i) {
      PrefetchHeaders(g_frames, i);
      const uint8_t* frame = base + g_frames.offsets[i];
      uint32_t length = (uint32_t{frame[16]} << 8) | frame[17];
      uint32_t source;
      uint32_t destination;
      // The addresses sit at 14 + 12 and 14 + 16. IP options come after them, so these offsets
      // hold for any header length. memcpy is used because the frames are not aligned.
      std::memcpy(&source, frame + 26, 4);
      std::memcpy(&destination, frame + 30, 4);
      // Mixes everything read into one value which is handed to DoNotOptimize below; otherwise the
      // compiler could drop the loads and time an empty loop.
      counter += length + (source ^ destination);
    }
    benchmark::DoNotOptimize(counter);
    auto elapsed = std::chrono::steady_clock::now() - start;
    double ns = NsPerFrame(elapsed);
    if (s->floor_ns == 0 || ns < s->floor_ns) s->floor_ns = ns;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  state.counters["ns_per_frame"] = s->floor_ns;
}

// ---- The details log ----------------------------------------------------------

// The capture thread's cost of recording: the same frames with the first Filter
// chosen on the Details page, once with recording off and once on (lines into the
// log file's queue, written by the writer thread to a file in the temporary
// directory). Host names are not looked up.
struct DetailsRun {
  double off_ns = 0;
  double on_ns = 0;
  uint64_t lines = 0;    // made in the fastest run with recording on
  uint64_t dropped = 0;  // of those, dropped at a full queue
};
DetailsRun g_details;
// A writable array because mkstemp replaces the X characters in place; the log, truncate and
// unlink then use the resulting name.
char g_details_path[] = "/tmp/flowtab-bench-details-XXXXXX";

void BM_Details(benchmark::State& state, Scenario* s, bool recording) {
  Activate(*s);
  // Only the first Filter is chosen (the default Filters come chosen).
  for (Filter& filter : LiveFilters()) filter.SetSelectedDetails(false);
  LiveFilters()[0].SetSelectedDetails(true);
  details::SetResolveToHost(false);
  details::SetShowInWindow(false);
  if (recording) {
    const int fd = mkstemp(g_details_path);
    // Only the created file name is needed, since the log opens the file by its path.
    if (fd >= 0) close(fd);
    details::StartLogFile(g_details_path);
  }
  details::SetRecording(recording);
  // An untimed warm-up pass. With recording on it also writes lines, which the first timed round
  // clears away.
  RunFlowtab(g_frames);
  for (auto _ : state) {
    if (recording) {
      // Each run starts with an empty queue and an empty file.
      details::StopLogFile();
      if (truncate(g_details_path, 0) != 0) std::fprintf(stderr, "cannot empty the log\n");
      details::StartLogFile(g_details_path);
    }
    // These totals run on from one pass to the next, so each run is measured as a difference from
    // here.
    const uint64_t written = details::WrittenFileLines();
    const uint64_t dropped = details::DroppedFileLines();
    auto start = std::chrono::steady_clock::now();
    RunFlowtab(g_frames);
    auto elapsed = std::chrono::steady_clock::now() - start;
    double ns = NsPerFrame(elapsed);
    double& best = recording ? g_details.on_ns : g_details.off_ns;
    // After the clock has stopped, so draining the queue is not charged to the capture thread, but
    // before the line totals are read, which would otherwise miss the lines still queued.
    if (recording) details::StopLogFile();  // lines still queued are written now
    // The line counts are replaced together with the time, so that the cost per line in main
    // divides figures from the same run.
    if (best == 0 || ns < best) {
      best = ns;
      if (recording) {
        g_details.dropped = details::DroppedFileLines() - dropped;
        // Lines made are those written plus those dropped: 900 written and 100 dropped count as
        // 1000.
        g_details.lines = details::WrittenFileLines() - written + g_details.dropped;
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  details::SetRecording(false);
  details::StopLogFile();
  if (recording) unlink(g_details_path);
  LiveFilters()[0].SetSelectedDetails(false);
  state.counters["ns_per_frame"] = recording ? g_details.on_ns : g_details.off_ns;
}

// The hand-off alone: formatting a line, and putting it into a queue with room.
void DetailsLinePieces() {
  constexpr int kLines = 1'000'000;
  // Has room for all the lines, so the push loop can run without a consumer.
  details::LineQueue queue(kLines);
  char line[details::kLineBytes];
  int length = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLines; ++i) {
    // The port (51234 to 51241) and the size (1500 to 1755) change from round to round, so the
    // formatting cannot be reduced to one constant result.
    length = details::FormatDetailsLine(line, "12/21/26 09:30:00", "192.168.1.10", 51234 + (i & 7),
                                        "93.184.216.34", 443, 1500 + (i & 255), 6);
    benchmark::DoNotOptimize(line);
  }
  const double format_ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      kLines;
  start = std::chrono::steady_clock::now();
  // Pushes the last line formatted above over and over, so only the queue's own work is timed.
  for (int i = 0; i < kLines; ++i) queue.Push(line, length);
  const double push_ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      kLines;
  std::printf("details line format_ns=%.1f queue_push_ns=%.1f\n", format_ns, push_ns);
}

// The writer on its own: how many lines a second it puts into a real file when
// the queue is never empty. The producer waits at a full queue instead of
// dropping, so every line is written.
void WriterLinesPerSecond() {
  constexpr int kLines = 1'000'000;
  char path[] = "/tmp/flowtab-bench-details-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  close(fd);
  details::LogWriter writer(8192);
  if (!writer.Start(path)) return;
  char line[details::kLineBytes];
  const int length = details::FormatDetailsLine(line, "12/21/26 09:30:00", "192.168.1.10", 51234,
                                                "93.184.216.34", 443, 1500, 6);
  auto start = std::chrono::steady_clock::now();
  // A refused line is offered again until it is taken; yielding gives the writer thread the
  // processor to make room.
  for (int i = 0; i < kLines; ++i)
    while (!writer.Log(line, length)) std::this_thread::yield();
  // Inside the timed span, because lines may still be waiting in the queue; leaving it out would
  // overstate the rate.
  writer.Stop();
  auto elapsed = std::chrono::steady_clock::now() - start;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  std::printf("details writer lines=%llu dropped_at_full_queue=%llu lines_per_s=%.0f\n",
              static_cast<unsigned long long>(writer.Written()),
              static_cast<unsigned long long>(writer.Dropped()), kLines / seconds);
  unlink(path);
}

// Registers the three measurements of every scenario of one workload.
void RegisterWorkload(std::vector<Scenario*>& scenarios) {
  for (Scenario* s : scenarios) {
    std::string n = std::string(s->workload) + "/filters:" + std::to_string(s->filter_count);
    benchmark::RegisterBenchmark(("flowtab/" + n).c_str(), BM_Flowtab, s)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("bpf/" + n).c_str(), BM_Bpf, s)
        ->UseManualTime()
        ->Iterations(s->filter_count > 16 ? 1 : 3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("floor/" + n).c_str(), BM_Floor, s)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  }
}

// Both sides must count exactly the same bytes per Filter and direction.
void CompareCounts(const Scenario& s) {
  if (s.flowtab_counts.empty() || s.bpf_counts.empty()) return;  // not run
  uint64_t matched = 0;
  for (size_t f = 0; f < s.filters.size(); ++f) {
    const base::TrafficCounter& ours = s.flowtab_counts[f];
    const base::TrafficCounter& theirs = s.bpf_counts[f];
    if (ours != theirs) {
      std::fprintf(stderr,
                   "MISMATCH workload=%s filters=%d \"%s\": flowtab upload %llu download %llu, "
                   "bpf upload %llu download %llu\n",
                   s.workload, s.filter_count, s.filters[f].config.name.c_str(),
                   static_cast<unsigned long long>(ours.upload),
                   static_cast<unsigned long long>(ours.download),
                   static_cast<unsigned long long>(theirs.upload),
                   static_cast<unsigned long long>(theirs.download));
      std::abort();
    }
    matched += (ours.upload != 0) + (ours.download != 0);
  }
  std::printf(
      "classify workload=%s filters=%d agree=yes nonzero_counts=%llu/%zu allocations=%llu\n",
      s.workload, s.filter_count, static_cast<unsigned long long>(matched), 2 * s.filters.size(),
      static_cast<unsigned long long>(s.packet_allocations));
}

}  // namespace

int main(int argc, char** argv) {
  std::mt19937 random(20260101);
  g_network = MakeNetwork(random);

  const uint8_t network[4] = {192, 168, 1, 0};
  const uint8_t mask[4] = {255, 255, 255, 0};
  // This computer: one IPv4 address as always, and its IPv6 addresses on the
  // local network's prefix and link-local.
  auto interface_address = [](int version, const uint8_t* bytes, int prefix) {
    platform::InterfaceAddress a;
    a.version = version;
    std::memcpy(a.bytes, bytes, version == 4 ? 4 : 16);
    a.prefix_length = prefix;
    return a;
  };
  const std::array<uint8_t, 16> self6 = Ipv6Of(kThisComputer);
  std::array<uint8_t, 16> link_local{};
  link_local[0] = 0xfe;
  link_local[1] = 0x80;
  link_local[15] = kThisComputer[3];
  SetInterfaceAddresses({interface_address(4, kThisComputer.data(), 24),
                         interface_address(6, self6.data(), 64),
                         interface_address(6, link_local.data(), 64)});
  SetLocalNetwork(network, mask);
  g_local = {{kThisComputer}, {192, 168, 1, 0}, {255, 255, 255, 0}, {}, {}};
  g_local.addresses6 = {base::Ipv6Text(self6.data()), base::Ipv6Text(link_local.data())};
  g_local.prefixes6 = {"2001:db8:1::/64", "fe80::/64"};

  struct Workload {
    const char* name;
    int ipv6_percent;
  };
  const Workload workloads[] = {{"ipv4", 0}, {"ipv6", 100}, {"mixed", 50}};
  const int counts[] = {2, 16, 256};
  g_scenarios.resize(9);
  for (int w = 0; w < 3; ++w)
    for (int i = 0; i < 3; ++i) {
      Scenario& s = g_scenarios[w * 3 + i];
      s.workload = workloads[w].name;
      s.filter_count = counts[i];
      s.filters = MakeFilters(counts[i], g_network);
      if (static_cast<int>(s.filters.size()) != counts[i]) {
        std::fprintf(stderr, "expected %d Filters, made %zu\n", counts[i], s.filters.size());
        return 1;
      }
      s.bpf = CompileAll(s.filters, g_local);
    }
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  for (int w = 0; w < 3; ++w) {
    // The IPv4 frames come from the network's random stream, as they always did.
    std::mt19937 own(20260101 + w);
    MakeFrames(g_network, w == 0 ? random : own, g_frames, workloads[w].ipv6_percent);
    std::vector<Scenario*> scenarios;
    for (int i = 0; i < 3; ++i) scenarios.push_back(&g_scenarios[w * 3 + i]);
    RegisterWorkload(scenarios);
    if (w == 0) {
      benchmark::RegisterBenchmark("details/off/filters:2", BM_Details, &g_scenarios[0], false)
          ->UseManualTime()
          ->Iterations(5)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("details/on/filters:2", BM_Details, &g_scenarios[0], true)
          ->UseManualTime()
          ->Iterations(5)
          ->Unit(benchmark::kMillisecond);
    }
    // A reporter of our own: the library's default one does not survive a second run.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    size_t ipv4_frames = 0, ipv6_frames = 0;
    for (int i = 0; i < kFrameCount; ++i) {
      const size_t at = g_frames.offsets[i];
      ipv4_frames += g_frames.bytes[at + 12] == 0x08 && g_frames.bytes[at + 13] == 0;
      ipv6_frames += g_frames.bytes[at + 12] == 0x86;
    }
    std::printf("workload=%s frames=%d ipv4=%zu ipv6=%zu bytes=%zu\n", workloads[w].name,
                kFrameCount, ipv4_frames, ipv6_frames, g_frames.bytes.size());
    for (Scenario* s : scenarios) CompareCounts(*s);
  }
  benchmark::Shutdown();

  for (const Scenario& s : g_scenarios) {
    if (s.flowtab_ns == 0 || s.bpf_ns == 0 || s.floor_ns == 0) continue;
    std::printf(
        "classify workload=%s filters=%d flowtab_ns=%.2f bpf_ns=%.2f floor_ns=%.2f ratio=%.2f\n",
        s.workload, s.filter_count, s.flowtab_ns, s.bpf_ns, s.floor_ns, s.bpf_ns / s.flowtab_ns);
  }
  // The targets, as ratios in this run: at 16 and 256 Filters, at least 10 and 50
  // times the BPF reference's speed, for every workload.
  for (const Scenario& s : g_scenarios) {
    const double least = s.filter_count == 16 ? 10 : s.filter_count == 256 ? 50 : 0;
    if (least == 0 || s.flowtab_ns == 0 || s.bpf_ns == 0) continue;
    const double ratio = s.bpf_ns / s.flowtab_ns;
    std::printf("classify target workload=%s filters=%d against_bpf=%.2f least=%.0f met=%s\n",
                s.workload, s.filter_count, ratio, least, ratio >= least ? "yes" : "no");
  }
  // IPv6 and mixed against IPv4 at each Filter count, in the same run; IPv6 may
  // take at most 1.5 times as long at 16 and 256 Filters.
  for (int w = 1; w < 3; ++w)
    for (int i = 0; i < 3; ++i) {
      const Scenario& v4 = g_scenarios[i];
      const Scenario& other = g_scenarios[w * 3 + i];
      if (v4.flowtab_ns == 0 || other.flowtab_ns == 0) continue;
      const double against = other.flowtab_ns / v4.flowtab_ns;
      std::printf("classify workload=%s filters=%d against_ipv4=%.2f", other.workload,
                  other.filter_count, against);
      if (w == 1 && other.filter_count != 2)
        std::printf(" most=1.50 met=%s", against <= 1.5 ? "yes" : "no");
      std::printf("\n");
    }
  if (g_details.off_ns != 0 && g_details.on_ns != 0) {
    std::printf("classify details=off filters=2 flowtab_ns=%.2f\n", g_details.off_ns);
    std::printf(
        "classify details=on filters=2 flowtab_ns=%.2f lines=%llu dropped=%llu "
        "extra_ns_per_line=%.1f\n",
        g_details.on_ns, static_cast<unsigned long long>(g_details.lines),
        static_cast<unsigned long long>(g_details.dropped),
        g_details.lines ? (g_details.on_ns - g_details.off_ns) * kFrameCount / g_details.lines
                        : 0.0);
  }
  DetailsLinePieces();
  WriterLinesPerSecond();
  return 0;
}
