// The rules of the framework's list control that need no window: row and header
// heights, column offsets, horizontal scrolling, the sort direction a header click
// gives, when column edges may be dragged, what a right click does to the
// selection, and the sort-arrow pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "base/growable_array.h"

namespace framework {

// Notifications to the owner, in the high 16 bits of the first parameter of the
// framework's command message (the control id in the low 16 bits).
inline constexpr uint16_t kListHeaderClicked = 0x83F2;  // second parameter: column
inline constexpr uint16_t kListChanged = 0x83F3;        // selection change and the like
inline constexpr uint16_t kListDoubleClicked = 0x83F4;  // mouse position in the list
inline constexpr uint16_t kListRightReleased = 0x83FB;  // mouse position on the screen

inline constexpr uint32_t ListNotification(uint16_t code, uint16_t control_id) {
  return (static_cast<uint32_t>(code) << 16) | control_id;
}

// Options of a list control: the style word of its command record.
inline constexpr uint32_t kListBorder = 0x1000;
inline constexpr uint32_t kListTabStop = 0x2000;

inline constexpr int kNoSortColumn = -1;
inline constexpr int kSortAscending = 1;
inline constexpr int kSortDescending = -1;
inline constexpr int kSortNone = 0;

inline constexpr int kColumnAlignLeft = 0;
inline constexpr int kColumnAlignRight = 1;
inline constexpr int kColumnAlignCentre = 2;

inline constexpr int kErrorColumn = 17;
inline constexpr int kCaptionChars = 260;
inline constexpr int kScrollLinePixels = 16;

struct ListColumn {
  char caption[kCaptionChars] = {};
  int32_t offset = 0;
  int32_t width = 0;
};

// The sample text's height times 1.4, truncated; the header is 1.1 rows.
inline constexpr int RowHeightOf(int text_height) {
  return text_height * 14 / 10;
}
inline constexpr int HeaderHeightOf(int row_height) {
  return row_height * 11 / 10;
}

// Copies the caption, cut to the record's size.
void SetColumnCaption(ListColumn& column, const char* caption);

// Offsets as running sums of the widths from 0; returns the total width.
int LayoutColumns(base::GrowableArray<ListColumn>& columns);

// Column widths laid out for a control base_width pixels wide, in the same
// proportions for one width pixels wide: the columns together keep their share
// of the control, the last column taking what rounding leaves. Never narrower
// than the widths laid out (a control smaller than base_width keeps them).
std::vector<int> StretchedColumnWidths(const std::vector<int>& laid_out, int base_width, int width);

// 0 … total − client width, 0 when everything fits.
int ClampScrollPosition(int position, int total_width, int client_width);

// Horizontal scroll requests, numbered as the system's scroll-bar codes.
enum class ScrollRequest {
  kLineLeft = 0,
  kLineRight = 1,
  kPageLeft = 2,
  kPageRight = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
};

// The clamped position after a request; page is the visible width of the list.
// Other requests keep the position (clamped).
int ScrollTarget(int request, int position, int page, int thumb, int total_width, int client_width);

struct ListRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ListRect&) const = default;
};

struct ListLayout {
  int position = 0;  // clamped scroll position
  ListRect header;
  ListRect list;
  bool operator==(const ListLayout&) const = default;
};

// Header at (−position, 0), as wide as the client plus the position; the list
// below it, shifted the same way, filling the rest of the height.
ListLayout ComputeListLayout(int client_width, int client_height, int header_height,
                             int total_width, int position);

// The scroll bar is shown only when the columns are wider than the control.
inline constexpr bool NeedsHorizontalScroll(int total_width, int client_width) {
  return total_width > client_width;
}

// Column edges may be dragged unless the columns are fixed or the owner window
// is locked at level 2 or 3.
inline constexpr bool ColumnDragAllowed(bool fixed_columns, int owner_lock_level) {
  return !fixed_columns && owner_lock_level < 2;
}

struct SortChange {
  bool accepted = false;  // false: the click changes nothing and tells nobody
  int column = kNoSortColumn;
  int direction = kSortNone;
  bool operator==(const SortChange&) const = default;
};

// A click on a column header: ignored without a sort column or at lock level 3;
// the same column (or no direction yet) flips the direction, another column keeps
// it, and the arrow moves to the clicked column.
SortChange SortAfterHeaderClick(int clicked_column, int sort_column, int direction,
                                int owner_lock_level);

// Image 0 (pointing down) shows ascending order, image 1 (up) anything else.
inline constexpr int SortArrowImage(int direction) {
  return direction == kSortAscending ? 0 : 1;
}

// Row height / 3 made odd (one less when even, at least 1); twice as wide.
int SortArrowHeight(int row_height);
inline int SortArrowWidth(int row_height) {
  return 2 * SortArrowHeight(row_height);
}

// Whether pixel (x, y) of an arrow image is part of the triangle: the base spans
// the first 2·height − 1 columns, each row one pixel narrower at both ends, so
// the tip is one pixel in the middle; image 0 points down, image 1 up.
bool SortArrowPixel(int image, int height, int x, int y);

enum class RightClickAction { kKeepSelection, kSelectOnlyRow, kDeselectAll };

// A right-button release over a selected row keeps the selection, over another
// row makes it the only selected one, over empty space deselects everything.
inline constexpr RightClickAction RightClickSelection(bool over_row, bool row_selected) {
  if (!over_row) return RightClickAction::kDeselectAll;
  return row_selected ? RightClickAction::kKeepSelection : RightClickAction::kSelectOnlyRow;
}

}  // namespace framework
