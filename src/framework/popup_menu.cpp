#include "framework/popup_menu.h"

#include <cstring>
#include <string>

#include "framework/application.h"
#include "framework/dialog_helpers.h"
#include "framework/window_class.h"
#include "framework/window_menu.h"
#include "platform/win32/win32_handle.h"

namespace framework {
namespace {

// The custom-colour rows show the colour they choose, drawn here from the
// application record rather than asked of a window: a message that carried the
// row's rectangle would be one any other program could post with a bad pointer.
bool DrawColourSwatch(HDC dc, uint16_t command, const RECT& cell) {
  const int index = CustomColourIndex(command);
  if (index < 0) return false;
  RECT frame = cell;
  ::InflateRect(&frame, -4, -4);
  ::FrameRect(dc, &frame, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  ::InflateRect(&frame, -1, -1);
  platform::ScopedBrush fill(::CreateSolidBrush(App().Record().colours[index]));
  ::FillRect(dc, &frame, fill.Get());
  return true;
}

// A list that lost its end marker must not run on through memory.
constexpr int kMaxRows = 256;
constexpr UINT kDropShadow = 0x00020000;  // CS_DROPSHADOW, from XP on

const char* TextOf(const CommandRecord& command, int sub) {
  if (command.text_id == kNoText) return "";
  const char* text = App().Strings().GetText(command.text_id, sub);
  return text ? text : "";
}

HFONT FontOf(const CommandRecord& command) {
  const GraphicsResources& g = App().Graphics();
  return (command.style & kStyleBold) ? g.BoldFont() : g.NormalFont();
}

void FillSolid(HDC dc, const RECT& rect, Colour colour) {
  platform::ScopedBrush brush(::CreateSolidBrush(colour));
  ::FillRect(dc, &rect, brush.Get());
}

void Frame(HDC dc, const RECT& rect, Colour colour) {
  platform::ScopedBrush brush(::CreateSolidBrush(colour));
  ::FrameRect(dc, &rect, brush.Get());
}

void Line(HDC dc, int x1, int y1, int x2, int y2, Colour colour) {
  platform::ScopedPen pen(::CreatePen(PS_SOLID, 1, colour));
  platform::ScopedSelection selected(dc, pen.Get());
  ::MoveToEx(dc, x1, y1, nullptr);
  ::LineTo(dc, x2, y2);
}

// A check mark centred in the cell.
void DrawCheck(HDC dc, const RECT& cell, Colour colour) {
  int cx = (cell.left + cell.right) / 2;
  int cy = (cell.top + cell.bottom) / 2;
  for (int t = 0; t < 2; ++t) {
    Line(dc, cx - 4, cy - 1 + t, cx - 1, cy + 2 + t, colour);
    Line(dc, cx - 1, cy + 2 + t, cx + 5, cy - 4 + t, colour);
  }
}

// The submenu arrow: a small triangle pointing right, centred in the cell.
void DrawArrow(HDC dc, const RECT& cell, Colour colour) {
  int cx = (cell.left + cell.right) / 2 - 1;
  int cy = (cell.top + cell.bottom) / 2;
  for (int i = 0; i < 4; ++i) Line(dc, cx + i, cy - 3 + i, cx + i, cy + 4 - i, colour);
}

}  // namespace

bool MenuTracker::RegisterClasses(HINSTANCE instance) {
  instance_ = instance;
  // The list control's windows share the item class, bound to objects of their own.
  if (!RegisterWindowClassOnce(instance, kMenuItemClass, WindowObject::BoundProc, IDC_ARROW))
    return false;
  // Systems before XP refuse the shadow style.
  return RegisterWindowClassOnce(instance, kMenuPopupClass, WindowObject::BoundProc, IDC_ARROW,
                                 kDropShadow) ||
         RegisterWindowClassOnce(instance, kMenuPopupClass, WindowObject::BoundProc, IDC_ARROW);
}

bool MenuTracker::Open(uint16_t popup, POINT point, FrameworkWindow* owner) {
  CloseAll();
  alt_closed_ = false;
  if (!owner) return false;
  owner_ = owner;
  if (!OpenLevel(popup, nullptr, point)) {
    owner_ = nullptr;
    return false;
  }
  // The keys must reach this thread while the menu is open. A hidden owner (the
  // main window, for the tray menu) cannot hold the keyboard on every system, so
  // then the root popup takes the activation in its place.
  if (::IsWindowVisible(owner->handle))
    ::SetForegroundWindow(owner->handle);
  else
    ::SetForegroundWindow(levels_.front().window);
  return true;
}

bool MenuTracker::OpenLevel(uint16_t popup, const ScreenRect* parent_row, POINT point) {
  Application& app = App();
  const CommandRecord* command = app.Commands().Find(popup);
  if (!command || command->kind != kPopup || !owner_) return false;
  const uint16_t* children = command->children;
  if (!children) {
    children = reinterpret_cast<const uint16_t*>(
        ::SendMessageA(owner_->handle, kMsgPopupOpening, popup, 0));
    if (!children) return false;
  }

  Level level;
  level.popup = popup;
  level.parent_row = levels_.empty() ? -1 : levels_.back().hot;

  // Measure every row in its own font.
  platform::ScopedMemoryDc measuring(::CreateCompatibleDC(nullptr));
  HDC dc = measuring.Get();
  platform::ScopedSelection font(dc, app.Graphics().NormalFont());
  TEXTMETRICA metrics{};
  ::GetTextMetricsA(dc, &metrics);
  int row_width = 0;
  for (int i = 0; i < kMaxRows && children[i] != kEndOfList; ++i) {
    Row row;
    row.command = children[i];
    RowContent content;
    content.text_height = metrics.tmHeight;
    if (children[i] == kSeparatorItem) {
      content.separator = true;
    } else {
      const CommandRecord* child = app.Commands().Find(children[i]);
      if (!child) continue;
      if (child->kind == kSeparator) {
        content.separator = true;
      } else {
        font.Select(dc, FontOf(*child));
        SIZE size{};
        const char* caption = TextOf(*child, 0);
        ::GetTextExtentPoint32A(dc, caption, static_cast<int>(std::strlen(caption)), &size);
        content.caption_width = size.cx;
        const char* shortcut = TextOf(*child, 1);
        if (*shortcut) {
          ::GetTextExtentPoint32A(dc, shortcut, static_cast<int>(std::strlen(shortcut)), &size);
          content.shortcut_width = size.cx;
        }
        content.arrow = child->kind == kPopup;
      }
    }
    row.geometry = MeasureRow(content);
    if (row.geometry.width > row_width) row_width = row.geometry.width;
    level.rows.push_back(row);
  }
  // A list without a single known command shows nothing.
  if (level.rows.empty()) return false;
  if (levels_.empty()) ::SendMessageA(owner_->handle, kMsgSetOpenMenu, popup, 0);

  std::vector<int> heights, tops(level.rows.size());
  for (Row& row : level.rows) {
    row.geometry.width = row_width;
    heights.push_back(row.geometry.height);
  }
  PopupSize size =
      StackRows(heights.data(), static_cast<int>(heights.size()), row_width, tops.data());
  RECT monitor_rect = GetMonitorRect(parent_row ? parent_row->left : point.x,
                                     parent_row ? parent_row->top : point.y);
  ScreenRect monitor{monitor_rect.left, monitor_rect.top, monitor_rect.right, monitor_rect.bottom};
  ScreenRect place = parent_row ? PlaceSubmenu(*parent_row, size, monitor)
                                : PlaceRootPopup(ScreenPoint{point.x, point.y}, size, monitor);

  level.window = popup_windows_.CreateBoundWindow(
      WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kMenuPopupClass, "", WS_POPUP | WS_CLIPCHILDREN, place.left,
      place.top, size.width, size.height, owner_->handle, nullptr, instance_);
  if (!level.window) {
    if (levels_.empty()) ::SendMessageA(owner_->handle, kMsgSetOpenMenu, 0, 0);
    return false;
  }
  for (size_t i = 0; i < level.rows.size(); ++i) {
    Row& row = level.rows[i];
    // The row's texts as its window text, so that tools can read the menu.
    std::string text;
    if (const CommandRecord* child = app.Commands().Find(row.command)) {
      text = TextOf(*child, 0);
      if (*TextOf(*child, 1)) text += std::string("\t") + TextOf(*child, 1);
    }
    row.window = row_windows_.CreateBoundWindow(
        0, kMenuItemClass, text.c_str(), WS_CHILD | WS_VISIBLE, 3, tops[i], row_width,
        row.geometry.height, level.window, nullptr, instance_);
  }
  CommandRecord record;
  if (app.Commands().Get(popup, record) == 0) {
    record.style |= kStyleOpened;
    app.Commands().Set(popup, record);
  }
  levels_.push_back(std::move(level));
  ::SetWindowPos(levels_.back().window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return true;
}

void MenuTracker::CloseFrom(int level) {
  Application& app = App();
  while (static_cast<int>(levels_.size()) > level && !levels_.empty()) {
    Level closing = std::move(levels_.back());
    levels_.pop_back();
    CommandRecord record;
    if (app.Commands().Get(closing.popup, record) == 0) {
      record.style &= ~kStyleOpened;
      app.Commands().Set(closing.popup, record);
    }
    for (const Row& row : closing.rows) {
      if (app.Commands().Get(row.command, record) == 0 &&
          (record.style & (kStyleHot | kStylePressed | kStyleArrowPressed))) {
        record.style &= ~(kStyleHot | kStylePressed | kStyleArrowPressed);
        app.Commands().Set(row.command, record);
      }
    }
    if (::GetCapture() && IsMenuWindow(::GetCapture())) ::ReleaseCapture();
    ::DestroyWindow(closing.window);
  }
  if (levels_.empty()) {
    if (owner_) ::SendMessageA(owner_->handle, kMsgSetOpenMenu, 0, 0);
    owner_ = nullptr;
  } else if (level > 0 && level <= static_cast<int>(levels_.size())) {
    // The parent row of the closed submenu repaints without its open look.
    Level& parent = levels_[level - 1];
    if (parent.hot >= 0) ::InvalidateRect(parent.rows[parent.hot].window, nullptr, FALSE);
  }
}

void MenuTracker::CloseAll() {
  if (!levels_.empty()) CloseFrom(0);
}

bool MenuTracker::IsMenuWindow(HWND window) const {
  for (const Level& level : levels_) {
    if (window == level.window) return true;
    for (const Row& row : level.rows)
      if (window == row.window) return true;
  }
  return false;
}

bool MenuTracker::TakeAltClosed() {
  bool was = alt_closed_;
  alt_closed_ = false;
  return was;
}

bool MenuTracker::Selectable(const Row& row) const {
  if (row.command == kSeparatorItem) return false;
  const CommandRecord* command = App().Commands().Find(row.command);
  return command && command->kind != kSeparator && (command->style & kStyleEnabled);
}

void MenuTracker::SetHot(int level, int row) {
  Level& l = levels_[level];
  if (l.hot == row) return;
  Application& app = App();
  CommandRecord record;
  if (l.hot >= 0) {
    if (app.Commands().Get(l.rows[l.hot].command, record) == 0) {
      record.style &= ~kStyleHot;
      app.Commands().Set(record.id, record);
    }
    ::InvalidateRect(l.rows[l.hot].window, nullptr, FALSE);
  }
  l.hot = row;
  if (row >= 0) {
    if (app.Commands().Get(l.rows[row].command, record) == 0) {
      record.style |= kStyleHot;
      app.Commands().Set(record.id, record);
    }
    ::InvalidateRect(l.rows[row].window, nullptr, FALSE);
  }
}

void MenuTracker::OpenSubmenu(int level, int row, bool select_first) {
  const bool open = Depth() > level + 1 && levels_[level + 1].parent_row == row;
  if (!open) {
    if (Depth() > level + 1) CloseFrom(level + 1);
    SetHot(level, row);
    RECT rect;
    ::GetWindowRect(levels_[level].rows[row].window, &rect);
    ScreenRect parent{rect.left, rect.top, rect.right, rect.bottom};
    if (!OpenLevel(levels_[level].rows[row].command, &parent, POINT{rect.right, rect.top})) return;
    ::InvalidateRect(levels_[level].rows[row].window, nullptr, FALSE);
  }
  if (select_first) {
    if (Depth() > level + 2) CloseFrom(level + 2);
    Level& opened = levels_[level + 1];
    bool rows[kMaxRows];
    for (size_t i = 0; i < opened.rows.size(); ++i) rows[i] = Selectable(opened.rows[i]);
    SetHot(level + 1, NextSelectableRow(rows, static_cast<int>(opened.rows.size()), -1, +1));
  }
}

void MenuTracker::Choose(uint16_t command, bool right_button) {
  FrameworkWindow* owner = owner_;
  CloseAll();
  if (owner) ::SendMessageA(owner->handle, kMsgCommand, command, right_button ? 1 : 0);
}

void MenuTracker::Activate(int level, int row, bool right_button, bool on_arrow) {
  const Row& r = levels_[level].rows[row];
  const CommandRecord* command = App().Commands().Find(r.command);
  if (!command || !Selectable(r)) return;
  if (command->kind != kPopup) {
    Choose(command->id, right_button);
    return;
  }
  if ((command->style & kStylePopupCommand) && !on_arrow) {
    Choose(command->id, right_button);
    return;
  }
  if (static_cast<int>(levels_.size()) > level + 1 && levels_[level + 1].parent_row == row)
    CloseFrom(level + 1);
  else
    OpenSubmenu(level, row, false);
}

bool MenuTracker::HandleKey(WPARAM key) {
  if (levels_.empty()) return false;
  int depth = Depth();
  Level& deepest = levels_.back();
  switch (key) {
    case VK_DOWN:
    case VK_UP: {
      bool rows[kMaxRows];
      int count = static_cast<int>(deepest.rows.size());
      for (int i = 0; i < count; ++i) rows[i] = Selectable(deepest.rows[i]);
      int next = NextSelectableRow(rows, count, deepest.hot, key == VK_DOWN ? +1 : -1);
      if (next >= 0) SetHot(depth - 1, next);
      return true;
    }
    case VK_RIGHT: {
      if (deepest.hot < 0) return true;
      const CommandRecord* command = App().Commands().Find(deepest.rows[deepest.hot].command);
      if (command && command->kind == kPopup && Selectable(deepest.rows[deepest.hot]))
        OpenSubmenu(depth - 1, deepest.hot, true);
      return true;
    }
    case VK_LEFT:
      if (depth > 1) CloseFrom(depth - 1);
      return true;
    case VK_RETURN: {
      if (deepest.hot < 0) return true;
      int row = deepest.hot;
      const CommandRecord* command = App().Commands().Find(deepest.rows[row].command);
      // Enter on a plain popup row opens it with its first row selected.
      if (command && command->kind == kPopup && !(command->style & kStylePopupCommand)) {
        if (Selectable(deepest.rows[row])) OpenSubmenu(depth - 1, row, true);
        return true;
      }
      Activate(depth - 1, row, false, false);
      return true;
    }
    case VK_ESCAPE:
      if (depth > 1)
        CloseFrom(depth - 1);
      else
        CloseAll();
      return true;
    case VK_MENU:
      CloseAll();
      alt_closed_ = true;
      return true;
    default:
      return false;
  }
}

void MenuTracker::RepaintCommand(uint16_t command) {
  for (const Level& level : levels_)
    for (const Row& row : level.rows)
      if (row.command == command) ::InvalidateRect(row.window, nullptr, FALSE);
}

HWND MenuTracker::PopupWindow(int level) const {
  return level >= 0 && level < Depth() ? levels_[level].window : nullptr;
}

uint16_t MenuTracker::PopupCommand(int level) const {
  return level >= 0 && level < Depth() ? levels_[level].popup : 0;
}

int MenuTracker::RowCount(int level) const {
  return level >= 0 && level < Depth() ? static_cast<int>(levels_[level].rows.size()) : 0;
}

HWND MenuTracker::RowWindow(int level, int row) const {
  return row >= 0 && row < RowCount(level) ? levels_[level].rows[row].window : nullptr;
}

uint16_t MenuTracker::RowCommand(int level, int row) const {
  return row >= 0 && row < RowCount(level) ? levels_[level].rows[row].command : 0;
}

int MenuTracker::HotRow(int level) const {
  return level >= 0 && level < Depth() ? levels_[level].hot : -1;
}

bool MenuTracker::FindRow(HWND window, int* level, int* row) const {
  for (int l = 0; l < Depth(); ++l)
    for (int r = 0; r < RowCount(l); ++r)
      if (levels_[l].rows[r].window == window) {
        *level = l;
        *row = r;
        return true;
      }
  return false;
}

void MenuTracker::PaintPopup(HWND window, HDC dc) {
  const GraphicsResources& g = App().Graphics();
  RECT client;
  ::GetClientRect(window, &client);
  FillSolid(dc, client, g.Entry(kPaletteMenuBackground));
  // The image column runs on through the margins above and below the rows.
  for (const Level& level : levels_) {
    if (level.window != window || level.rows.empty()) continue;
    RECT column{1, 1, 3 + level.rows[0].geometry.image_cell, client.bottom - 1};
    g.DrawGradient(dc, g.Entry(kPaletteMenuColumnStart), g.Entry(kPaletteMenuColumnEnd), column,
                   false);
  }
  // A raised edge: light at the top and left, dark at the bottom and right.
  Colour light = g.Entry(kPaletteMenuLightBorder);
  Colour dark = g.Entry(kPaletteShadow);
  Line(dc, 0, 0, client.right - 1, 0, light);
  Line(dc, 0, 0, 0, client.bottom - 1, light);
  Line(dc, 0, client.bottom - 1, client.right, client.bottom - 1, dark);
  Line(dc, client.right - 1, 0, client.right - 1, client.bottom, dark);
}

void MenuTracker::PaintRow(HWND window, HDC target) {
  int level_index = 0, row_index = 0;
  if (!FindRow(window, &level_index, &row_index)) return;
  const Level& level = levels_[level_index];
  const Row& row = level.rows[row_index];
  Application& app = App();
  const GraphicsResources& g = app.Graphics();
  RECT rect;
  ::GetClientRect(window, &rect);
  const RowGeometry& geometry = row.geometry;

  // Drawn off-screen and copied in one step, so rows do not flicker.
  platform::ScopedMemoryDc memory(::CreateCompatibleDC(target));
  platform::ScopedBitmap bitmap(::CreateCompatibleBitmap(target, rect.right, rect.bottom));
  platform::ScopedSelection selected_bitmap(memory.Get(), bitmap.Get());
  HDC dc = memory.Get();

  FillSolid(dc, rect, g.Entry(kPaletteMenuBackground));
  RECT column{0, 0, geometry.image_cell, rect.bottom};
  g.DrawGradient(dc, g.Entry(kPaletteMenuColumnStart), g.Entry(kPaletteMenuColumnEnd), column,
                 false);

  const CommandRecord* command = app.Commands().Find(row.command);
  if (!command || row.command == kSeparatorItem || command->kind == kSeparator) {
    int y = rect.bottom / 2;
    Line(dc, geometry.image_cell + 4, y, rect.right - 2, y, g.Entry(kPaletteShadow));
  } else {
    const bool enabled = (command->style & kStyleEnabled) != 0;
    const bool submenu_open =
        Depth() > level_index + 1 && levels_[level_index + 1].parent_row == row_index;
    const bool hot = enabled && (level.hot == row_index || submenu_open);
    const bool pressed = enabled && level.pressed == row_index;
    if (pressed || hot) {
      RECT band = rect;
      Colour top = g.Entry(pressed ? kPalettePressedTop : kPaletteHotTop);
      Colour bottom = g.Entry(pressed ? kPalettePressedBottom : kPaletteHotBottom);
      g.DrawGradient(dc, top, bottom, band, true);
      Frame(dc, band, g.Entry(kPaletteRowFrame));
    }
    RECT cell{0, 0, geometry.image_cell, rect.bottom};
    if (command->style & kStyleChecked) {
      RECT box = cell;
      ::InflateRect(&box, -1, -1);
      g.DrawGradient(dc, g.Entry(kPalettePressedTop), g.Entry(kPalettePressedBottom), box, true);
      Frame(dc, box, g.Entry(kPaletteRowFrame));
    }
    const Colour text_colour = g.Entry(enabled ? kPaletteText : kPaletteShadow);
    bool drew_image = false;
    if (command->image_id != kNoImage) {
      if (app.IsSwatchImage(command->image_id)) {
        drew_image = DrawColourSwatch(dc, command->id, cell);
      } else if (HICON icon = enabled ? app.ImageIcon(command->image_id)
                                      : app.DisabledImageIcon(command->image_id)) {
        int x = (geometry.image_cell - 16) / 2;
        int y = (rect.bottom - 16) / 2;
        drew_image = ::DrawIconEx(dc, x, y, icon, 16, 16, 0, nullptr, DI_NORMAL) != FALSE;
      }
    }
    if (!drew_image && (command->style & kStyleChecked)) DrawCheck(dc, cell, text_colour);

    platform::ScopedSelection font(dc, FontOf(*command));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, text_colour);
    const char* shortcut = TextOf(*command, 1);
    RECT text{geometry.caption_left, 0, rect.right - geometry.padding - geometry.arrow_cell,
              rect.bottom};
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (*shortcut) {
      RECT measured{0, 0, 0, 0};
      ::DrawTextA(dc, shortcut, -1, &measured, flags | DT_CALCRECT);
      ::DrawTextA(dc, shortcut, -1, &text, flags | DT_RIGHT);
      text.right -= measured.right + geometry.shortcut_gap;
    }
    ::DrawTextA(dc, TextOf(*command, 0), -1, &text, flags | DT_LEFT | DT_END_ELLIPSIS);
    if (command->kind == kPopup) {
      RECT arrow{rect.right - geometry.arrow_cell, 0, rect.right, rect.bottom};
      DrawArrow(dc, arrow, text_colour);
      // A popup that is also a command shows where its arrow cell begins.
      if (command->style & kStylePopupCommand)
        Line(dc, arrow.left, 3, arrow.left, rect.bottom - 3, g.Entry(kPaletteShadow));
    }
  }
  ::BitBlt(target, 0, 0, rect.right, rect.bottom, dc, 0, 0, SRCCOPY);
}

LRESULT MenuTracker::ItemMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  int l = 0, r = 0;
  if (!FindRow(window, &l, &r)) return ::DefWindowProcA(window, message, wparam, lparam);
  const int x = static_cast<short>(LOWORD(lparam));
  switch (message) {
    case WM_MOUSEMOVE: {
      Level& level = levels_[l];
      if (!Selectable(level.rows[r])) return 0;
      TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
      ::TrackMouseEvent(&track);
      SetHot(l, r);
      // Moving onto a row closes another row's submenu at this level.
      if (Depth() > l + 1 && levels_[l + 1].parent_row != r) CloseFrom(l + 1);
      const CommandRecord* command = App().Commands().Find(level.rows[r].command);
      if (command && command->kind == kPopup &&
          (!(command->style & kStylePopupCommand) || InArrowCell(level.rows[r].geometry, x)))
        OpenSubmenu(l, r, false);
      return 0;
    }
    case WM_MOUSELEAVE: {
      Level& level = levels_[l];
      bool submenu_open = Depth() > l + 1 && levels_[l + 1].parent_row == r;
      if (level.hot == r && !submenu_open && level.pressed != r) SetHot(l, -1);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      Level& level = levels_[l];
      if (!Selectable(level.rows[r])) return 0;
      level.pressed = r;
      const CommandRecord* command = App().Commands().Find(level.rows[r].command);
      level.pressed_on_arrow = command && (command->style & kStylePopupCommand) &&
                               InArrowCell(level.rows[r].geometry, x);
      SetHot(l, r);
      ::SetCapture(window);
      ::InvalidateRect(window, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      Level& level = levels_[l];
      if (level.pressed != r) return 0;
      bool on_arrow = level.pressed_on_arrow;
      level.pressed = -1;
      level.pressed_on_arrow = false;
      ::ReleaseCapture();
      ::InvalidateRect(window, nullptr, FALSE);
      // The release counts only over the row the button went down on.
      POINT point{x, static_cast<short>(HIWORD(lparam))};
      ::ClientToScreen(window, &point);
      if (::WindowFromPoint(point) != window) return 0;
      Activate(l, r, message == WM_RBUTTONUP, on_arrow);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (levels_[l].pressed == r) {
        levels_[l].pressed = -1;
        ::InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(window, &paint);
      PaintRow(window, dc);
      ::EndPaint(window, &paint);
      return 0;
    }
    default:
      return ::DefWindowProcA(window, message, wparam, lparam);
  }
}

// A row that is not (or no longer) one of the open menus' gets the default
// handling.
LRESULT MenuTracker::RowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!IsMenuWindow(window)) return ::DefWindowProcA(window, message, wparam, lparam);
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    default:
      return ItemMessage(window, message, wparam, lparam);
  }
}

LRESULT MenuTracker::PopupMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(window, &paint);
      PaintPopup(window, dc);
      ::EndPaint(window, &paint);
      return 0;
    }
    default:
      return ::DefWindowProcA(window, message, wparam, lparam);
  }
}

}  // namespace framework
