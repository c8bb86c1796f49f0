// Opening the manual: Application::ShowHelp starts the viewer registered for the
// manual's file type, at one page when asked.
#pragma once

#include <string>

namespace framework {

inline constexpr int kHelpStarted = 0;
inline constexpr int kHelpNotManual = 1;
inline constexpr int kHelpNoViewer = 2;
inline constexpr int kHelpNotStarted = 3;

// The viewer's argument: the manual's path, with "::/" and the page when a page is
// given, cut to 259 characters and put in double quotes.
std::string ManualArgument(const std::string& path, const char* page);

}  // namespace framework
