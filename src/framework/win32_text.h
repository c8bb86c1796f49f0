// Formatting helpers for Win32 callers: printf into a std::string.
#pragma once

#include <string>

namespace framework {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace framework
