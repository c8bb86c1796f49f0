// Little-endian field access for the byte images of records and files. Records are
// typed structs; their codecs read and write through these, never by punning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace base {

inline uint8_t GetU8(const uint8_t* p) {
  return p[0];
}
inline uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetU64(const uint8_t* p) {
  return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}
inline int16_t GetI16(const uint8_t* p) {
  return static_cast<int16_t>(GetU16(p));
}
inline int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(GetU32(p));
}
inline double GetF64(const uint8_t* p) {
  uint64_t bits = GetU64(p);
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

inline void PutU8(uint8_t* p, uint8_t v) {
  p[0] = v;
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, static_cast<uint32_t>(v));
  PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutI16(uint8_t* p, int16_t v) {
  PutU16(p, static_cast<uint16_t>(v));
}
inline void PutI32(uint8_t* p, int32_t v) {
  PutU32(p, static_cast<uint32_t>(v));
}
inline void PutF64(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  PutU64(p, bits);
}

// A zero-terminated text in a fixed field of width bytes: writing cuts to
// width - 1 and zero-fills; reading stops at the first zero and takes at most
// width - 1 characters, so a damaged field without its zero reads as the text a
// write would have left, and decoding what was decoded changes nothing.
inline std::string GetText(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n + 1 < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}
inline void PutText(uint8_t* p, size_t width, const std::string& text) {
  std::memset(p, 0, width);
  if (width == 0) return;
  size_t n = text.size() < width - 1 ? text.size() : width - 1;
  std::memcpy(p, text.data(), n);
}

}  // namespace base
