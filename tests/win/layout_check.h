// The layout rules every dialog template of the program keeps, checked on a
// dialog as Windows (here Wine) laid it out.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/application.h"

namespace testing_support {

inline RECT RectIn(HWND parent, HWND child) {
  RECT rect{};
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

inline bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

inline bool Overlap(const RECT& a, const RECT& b) {
  RECT common;
  return ::IntersectRect(&common, &a, &b) != FALSE;
}

inline bool IsButtonKind(HWND window, DWORD kind) {
  char name[16] = {};
  ::GetClassNameA(window, name, sizeof(name));
  return ::lstrcmpiA(name, "Button") == 0 &&
         (static_cast<DWORD>(::GetWindowLongPtrA(window, GWL_STYLE)) & BS_TYPEMASK) == kind;
}

// A group box, or a tab control with the controls of its tabs on it: what lies
// on it must lie wholly inside it.
inline bool IsFrame(HWND window) {
  char name[32] = {};
  ::GetClassNameA(window, name, sizeof(name));
  return IsButtonKind(window, BS_GROUPBOX) || ::lstrcmpiA(name, WC_TABCONTROLA) == 0;
}

// The width a control's own text needs on one line, in pixels (0: no text of
// its own); group captions also in the bold font that enabled groups get.
inline int NeededWidth(HWND dialog, HWND control) {
  char text[256] = {};
  ::GetWindowTextA(control, text, sizeof(text));
  char name[16] = {};
  ::GetClassNameA(control, name, sizeof(name));
  const bool is_static = ::lstrcmpiA(name, "Static") == 0;
  const bool is_button = ::lstrcmpiA(name, "Button") == 0;
  if (!text[0] || (!is_static && !is_button)) return 0;
  auto width_in = [&](HFONT font) {
    HDC dc = ::GetDC(control);
    HGDIOBJ previous = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return static_cast<int>(size.cx);
  };
  const int width = width_in(reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0)));
  RECT pad{0, 0, 4, 0};
  ::MapDialogRect(dialog, &pad);
  if (IsButtonKind(control, BS_GROUPBOX)) {
    const int bold = width_in(framework::App().Graphics().BoldFont());
    return (bold > width ? bold : width) + 4 * pad.right;
  }
  const DWORD kind = static_cast<DWORD>(::GetWindowLongPtrA(control, GWL_STYLE)) & BS_TYPEMASK;
  if (is_button && (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                    kind == BS_AUTORADIOBUTTON))
    return width + ::GetSystemMetrics(SM_CXMENUCHECK) + pad.right;
  if (is_button) return width + 2 * pad.right;
  return width;
}

// Everything shown lies within the 7-unit margin of the dialog's client area;
// a control is wholly inside a frame (a group box, or a tab control with what
// lies on it) or outside it, and so is a frame inside another; nothing else
// overlaps (an up-down control sits on its edit); every text fits on one line.
inline void ExpectCleanLayout(HWND dialog) {
  RECT client{};
  ::GetClientRect(dialog, &client);
  RECT margin{7, 7, 7, 7};
  ::MapDialogRect(dialog, &margin);
  // Position and size become pixels each on its own: a far edge may come out a
  // pixel further.
  const RECT inner{margin.left, margin.top, client.right - margin.right + 1,
                   client.bottom - margin.bottom + 1};
  std::vector<HWND> shown;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (::GetWindowLongPtrA(child, GWL_STYLE) & WS_VISIBLE) shown.push_back(child);
  ASSERT_GT(shown.size(), 3u) << "nothing to check";
  auto name_of = [](HWND window) {
    char text[128] = {};
    ::GetWindowTextA(window, text, sizeof(text));
    return std::to_string(::GetDlgCtrlID(window)) + " \"" + text + "\"";
  };
  auto buddy = [](HWND spin, HWND edit) {
    char name[32] = {};
    ::GetClassNameA(spin, name, sizeof(name));
    return ::lstrcmpiA(name, UPDOWN_CLASSA) == 0 &&
           reinterpret_cast<HWND>(::SendMessageA(spin, UDM_GETBUDDY, 0, 0)) == edit;
  };
  for (size_t i = 0; i < shown.size(); ++i) {
    const HWND a = shown[i];
    const RECT ra = RectIn(dialog, a);
    EXPECT_TRUE(Inside(ra, inner)) << name_of(a) << " crosses the margin";
    RECT own{};
    ::GetClientRect(a, &own);
    EXPECT_LE(NeededWidth(dialog, a), own.right) << name_of(a) << " is cut";
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const HWND b = shown[j];
      const RECT rb = RectIn(dialog, b);
      const bool group_a = IsFrame(a), group_b = IsFrame(b);
      const std::string pair = name_of(a) + " and " + name_of(b);
      if (group_a && group_b) {
        EXPECT_TRUE(!Overlap(ra, rb) || Inside(ra, rb) || Inside(rb, ra)) << pair;
      } else if (group_a || group_b) {
        EXPECT_TRUE(!Overlap(ra, rb) || Inside(group_a ? rb : ra, group_a ? ra : rb)) << pair;
      } else if (!buddy(a, b) && !buddy(b, a)) {
        EXPECT_FALSE(Overlap(ra, rb)) << pair;
      }
    }
  }
}

}  // namespace testing_support
