// The rules of editing a graph in the main dialog, apart from the controls: how
// each typed number is read and clamped, the custom speed kept in bits per
// second however it is shown, the Filters list cut to what a graph holds, the
// style dialog's texts and a new graph made from another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/growable_array.h"
#include "graphs/graph_record.h"

namespace graphs {

// A typed number of the Graphs page or the Graph Style dialog: its range, and
// whether the whole text must be the number (strict) or a number at its start
// suffices ("10%" reads 10, "Off" reads 0). The dialogs read their fields with
// the framework's number reader by these; an empty or unreadable text gives the
// minimum.
struct GraphNumberField {
  int minimum;
  int maximum;
  bool strict;
};

inline constexpr GraphNumberField kPercentField = {0, 100, false};  // show and hide thresholds
inline constexpr GraphNumberField kDelayField = {1, 3600, true};    // show and hide delays
inline constexpr GraphNumberField kCustomSpeedField = {1, 1000000000, true};
inline constexpr GraphNumberField kUpdateIntervalField = {1, 86400, false};
inline constexpr GraphNumberField kHGridStepField = {0, 99, false};
inline constexpr GraphNumberField kVGridIntervalField = {0, 86400, false};
inline constexpr GraphNumberField kFontSizeField = {1, 100, false};

// The custom speed as typed (in the unit of custom_speed_unit: 0 bytes/sec,
// 1 bits/sec) turned into bits per second, and back for showing.
uint64_t CustomSpeedFromTyped(int typed, int16_t unit);
uint64_t CustomSpeedShown(const GraphConfig& config);

// Sets the graph's Filters to the first kMaxGraphFilters of names (the page's
// list order); more are dropped. A name the graph already had keeps its entry
// (its filter index and counters); slots freed by a shorter list are cleared,
// slots that were never in use are left as they are.
void SetGraphFilterNames(GraphConfig& config, const std::vector<std::string>& names);

// Every Filter entry of the graphs named old_name (exactly, as graphs find their
// Filters) takes new_name; its index is found again when the dialog applies.
void RenameFilterInGraphs(base::GrowableArray<Graph>& graphs, const std::string& old_name,
                          const std::string& new_name);

// The horizontal grid position and vertical grid interval as the style dialog
// shows them: "%d%%" and "%d", or off_text when they are 0.
std::string HGridStepText(int step, const std::string& off_text);
std::string VGridIntervalText(int interval, const std::string& off_text);

// Transparency in percent from its list entry ("Off", "10%" to "90%") and back;
// a stored percent that is no list entry shows no entry (-1).
int16_t TransparencyFromEntry(int entry);
int TransparencyEntry(int16_t percent);

// A new graph from source's configuration with its run-time part zeroed, named
// "%s %d" of base_name and number, selected, with the rate text of zero rates.
Graph NewGraphFrom(const Graph& source, const std::string& base_name, int number);

}  // namespace graphs
