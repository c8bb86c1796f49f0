/*
 * Converts a notification's password field between clear text and a marked, base64-encoded blob
 * produced by the platform's secret protection. Writing runs from the password through
 * ProtectSecret and Base64 into a fresh field; reading undoes those steps in reverse. The leading
 * marker alone decides which form a field holds, so it is tested before anything is decoded or
 * protected. Failed reads give an empty string, and failed writes leave the notification as it
 * was.
 */
#include "alerts/smtp_password.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace alerts {
namespace {

// The hex escape stops at P, which is no hex digit, so the marker is four bytes long, without its
// terminating zero.
constexpr char kMarker[] = "\x01P1:";
constexpr size_t kMarkerBytes = sizeof kMarker - 1;
// The base64 text between the marker and its terminating zero.
constexpr size_t kMaxBase64Bytes = kNotificationTextBytes - kMarkerBytes - 1;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    size_t left = bytes.size() - i;
    // A missing second or third byte counts as zero bits; one leftover byte 0x41 gives "QQ==".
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
  // strchr also finds the alphabet's terminating zero, so a zero character would otherwise get the
  // value 64.
  return c != 0 && at ? static_cast<int>(at - kAlphabet) : -1;
}

// Strict: whole groups of four, '=' only as the last one or two characters.
bool FromBase64(const char* text, size_t length, std::vector<uint8_t>& bytes) {
  // On false, bytes may be untouched or partly filled, so callers must ignore it.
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
      // Padding shifts in six zero bits, keeping the real bytes in place: "QQ==" gives 0x410000,
      // and two pads leave only the byte 0x41.
      group = (group << 6) | static_cast<uint32_t>(value);
    }
    bytes.push_back(static_cast<uint8_t>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<uint8_t>(group));
  }
  return true;
}

bool HoldsProtectedForm(const Notification& n) {
  return std::memcmp(n.smtp_password_field.data(), kMarker, kMarkerBytes) == 0;
}

// The text up to the first zero; a field without one is taken whole.
std::string FieldText(const Notification& n, size_t from) {
  const auto& field = n.smtp_password_field;
  auto begin = field.begin() + static_cast<std::ptrdiff_t>(from);
  return std::string(begin, std::find(begin, field.end(), uint8_t{0}));
}

}  // namespace

bool HoldsClearPassword(const Notification& n) {
  return n.smtp_password_field[0] != 0 && !HoldsProtectedForm(n);
}

std::string SmtpPasswordOf(const Notification& n) {
  if (!HoldsProtectedForm(n)) return FieldText(n, 0);
  const auto& field = n.smtp_password_field;
  const auto* text = field.data() + kMarkerBytes;
  const auto* end = field.data() + field.size();
  const auto* terminator = std::find(text, end, uint8_t{0});
  // Unlike clear text, a protected form that fills the field without a zero counts as damaged.
  if (terminator == end) return {};
  std::vector<uint8_t> blob, clear;
  if (!FromBase64(reinterpret_cast<const char*>(text), static_cast<size_t>(terminator - text),
                  blob) ||
      !platform::UnprotectSecret(blob, clear))
    return {};
  return std::string(clear.begin(), clear.end());
}

bool SetSmtpPassword(Notification& n, const std::string& password) {
  // Zero-filling supplies the terminator and leaves no tail of a longer earlier value.
  std::array<uint8_t, kNotificationTextBytes> field{};
  if (!password.empty()) {
    std::vector<uint8_t> blob;
    if (!platform::ProtectSecret(std::vector<uint8_t>(password.begin(), password.end()), blob))
      return false;
    std::string text = Base64(blob);
    if (text.size() > kMaxBase64Bytes) return false;
    std::memcpy(field.data(), kMarker, kMarkerBytes);
    std::memcpy(field.data() + kMarkerBytes, text.data(), text.size());
  }
  n.smtp_password_field = field;
  return true;
}

bool ProtectClearPassword(Notification& n) {
  // An already protected field must stop here, or its marker and base64 would be protected again
  // as if they were the password.
  if (!HoldsClearPassword(n)) return true;
  return SetSmtpPassword(n, FieldText(n, 0));
}

}  // namespace alerts
