// The list control under Wine, in a framework window: it takes a placeholder's
// place, rows are ordered by the owner's comparison, header clicks move the sort
// arrow and tell the owner, the lock levels of the owner window hold back
// dragging and sorting, and the list's mouse and keys reach the owner as the
// framework's notifications.
#include "framework/list_control.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <windowsx.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/application.h"
#include "win_test_support.h"

namespace {

using framework::App;
using framework::ListControl;

constexpr uint16_t kListId = 2000;  // registered with style 0x3002: border, tab stop
constexpr uint16_t kWindowId = 700;
constexpr int kPlaceholderId = 1053;
constexpr int kBeforeId = 1001;
constexpr int kAfterId = 1002;

struct Host {
  const char* name;
  uint32_t bytes;
  const char* note;
};
// A row's value is its index here.
const Host kHosts[] = {{"delta", 40, "lan"},
                       {"alpha", 300, "wan"},
                       {"charlie", 20, "lan"},
                       {"bravo", 1000, "vpn"},
                       {"echo", 5, "wan"}};
constexpr int kHostCount = 5;

struct Notice {
  uint16_t code;
  LPARAM parameter;
};

// What the owner window knows and saw.
struct Owner {
  ListControl list;
  std::vector<Notice> notices;
  int drawn_rows = 0;
  // Set: the owner fills rows with kMarker and answers answer_draw ? 1 : 0.
  bool mark_rows = false;
  bool answer_draw = true;
};
constexpr COLORREF kMarker = 0x00FF00FF;
Owner* g_owner = nullptr;

int CompareHosts(uint32_t a, uint32_t b, int column, int direction) {
  int order = 0;
  if (column == 1)
    order = kHosts[a].bytes < kHosts[b].bytes ? -1 : kHosts[a].bytes > kHosts[b].bytes ? 1 : 0;
  else
    order = std::strcmp(kHosts[a].name, kHosts[b].name);
  order = order < 0 ? -1 : order > 0 ? 1 : 0;
  return direction == framework::kSortDescending ? -order : order;
}

void Fill(ListControl& list) {
  list.Clear();
  for (uint32_t i = 0; i < kHostCount; ++i) list.AddRow(i);
}

// Draws a row the way the program's pages do: background and text by selection,
// one text per column from 3 pixels into it.
void DrawRow(const DRAWITEMSTRUCT& item, const ListControl& list) {
  const framework::GraphicsResources& graphics = App().Graphics();
  bool selected = (item.itemState & ODS_SELECTED) != 0;
  HBRUSH brush = ::CreateSolidBrush(graphics.Entry(selected ? 46 : 5));
  ::FillRect(item.hDC, &item.rcItem, brush);
  ::DeleteObject(brush);
  const Host& host = kHosts[item.itemData];
  char bytes[32];
  std::snprintf(bytes, sizeof(bytes), "%u", host.bytes);
  const char* texts[] = {host.name, bytes, host.note};
  const UINT align[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  HGDIOBJ font = ::SelectObject(item.hDC, graphics.NormalFont());
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, graphics.Entry(selected ? 48 : 49));
  for (int c = 0; c < list.ColumnCount() && c < 3; ++c) {
    RECT cell{item.rcItem.left + list.Column(c).offset + 3, item.rcItem.top,
              item.rcItem.left + list.Column(c).offset + list.Column(c).width - 3,
              item.rcItem.bottom};
    ::DrawTextA(item.hDC, texts[c], -1, &cell,
                align[c] | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  ::SelectObject(item.hDC, font);
  if (item.itemState & ODS_FOCUS) ::DrawFocusRect(item.hDC, &item.rcItem);
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_owner) {
    ListControl& list = g_owner->list;
    switch (message) {
      case WM_COMPAREITEM: {
        const auto* compare = reinterpret_cast<const COMPAREITEMSTRUCT*>(lparam);
        if (compare->CtlID != kListId) break;
        return CompareHosts(static_cast<uint32_t>(compare->itemData1),
                            static_cast<uint32_t>(compare->itemData2), list.SortColumn(),
                            list.SortDirection());
      }
      case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (item->CtlID != kListId) break;
        if (item->itemID == static_cast<UINT>(-1)) return 1;
        ++g_owner->drawn_rows;
        if (!g_owner->mark_rows) {
          DrawRow(*item, list);
          return 1;
        }
        HBRUSH marker = ::CreateSolidBrush(kMarker);
        ::FillRect(item->hDC, &item->rcItem, marker);
        ::DeleteObject(marker);
        return g_owner->answer_draw ? 1 : 0;
      }
      case WM_ERASEBKGND: {
        RECT client;
        ::GetClientRect(window, &client);
        ::FillRect(reinterpret_cast<HDC>(wparam), &client, ::GetSysColorBrush(COLOR_BTNFACE));
        return 1;
      }
      case framework::kMsgCommand:
        if (LOWORD(wparam) != kListId) break;
        g_owner->notices.push_back({HIWORD(wparam), lparam});
        // The owner orders the rows: a new sort means filling the list again.
        if (HIWORD(wparam) == framework::kListHeaderClicked) Fill(list);
        return 0;
      default:
        break;
    }
  }
  return framework::FrameworkWindowProc(window, message, wparam, lparam);
}

class ListControlTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing_support::StartApplication(), framework::kStarted);
    if (!App().Commands().Find(kListId)) {
      ASSERT_GE(App().AddCommand(kListId, framework::kCommand, 0x3002, framework::kNoImage,
                                 framework::kNoText, 0, nullptr),
                0);
    }
    g_owner = &owner_;
    ASSERT_GE(
        App().CreateFrameworkWindow(kWindowId, OwnerProc, "List control", 100, 0, 40, 40, 380, 260),
        0);
    frame_ = App().FindWindowById(kWindowId);
    ASSERT_NE(frame_, nullptr);
    HWND window = frame_->handle;
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    auto child = [&](int id, int x, int y, int w, int h) {
      return ::CreateWindowExA(0, "STATIC", "", WS_CHILD, x, y, w, h, window,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), instance,
                               nullptr);
    };
    before_ = child(kBeforeId, 0, 0, 10, 10);
    placeholder_ = child(kPlaceholderId, 10, 10, 330, 180);
    after_ = child(kAfterId, 0, 200, 10, 10);
    ::ShowWindow(window, SW_SHOW);
    ::SetForegroundWindow(window);
  }

  void TearDown() override {
    owner_.list.Destroy();
    if (frame_)
      frame_->flags &= ~(framework::kWindowLockBars | framework::kWindowLockBarSizes |
                         framework::kWindowLockWindow);
    App().DestroyFrameworkWindow(kWindowId);
    g_owner = nullptr;
  }

  // Columns of 140, 110 and 120 pixels: wider than the control together.
  void AddColumns() {
    ASSERT_EQ(owner_.list.AddColumn("Host", 140, framework::kColumnAlignLeft), 0);
    ASSERT_EQ(owner_.list.AddColumn("Bytes", 110, framework::kColumnAlignRight), 0);
    ASSERT_EQ(owner_.list.AddColumn("Network", 120, framework::kColumnAlignCentre), 0);
  }

  std::string Order() const {
    std::string names;
    for (int row = 0; row < owner_.list.RowCount(); ++row) {
      if (!names.empty()) names += ' ';
      names += kHosts[owner_.list.RowValue(row)].name;
    }
    return names;
  }

  RECT HeaderItem(int column) const {
    RECT rect{};
    ::SendMessageA(owner_.list.Header(), HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&rect));
    return rect;
  }

  void ClickHeader(int column) {
    RECT rect = HeaderItem(column);
    LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    ::SendMessageA(owner_.list.Header(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    ::SendMessageA(owner_.list.Header(), WM_LBUTTONUP, 0, point);
  }

  // Drags the right edge of a column by dx pixels with the mouse.
  void DragColumnEdge(int column, int dx) {
    RECT rect = HeaderItem(column);
    int y = (rect.top + rect.bottom) / 2;
    HWND header = owner_.list.Header();
    ::SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rect.right, y));
    ::SendMessageA(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(rect.right + dx, y));
    ::SendMessageA(header, WM_LBUTTONUP, 0, MAKELPARAM(rect.right + dx, y));
  }

  LPARAM RowPoint(int row) const {
    RECT rect{};
    ::SendMessageA(owner_.list.List(), LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
    return MAKELPARAM(rect.left + 20, (rect.top + rect.bottom) / 2);
  }

  int HeaderImage(int column) const {
    HDITEMA item{};
    item.mask = HDI_FORMAT | HDI_IMAGE;
    ::SendMessageA(owner_.list.Header(), HDM_GETITEMA, column, reinterpret_cast<LPARAM>(&item));
    if (!(item.fmt & HDF_IMAGE)) return -1;
    EXPECT_TRUE(item.fmt & HDF_BITMAP_ON_RIGHT);
    return item.iImage;
  }

  int NoticeCount(uint16_t code) const {
    int count = 0;
    for (const Notice& notice : owner_.notices) count += notice.code == code;
    return count;
  }

  void Pump() {
    App().PumpMessages();
    ::UpdateWindow(frame_->handle);
  }

  Owner owner_;
  framework::FrameworkWindow* frame_ = nullptr;
  HWND before_ = nullptr, placeholder_ = nullptr, after_ = nullptr;
};

