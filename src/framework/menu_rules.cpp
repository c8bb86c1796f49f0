/*
 * Sizes the rows of a popup menu, stacks them, places the popup on its monitor and moves the
 * keyboard selection. MeasureRow gives the heights that StackRows adds up, and the resulting size
 * feeds the two placing functions. All of it is integer arithmetic without shared state.
 */
#include "framework/menu_rules.h"

namespace framework {

namespace {

// Tenths of the height, rounded to the nearest pixel: 13 with 3 tenths is (39 + 5) / 10 = 4.
int Share(int height, int tenths) {
  return (height * tenths + 5) / 10;
}

}  // namespace

RowGeometry MeasureRow(const RowContent& content) {
  RowGeometry row;
  const int h = content.text_height;
  if (content.separator) {
    row.height = Share(h, 5) > 3 ? Share(h, 5) : 3;
    row.image_cell = content.image_width + 2 * Share(h, 2);
    row.width = row.image_cell;
    return row;
  }
  const int image_pad = Share(h, 2);
  row.padding = Share(h, 3);
  row.image_cell = content.image_width + 2 * image_pad;
  row.caption_left = row.image_cell + row.padding;
  row.shortcut_gap = content.shortcut_width > 0 ? 2 * h : 0;
  row.arrow_cell = content.arrow ? h : 0;
  int text_row = h + 2 * Share(h, 3);
  int image_row = content.image_height + 2 * image_pad;
  // The taller part decides: with text height 13 and a 16-pixel image, text needs 13 + 8 = 21 and
  // the image 16 + 6 = 22, so the row is 22 high.
  row.height = text_row > image_row ? text_row : image_row;
  row.width = row.caption_left + content.caption_width + row.shortcut_gap + content.shortcut_width +
              row.padding + row.arrow_cell;
  return row;
}

PopupSize StackRows(const int* row_heights, int count, int row_width, int* tops) {
  int y = 3;
  // Heights 20 and 7 give tops 3 and 23 and a popup 33 high; tops must have room for count
  // entries.
  for (int i = 0; i < count; ++i) {
    tops[i] = y;
    y += row_heights[i];
  }
  return PopupSize{row_width + 6, y + 3};
}

ScreenRect PlaceRootPopup(ScreenPoint point, PopupSize size, const ScreenRect& monitor) {
  ScreenRect r{point.x, point.y, point.x + size.width, point.y + size.height};
  if (r.right > monitor.right) {
    r.right = point.x;
    r.left = point.x - size.width;
  }
  if (r.bottom > monitor.bottom) {
    r.bottom = point.y;
    r.top = point.y - size.height;
  }
  return r;
}

ScreenRect PlaceSubmenu(const ScreenRect& parent_row, PopupSize size, const ScreenRect& monitor) {
  ScreenRect r{parent_row.right - 2, parent_row.top - 2, 0, 0};
  r.right = r.left + size.width;
  r.bottom = r.top + size.height;
  if (r.right > monitor.right) {
    r.right = parent_row.left + 2;
    r.left = r.right - size.width;
  }
  if (r.bottom > monitor.bottom) {
    r.bottom = parent_row.bottom + 2;
    r.top = r.bottom - size.height;
  }
  return r;
}

int NextSelectableRow(const bool* selectable, int count, int current, int step) {
  if (count <= 0) return -1;
  int i = current;
  // One step outside the range, so that the first move lands on row 0 going down or on the last
  // row going up.
  if (i < 0 || i >= count) i = step > 0 ? -1 : count;
  // The count-th step comes back to a valid current row, so a lone selectable row finds itself
  // again.
  for (int tried = 0; tried < count; ++tried) {
    i += step;
    if (i >= count) i = 0;
    if (i < 0) i = count - 1;
    if (selectable[i]) return i;
  }
  return -1;
}

}  // namespace framework
