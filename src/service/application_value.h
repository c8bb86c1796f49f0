// The program the service runs: the value "Application" of the service entry's
// parameters, as the registry hands it over (its type and raw bytes), turned into
// the path the service starts. Portable, so that it is tested and fuzzed natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace service {

// The registry's type numbers of the two string kinds the value may have.
inline constexpr uint32_t kRegistryText = 1;          // REG_SZ
inline constexpr uint32_t kRegistryExpandedText = 2;  // REG_EXPAND_SZ
// The longest path the process start takes as the program's name (MAX_PATH less
// its zero).
inline constexpr size_t kLongestApplicationPath = 259;
// Expansion stops at this many characters, the system's own limit for it.
inline constexpr size_t kLongestExpansion = 32767;

// An environment variable's value by name (names compare case-insensitively, as
// the system's do); nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Replaces each %NAME% whose variable is set by its value, as the system expands
// REG_EXPAND_SZ text: an unset name and a lone '%' stay as they are, and a value
// is not expanded again. Nothing when the result would pass kLongestExpansion.
std::optional<std::string> ExpandEnvironmentText(const std::string& text,
                                                 const EnvironmentLookup& lookup);

// Whether path is one the service may start: a full path on a drive ("C:\...") or
// a share ("\\server\share\..."), never a device or the raw-path forms ("\\.\",
// "\\?\"), no quote, no control character, at most kLongestApplicationPath long,
// and naming a file (no trailing backslash).
bool IsStartablePath(const std::string& path);

// The path from the value's type and bytes: text up to its first zero (a stored
// string need not end with one), expanded for REG_EXPAND_SZ. Nothing when the
// type is neither string kind or the result is not a startable path.
std::optional<std::string> ApplicationPathFromValue(uint32_t type, const uint8_t* bytes,
                                                    size_t size, const EnvironmentLookup& lookup);

}  // namespace service
