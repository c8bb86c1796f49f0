#include "graphs/graph_edit_rules.h"

#include <array>

namespace graphs {

uint64_t CustomSpeedFromTyped(int typed, int16_t unit) {
  const uint64_t value = typed < 0 ? 0 : static_cast<uint64_t>(typed);
  return unit == 0 ? value * 8 : value;
}

uint64_t CustomSpeedShown(const GraphConfig& config) {
  return config.custom_speed_unit == 0 ? config.custom_speed / 8 : config.custom_speed;
}

void SetGraphFilterNames(GraphConfig& config, const std::vector<std::string>& names) {
  const int old_count =
      config.filter_count < 0
          ? 0
          : (config.filter_count > kMaxGraphFilters ? kMaxGraphFilters : config.filter_count);
  const std::array<GraphFilterRef, kMaxGraphFilters> old = config.filters;
  const int count = static_cast<int>(names.size()) < kMaxGraphFilters
                        ? static_cast<int>(names.size())
                        : kMaxGraphFilters;
  for (int i = 0; i < count; ++i) {
    GraphFilterRef ref{names[i], -1, 0, 0};
    for (int k = 0; k < old_count; ++k) {
      if (old[k].filter_name == names[i]) {
        ref = old[k];
        break;
      }
    }
    config.filters[i] = ref;
  }
  for (int i = count; i < old_count; ++i) config.filters[i] = {};
  config.filter_count = count;
}

std::string HGridStepText(int step, const std::string& off_text) {
  return step == 0 ? off_text : std::to_string(step) + "%";
}

std::string VGridIntervalText(int interval, const std::string& off_text) {
  return interval == 0 ? off_text : std::to_string(interval);
}

int16_t TransparencyFromEntry(int entry) {
  return static_cast<int16_t>(entry < 0 ? 0 : entry * 10);
}

int TransparencyEntry(int16_t percent) {
  if (percent < 0 || percent > 90 || percent % 10 != 0) return -1;
  return percent / 10;
}

Graph NewGraphFrom(const Graph& source, const std::string& base_name, int number) {
  Graph graph;
  graph.config = source.config;
  graph.config.name = base_name + " " + std::to_string(number);
  graph.config.selected = true;
  ComposeRateText(graph);
  return graph;
}

void RenameFilterInGraphs(base::GrowableArray<Graph>& graphs, const std::string& old_name,
                          const std::string& new_name) {
  for (Graph& graph : graphs)
    for (int i = 0; i < graph.config.filter_count && i < kMaxGraphFilters; ++i)
      if (graph.config.filters[i].filter_name == old_name)
        graph.config.filters[i].filter_name = new_name;
}

}  // namespace graphs
