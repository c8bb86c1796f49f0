// The arithmetic of the framework's popup menus: row sizes from text and image
// metrics, stacking, where a popup opens on its monitor, and keyboard movement
// between rows.
#pragma once

#include "framework/dialog_rules.h"

namespace framework {

// What a row shows, measured in the menu font.
struct RowContent {
  bool separator = false;
  int text_height = 0;   // height of a line of the menu font
  int image_width = 16;  // the image cell holds a 16 x 16 image (or a check mark)
  int image_height = 16;
  int caption_width = 0;
  int shortcut_width = 0;  // 0: no shortcut text
  bool arrow = false;      // a popup row: the arrow cell is part of the row
};

// Where the parts of a row lie, in the row's own coordinates (x from 0).
struct RowGeometry {
  int width = 0;
  int height = 0;
  int image_cell = 0;    // width of the image column, from x 0
  int caption_left = 0;  // start of the caption text
  int shortcut_gap = 0;  // space between caption and shortcut
  int arrow_cell = 0;    // width of the arrow cell at the right end (text height)
  int padding = 0;       // horizontal space before and after the texts
};

// A row's natural size: the image cell is the image plus 0.2 text heights on
// each side, the texts have 0.3 text heights of space around them, the arrow cell
// is as wide as the text height. A separator is a thin row.
RowGeometry MeasureRow(const RowContent& content);

// The rows' tops when stacked from y 3; the popup is 6 pixels wider than its
// rows and 3 pixels taller at the top and the bottom.
struct PopupSize {
  int width = 0;
  int height = 0;
};
PopupSize StackRows(const int* row_heights, int count, int row_width, int* tops);

// A root popup opens with its top-left corner at the point; it opens to the left
// of the point (right edge there) when it would leave the monitor on the right,
// and upwards (bottom edge there) when it would leave it at the bottom.
ScreenRect PlaceRootPopup(ScreenPoint point, PopupSize size, const ScreenRect& monitor);
// A submenu opens to the right of its parent row, 2 pixels up and 2 pixels in;
// to the left of the row (right edge 2 pixels into it) when it would leave the
// monitor on the right; upwards from the row's bottom when it would leave it at
// the bottom.
ScreenRect PlaceSubmenu(const ScreenRect& parent_row, PopupSize size, const ScreenRect& monitor);

// The next selectable row from current in direction step (+1 Down, -1 Up),
// wrapping around; current -1 starts before the first (Down) or after the last
// (Up). -1 when no row is selectable.
int NextSelectableRow(const bool* selectable, int count, int current, int step);

// Whether x (in row coordinates) lies in the arrow cell of a row of that width.
inline bool InArrowCell(const RowGeometry& row, int x) {
  return row.arrow_cell > 0 && x >= row.width - row.arrow_cell;
}

}  // namespace framework