TEST_F(ListControlTest, TakesThePlaceholdersPlaceAndBuildsItsWindows) {
  ListControl& list = owner_.list;
  EXPECT_EQ(list.ReplacePlaceholder(4321, frame_->handle, kPlaceholderId),
            framework::kUnknownCommand);
  EXPECT_EQ(list.ReplacePlaceholder(kListId, frame_->handle, 999), framework::kErrorWindow);
  ASSERT_EQ(list.ReplacePlaceholder(kListId, frame_->handle, kPlaceholderId), 0);

  EXPECT_EQ(::GetDlgItem(frame_->handle, kPlaceholderId), nullptr);
  EXPECT_EQ(::GetDlgItem(frame_->handle, kListId), list.Window());
  RECT rect;
  ::GetWindowRect(list.Window(), &rect);
  ::MapWindowPoints(nullptr, frame_->handle, reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 10);
  EXPECT_EQ(rect.right - rect.left, 330);
  EXPECT_EQ(rect.bottom - rect.top, 180);
  // Between the two neighbours of the placeholder in the z-order (tab order).
  EXPECT_EQ(::GetWindow(before_, GW_HWNDNEXT), list.Window());
  EXPECT_EQ(::GetWindow(list.Window(), GW_HWNDNEXT), after_);

  char name[32];
  ::GetClassNameA(list.Window(), name, sizeof(name));
  EXPECT_STREQ(name, "TovAppUIItem");
  ::GetClassNameA(list.Header(), name, sizeof(name));
  EXPECT_STREQ(name, "SysHeader32");
  ::GetClassNameA(list.List(), name, sizeof(name));
  EXPECT_EQ(_stricmp(name, "ListBox"), 0);
  EXPECT_TRUE(::GetWindowLongA(list.Window(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  EXPECT_TRUE(::GetWindowLongA(list.Window(), GWL_STYLE) & WS_BORDER);  // option 0x1000
  LONG list_style = ::GetWindowLongA(list.List(), GWL_STYLE);
  // The vertical scroll bar comes and goes with the rows.
  const LONG wanted = WS_TABSTOP | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWFIXED |
                      LBS_NOINTEGRALHEIGHT | LBS_EXTENDEDSEL;
  EXPECT_EQ(list_style & wanted, wanted);
  LONG header_style = ::GetWindowLongA(list.Header(), GWL_STYLE);
  EXPECT_EQ(header_style & (HDS_BUTTONS | HDS_FULLDRAG), HDS_BUTTONS | HDS_FULLDRAG);

  // Rows are 1.4 times the sample text "Ag", the header 1.1 rows.
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ font = ::SelectObject(dc, App().Graphics().NormalFont());
  SIZE sample{};
  ::GetTextExtentPoint32A(dc, "Ag", 2, &sample);
  ::SelectObject(dc, font);
  ::ReleaseDC(nullptr, dc);
  EXPECT_EQ(list.RowHeight(), sample.cy * 14 / 10);
  EXPECT_EQ(list.HeaderHeight(), list.RowHeight() * 11 / 10);
  EXPECT_EQ(::SendMessageA(list.List(), LB_GETITEMHEIGHT, 0, 0), list.RowHeight());
  ::GetWindowRect(list.Header(), &rect);
  EXPECT_EQ(rect.bottom - rect.top, list.HeaderHeight());

  EXPECT_EQ(list.AddColumn(nullptr, 50, framework::kColumnAlignLeft), framework::kErrorColumn);
  EXPECT_EQ(list.ColumnCount(), 0);
  AddColumns();
  EXPECT_EQ(::SendMessageA(list.Header(), HDM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(list.Column(2).offset, 250);
  EXPECT_EQ(list.TotalWidth(), 370);
}

TEST_F(ListControlTest, HeaderClicksSortThroughTheOwnerUnlessLocked) {
  ListControl& list = owner_.list;
  ASSERT_EQ(list.ReplacePlaceholder(kListId, frame_->handle, kPlaceholderId), 0);
  AddColumns();

  // Without a sort column a click changes nothing and tells nobody.
  Fill(list);
  ClickHeader(0);
  EXPECT_EQ(NoticeCount(framework::kListHeaderClicked), 0);
  EXPECT_EQ(HeaderImage(0), -1);

  list.SetSort(0, framework::kSortAscending);
  Fill(list);
  EXPECT_EQ(Order(), "alpha bravo charlie delta echo");
  EXPECT_EQ(HeaderImage(0), 0);

  // The same column twice: descending, then ascending again, each time told.
  ClickHeader(0);
  ASSERT_EQ(owner_.notices.size(), 1u);
  EXPECT_EQ(owner_.notices[0].code, framework::kListHeaderClicked);
  EXPECT_EQ(owner_.notices[0].parameter, 0);
  EXPECT_EQ(list.SortDirection(), framework::kSortDescending);
  EXPECT_EQ(HeaderImage(0), 1);
  EXPECT_EQ(Order(), "echo delta charlie bravo alpha");
  ClickHeader(0);
  EXPECT_EQ(NoticeCount(framework::kListHeaderClicked), 2);
  EXPECT_EQ(Order(), "alpha bravo charlie delta echo");

  // Another column keeps the direction; the arrow moves there.
  ClickHeader(0);
  ClickHeader(1);
  EXPECT_EQ(owner_.notices.back().parameter, 1);
  EXPECT_EQ(list.SortColumn(), 1);
  EXPECT_EQ(list.SortDirection(), framework::kSortDescending);
  EXPECT_EQ(HeaderImage(0), -1);
  EXPECT_EQ(HeaderImage(1), 1);
  EXPECT_EQ(Order(), "bravo alpha delta charlie echo");

  // Column edges follow the mouse and move the later columns.
  DragColumnEdge(0, 30);
  EXPECT_EQ(list.Column(0).width, 170);
  EXPECT_EQ(list.Column(1).offset, 170);
  EXPECT_EQ(list.TotalWidth(), 400);

  // Lock level 2: edges stay, sorting still works.
  frame_->flags |= framework::kWindowLockBars | framework::kWindowLockBarSizes;
  DragColumnEdge(0, -50);
  EXPECT_EQ(list.Column(0).width, 170);
  RECT item = HeaderItem(0);
  EXPECT_EQ(item.right - item.left, 170);
  size_t told = owner_.notices.size();
  ClickHeader(1);
  EXPECT_EQ(owner_.notices.size(), told + 1);
  EXPECT_EQ(Order(), "echo charlie delta alpha bravo");

  // Lock level 3: no sorting either.
  frame_->flags |= framework::kWindowLockWindow;
  ClickHeader(1);
  ClickHeader(0);
  EXPECT_EQ(owner_.notices.size(), told + 1);
  EXPECT_EQ(list.SortColumn(), 1);
  EXPECT_EQ(list.SortDirection(), framework::kSortAscending);

  // Fixed columns refuse edges even unlocked.
  frame_->flags &=
      ~(framework::kWindowLockBars | framework::kWindowLockBarSizes | framework::kWindowLockWindow);
  list.SetFixedColumns(true);
  DragColumnEdge(1, 20);
  EXPECT_EQ(list.Column(1).width, 110);
}

TEST_F(ListControlTest, MouseAndKeysReachTheOwner) {
  ListControl& list = owner_.list;
  ASSERT_EQ(list.ReplacePlaceholder(kListId, frame_->handle, kPlaceholderId), 0);
  AddColumns();
  list.SetSort(0, framework::kSortAscending);
  Fill(list);
  HWND box = list.List();

  // A click on a row is a selection change.
  ::SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(1));
  ::SendMessageA(box, WM_LBUTTONUP, 0, RowPoint(1));
  EXPECT_TRUE(list.IsSelected(1));
  EXPECT_GE(NoticeCount(framework::kListChanged), 1);

  // Control+A selects every row and says so.
  owner_.notices.clear();
  BYTE keys[256];
  ::GetKeyboardState(keys);
  BYTE saved = keys[VK_CONTROL];
  keys[VK_CONTROL] = 0x80;
  ::SetKeyboardState(keys);
  ::SendMessageA(box, WM_KEYDOWN, 'A', 0);
  keys[VK_CONTROL] = saved;
  ::SetKeyboardState(keys);
  EXPECT_EQ(list.SelectedCount(), kHostCount);
  EXPECT_EQ(NoticeCount(framework::kListChanged), 1);

  // Right button over a selected row keeps the selection; the owner gets the
  // screen position.
  owner_.notices.clear();
  ::SendMessageA(box, WM_RBUTTONUP, 0, RowPoint(2));
  EXPECT_EQ(list.SelectedCount(), kHostCount);
  ASSERT_EQ(owner_.notices.size(), 1u);
  EXPECT_EQ(owner_.notices[0].code, framework::kListRightReleased);
  POINT screen{GET_X_LPARAM(RowPoint(2)), GET_Y_LPARAM(RowPoint(2))};
  ::ClientToScreen(box, &screen);
  EXPECT_EQ(owner_.notices[0].parameter, MAKELPARAM(screen.x, screen.y));
  EXPECT_EQ(::GetFocus(), box);

  // Over an unselected row of a multi-selection it becomes the only one.
  list.SetSelected(3, false);
  ::SendMessageA(box, WM_RBUTTONUP, 0, RowPoint(3));
  EXPECT_EQ(list.SelectedCount(), 1);
  EXPECT_TRUE(list.IsSelected(3));
  // Below the last row nothing stays selected.
  RECT client;
  ::GetClientRect(box, &client);
  ::SendMessageA(box, WM_RBUTTONUP, 0, MAKELPARAM(20, client.bottom - 2));
  EXPECT_EQ(list.SelectedCount(), 0);
  EXPECT_EQ(NoticeCount(framework::kListRightReleased), 3);

  // A double click is passed on with the position in the list.
  owner_.notices.clear();
  ::SendMessageA(box, WM_LBUTTONDBLCLK, MK_LBUTTON, RowPoint(0));
  ::SendMessageA(box, WM_LBUTTONUP, 0, RowPoint(0));
  ASSERT_EQ(NoticeCount(framework::kListDoubleClicked), 1);
  for (const Notice& notice : owner_.notices) {
    if (notice.code == framework::kListDoubleClicked) {
      EXPECT_EQ(notice.parameter, RowPoint(0));
    }
  }

  // Rows deleted and cleared.
  EXPECT_EQ(list.DeleteRow(0), kHostCount - 1);
  EXPECT_EQ(list.DeleteRow(99), -1);
  list.Clear();
  EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(ListControlTest, WideColumnsScrollToTheLastEdge) {
  ListControl& list = owner_.list;
  ASSERT_EQ(list.ReplacePlaceholder(kListId, frame_->handle, kPlaceholderId), 0);
  ASSERT_EQ(list.AddColumn("Host", 140, framework::kColumnAlignLeft), 0);
  RECT client;
  ::GetClientRect(list.Window(), &client);
  EXPECT_FALSE(::GetWindowLongA(list.Window(), GWL_STYLE) & WS_HSCROLL);
  // Left and Right do not scroll while everything fits.
  ::SendMessageA(list.List(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(list.ScrollPosition(), 0);

  ASSERT_EQ(list.AddColumn("Bytes", 110, framework::kColumnAlignRight), 0);
  ASSERT_EQ(list.AddColumn("Network", 800, framework::kColumnAlignCentre), 0);
  EXPECT_TRUE(::GetWindowLongA(list.Window(), GWL_STYLE) & WS_HSCROLL);
  ::GetClientRect(list.Window(), &client);
  int last = list.TotalWidth() - client.right;
  ASSERT_GT(last, 2 * client.right);

  ::SendMessageA(list.List(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(list.ScrollPosition(), 16);
  ::SendMessageA(list.List(), WM_KEYDOWN, VK_LEFT, 0);
  ::SendMessageA(list.List(), WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(list.ScrollPosition(), 0);

  // Page after page up to the right end, without skipping past what shows.
  int pages = 0;
  for (int previous = -1; list.ScrollPosition() != previous && pages < 20; ++pages) {
    previous = list.ScrollPosition();
    ::SendMessageA(list.Window(), WM_HSCROLL, SB_PAGERIGHT, 0);
    EXPECT_LE(list.ScrollPosition() - previous, client.right);
  }
  EXPECT_EQ(list.ScrollPosition(), last);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  ::GetScrollInfo(list.Window(), SB_HORZ, &info);
  EXPECT_EQ(info.nMax, list.TotalWidth() - 1);
  EXPECT_EQ(info.nPage, static_cast<UINT>(client.right));
  EXPECT_EQ(info.nPos, last);
  // The last column's right edge is at the control's right edge.
  RECT edge = HeaderItem(2);
  ::MapWindowPoints(list.Header(), list.Window(), reinterpret_cast<POINT*>(&edge), 2);
  EXPECT_EQ(edge.right, client.right);
  RECT box;
  ::GetWindowRect(list.List(), &box);
  ::MapWindowPoints(nullptr, list.Window(), reinterpret_cast<POINT*>(&box), 2);
  EXPECT_EQ(box.left, -last);
  EXPECT_EQ(box.right, client.right);
  EXPECT_EQ(box.top, list.HeaderHeight());

  // A narrower column, however it is set, brings the position back into range.
  HDITEMA item{};
  item.mask = HDI_WIDTH;
  item.cxy = 10;
  ::SendMessageA(list.Header(), HDM_SETITEMA, 2, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(list.Column(2).width, 10);
  EXPECT_EQ(list.TotalWidth(), 260);
  EXPECT_EQ(list.ScrollPosition(), 0);
  EXPECT_FALSE(::GetWindowLongA(list.Window(), GWL_STYLE) & WS_HSCROLL);
}

TEST_F(ListControlTest, OwnerDrawsRowsAndIsShown) {
  ListControl& list = owner_.list;
  ASSERT_EQ(list.ReplacePlaceholder(kListId, frame_->handle, kPlaceholderId), 0);
  AddColumns();
  list.SetSort(1, framework::kSortDescending);
  Fill(list);
  list.SetSelected(1, true);
  list.SetSelected(2, true);
  Pump();
  EXPECT_GE(owner_.drawn_rows, kHostCount);

  std::string path = testing_support::SaveScreenshot(frame_->handle, "list_control");
  EXPECT_FALSE(path.empty());

  // An owner that answers 1 keeps its drawing; otherwise the framework paints the
  // row over in its own colours (selected or not).
  owner_.mark_rows = true;
  auto pixel_of_row = [&](int row) {
    RECT rect{};
    ::SendMessageA(list.List(), LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
    ::InvalidateRect(list.List(), nullptr, TRUE);
    ::UpdateWindow(list.List());
    HDC dc = ::GetDC(list.List());
    COLORREF colour = ::GetPixel(dc, rect.left + 5, (rect.top + rect.bottom) / 2);
    ::ReleaseDC(list.List(), dc);
    return colour;
  };
  EXPECT_EQ(pixel_of_row(1), kMarker);
  owner_.answer_draw = false;
  EXPECT_EQ(pixel_of_row(1), App().Graphics().Entry(46));
  EXPECT_EQ(pixel_of_row(0), App().Graphics().Entry(5));
}

}  // namespace
