// The pages of the main dialog that so far only show their templates, under Wine:
// each template loads as a child page of the main dialog's page size and holds
// the controls its page needs, of the right kind and with their texts; nothing on
// it reaches out of the page's margin, overlaps another control or has its text
// cut; everything on it is disabled; and the dialog's OK, Apply, Cancel and
// refresh leave it in place. A screenshot of each goes to build/screens. The
// Details page's recording indicator waits hidden where "Clear" is.
#include "options/unavailable_page.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/page_messages.h"
#include "details/details_page_ids.h"
#include "details/stopwatch_page_ids.h"
#include "framework/application.h"
#include "framework/dialog_base.h"
#include "framework/dialog_template.h"
#include "graphs/graphs_page_ids.h"
#include "statistics/statistics_page_ids.h"
#include "win_test_support.h"

namespace {

using framework::App;

// The size of every page, and the margin nothing on a page crosses, in dialog
// units of the pages' font.
constexpr int kPageWidth = 334;
constexpr int kPageHeight = 354;
constexpr int kMargin = 7;

enum class Kind {
  kPush,
  kCheck,
  kRadio,
  kGroup,
  kList,  // single selection
  kSortedList,
  kMultiList,
  kSortedMultiList,
  kDropList,  // not editable
  kDropDown,  // editable
  kEdit,
  kLabel,
  kTabs,
  kSpin,
  kPlaceholder,  // a static that a control of the framework replaces
  kOwnerDrawn,   // a static the page paints
};

struct Control {
  int id;
  Kind kind;
  const char* text;  // null: not checked (edits, lists)
};

struct PageCase {
  const char* name;
  int template_id;
  std::vector<Control> controls;
  // Texts of group boxes and labels without an id of their own.
  std::vector<const char*> captions;
};

// Failures name the page, not the bytes of its case.
void PrintTo(const PageCase& page, std::ostream* out) {
  *out << page.name;
}

const std::vector<PageCase>& Pages() {
  static const std::vector<PageCase> pages = {
      {"graphs",
       IDD_GRAPHS_PAGE,
       {
           {IDC_GRAPHS_GROUP, Kind::kGroup, "Graphs"},
           {IDC_GRAPH_LIST, Kind::kSortedList, nullptr},
           {IDC_GRAPH_ADD, Kind::kPush, "Add..."},
           {IDC_GRAPH_COPY, Kind::kPush, "Copy..."},
           {IDC_GRAPH_DELETE, Kind::kPush, "Delete"},
           {IDC_GRAPH_ENABLED, Kind::kCheck, "Enabled"},
           {IDC_GRAPH_VISIBLE, Kind::kCheck, "Visible"},
           {IDC_GRAPH_FILTERS_GROUP, Kind::kGroup, "Show Activity of these Filters"},
           {IDC_GRAPH_FILTER_LIST, Kind::kSortedMultiList, nullptr},
           {IDC_GRAPH_FILTER_ADD, Kind::kPush, "Add..."},
           {IDC_GRAPH_FILTER_REMOVE, Kind::kPush, "Remove"},
           {IDC_GRAPH_ACTIVITY_LABEL, Kind::kLabel, "Activity:"},
           {IDC_GRAPH_ACTIVITY, Kind::kDropList, nullptr},
           {IDC_GRAPH_SCALE_GROUP, Kind::kGroup, "Scale"},
           {IDC_GRAPH_SCALE, Kind::kDropList, nullptr},
           {IDC_GRAPH_CUSTOM_LABEL, Kind::kLabel, "Custom:"},
           {IDC_GRAPH_CUSTOM_SPEED, Kind::kEdit, nullptr},
           {IDC_GRAPH_CUSTOM_UNIT, Kind::kDropList, nullptr},
           {IDC_GRAPH_DISPLAY_UNITS_LABEL, Kind::kLabel, "Display units:"},
           {IDC_GRAPH_DISPLAY_UNITS, Kind::kDropList, nullptr},
           {IDC_GRAPH_INTERVAL_GROUP, Kind::kGroup, "Update Interval"},
           {IDC_GRAPH_INTERVAL, Kind::kEdit, nullptr},
           {IDC_GRAPH_INTERVAL_SECONDS, Kind::kLabel, "seconds"},
           {IDC_GRAPH_STYLE_GROUP, Kind::kGroup, "Visual Style"},
           {IDC_GRAPH_STYLE_LABEL, Kind::kLabel, "Set visual style:"},
           {IDC_GRAPH_STYLE, Kind::kPush, "Style..."},
           {IDC_GRAPH_AUTO_GROUP, Kind::kGroup, "Automatically Show / Hide"},
           {IDC_GRAPH_AUTO_SHOW, Kind::kCheck, "Show if activity rises above"},
           {IDC_GRAPH_SHOW_PERCENT, Kind::kDropDown, nullptr},
           {IDC_GRAPH_SHOW_DELAY_LABEL, Kind::kLabel, "Delay:"},
           {IDC_GRAPH_SHOW_DELAY, Kind::kEdit, nullptr},
           {IDC_GRAPH_SHOW_SECONDS, Kind::kLabel, "seconds"},
           {IDC_GRAPH_AUTO_HIDE, Kind::kCheck, "Hide if activity falls below"},
           {IDC_GRAPH_HIDE_PERCENT, Kind::kDropDown, nullptr},
           {IDC_GRAPH_HIDE_DELAY_LABEL, Kind::kLabel, "Delay:"},
           {IDC_GRAPH_HIDE_DELAY, Kind::kEdit, nullptr},
           {IDC_GRAPH_HIDE_SECONDS, Kind::kLabel, "seconds"},
       },
       {}},
      {"statistics",
       IDD_STATISTICS_PAGE,
       {
           {IDC_STATISTICS_FILTER_LIST, Kind::kMultiList, nullptr},
           {IDC_STATISTICS_PERIODS, Kind::kTabs, nullptr},
           {IDC_STATISTICS_TABLE, Kind::kPlaceholder, nullptr},
           {IDC_STATISTICS_TOTALS, Kind::kOwnerDrawn, nullptr},
           {IDC_STATISTICS_REFRESH, Kind::kPush, "Refresh"},
           {IDC_STATISTICS_RESET, Kind::kPush, "Reset"},
           {IDC_STATISTICS_EXPORT, Kind::kPush, "Export..."},
           {IDC_STATISTICS_IMPORT, Kind::kPush, "Import..."},
           {IDC_STATISTICS_UNITS, Kind::kDropList, nullptr},
       },
       {"Select Filter(s)", "Statistics", "Units:"}},
      {"details",
       IDD_DETAILS_PAGE,
       {
           {IDC_DETAILS_FILTER_LIST, Kind::kMultiList, nullptr},
           {IDC_DETAILS_SHOW_IN_WINDOW, Kind::kCheck, "Show in window"},
           {IDC_DETAILS_LOG_TO_FILE, Kind::kCheck, "Log to file"},
           {IDC_DETAILS_SELECT_FILE, Kind::kPush, "Select file..."},
           {IDC_DETAILS_RESOLVE, Kind::kCheck, "Resolve IP to Host"},
           {IDC_DETAILS_START, Kind::kPush, "Start"},
           {IDC_DETAILS_CLEAR, Kind::kPush, "Clear"},
           {IDC_DETAILS_INDICATOR, Kind::kOwnerDrawn, nullptr},
           {IDC_DETAILS_LINES, Kind::kList, nullptr},
       },
       {"Select Filter(s)", "Destination", "Options", "Control", "Details"}},
      {"stopwatch",
       IDD_STOPWATCH_PAGE,
       {
           {IDC_STOPWATCH_FILTER_LIST, Kind::kMultiList, nullptr},
           {IDC_STOPWATCH_ELAPSED, Kind::kLabel, "00:00:00"},
           {IDC_STOPWATCH_START, Kind::kPush, "Start"},
           {IDC_STOPWATCH_RESET, Kind::kPush, "Reset"},
           {IDC_STOPWATCH_VALUES, Kind::kPlaceholder, nullptr},
           {IDC_STOPWATCH_UNITS, Kind::kDropList, nullptr},
       },
       {"Select Filter(s)", "Stopwatch", "Elapsed time:", "Units:"}},
  };
  return pages;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  ::GetClassNameA(window, name, sizeof(name));
  return name;
}

std::string TextOf(HWND window) {
  char text[256] = {};
  ::GetWindowTextA(window, text, sizeof(text));
  return text;
}

DWORD StyleOf(HWND window) {
  return static_cast<DWORD>(::GetWindowLongPtrA(window, GWL_STYLE));
}

bool IsClass(HWND window, const char* name) {
  return ::lstrcmpiA(ClassOf(window).c_str(), name) == 0;
}

bool IsKind(HWND window, Kind kind) {
  const DWORD style = StyleOf(window);
  const DWORD button = style & BS_TYPEMASK;
  const bool multi = style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL);
  const bool sorted = style & LBS_SORT;
  switch (kind) {
    case Kind::kPush:
      return IsClass(window, "Button") && (button == BS_PUSHBUTTON || button == BS_DEFPUSHBUTTON);
    case Kind::kCheck:
      return IsClass(window, "Button") && (button == BS_CHECKBOX || button == BS_AUTOCHECKBOX);
    case Kind::kRadio:
      return IsClass(window, "Button") &&
             (button == BS_RADIOBUTTON || button == BS_AUTORADIOBUTTON);
    case Kind::kGroup:
      return IsClass(window, "Button") && button == BS_GROUPBOX;
    case Kind::kList:
      return IsClass(window, "ListBox") && !multi;
    case Kind::kSortedList:
      return IsClass(window, "ListBox") && !multi && sorted;
    case Kind::kMultiList:
      return IsClass(window, "ListBox") && multi;
    case Kind::kSortedMultiList:
      return IsClass(window, "ListBox") && multi && sorted;
    case Kind::kDropList:
      return IsClass(window, "ComboBox") && (style & 3) == CBS_DROPDOWNLIST;
    case Kind::kDropDown:
      return IsClass(window, "ComboBox") && (style & 3) == CBS_DROPDOWN;
    case Kind::kEdit:
      return IsClass(window, "Edit");
    case Kind::kLabel: {
      const DWORD type = style & SS_TYPEMASK;
      return IsClass(window, "Static") && (type == SS_LEFT || type == SS_CENTER ||
                                           type == SS_RIGHT || type == SS_LEFTNOWORDWRAP);
    }
    case Kind::kTabs:
      return IsClass(window, WC_TABCONTROLA);
    case Kind::kSpin:
      return IsClass(window, UPDOWN_CLASSA);
    case Kind::kPlaceholder:
      return IsClass(window, "Static");
    case Kind::kOwnerDrawn:
      return IsClass(window, "Static") && (style & SS_TYPEMASK) == SS_OWNERDRAW;
  }
  return false;
}

