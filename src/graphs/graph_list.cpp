#include "graphs/graph_list.h"

namespace graphs {

framework::GrowableArray<Graph>& GraphList() {
  static framework::GrowableArray<Graph> list;
  return list;
}

}  // namespace graphs
