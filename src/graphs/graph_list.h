// The program's graphs, in the order their files were found.
#pragma once

#include "base/growable_array.h"
#include "graphs/graph_record.h"

namespace graphs {

base::GrowableArray<Graph>& GraphList();

}  // namespace graphs
