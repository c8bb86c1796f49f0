// IPv6 name lookups. getaddrinfo and getnameinfo are the same calls in Windows
// Sockets and in POSIX, so one implementation serves both builds; only the
// headers differ.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

#include "platform/platform.h"

namespace platform {

std::vector<std::array<uint8_t, 16>> ResolveHostName6(const std::string& name) {
  std::vector<std::array<uint8_t, 16>> result;
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return result;
  for (addrinfo* entry = list; entry && result.size() < 16; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET6) continue;
    std::array<uint8_t, 16> value;
    std::memcpy(value.data(), &reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr, 16);
    bool seen = false;
    for (const auto& known : result) seen |= known == value;
    if (!seen) result.push_back(value);
  }
  ::freeaddrinfo(list);
  return result;
}

std::string ResolveAddress6(const uint8_t* address) {
  sockaddr_in6 socket_address{};
  socket_address.sin6_family = AF_INET6;
  std::memcpy(&socket_address.sin6_addr, address, 16);
  char host[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&socket_address), sizeof(socket_address), host,
                    sizeof(host), nullptr, 0, NI_NAMEREQD) != 0)
    return {};
  return host;
}

}  // namespace platform
