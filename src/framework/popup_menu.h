// The framework's popup menus: topmost tool windows of class "TovAppMenuPopup"
// whose rows are item windows of class "TovAppUIItem", drawn from the command
// table in the palette's colours, with the framework's own mouse and keyboard
// tracking.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "framework/menu_rules.h"
#include "framework/window_object.h"

namespace framework {

class FrameworkWindow;

inline constexpr char kMenuPopupClass[] = "TovAppMenuPopup";
inline constexpr char kMenuItemClass[] = "TovAppUIItem";

// The open menus, from the root popup to the deepest submenu.
class MenuTracker {
 public:
  // Registers both window classes (idempotently); false when that fails.
  bool RegisterClasses(HINSTANCE instance);

  // Closes what is open and opens popup at point for owner; false when the popup
  // is unknown, not a popup, or its owner supplies no items.
  bool Open(uint16_t popup, POINT point, FrameworkWindow* owner);
  void CloseAll();
  bool Tracking() const { return !levels_.empty(); }
  bool IsMenuWindow(HWND window) const;
  // A key pressed while a menu is open; true when the menus consumed it.
  bool HandleKey(WPARAM virtual_key);
  // Alt went down while a menu was open and closed it: its release is the menus'.
  bool TakeAltClosed();
  // Repaints every row that shows the command.
  void RepaintCommand(uint16_t command);
  // The owner of the open menus, or null.
  FrameworkWindow* Owner() const { return owner_; }

  // The open menus as they are, for tests and for drawing.
  int Depth() const { return static_cast<int>(levels_.size()); }
  HWND PopupWindow(int level) const;
  uint16_t PopupCommand(int level) const;
  int RowCount(int level) const;
  HWND RowWindow(int level, int row) const;
  uint16_t RowCommand(int level, int row) const;
  int HotRow(int level) const;

 private:
  struct Row {
    HWND window = nullptr;
    uint16_t command = 0;
    RowGeometry geometry;
  };
  struct Level {
    uint16_t popup = 0;
    HWND window = nullptr;
    std::vector<Row> rows;
    int hot = -1;
    int pressed = -1;
    bool pressed_on_arrow = false;
    int parent_row = -1;  // the row of the level above that opened it
  };

  bool OpenLevel(uint16_t popup, const ScreenRect* parent_row, POINT point);
  void CloseFrom(int level);
  bool Selectable(const Row& row) const;
  void SetHot(int level, int row);
  void OpenSubmenu(int level, int row, bool select_first);
  void Activate(int level, int row, bool right_button, bool on_arrow);
  void Choose(uint16_t command, bool right_button);
  bool FindRow(HWND window, int* level, int* row) const;
  void PaintRow(HWND window, HDC dc);
  void PaintPopup(HWND window, HDC dc);

  LRESULT ItemMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // The messages of the popup windows and of their rows.
  LRESULT PopupMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT RowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  WindowMethod<MenuTracker, &MenuTracker::PopupMessage> popup_windows_{*this};
  WindowMethod<MenuTracker, &MenuTracker::RowMessage> row_windows_{*this};
  std::vector<Level> levels_;
  FrameworkWindow* owner_ = nullptr;
  HINSTANCE instance_ = nullptr;
  bool alt_closed_ = false;
};

}  // namespace framework
