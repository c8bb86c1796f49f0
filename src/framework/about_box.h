// The About box: the program's icon, product name and version, and OK.
#pragma once

#include <windows.h>

namespace framework {

inline constexpr int kAboutIconControl = 100;
inline constexpr int kAboutNameControl = 101;
inline constexpr int kAboutVersionControl = 102;

// Runs modally, owned by owner; icon_resource is the program's icon.
void ShowAboutBox(HWND owner, int icon_resource, const char* version_text);

}  // namespace framework
