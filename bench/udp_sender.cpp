// Sends UDP datagrams to a loopback port at a steady rate for a while and prints how
// many went out: the traffic of the live-capture benchmarks. The payload is 64 bytes
// unless given; the address 127.0.0.1 unless given (::1 sends over IPv6).
// Usage: udp_sender <port> <datagrams per second> <seconds> [payload bytes] [address]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxPayloadBytes = 65507;

// A socket connected to address:port, or -1.
int Connect(const char* address, int port) {
  sockaddr_storage to{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
  if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof(*v4);
  } else if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof(*v6);
  } else {
    return -1;
  }
  int sock = socket(to.ss_family, SOCK_DGRAM, 0);
  if (sock < 0) return -1;
  // A large send buffer, so that the sender itself does not stall on it at full size.
  int bytes = 8 << 20;
  setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes));
  if (connect(sock, reinterpret_cast<sockaddr*>(&to), length) != 0) {
    close(sock);
    return -1;
  }
  return sock;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr,
                 "usage: udp_sender <port> <datagrams per second> <seconds> [payload bytes] "
                 "[address]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const double rate = std::atof(argv[2]);
  const double seconds = std::atof(argv[3]);
  const int payload_bytes = argc > 4 ? std::atoi(argv[4]) : 64;
  const char* address = argc > 5 ? argv[5] : "127.0.0.1";
  if (payload_bytes < 0 || payload_bytes > kMaxPayloadBytes || rate <= 0) return 2;
  int sock = Connect(address, port);
  if (sock < 0) return 1;

  // Datagrams go out in groups of up to kGroup per system call, each group due at
  // the time the rate gives for its first datagram; a sender that falls behind
  // catches up without sleeping, so the total stays what the rate asks for (or is
  // as many as the sender manages, when the rate is beyond it).
  constexpr int kGroup = 64;
  std::vector<char> payload(static_cast<size_t>(payload_bytes > 0 ? payload_bytes : 1), 0);
  std::vector<iovec> iov(kGroup, iovec{payload.data(), static_cast<size_t>(payload_bytes)});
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
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // A rate beyond the sender ends at the time given, with what it sent by then.
  while (sent < total && Clock::now() < end) {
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
