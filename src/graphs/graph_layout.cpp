#include "graphs/graph_layout.h"

namespace graphs {

void LayoutGraphBands(Graph& graph, int width, int height, int text_height) {
  GraphRuntime& r = graph.runtime;
  const int band = static_cast<int>(text_height * 1.45);
  GraphRect rest{0, 0, width, height};
  switch (graph.config.text_position) {
    case 1:  // Top
      r.text_rect = {0, 0, width, band - 2};
      r.separator_rect = {0, r.text_rect.bottom, width, r.text_rect.bottom + 2};
      rest = {0, r.separator_rect.bottom, width, height};
      break;
    case 2:  // Bottom
      r.text_rect = {0, height - band + 2, width, height};
      r.separator_rect = {0, r.text_rect.top - 2, width, r.text_rect.top};
      rest = {0, 0, width, r.separator_rect.top};
      break;
    default:
      break;
  }
  // The label band and the plot share one pixel line, so their frames meet.
  switch (graph.config.max_label_position) {
    case 1:  // Left
      r.label_rect = {rest.left, rest.top, rest.left + band, rest.bottom};
      rest.left = r.label_rect.right - 1;
      break;
    case 2:  // Right
      r.label_rect = {rest.right - band, rest.top, rest.right, rest.bottom};
      rest.right = r.label_rect.left + 1;
      break;
    case 3:  // Top
      r.label_rect = {rest.left, rest.top, rest.right, rest.top + band};
      rest.top = r.label_rect.bottom - 1;
      break;
    case 4:  // Bottom
      r.label_rect = {rest.left, rest.bottom - band, rest.right, rest.bottom};
      rest.bottom = r.label_rect.top + 1;
      break;
    default:
      break;
  }
  r.plot_rect = {rest.left + 1, rest.top + 1, rest.right - 1, rest.bottom - 1};
}

}  // namespace graphs