// The page's direct children, in z-order.
std::vector<HWND> Children(HWND page) {
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// Every window inside the page, at any depth.
std::vector<HWND> Descendants(HWND page) {
  std::vector<HWND> windows;
  ::EnumChildWindows(page, CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

RECT RectIn(HWND page, HWND child) {
  RECT rect{};
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Overlap(const RECT& a, const RECT& b) {
  RECT common;
  return ::IntersectRect(&common, &a, &b) != FALSE;
}

int TextWidth(HWND window, HFONT font, const std::string& text) {
  HDC dc = ::GetDC(window);
  HGDIOBJ previous = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, previous);
  ::ReleaseDC(window, dc);
  return size.cx;
}

// The width the control needs for its text on one line, in pixels; 0 when it
// shows no text of its own. Group captions are measured in the bold font too,
// which the pages give them while their groups are enabled.
int NeededWidth(HWND page, HWND control) {
  const std::string text = TextOf(control);
  if (text.empty()) return 0;
  HFONT font = reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
  const int width = TextWidth(control, font, text);
  RECT pad{0, 0, 4, 0};  // dialog units
  ::MapDialogRect(page, &pad);
  if (IsKind(control, Kind::kGroup)) {
    const int bold = TextWidth(control, App().Graphics().BoldFont(), text);
    return (bold > width ? bold : width) + 4 * pad.right;
  }
  if (IsKind(control, Kind::kCheck) || IsKind(control, Kind::kRadio))
    return width + ::GetSystemMetrics(SM_CXMENUCHECK) + pad.right;
  if (IsKind(control, Kind::kPush)) return width + 2 * pad.right;
  if (IsKind(control, Kind::kLabel)) return width;
  return 0;
}

// The bottom of a row of tabs in the tab control, tried with one tab that is
// taken out again.
int TabRowBottom(HWND tabs) {
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  char text[] = "Monthly";
  item.pszText = text;
  ::SendMessageA(tabs, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  RECT rect{};
  ::SendMessageA(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect));
  ::SendMessageA(tabs, TCM_DELETEALLITEMS, 0, 0);
  return rect.bottom;
}

// A test dialog with room for a page and the dialog's margin around it, in the
// pages' font, so that its dialog units are theirs.
class HostDialog : public framework::DialogBase {
 public:
  HWND Open() {
    framework::DialogTemplate host(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, 0, 0,
                                   kPageWidth + 2 * kMargin, kPageHeight + 2 * kMargin,
                                   "MS Shell Dlg", 8);
    return Create(::GetModuleHandleA(nullptr), host.Get(), nullptr);
  }
};

class PageHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing_support::StartApplication(), 0);
    ASSERT_NE(host_.Open(), nullptr);
    ::SetWindowPos(host_.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  }

  HostDialog host_;
};

class UnavailablePageTest : public PageHostTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(UnavailablePageTest, ShowsEveryControlDisabledInsideTheMargins) {
  const PageCase& page_case = GetParam();
  options::UnavailablePage page(page_case.template_id);
  HWND page_window = page.Create(::GetModuleHandleA(nullptr), host_.Handle());
  ASSERT_NE(page_window, nullptr) << "template " << page_case.template_id;
  EXPECT_EQ(page.Handle(), page_window);
  EXPECT_EQ(page.TemplateId(), page_case.template_id);
  // A child that the dialog shows when its tab is chosen, and whose controls the
  // dialog's Tab key reaches.
  EXPECT_FALSE(::IsWindowVisible(page_window));
  EXPECT_TRUE(StyleOf(page_window) & WS_CHILD);
  EXPECT_TRUE(::GetWindowLongPtrA(page_window, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);

  // Where the main dialog puts its pages: at the placeholder's corner, shown.
  RECT origin{kMargin, kMargin, 0, 0};
  ::MapDialogRect(host_.Handle(), &origin);
  ::SetWindowPos(page_window, nullptr, origin.left, origin.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  EXPECT_TRUE(::IsWindowVisible(page_window));
  EXPECT_FALSE(StyleOf(page_window) & WS_CAPTION);

  RECT page_rect{0, 0, kPageWidth, kPageHeight};
  ::MapDialogRect(page_window, &page_rect);
  RECT client{};
  ::GetClientRect(page_window, &client);
  EXPECT_EQ(client.right, page_rect.right) << "width";
  EXPECT_EQ(client.bottom, page_rect.bottom) << "height";
  RECT host_client{};
  ::GetClientRect(host_.Handle(), &host_client);
  EXPECT_TRUE(Inside(RectIn(host_.Handle(), page_window), host_client));

  for (const Control& control : page_case.controls) {
    HWND item = ::GetDlgItem(page_window, control.id);
    ASSERT_NE(item, nullptr) << "control " << control.id;
    EXPECT_TRUE(IsKind(item, control.kind)) << "control " << control.id << ": " << ClassOf(item)
                                            << " style " << std::hex << StyleOf(item);
    if (control.text) {
      EXPECT_EQ(TextOf(item), control.text) << "control " << control.id;
    }
  }
  const std::vector<HWND> children = Children(page_window);
  for (const char* caption : page_case.captions) {
    int found = 0;
    for (HWND child : children)
      if (::GetDlgCtrlID(child) == -1 && (IsClass(child, "Static") || IsClass(child, "Button")) &&
          TextOf(child) == caption)
        ++found;
    EXPECT_EQ(found, 1) << "\"" << caption << "\" without an id";
  }

  // Nothing anywhere on the page, the parts of combo boxes and the like
  // included, can be used.
  const std::vector<HWND> descendants = Descendants(page_window);
  EXPECT_GE(descendants.size(), page_case.controls.size());
  for (HWND child : descendants)
    EXPECT_FALSE(::IsWindowEnabled(child))
        << "control " << ::GetDlgCtrlID(child) << " \"" << TextOf(child) << "\"";

  // The layout: everything shown lies within the page's margin; a control lies
  // either wholly inside a group box or outside it; group boxes do not meet, nor
  // do two other controls (an up-down control joins the edit it belongs to);
  // every text fits its control on one line.
  RECT margin{kMargin, kMargin, kPageWidth - kMargin, kPageHeight - kMargin};
  ::MapDialogRect(page_window, &margin);
  // A control's position and its size become pixels each on its own, so its far
  // edge may come out a pixel past the margin's.
  margin.right += 1;
  margin.bottom += 1;
  std::vector<HWND> shown;
  for (HWND child : children)
    if (StyleOf(child) & WS_VISIBLE) shown.push_back(child);
  for (size_t i = 0; i < shown.size(); ++i) {
    const HWND a = shown[i];
    const RECT ra = RectIn(page_window, a);
    const std::string name_a = std::to_string(::GetDlgCtrlID(a)) + " \"" + TextOf(a) + "\"";
    EXPECT_TRUE(Inside(ra, margin)) << name_a << " crosses the margin";
    RECT client_a{};
    ::GetClientRect(a, &client_a);
    EXPECT_LE(NeededWidth(page_window, a), client_a.right) << name_a << " is cut";
    if (IsKind(a, Kind::kTabs)) {
      EXPECT_LE(TabRowBottom(a), client_a.bottom) << name_a << " cuts its tabs";
    }
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const HWND b = shown[j];
      const RECT rb = RectIn(page_window, b);
      const std::string pair =
          name_a + " and " + std::to_string(::GetDlgCtrlID(b)) + " \"" + TextOf(b) + "\"";
      const bool group_a = IsKind(a, Kind::kGroup), group_b = IsKind(b, Kind::kGroup);
      if (group_a && group_b) {
        EXPECT_FALSE(Overlap(ra, rb)) << pair;
      } else if (group_a || group_b) {
        const RECT& group = group_a ? ra : rb;
        const RECT& other = group_a ? rb : ra;
        EXPECT_TRUE(!Overlap(group, other) || Inside(other, group)) << pair;
      } else {
        const bool buddies = (IsKind(a, Kind::kSpin) &&
                              reinterpret_cast<HWND>(::SendMessageA(a, UDM_GETBUDDY, 0, 0)) == b) ||
                             (IsKind(b, Kind::kSpin) &&
                              reinterpret_cast<HWND>(::SendMessageA(b, UDM_GETBUDDY, 0, 0)) == a);
        if (!buddies) {
          EXPECT_FALSE(Overlap(ra, rb)) << pair;
        }
      }
    }
  }

  std::string shot = std::string("page_") + page_case.name;
  testing_support::PumpFramework();
  EXPECT_FALSE(testing_support::SaveScreenshot(host_.Handle(), shot.c_str()).empty());

  // The main dialog's OK, Apply and Cancel, and its request to refill the
  // lists: the page takes them and stays.
  for (int command : {app::kPageApply, app::kPageOk, app::kPageCancel}) {
    ::SendMessageA(page_window, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    EXPECT_TRUE(::IsWindow(page_window)) << "command " << command;
  }
  ::SendMessageA(page_window, app::kMsgRefreshPages, 0, 0);
  EXPECT_TRUE(::IsWindow(page_window));
  EXPECT_TRUE(::IsWindowVisible(page_window));
  EXPECT_TRUE(::IsWindow(host_.Handle()));
}

// The Details page shows "Clear" while it does not record and the indicator in
// the same place while it does.
TEST_F(PageHostTest, RecordingIndicatorWaitsHiddenWhereClearIs) {
  options::UnavailablePage page(IDD_DETAILS_PAGE);
  HWND page_window = page.Create(::GetModuleHandleA(nullptr), host_.Handle());
  ASSERT_NE(page_window, nullptr);
  HWND clear = ::GetDlgItem(page_window, IDC_DETAILS_CLEAR);
  HWND indicator = ::GetDlgItem(page_window, IDC_DETAILS_INDICATOR);
  ASSERT_NE(clear, nullptr);
  ASSERT_NE(indicator, nullptr);
  EXPECT_TRUE(StyleOf(clear) & WS_VISIBLE);
  EXPECT_FALSE(StyleOf(indicator) & WS_VISIBLE);
  const RECT clear_rect = RectIn(page_window, clear);
  const RECT indicator_rect = RectIn(page_window, indicator);
  EXPECT_TRUE(::EqualRect(&clear_rect, &indicator_rect));
}

INSTANTIATE_TEST_SUITE_P(Pages, UnavailablePageTest, ::testing::ValuesIn(Pages()),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
