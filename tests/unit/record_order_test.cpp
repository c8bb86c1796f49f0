#include "base/record_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base::OrderedPositions;
using base::RecordOrderText;

TEST(RecordOrder, TheKeptOrderComesBackAndNewNamesFollowInTheOrderFound) {
  const std::string text = RecordOrderText({"Web", "LAN", "Internet"});
  EXPECT_EQ(text, "Web\r\nLAN\r\nInternet\r\n");
  struct Case {
    std::vector<std::string> loaded;  // as the folder lists the files
    std::string text;
    std::vector<size_t> positions;
  } cases[] = {
      {{"Internet", "LAN", "Web"}, text, {2, 1, 0}},
      // A record whose file came later (copied in) follows; a name kept for a file
      // that is gone is skipped; case does not matter, as in file names.
      {{"Backup", "internet", "Web"}, text, {2, 1, 0}},
      {{"Internet", "LAN", "Web"}, "", {0, 1, 2}},
      {{"A", "B"}, "B\nA", {1, 0}},  // bare line feeds read too
      {{"A", "B"}, "B\r\n\r\nB\r\n", {1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(OrderedPositions(c.loaded, c.text), c.positions) << c.text;
}

}  // namespace
