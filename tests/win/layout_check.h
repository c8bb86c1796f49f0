// The layout rules every dialog template of the program keeps, checked on a
// dialog as Windows (here Wine) laid it out.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>
#include <utility>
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

// The columns, from the left of the screen rectangle, in which something darker
// than the background is drawn on the screen, in every row of the rectangle but
// skipped ones; {-1, -1} when none.
inline std::pair<int, int> InkColumns(const RECT& area, int skip_from, int skip_to) {
  std::pair<int, int> ink{-1, -1};
  HDC screen = ::GetDC(nullptr);
  for (int y = area.top; y < area.bottom; ++y) {
    if (y - area.top >= skip_from && y - area.top < skip_to) continue;
    for (int x = area.left; x < area.right; ++x) {
      const COLORREF c = ::GetPixel(screen, x, y);
      if ((GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10 >= 215) continue;
      if (ink.first < 0 || x - area.left < ink.first) ink.first = x - area.left;
      if (x - area.left > ink.second) ink.second = x - area.left;
    }
  }
  ::ReleaseDC(nullptr, screen);
  return ink;
}

// Every group caption shows whole on the screen: its ink is as wide as that of
// the same text in the same font drawn by a static control with room to spare.
// (Under Wine at 120 dots per inch the screen draws some texts wider than they
// measure, and a group box cuts its caption off at the width measured.) Only for
// a dialog in front on the screen.
inline void ExpectWholeGroupCaptions(HWND dialog) {
  if (!::IsWindowVisible(dialog)) return;
  ::RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  for (HWND group = ::GetWindow(dialog, GW_CHILD); group; group = ::GetWindow(group, GW_HWNDNEXT)) {
    char text[256] = {};
    ::GetWindowTextA(group, text, sizeof(text));
    if (!IsButtonKind(group, BS_GROUPBOX) || !::IsWindowVisible(group) || !text[0]) continue;
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(group, WM_GETFONT, 0, 0));
    HDC dc = ::GetDC(group);
    HGDIOBJ previous = ::SelectObject(dc, font);
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(dc, &metrics);
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(group, dc);
    const int height = metrics.tmHeight;
    // The frame's line runs through the caption's middle rows: they are left out.
    const int line_from = height / 2 - 2, line_to = height / 2 + 2;
    // Within the frame's side edges, which run down through the lower rows.
    RECT band{};
    ::GetWindowRect(group, &band);
    band.bottom = band.top + height;
    band.left += 4;
    band.right -= 4;
    const std::pair<int, int> shown = InkColumns(band, line_from, line_to);

    // Room to spare, within the dialog, whose edge would cut the sample as well.
    RECT client{};
    ::GetClientRect(dialog, &client);
    const int room = size.cx + 20 < client.right ? size.cx + 20 : client.right;
    HWND sample =
        ::CreateWindowExA(0, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0,
                          room, height, dialog, nullptr, nullptr, nullptr);
    ::SendMessageA(sample, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::SetWindowPos(sample, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::RedrawWindow(sample, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    for (int round = 0; round < 4; ++round) {
      MSG message;
      ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
      ::GdiFlush();
      ::Sleep(20);
    }
    RECT whole{};
    ::GetWindowRect(sample, &whole);
    const std::pair<int, int> drawn = InkColumns(whole, line_from, line_to);
    ::DestroyWindow(sample);
    ASSERT_GE(drawn.first, 0) << text << ": the sample shows no ink";
    EXPECT_GE(shown.second - shown.first, drawn.second - drawn.first)
        << "the caption \"" << text << "\" is cut on the screen (" << shown.first << ".."
        << shown.second << " against " << drawn.first << ".." << drawn.second << ")";
  }
  ::RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Everything shown lies within the 7-unit margin of the dialog's client area;
// group captions show whole on the screen (above);
// a control is wholly inside a frame (a group box, or a tab control with what
// lies on it) or outside it, and so is a frame inside another; nothing else
// overlaps (an up-down control sits on its edit); every text fits on one line.
inline void ExpectCleanLayout(HWND dialog) {
  ExpectWholeGroupCaptions(dialog);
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
