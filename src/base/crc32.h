// Reflected CRC-32 of IEEE 802.3 (polynomial 0xEDB88320), as zlib computes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace base {

// length -1 means up to the terminating zero.
uint32_t Crc32(const void* data, ptrdiff_t length);
inline uint32_t Crc32(const char* text) {
  return Crc32(text, -1);
}

}  // namespace base
