// Scrapes of the metrics endpoint with 256 Filters over loopback: one client on a
// kept-alive connection, and a burst of eight clients at once (the connection
// limit). Each is set against a floor: the same server answering a ready text of
// the same length, so the ratio is what making the exposition costs; the scrape's
// own time is also set against the 5 ms an exporter of this size should stay in.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "metrics/metrics_server.h"
#include "metrics/metrics_text.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFilters = 256;
constexpr int kBurstClients = metrics::kMaxConnections;
constexpr double kTargetMs = 5.0;
const std::string kRequest = "GET /metrics HTTP/1.1\r\nHost: bench\r\n\r\n";

// As the program publishes it: the snapshot behind a lock, formatted per scrape.
std::mutex g_lock;
std::shared_ptr<const metrics::MetricsSnapshot> g_snapshot;
std::string g_ready_text;

std::string FormattedText() {
  std::shared_ptr<const metrics::MetricsSnapshot> snapshot;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    snapshot = g_snapshot;
  }
  return metrics::FormatMetrics(*snapshot);
}

void MakeSnapshot() {
  auto snapshot = std::make_shared<metrics::MetricsSnapshot>();
  snapshot->version = "1.8.0";
  snapshot->start_time_seconds = 1767225600;
  for (int i = 0; i < kFilters; ++i)
    snapshot->filters.push_back({"Filter \"" + std::to_string(i) + "\" \\ office",
                                 123456789ull * (i + 1), 987654321ull * (i + 1), true, i % 3 != 0});
  for (int i = 0; i < 4; ++i)
    snapshot->interfaces.push_back({"eth" + std::to_string(i), 1000000ull * i, 5, i % 2 == 0});
  for (int i = 0; i < 32; ++i) snapshot->alerts.push_back({"Alert " + std::to_string(i), 7});
  g_snapshot = snapshot;
  g_ready_text = metrics::FormatMetrics(*snapshot);
}

class Scraper {
 public:
  bool Connect(uint16_t port) {
    return socket_.Create() && socket_.Connect(metrics::kLoopbackAddress, port);
  }
  // One request and its whole answer; false on any failure.
  bool Scrape() {
    if (!socket_.SendAll(kRequest.data(), kRequest.size())) return false;
    buffer_.clear();
    size_t need = 0;
    char chunk[65536];
    while (need == 0 || buffer_.size() < need) {
      if (socket_.WaitReadable(5000) != 1) return false;
      const int64_t got = socket_.Receive(chunk, sizeof(chunk));
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(got));
      const size_t head = buffer_.find("\r\n\r\n");
      if (need == 0 && head != std::string::npos) {
        const size_t at = buffer_.find("Content-Length: ");
        need = head + 4 + std::stoul(buffer_.substr(at + 16));
      }
    }
    return true;
  }

 private:
  platform::TcpConnection socket_;
  std::string buffer_;
};

struct Measure {
  const char* op;
  double ms = 0;
};
Measure g_format{"format_256"};
Measure g_scrape{"scrape_256"};
Measure g_scrape_floor{"scrape_ready_text"};
Measure g_burst{"burst_8x_256"};
Measure g_burst_floor{"burst_8x_ready_text"};

void Keep(Measure& m, Clock::duration elapsed, int calls) {
  const double ms = std::chrono::duration<double, std::milli>(elapsed).count() / calls;
  if (m.ms == 0 || ms < m.ms) m.ms = ms;
}

void Fail(benchmark::State& state, const char* what) {
  std::fprintf(stderr, "metrics benchmark: %s\n", what);
  state.SkipWithError(what);
}

void BM_Format(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    std::string text = FormattedText();
    benchmark::DoNotOptimize(text);
    Keep(g_format, Clock::now() - start, 1);
  }
}

void Scrapes(benchmark::State& state, bool ready, Measure& measure) {
  metrics::MetricsServer server;
  if (!server.Start(metrics::kLoopbackAddress, 0, {},
                    ready ? metrics::MetricsServer::BodySource([] { return g_ready_text; })
                          : metrics::MetricsServer::BodySource(FormattedText)))
    return Fail(state, "the server did not start");
  Scraper scraper;
  if (!scraper.Connect(server.Port()) || !scraper.Scrape()) return Fail(state, "no first scrape");
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!scraper.Scrape()) return Fail(state, "a scrape failed");
    const auto elapsed = Clock::now() - start;
    Keep(measure, elapsed, 1);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
}

void Burst(benchmark::State& state, bool ready, Measure& measure) {
  metrics::MetricsServer server;
  if (!server.Start(metrics::kLoopbackAddress, 0, {},
                    ready ? metrics::MetricsServer::BodySource([] { return g_ready_text; })
                          : metrics::MetricsServer::BodySource(FormattedText)))
    return Fail(state, "the server did not start");
  std::vector<Scraper> scrapers(kBurstClients);
  for (Scraper& scraper : scrapers)
    if (!scraper.Connect(server.Port()) || !scraper.Scrape()) return Fail(state, "no first scrape");
  constexpr int kRounds = 10;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    std::vector<char> ok(scrapers.size(), 1);
    for (size_t i = 0; i < scrapers.size(); ++i)
      threads.emplace_back([&, i] {
        for (int round = 0; round < kRounds; ++round)
          if (!scrapers[i].Scrape()) ok[i] = 0;
      });
    for (std::thread& thread : threads) thread.join();
    const auto elapsed = Clock::now() - start;
    for (char good : ok)
      if (!good) return Fail(state, "a scrape of the burst failed");
    // The time until every client of a round has its answer.
    Keep(measure, elapsed, kRounds);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
}

void BM_Scrape(benchmark::State& state) {
  Scrapes(state, false, g_scrape);
}
void BM_ScrapeFloor(benchmark::State& state) {
  Scrapes(state, true, g_scrape_floor);
}
void BM_Burst(benchmark::State& state) {
  Burst(state, false, g_burst);
}
void BM_BurstFloor(benchmark::State& state) {
  Burst(state, true, g_burst_floor);
}

void Print(const Measure& m, const Measure& floor) {
  std::printf("metrics op=%s ms=%.4f floor_ms=%.4f ratio=%.2f target_ms=%.1f of_target=%.2f\n",
              m.op, m.ms, floor.ms, floor.ms > 0 ? m.ms / floor.ms : 0.0, kTargetMs,
              m.ms / kTargetMs);
}

}  // namespace

int main(int argc, char** argv) {
  if (!platform::StartSockets()) return 1;
  MakeSnapshot();
  benchmark::RegisterBenchmark("format_256", BM_Format)->Iterations(2000);
  benchmark::RegisterBenchmark("scrape_256", BM_Scrape)->Iterations(2000)->UseManualTime();
  benchmark::RegisterBenchmark("scrape_ready_text", BM_ScrapeFloor)
      ->Iterations(2000)
      ->UseManualTime();
  benchmark::RegisterBenchmark("burst_8x_256", BM_Burst)->Iterations(20)->UseManualTime();
  benchmark::RegisterBenchmark("burst_8x_ready_text", BM_BurstFloor)
      ->Iterations(20)
      ->UseManualTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("metrics filters=%d exposition_bytes=%zu\n", kFilters, g_ready_text.size());
  Print(g_format, g_scrape_floor);
  Print(g_scrape, g_scrape_floor);
  Print(g_burst, g_burst_floor);
  platform::StopSockets();
  return 0;
}
