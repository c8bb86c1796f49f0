// The Graph record: what a graph shows and how (its configuration, edited by the
// user) and the state of its sampling and window (its run-time part). Stored one
// per "gph" file as the exact little-endian byte image of the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/record_identity.h"
#include "platform/platform.h"

namespace graphs {

inline constexpr int kGraphRecordBytes = 62921;
// Bytes 0 to 5104 are the configuration, the rest is run-time state.
inline constexpr int kGraphConfigBytes = 5105;
inline constexpr int kGraphNameBytes = 260;
inline constexpr int kMaxGraphFilters = 16;
inline constexpr int kGraphFilterRefBytes = 280;
inline constexpr int kFontFaceBytes = 260;
inline constexpr int kGraphTextBytes = 64;  // RateText and LabelText
inline constexpr int kHistorySlots = 3600;
inline constexpr int kRateSampleBytes = 16;

enum GraphActivity : int16_t {
  kActivityBoth = 0,
  kActivityDownloadOnly = 1,
  kActivityUploadOnly = 2,
};

enum ScaleKind : int16_t {
  kScaleAutomatic = 0,
  kScaleDynamic = 1,
  kScaleCustomSpeed = 2,
  kScaleFirstTableSpeed = 3,  // 3 to 18: an entry of the connection speed table
  kScaleLastTableSpeed = 18,
};

enum GraphUnits : int16_t { kGraphUnitsBytes = 0, kGraphUnitsBits = 1 };

// A filter whose traffic the graph shows, found again by name after every load
// and apply.
struct GraphFilterRef {
  std::string filter_name;
  int32_t filter_index = -1;  // in the live filter list; -1 while no filter has the name
  uint64_t last_upload = 0;   // the filter's counters at the previous sample
  uint64_t last_download = 0;
  bool operator==(const GraphFilterRef&) const = default;
};

// One entry of the history ring, bytes per second; upload first as everywhere.
struct RateSample {
  uint64_t upload = 0;
  uint64_t download = 0;
  bool operator==(const RateSample&) const = default;
};

// Client pixels of a part of the graph window.
struct GraphRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const GraphRect&) const = default;
};

// Defaults are those of a graph made with "Add..." (the name aside).
struct GraphConfig {
  std::string name;
  bool enabled = true;
  bool visible = true;
  bool selected = true;
  int32_t filter_count = 0;  // used entries of filters, 0 to 16
  std::array<GraphFilterRef, kMaxGraphFilters> filters{};
  int16_t activity = kActivityBoth;
  int16_t scale_kind = kScaleAutomatic;
  uint64_t custom_speed = 1;      // bits per second
  int16_t custom_speed_unit = 1;  // 0 bytes/sec, 1 bits/sec: how custom_speed is shown
  int16_t display_units = kGraphUnitsBytes;
  int32_t update_interval = 1;  // seconds, 1 to 86400
  bool auto_hide = false;
  int16_t hide_percent = 10;
  int16_t hide_delay = 10;
  bool auto_show = false;
  int16_t show_percent = 10;
  int16_t show_delay = 0;
  int16_t text_position = 2;       // 0 Off, 1 Top, 2 Bottom
  int16_t max_label_position = 1;  // 0 Off, 1 Left, 2 Right, 3 Top, 4 Bottom
  int16_t smoothing = 0;
  int16_t transparency = 0;  // percent
  // Colours are COLORREF values, 0x00BBGGRR.
  uint32_t download_color = 0x0000FF;
  uint32_t upload_color = 0x00FF00;
  uint32_t both_color = 0x00FFFF;
  uint32_t h_grid_color = 0xF07070;
  uint32_t v_grid_color = 0xF07070;
  uint32_t background_color = 0xFF8080;
  uint32_t text_color = 0x000000;
  uint32_t text_background_color = 0xFFFFFF;
  uint32_t tray_background_color = 0xB47828;
  uint32_t tray_frame_color = 0xB40000;
  int16_t h_grid_step = 10;      // percent of the plot height, 0 off
  int16_t h_grid_style = 0;      // 0 Solid, 1 Dash, 2 Dot
  int16_t h_grid_layout = 0;     // 0 Back, 1 Front
  int32_t v_grid_interval = 60;  // seconds, 0 off
  int16_t v_grid_style = 0;
  int16_t v_grid_layout = 0;
  int16_t v_grid_movement = 0;  // 0 Scrolling, 1 Static
  std::string font_face = "Arial";
  int16_t font_size = 11;
  int16_t fitted_font_size = 0;
  bool operator==(const GraphConfig&) const = default;
};

struct GraphRuntime {
  uint32_t last_tick = 0;         // millisecond tick of the previous sample; 0 none
  uint32_t history_index = 0;     // slot of the newest sample
  uint64_t current_maximum = 0;   // bits per second
  uint64_t previous_maximum = 0;  // bits per second
  std::string rate_text;
  std::string label_text;
  GraphRect plot_rect;
  GraphRect separator_rect;
  GraphRect text_rect;
  GraphRect label_rect;
  std::array<RateSample, kHistorySlots> history{};
  bool operator==(const GraphRuntime&) const = default;
};

// A default-constructed Graph is the new-graph template: an all-zero run-time
// part and, before it is shown, a composed RateText.
struct Graph {
  GraphConfig config;
  GraphRuntime runtime;
  // In memory only: the live graph an edited copy came from (not its contents,
  // so equality leaves it out).
  uint64_t identity = base::NewRecordIdentity();
  bool operator==(const Graph& other) const {
    return config == other.config && runtime == other.runtime;
  }
};

// image holds kGraphRecordBytes. Texts longer than their field are cut to its
// width less one. Decoding brings the counts and the history index into range, so
// no index read from a file leaves its array.
void EncodeGraph(const Graph& graph, uint8_t* image);
void DecodeGraph(const uint8_t* image, Graph& graph);

// Clears what has no meaning in a new run: the history, the filters' counter
// references, LastTick and HistoryIndex. The maxima, texts and rectangles stay.
void ResetGraphRuntimeFields(Graph& graph);

// Reads a graph file's contents: false when they are shorter than the record;
// otherwise the record from the first bytes, with its run-time fields reset.
bool LoadGraphRecord(const uint8_t* data, size_t bytes, Graph& graph);

// The rate text of the newest sample, download part "DL: %s", three blanks, then
// upload part "UL: %s" (the parts Activity leaves out are omitted), at most 63
// characters; stored in RateText and returned.
std::string ComposeRateText(Graph& graph, const platform::NumberFormat& format);
std::string ComposeRateText(Graph& graph);  // in the program's number format

// The graphs written when the base directory has none: "LAN" showing the filter
// "LAN", then "Internet" showing "Internet", with the rate text of zero rates.
std::vector<Graph> DefaultGraphs();

}  // namespace graphs
