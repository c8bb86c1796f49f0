#include "graphs/graph_list.h"

namespace graphs {

base::GrowableArray<Graph>& GraphList() {
  static base::GrowableArray<Graph> list;
  return list;
}

}  // namespace graphs
