// Decoding captured frames: an IPv4 TCP frame against an IPv6 one whose TCP header
// follows two extension headers (hop-by-hop and destination options), and the
// other link layers the decoder reads (a VLAN tag, PPPoE). Each case decodes the
// same 4096 frames over and over; the figures are nanoseconds per frame and the
// ratio to the IPv4 frame's in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "capture/packet_decode.h"

namespace {

constexpr int kFrames = 4096;

using Bytes = std::vector<uint8_t>;

Bytes Link(const Bytes& ether_types) {
  const uint8_t macs[12] = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2};
  Bytes frame(12 + ether_types.size());
  std::copy(macs, macs + 12, frame.begin());
  std::copy(ether_types.begin(), ether_types.end(), frame.begin() + 12);
  return frame;
}

Bytes Ipv4Tcp(uint16_t port) {
  Bytes ip(40, 0);
  ip[0] = 0x45;
  ip[3] = 40;
  ip[8] = 64;
  ip[9] = 6;
  ip[12] = 192, ip[13] = 168, ip[14] = 1, ip[15] = 10;
  ip[16] = 93, ip[17] = 184, ip[18] = 216, ip[19] = 34;
  ip[20] = static_cast<uint8_t>(port >> 8), ip[21] = static_cast<uint8_t>(port);
  ip[23] = 80;
  return ip;
}

Bytes Ipv6Tcp(uint16_t port, bool two_extensions) {
  Bytes ip(40, 0);
  ip[0] = 0x60;
  ip[6] = two_extensions ? 0 : 6;
  ip[7] = 64;
  ip[8] = 0x20, ip[9] = 0x01, ip[10] = 0x0d, ip[11] = 0xb8, ip[23] = 0x10;
  ip[24] = 0x2a, ip[27] = 93, ip[39] = 34;
  if (two_extensions) {
    const Bytes hop = {60, 0, 1, 4, 0, 0, 0, 0};
    const Bytes options = {6, 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ip.insert(ip.end(), hop.begin(), hop.end());
    ip.insert(ip.end(), options.begin(), options.end());
  }
  Bytes tcp(20, 0);
  tcp[0] = static_cast<uint8_t>(port >> 8), tcp[1] = static_cast<uint8_t>(port);
  tcp[3] = 80;
  ip.insert(ip.end(), tcp.begin(), tcp.end());
  ip[5] = static_cast<uint8_t>(ip.size() - 40);
  return ip;
}

Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes joined(a.size() + b.size());
  std::copy(a.begin(), a.end(), joined.begin());
  std::copy(b.begin(), b.end(), joined.begin() + static_cast<std::ptrdiff_t>(a.size()));
  return joined;
}

// kFrames frames of one shape (ports differ), one after another.
struct FrameSet {
  Bytes bytes;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> lengths;
};

template <typename Make>
FrameSet MakeSet(Make make) {
  FrameSet set;
  for (int i = 0; i < kFrames; ++i) {
    Bytes frame = make(static_cast<uint16_t>(40000 + i));
    set.offsets.push_back(static_cast<uint32_t>(set.bytes.size()));
    set.lengths.push_back(static_cast<uint32_t>(frame.size()));
    set.bytes.insert(set.bytes.end(), frame.begin(), frame.end());
  }
  return set;
}

std::map<std::string, double> g_ns;

void BM_Decode(benchmark::State& state, const FrameSet* set) {
  capture::Packet packet;
  uint64_t sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) {
      if (capture::DecodeFrame(set->bytes.data() + set->offsets[i], set->lengths[i], packet))
        sum += packet.length + packet.source_port;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// Reports each case's nanoseconds per frame from its real time.
class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations == 0) continue;
      const double ns =
          run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations) / kFrames;
      const std::string name = run.benchmark_name();
      // "decode/<case>/min_time:..." names the case between the first two slashes.
      const size_t first = name.find('/') + 1;
      g_ns[name.substr(first, name.find('/', first) - first)] = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const FrameSet ipv4 = MakeSet([](uint16_t p) { return Join(Link({0x08, 0x00}), Ipv4Tcp(p)); });
  const FrameSet ipv6 = MakeSet([](uint16_t p) {
    return Join(Link({0x86, 0xDD}), Ipv6Tcp(p, false));
  });
  const FrameSet ipv6_extensions = MakeSet([](uint16_t p) {
    return Join(Link({0x86, 0xDD}), Ipv6Tcp(p, true));
  });
  const FrameSet vlan = MakeSet([](uint16_t p) {
    return Join(Link({0x81, 0x00, 0x00, 0x64, 0x08, 0x00}), Ipv4Tcp(p));
  });
  const FrameSet pppoe = MakeSet([](uint16_t p) {
    return Join(Link({0x88, 0x64, 0x11, 0x00, 0x12, 0x34, 0x00, 0x52, 0x00, 0x57}),
                Ipv6Tcp(p, false));
  });
  const struct {
    const char* name;
    const FrameSet* set;
  } cases[] = {{"ipv4", &ipv4},
               {"ipv6", &ipv6},
               {"ipv6_two_extensions", &ipv6_extensions},
               {"vlan_ipv4", &vlan},
               {"pppoe_ipv6", &pppoe}};
  for (const auto& c : cases)
    benchmark::RegisterBenchmark((std::string("decode/") + c.name).c_str(), BM_Decode, c.set)
        ->MinTime(0.3)
        ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double base = g_ns["ipv4"];
  for (const auto& c : cases) {
    if (g_ns[c.name] == 0 || base == 0) continue;
    std::printf("decode frame=%s ns_per_frame=%.2f against_ipv4=%.2f\n", c.name, g_ns[c.name],
                g_ns[c.name] / base);
  }
  return 0;
}
