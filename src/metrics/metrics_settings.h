// The metrics endpoint's settings: a small settings file of its own ("Metrics.dcf"
// in the user data directory), so that the Options record keeps its layout.
//
// The 512-byte image: byte 0 served (0 or 1), byte 1 who may connect (0 this
// computer only, 1 the network), bytes 2-3 the port (little-endian), bytes 4-511
// the access token in its protected form (base/protected_text.h), zero-terminated,
// zeros after it; all zero for no token. The data folder may be shared by every
// user of the computer, so the token is never written as clear text. A shorter
// file fills the first bytes and keeps the defaults of the rest.
#pragma once

#include <cstdint>
#include <string>

namespace metrics {

inline constexpr int kMetricsSettingsBytes = 512;
inline constexpr int kTokenFieldBytes = 508;
// Outside the exporters' range, which is fully taken, and below the systems'
// ephemeral ranges; README.md says why.
inline constexpr uint16_t kDefaultMetricsPort = 28790;
inline constexpr const char* kMetricsSettingsStem = "Metrics";

enum class MetricsScope : uint8_t { kThisComputer = 0, kNetwork = 1 };

struct MetricsSettings {
  bool enabled = false;
  MetricsScope scope = MetricsScope::kThisComputer;
  uint16_t port = kDefaultMetricsPort;
  // The token as the file holds it: its protected form, or empty until the page
  // makes one. The clear token exists only where it is used (ReadAccessToken).
  std::string stored_token;
  bool operator==(const MetricsSettings&) const = default;
};

enum class TokenState { kNone, kReadable, kUnreadable };

// The clear token of settings into clear. Unreadable: a protected form this
// user's system cannot turn back (another user's, or damaged), or anything else
// in the field, clear text included, which is never taken as a token.
TokenState ReadAccessToken(const MetricsSettings& settings, std::string& clear);
// Stores token protected; false, with settings unchanged, when token is not a
// generated one's text, the system refuses, or the protected form does not fit.
bool SetAccessToken(MetricsSettings& settings, const std::string& token);

void EncodeMetricsSettings(const MetricsSettings& settings, uint8_t* image);
// bytes of image hold the file's first bytes (at most kMetricsSettingsBytes); the
// rest keeps the defaults. A port of 0 or an unknown scope are taken as their
// defaults; the token field is kept as it is, to be judged by ReadAccessToken.
MetricsSettings DecodeMetricsSettings(const uint8_t* image, int bytes);

// A new access token: 32 bytes of the system's random source in base64url without
// padding (43 characters). Empty when the random source fails.
std::string MakeAccessToken();
// Whether text could be a generated token: 16 to 67 base64url characters.
bool IsTokenText(const std::string& text);

// How the endpoint is served with these settings. The network only with a token
// that can be read here: without one, nothing is served until the Options page
// makes a new token (falling back to this computer would serve what the user did
// not choose). token is the clear token for kNetwork, else empty.
enum class ServeMode { kOff, kThisComputer, kNetwork, kNetworkWithoutToken };
ServeMode ServeModeOf(const MetricsSettings& settings, std::string& token);

}  // namespace metrics
