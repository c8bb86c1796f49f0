#include "base/record_order.h"

#include <algorithm>

#include "base/text_compare.h"

namespace base {

std::string RecordOrderText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\r\n";
  return text;
}

std::vector<size_t> OrderedPositions(const std::vector<std::string>& loaded,
                                     const std::string& order_text) {
  std::vector<std::string> kept;
  size_t from = 0;
  while (from < order_text.size()) {
    size_t end = order_text.find_first_of("\r\n", from);
    if (end == std::string::npos) end = order_text.size();
    if (end > from) kept.push_back(order_text.substr(from, end - from));
    from = end + 1;
  }
  // A name's rank is its first line; a name the text lacks ranks after them all.
  std::vector<size_t> rank(loaded.size(), kept.size());
  for (size_t i = 0; i < loaded.size(); ++i) {
    for (size_t line = 0; line < kept.size(); ++line) {
      if (!SameTextIgnoringCase(loaded[i], kept[line])) continue;
      rank[i] = line;
      break;
    }
  }
  std::vector<size_t> positions(loaded.size());
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  std::stable_sort(positions.begin(), positions.end(),
                   [&](size_t a, size_t b) { return rank[a] < rank[b]; });
  return positions;
}

}  // namespace base
