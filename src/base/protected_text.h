// A secret kept protected for the current user as text that fits a file's fixed
// field: byte 0x01, the tag "P1:", then the base64 (standard alphabet, padded) of
// the system's protected blob. Typed secrets are printable, so this form never
// begins like one of them.
#pragma once

#include <cstddef>
#include <string>

namespace base {

inline constexpr char kProtectedMarker[] = "\x01P1:";
inline constexpr size_t kProtectedMarkerBytes = sizeof kProtectedMarker - 1;

// Whether text begins with the marker (whatever follows it).
bool IsProtectedText(const std::string& text);

// The protected form of clear; empty when the system refuses.
std::string ProtectText(const std::string& clear);

// clear turned back from its protected form; false for anything else: no marker,
// base64 that is not strict, or a blob the system cannot turn back (damaged, or
// protected by another user).
bool UnprotectText(const std::string& text, std::string& clear);

}  // namespace base
