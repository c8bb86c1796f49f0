// The program's graphs, in the order their files were found.
#pragma once

#include "framework/growable_array.h"
#include "graphs/graph_record.h"

namespace graphs {

framework::GrowableArray<Graph>& GraphList();

}  // namespace graphs
