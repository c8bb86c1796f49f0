#include "framework/list_rules.h"

#include <cstring>

namespace framework {

void SetColumnCaption(ListColumn& column, const char* caption) {
  std::memset(column.caption, 0, sizeof(column.caption));
  // The copy stops one byte short, so the cleared last byte still ends a caption that was cut.
  if (caption) std::strncpy(column.caption, caption, sizeof(column.caption) - 1);
}

int LayoutColumns(base::GrowableArray<ListColumn>& columns) {
  int offset = 0;
  for (ListColumn& column : columns) {
    column.offset = offset;
    offset += column.width;
  }
  return offset;
}

std::vector<int> StretchedColumnWidths(const std::vector<int>& laid_out, int base_width,
                                       int width) {
  if (base_width <= 0 || width <= base_width || laid_out.empty()) return laid_out;
  int64_t total = 0;
  for (int column : laid_out) total += column;
  const int64_t wanted = total * width / base_width;
  std::vector<int> widths(laid_out.size());
  int64_t given = 0;
  for (size_t i = 0; i + 1 < laid_out.size(); ++i) {
    widths[i] = static_cast<int>(int64_t{laid_out[i]} * width / base_width);
    given += widths[i];
  }
  widths.back() = static_cast<int>(wanted - given);
  return widths;
}

int ClampScrollPosition(int position, int total_width, int client_width) {
  int last = total_width - client_width;
  // The upper limit must come first: with total 300 and client 400, last is -100, and the second
  // test brings the position back to 0.
  if (position > last) position = last;
  if (position < 0) position = 0;
  return position;
}

int ScrollTarget(int request, int position, int page, int thumb, int total_width,
                 int client_width) {
  switch (static_cast<ScrollRequest>(request)) {
    case ScrollRequest::kLineLeft:
      position -= kScrollLinePixels;
      break;
    case ScrollRequest::kLineRight:
      position += kScrollLinePixels;
      break;
    case ScrollRequest::kPageLeft:
      position -= page;
      break;
    case ScrollRequest::kPageRight:
      position += page;
      break;
    case ScrollRequest::kThumbPosition:
    case ScrollRequest::kThumbTrack:
      position = thumb;
      break;
  }
  return ClampScrollPosition(position, total_width, client_width);
}

ListLayout ComputeListLayout(int client_width, int client_height, int header_height,
                             int total_width, int position) {
  ListLayout layout;
  layout.position = ClampScrollPosition(position, total_width, client_width);
  // The extra width makes up for the shift to the left: client 400 at position 50 gives x -50 and
  // width 450, so the right edge stays at 400.
  int width = client_width + layout.position;
  layout.header = ListRect{-layout.position, 0, width, header_height};
  int rest = client_height - header_height;
  layout.list = ListRect{-layout.position, header_height, width, rest > 0 ? rest : 0};
  return layout;
}

SortChange SortAfterHeaderClick(int clicked_column, int sort_column, int direction,
                                int owner_lock_level) {
  SortChange change;
  if (sort_column == kNoSortColumn || owner_lock_level >= 3 || clicked_column < 0) return change;
  change.accepted = true;
  change.column = clicked_column;
  change.direction = direction;
  if (clicked_column == sort_column || direction == kSortNone)
    change.direction = direction == kSortAscending ? kSortDescending : kSortAscending;
  return change;
}

int SortArrowHeight(int row_height) {
  int height = row_height / 3;
  // Row height 18 gives 6, then 5; row height 2 gives 0, then -1, which the last line raises to 1.
  if (height % 2 == 0) --height;
  return height < 1 ? 1 : height;
}

bool SortArrowPixel(int image, int height, int x, int y) {
  if (height < 1 || x < 0 || y < 0 || y >= height || x >= 2 * height) return false;
  // Row 0 is the base for the down arrow, the tip for the up arrow.
  int from_base = image == 0 ? y : height - 1 - y;
  // With height 5, from_base 0 covers x 0 to 8 and from_base 4 only x 4; column 9 stays empty.
  return x >= from_base && x <= 2 * height - 2 - from_base;
}

}  // namespace framework
