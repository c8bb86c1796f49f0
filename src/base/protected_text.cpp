#include "base/protected_text.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace base {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    size_t left = bytes.size() - i;
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (left > 2) group |= bytes[i + 2];
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    text += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return text;
}

int Base64Value(char c) {
  const char* at = std::strchr(kAlphabet, c);
  return c != 0 && at ? static_cast<int>(at - kAlphabet) : -1;
}

// Strict: whole groups of four, '=' only as the last one or two characters.
bool FromBase64(const char* text, size_t length, std::vector<uint8_t>& bytes) {
  if (length == 0 || length % 4 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < length; i += 4) {
    bool last = i + 4 == length;
    int padding = 0;
    uint32_t group = 0;
    for (size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      int value = 0;
      if (c == '=' && last && j >= 2) {
        ++padding;
      } else {
        // A character after the padding has begun, or one outside the alphabet.
        if (padding > 0 || (value = Base64Value(c)) < 0) return false;
      }
      group = (group << 6) | static_cast<uint32_t>(value);
    }
    bytes.push_back(static_cast<uint8_t>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<uint8_t>(group));
  }
  return true;
}

}  // namespace

bool IsProtectedText(const std::string& text) {
  return text.compare(0, kProtectedMarkerBytes, kProtectedMarker) == 0;
}

std::string ProtectText(const std::string& clear) {
  std::vector<uint8_t> blob;
  if (!platform::ProtectSecret(std::vector<uint8_t>(clear.begin(), clear.end()), blob)) return {};
  return kProtectedMarker + Base64(blob);
}

bool UnprotectText(const std::string& text, std::string& clear) {
  if (!IsProtectedText(text)) return false;
  std::vector<uint8_t> blob, bytes;
  if (!FromBase64(text.data() + kProtectedMarkerBytes, text.size() - kProtectedMarkerBytes, blob) ||
      !platform::UnprotectSecret(blob, bytes))
    return false;
  clear.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace base
