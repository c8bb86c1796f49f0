// The metrics endpoint's settings: a small settings file of its own ("Metrics.dcf"
// in the user data directory), so that the Options record keeps its layout.
//
// The 72-byte image: byte 0 served (0 or 1), byte 1 who may connect (0 this
// computer only, 1 the network), bytes 2-3 the port (little-endian), bytes 4-71
// the access token, zero-terminated. A shorter file fills the first bytes and
// keeps the defaults of the rest.
#pragma once

#include <cstdint>
#include <string>

namespace metrics {

inline constexpr int kMetricsSettingsBytes = 72;
inline constexpr int kTokenFieldBytes = 68;
// Outside the exporters' range, which is fully taken, and below the systems'
// ephemeral ranges; README.md says why.
inline constexpr uint16_t kDefaultMetricsPort = 28790;
inline constexpr const char* kMetricsSettingsStem = "Metrics";

enum class MetricsScope : uint8_t { kThisComputer = 0, kNetwork = 1 };

struct MetricsSettings {
  bool enabled = false;
  MetricsScope scope = MetricsScope::kThisComputer;
  uint16_t port = kDefaultMetricsPort;
  std::string token;  // empty until the page makes one
  bool operator==(const MetricsSettings&) const = default;
};

void EncodeMetricsSettings(const MetricsSettings& settings, uint8_t* image);
// bytes of image hold the file's first bytes (at most kMetricsSettingsBytes); the
// rest keeps the defaults. A port of 0, an unknown scope or a token of characters
// other than a generated one's are taken as their defaults.
MetricsSettings DecodeMetricsSettings(const uint8_t* image, int bytes);

// A new access token: 32 bytes of the system's random source in base64url without
// padding (43 characters). Empty when the random source fails.
std::string MakeAccessToken();
// Whether text could be a generated token: 16 to 67 base64url characters.
bool IsTokenText(const std::string& text);

// Whether the endpoint would be served with these settings: on, and in network
// mode only with a token.
bool ShouldServe(const MetricsSettings& settings);

}  // namespace metrics
