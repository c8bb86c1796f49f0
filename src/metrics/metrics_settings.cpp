#include "metrics/metrics_settings.h"

#include <cstring>

#include "base/byte_codec.h"
#include "base/protected_text.h"
#include "platform/platform.h"

namespace metrics {
namespace {

constexpr int kTokenOffset = 4;
constexpr int kTokenRandomBytes = 32;
constexpr int kMinTokenChars = 16;
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

bool IsTokenChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

void EncodeMetricsSettings(const MetricsSettings& settings, uint8_t* image) {
  std::memset(image, 0, kMetricsSettingsBytes);
  image[0] = settings.enabled ? 1 : 0;
  image[1] = static_cast<uint8_t>(settings.scope);
  base::PutU16(image + 2, settings.port);
  const size_t length = settings.stored_token.size() < kTokenFieldBytes - 1
                            ? settings.stored_token.size()
                            : kTokenFieldBytes - 1;
  std::memcpy(image + kTokenOffset, settings.stored_token.data(), length);
}

MetricsSettings DecodeMetricsSettings(const uint8_t* image, int bytes) {
  uint8_t full[kMetricsSettingsBytes];
  const MetricsSettings defaults;
  EncodeMetricsSettings(defaults, full);
  if (bytes > kMetricsSettingsBytes) bytes = kMetricsSettingsBytes;
  if (bytes > 0) std::memcpy(full, image, static_cast<size_t>(bytes));

  MetricsSettings settings;
  settings.enabled = full[0] == 1;
  if (full[1] == static_cast<uint8_t>(MetricsScope::kNetwork))
    settings.scope = MetricsScope::kNetwork;
  const uint16_t port = base::GetU16(full + 2);
  if (port != 0) settings.port = port;
  const char* token = reinterpret_cast<const char*>(full + kTokenOffset);
  settings.stored_token.assign(token, strnlen(token, kTokenFieldBytes - 1));
  return settings;
}

std::string MakeAccessToken() {
  uint8_t random[kTokenRandomBytes + 1] = {};  // one spare zero byte ends the last group
  if (!platform::SecureRandomBytes(random, kTokenRandomBytes)) return {};
  std::string token;
  for (int i = 0; i < kTokenRandomBytes; i += 3) {
    const uint32_t group = (uint32_t{random[i]} << 16) | (uint32_t{random[i + 1]} << 8) |
                           (i + 2 < kTokenRandomBytes ? uint32_t{random[i + 2]} : 0);
    const int chars = kTokenRandomBytes - i >= 3 ? 4 : (kTokenRandomBytes - i) + 1;
    for (int c = 0; c < chars; ++c) token += kBase64Url[(group >> (18 - 6 * c)) & 0x3F];
  }
  return token;
}

bool IsTokenText(const std::string& text) {
  if (text.size() < kMinTokenChars || text.size() > kTokenFieldBytes - 1) return false;
  for (char c : text)
    if (!IsTokenChar(c)) return false;
  return true;
}

TokenState ReadAccessToken(const MetricsSettings& settings, std::string& clear) {
  clear.clear();
  if (settings.stored_token.empty()) return TokenState::kNone;
  std::string text;
  if (!base::UnprotectText(settings.stored_token, text) || !IsTokenText(text))
    return TokenState::kUnreadable;
  clear = std::move(text);
  return TokenState::kReadable;
}

bool SetAccessToken(MetricsSettings& settings, const std::string& token) {
  if (!IsTokenText(token)) return false;
  std::string text = base::ProtectText(token);
  if (text.empty() || text.size() > kTokenFieldBytes - 1) return false;
  settings.stored_token = std::move(text);
  return true;
}

ServeMode ServeModeOf(const MetricsSettings& settings, std::string& token) {
  token.clear();
  if (!settings.enabled) return ServeMode::kOff;
  if (settings.scope == MetricsScope::kThisComputer) return ServeMode::kThisComputer;
  return ReadAccessToken(settings, token) == TokenState::kReadable
             ? ServeMode::kNetwork
             : ServeMode::kNetworkWithoutToken;
}

}  // namespace metrics
