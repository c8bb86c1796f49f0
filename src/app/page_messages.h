// What the main dialog says to its pages. A page hears the dialog's OK, Apply and
// Cancel as WM_COMMAND with these ids (and must answer them itself: the dialog
// base would otherwise end a page on OK or Cancel), and kMsgRefreshPages when it
// is to fill its lists again from the dialog's working copy.
#pragma once

#include <windows.h>

namespace app {

inline constexpr int kPageOk = IDOK;
inline constexpr int kPageApply = 201;
inline constexpr int kPageCancel = IDCANCEL;
inline constexpr UINT kMsgRefreshPages = 0x8002;

}  // namespace app
