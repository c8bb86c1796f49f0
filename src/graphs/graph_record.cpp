#include "graphs/graph_record.h"

#include "base/byte_codec.h"
#include "base/volume_format.h"

namespace graphs {
namespace {

using namespace base;

// Offsets of the fields in the record image.
constexpr size_t kName = 0;
constexpr size_t kEnabled = 260;
constexpr size_t kVisible = 261;
constexpr size_t kSelected = 262;
constexpr size_t kFilterCount = 263;
constexpr size_t kFilters = 267;
constexpr size_t kActivity = 4747;
constexpr size_t kScaleKind = 4749;
constexpr size_t kCustomSpeed = 4751;
constexpr size_t kCustomSpeedUnit = 4759;
constexpr size_t kDisplayUnits = 4761;
constexpr size_t kUpdateInterval = 4763;
constexpr size_t kAutoHide = 4767;
constexpr size_t kHidePercent = 4768;
constexpr size_t kHideDelay = 4770;
constexpr size_t kAutoShow = 4772;
constexpr size_t kShowPercent = 4773;
constexpr size_t kShowDelay = 4775;
constexpr size_t kTextPosition = 4777;
constexpr size_t kMaxLabelPosition = 4779;
constexpr size_t kSmoothing = 4781;
constexpr size_t kTransparency = 4783;
constexpr size_t kColors = 4785;  // ten COLORREFs, download colour first
constexpr size_t kHGridStep = 4825;
constexpr size_t kHGridStyle = 4827;
constexpr size_t kHGridLayout = 4829;
constexpr size_t kVGridInterval = 4831;
constexpr size_t kVGridStyle = 4835;
constexpr size_t kVGridLayout = 4837;
constexpr size_t kVGridMovement = 4839;
constexpr size_t kFontFace = 4841;
constexpr size_t kFontSize = 5101;
constexpr size_t kFittedFontSize = 5103;
constexpr size_t kLastTick = 5105;
constexpr size_t kHistoryIndex = 5109;
constexpr size_t kCurrentMaximum = 5113;
constexpr size_t kPreviousMaximum = 5121;
constexpr size_t kRateText = 5129;
constexpr size_t kLabelText = 5193;
constexpr size_t kRects = 5257;  // plot, separator, text, label; 16 bytes each
constexpr size_t kHistory = 5321;

// Within a GraphFilterRef.
constexpr size_t kRefName = 0;
constexpr size_t kRefIndex = 260;
constexpr size_t kRefLastUpload = 264;
constexpr size_t kRefLastDownload = 272;

constexpr int kColorCount = 10;
constexpr size_t kRectBytes = 16;

static_assert(kFilters + kMaxGraphFilters * kGraphFilterRefBytes == kActivity);
static_assert(kColors + kColorCount * 4 == kHGridStep);
static_assert(kFontFace + kFontFaceBytes == kFontSize);
static_assert(kFittedFontSize + 2 == kGraphConfigBytes && kLastTick == kGraphConfigBytes);
static_assert(kRects + 4 * kRectBytes == kHistory);
static_assert(kHistory + kHistorySlots * kRateSampleBytes == kGraphRecordBytes);

// The colours and the rectangles in the order they stand in the image; const or
// not as the record is.
template <typename Config>
auto Colors(Config& c) {
  return std::array{&c.download_color,  &c.upload_color,          &c.both_color,
                    &c.h_grid_color,    &c.v_grid_color,          &c.background_color,
                    &c.text_color,      &c.text_background_color, &c.tray_background_color,
                    &c.tray_frame_color};
}

template <typename Runtime>
auto Rects(Runtime& r) {
  return std::array{&r.plot_rect, &r.separator_rect, &r.text_rect, &r.label_rect};
}

void PutRect(uint8_t* p, const GraphRect& rect) {
  PutI32(p, rect.left);
  PutI32(p + 4, rect.top);
  PutI32(p + 8, rect.right);
  PutI32(p + 12, rect.bottom);
}

GraphRect GetRect(const uint8_t* p) {
  return {GetI32(p), GetI32(p + 4), GetI32(p + 8), GetI32(p + 12)};
}

constexpr int kMaxRateTextLength = kGraphTextBytes - 1;

// rate * factor, held at the largest value rather than wrapped round.
uint64_t ScaledRate(uint64_t rate, uint64_t factor) {
  return rate > UINT64_MAX / factor ? UINT64_MAX : rate * factor;
}

}  // namespace

void EncodeGraph(const Graph& graph, uint8_t* image) {
  const GraphConfig& c = graph.config;
  PutText(image + kName, kGraphNameBytes, c.name);
  PutU8(image + kEnabled, c.enabled ? 1 : 0);
  PutU8(image + kVisible, c.visible ? 1 : 0);
  PutU8(image + kSelected, c.selected ? 1 : 0);
  PutI32(image + kFilterCount, c.filter_count);
  for (int i = 0; i < kMaxGraphFilters; ++i) {
    uint8_t* p = image + kFilters + i * kGraphFilterRefBytes;
    const GraphFilterRef& ref = c.filters[i];
    PutText(p + kRefName, kGraphNameBytes, ref.filter_name);
    PutI32(p + kRefIndex, ref.filter_index);
    PutU64(p + kRefLastUpload, ref.last_upload);
    PutU64(p + kRefLastDownload, ref.last_download);
  }
  PutI16(image + kActivity, c.activity);
  PutI16(image + kScaleKind, c.scale_kind);
  PutU64(image + kCustomSpeed, c.custom_speed);
  PutI16(image + kCustomSpeedUnit, c.custom_speed_unit);
  PutI16(image + kDisplayUnits, c.display_units);
  PutI32(image + kUpdateInterval, c.update_interval);
  PutU8(image + kAutoHide, c.auto_hide ? 1 : 0);
  PutI16(image + kHidePercent, c.hide_percent);
  PutI16(image + kHideDelay, c.hide_delay);
  PutU8(image + kAutoShow, c.auto_show ? 1 : 0);
  PutI16(image + kShowPercent, c.show_percent);
  PutI16(image + kShowDelay, c.show_delay);
  PutI16(image + kTextPosition, c.text_position);
  PutI16(image + kMaxLabelPosition, c.max_label_position);
  PutI16(image + kSmoothing, c.smoothing);
  PutI16(image + kTransparency, c.transparency);
  auto colors = Colors(c);
  static_assert(colors.size() == kColorCount);
  for (int i = 0; i < kColorCount; ++i) PutU32(image + kColors + 4 * i, *colors[i]);
  PutI16(image + kHGridStep, c.h_grid_step);
  PutI16(image + kHGridStyle, c.h_grid_style);
  PutI16(image + kHGridLayout, c.h_grid_layout);
  PutI32(image + kVGridInterval, c.v_grid_interval);
  PutI16(image + kVGridStyle, c.v_grid_style);
  PutI16(image + kVGridLayout, c.v_grid_layout);
  PutI16(image + kVGridMovement, c.v_grid_movement);
  PutText(image + kFontFace, kFontFaceBytes, c.font_face);
  PutI16(image + kFontSize, c.font_size);
  PutI16(image + kFittedFontSize, c.fitted_font_size);

  const GraphRuntime& r = graph.runtime;
  PutU32(image + kLastTick, r.last_tick);
  PutU32(image + kHistoryIndex, r.history_index);
  PutU64(image + kCurrentMaximum, r.current_maximum);
  PutU64(image + kPreviousMaximum, r.previous_maximum);
  PutText(image + kRateText, kGraphTextBytes, r.rate_text);
  PutText(image + kLabelText, kGraphTextBytes, r.label_text);
  auto rects = Rects(r);
  for (int i = 0; i < 4; ++i) PutRect(image + kRects + kRectBytes * i, *rects[i]);
  for (int i = 0; i < kHistorySlots; ++i) {
    uint8_t* p = image + kHistory + i * kRateSampleBytes;
    PutU64(p, r.history[i].upload);
    PutU64(p + 8, r.history[i].download);
  }
}

void DecodeGraph(const uint8_t* image, Graph& graph) {
  GraphConfig& c = graph.config;
  c.name = GetText(image + kName, kGraphNameBytes);
  c.enabled = GetU8(image + kEnabled) != 0;
  c.visible = GetU8(image + kVisible) != 0;
  c.selected = GetU8(image + kSelected) != 0;
  c.filter_count = GetI32(image + kFilterCount);
  if (c.filter_count < 0) c.filter_count = 0;
  if (c.filter_count > kMaxGraphFilters) c.filter_count = kMaxGraphFilters;
  for (int i = 0; i < kMaxGraphFilters; ++i) {
    const uint8_t* p = image + kFilters + i * kGraphFilterRefBytes;
    GraphFilterRef& ref = c.filters[i];
    ref.filter_name = GetText(p + kRefName, kGraphNameBytes);
    ref.filter_index = GetI32(p + kRefIndex);
    ref.last_upload = GetU64(p + kRefLastUpload);
    ref.last_download = GetU64(p + kRefLastDownload);
  }
  c.activity = GetI16(image + kActivity);
  c.scale_kind = GetI16(image + kScaleKind);
  c.custom_speed = GetU64(image + kCustomSpeed);
  c.custom_speed_unit = GetI16(image + kCustomSpeedUnit);
  c.display_units = GetI16(image + kDisplayUnits);
  c.update_interval = GetI32(image + kUpdateInterval);
  c.auto_hide = GetU8(image + kAutoHide) != 0;
  c.hide_percent = GetI16(image + kHidePercent);
  c.hide_delay = GetI16(image + kHideDelay);
  c.auto_show = GetU8(image + kAutoShow) != 0;
  c.show_percent = GetI16(image + kShowPercent);
  c.show_delay = GetI16(image + kShowDelay);
  c.text_position = GetI16(image + kTextPosition);
  c.max_label_position = GetI16(image + kMaxLabelPosition);
  c.smoothing = GetI16(image + kSmoothing);
  c.transparency = GetI16(image + kTransparency);
  auto colors = Colors(c);
  for (int i = 0; i < kColorCount; ++i) *colors[i] = GetU32(image + kColors + 4 * i);
  c.h_grid_step = GetI16(image + kHGridStep);
  c.h_grid_style = GetI16(image + kHGridStyle);
  c.h_grid_layout = GetI16(image + kHGridLayout);
  c.v_grid_interval = GetI32(image + kVGridInterval);
  c.v_grid_style = GetI16(image + kVGridStyle);
  c.v_grid_layout = GetI16(image + kVGridLayout);
  c.v_grid_movement = GetI16(image + kVGridMovement);
  c.font_face = GetText(image + kFontFace, kFontFaceBytes);
  c.font_size = GetI16(image + kFontSize);
  c.fitted_font_size = GetI16(image + kFittedFontSize);

  GraphRuntime& r = graph.runtime;
  r.last_tick = GetU32(image + kLastTick);
  r.history_index = GetU32(image + kHistoryIndex);
  if (r.history_index >= static_cast<uint32_t>(kHistorySlots)) r.history_index = 0;
  r.current_maximum = GetU64(image + kCurrentMaximum);
  r.previous_maximum = GetU64(image + kPreviousMaximum);
  r.rate_text = GetText(image + kRateText, kGraphTextBytes);
  r.label_text = GetText(image + kLabelText, kGraphTextBytes);
  auto rects = Rects(r);
  for (int i = 0; i < 4; ++i) *rects[i] = GetRect(image + kRects + kRectBytes * i);
  for (int i = 0; i < kHistorySlots; ++i) {
    const uint8_t* p = image + kHistory + i * kRateSampleBytes;
    r.history[i] = {GetU64(p), GetU64(p + 8)};
  }
}

void ResetGraphRuntimeFields(Graph& graph) {
  for (GraphFilterRef& ref : graph.config.filters) ref.last_upload = ref.last_download = 0;
  graph.runtime.history.fill(RateSample{});
  graph.runtime.last_tick = 0;
  graph.runtime.history_index = 0;
}

bool LoadGraphRecord(const uint8_t* data, size_t bytes, Graph& graph) {
  if (bytes < static_cast<size_t>(kGraphRecordBytes)) return false;
  DecodeGraph(data, graph);
  ResetGraphRuntimeFields(graph);
  return true;
}

std::string ComposeRateText(Graph& graph, const platform::NumberFormat& format) {
  const GraphConfig& c = graph.config;
  const bool bits = c.display_units == kGraphUnitsBits;
  const uint64_t factor = bits ? 8 : 1;
  const RateSample& sample = graph.runtime.history[graph.runtime.history_index % kHistorySlots];
  std::string text;
  if (c.activity != kActivityUploadOnly)
    text += "DL: " + base::FormatVolume(ScaledRate(sample.download, factor), base::kUnitAdaptive,
                                        true, bits, format);
  text += "   ";
  if (c.activity != kActivityDownloadOnly)
    text += "UL: " + base::FormatVolume(ScaledRate(sample.upload, factor), base::kUnitAdaptive,
                                        true, bits, format);
  if (text.size() > static_cast<size_t>(kMaxRateTextLength)) text.resize(kMaxRateTextLength);
  graph.runtime.rate_text = text;
  return text;
}

std::string ComposeRateText(Graph& graph) {
  return ComposeRateText(graph, base::ProgramNumberFormat());
}

std::vector<Graph> DefaultGraphs() {
  std::vector<Graph> graphs;
  for (const char* name : {"LAN", "Internet"}) {
    Graph graph;
    graph.config.name = name;
    graph.config.filter_count = 1;
    graph.config.filters[0].filter_name = name;
    ComposeRateText(graph);
    graphs.push_back(graph);
  }
  return graphs;
}

}  // namespace graphs
