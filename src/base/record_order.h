// The order of a kind's records across restarts. The records hold no position of
// their own and the folder lists their files by name, so each kind's order is kept
// beside them as a list of the records' names, one a line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace base {

// The names, each followed by CR LF.
std::string RecordOrderText(const std::vector<std::string>& names);

// The positions of loaded (names in the order their files were found) in the order
// the text keeps: those the text names first, in its order (names compared without
// regard to case, as file names are), then the others in the order they were found.
std::vector<size_t> OrderedPositions(const std::vector<std::string>& loaded,
                                     const std::string& order_text);

}  // namespace base
