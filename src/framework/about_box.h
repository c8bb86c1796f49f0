// The About box: the program's icon, product name and version, OK, and Help,
// which asks for the manual's start page.
#pragma once

#include <windows.h>

namespace framework {

inline constexpr int kAboutIconControl = 100;
inline constexpr int kAboutNameControl = 101;
inline constexpr int kAboutVersionControl = 102;
inline constexpr int kAboutHelpButton = 9;

// Runs modally, owned by owner; icon_resource is the program's icon. Help (and F1)
// posts the manual request kMsgOpenManual to manual_window.
void ShowAboutBox(HWND owner, int icon_resource, const char* version_text, HWND manual_window);

}  // namespace framework
