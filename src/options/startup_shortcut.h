// The shortcut in the user's Startup folder that starts the program with Windows.
#pragma once

#include <string>

namespace options {

inline constexpr int kShortcutDone = 0;
inline constexpr int kShortcutFailed = 19;

// "<Startup folder>\<product name>.lnk"; empty when the shell names no Startup
// folder for the current user.
std::string StartupShortcutPath();

// create: writes the link to "<installation directory>\<product name>.exe" (its
// icon the program's first one), replacing any link there. Otherwise deletes the
// link; one that is not there is no failure. 0, or 19 on failure.
int SetStartupShortcut(bool create);

}  // namespace options
