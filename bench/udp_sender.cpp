// Sends 64-byte UDP datagrams to 127.0.0.1:<port> at a steady rate for a while and
// prints how many went out: the traffic of the live-capture benchmark.
// Usage: udp_sender <port> <datagrams per second> <seconds>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: udp_sender <port> <datagrams per second> <seconds>\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const double rate = std::atof(argv[2]);
  const double seconds = std::atof(argv[3]);
  int sock = socket(AF_INET, SOCK_DGRAM, 0);
  if (sock < 0) return 1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) return 1;

  // Datagrams go out in groups of up to kGroup per system call, each group due at
  // the time the rate gives for its first datagram; a sender that falls behind
  // catches up without sleeping, so the total stays what the rate asks for.
  constexpr int kGroup = 64;
  char payload[64] = {};
  std::vector<iovec> iov(kGroup, iovec{payload, sizeof(payload)});
  std::vector<mmsghdr> messages(kGroup);
  for (int i = 0; i < kGroup; ++i) {
    messages[i].msg_hdr = {};
    messages[i].msg_hdr.msg_iov = &iov[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  const long total = static_cast<long>(rate * seconds);
  long sent = 0;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  while (sent < total) {
    double due_s = static_cast<double>(sent) / rate;
    auto due =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due_s));
    if (Clock::now() < due) std::this_thread::sleep_until(due);
    double now_s = std::chrono::duration<double>(Clock::now() - start).count();
    long owed = static_cast<long>(now_s * rate) + 1 - sent;
    if (owed < 1) owed = 1;
    if (owed > kGroup) owed = kGroup;
    if (owed > total - sent) owed = total - sent;
    int n = sendmmsg(sock, messages.data(), static_cast<unsigned>(owed), 0);
    if (n > 0) sent += n;
  }
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("sent=%ld seconds=%.3f\n", sent, elapsed);
  close(sock);
  return 0;
}
