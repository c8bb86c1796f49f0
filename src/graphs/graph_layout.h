// Where the parts of a graph window go: the rate text band, the separator beside
// it, the maximum label band and the plot, in client pixels.
#pragma once

#include "graphs/graph_record.h"

namespace graphs {

// The text the graph font is fitted to: the widest rate text to expect.
inline constexpr char kFitText[] = "DL 999,9 KB   UL: 999,9 KB";
inline constexpr int kSmallestFittedFont = 5;

struct TextExtent {
  int width = 0;
  int height = 0;
};

// The largest font height from FontSize down to 5 at which kFitText fits the
// client width (5 when none does; FontSize when that is already 5 or less).
// measure(height) gives the extent of kFitText in the graph font of that height.
// Returns the height and leaves the last measurement in last.
template <typename Measure>
int FitGraphFont(int font_size, int client_width, Measure measure, TextExtent& last) {
  int size = font_size + 1;
  do {
    --size;
    last = measure(size);
  } while (client_width < last.width && size > kSmallestFittedFont);
  return size;
}

// Sets TextRect, SeparatorRect, LabelRect and PlotRect for a client area of
// width x height, with text_height the height of a line in the fitted font.
void LayoutGraphBands(Graph& graph, int width, int height, int text_height);

}  // namespace graphs
