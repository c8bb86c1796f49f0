/*
 * Pins the binary record of a graph, byte by byte, and the texts and default graphs built around
 * it. Encode turns a Graph into an image filled beforehand with a marker byte, Le and TextAt read
 * that image without using the codec, and DecodeGraph or LoadGraphRecord turns it back. Stored
 * files depend on these offsets, so a failure here means that existing files would be read
 * differently. The fixture registers the program's texts first, because the rate texts take their
 * unit names from them.
 */
#include "graphs/graph_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/program_texts.h"
#include "base/string_table.h"
#include "base/volume_format.h"

namespace {

using graphs::Graph;

// Little-endian value of width bytes at offset, read independently of the codec.
uint64_t Le(const std::vector<uint8_t>& image, size_t offset, int width) {
  // Goes from the highest byte down, so the byte at offset ends up lowest. The bytes F2 FF FF FF,
  // for instance, give 0xFFFFFFF2.
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | image[offset + i];
  return value;
}

std::string TextAt(const std::vector<uint8_t>& image, size_t offset) {
  // Reads up to the first zero byte, so it relies on the codec having terminated the field.
  return std::string(reinterpret_cast<const char*>(&image[offset]));
}

std::vector<uint8_t> Encode(const Graph& graph) {
  // The 0xEE filling makes bytes that the encoder leaves unwritten visible. With a zeroed buffer,
  // a forgotten field or missing padding could pass as a correct zero.
  std::vector<uint8_t> image(graphs::kGraphRecordBytes, 0xEE);
  graphs::EncodeGraph(graph, image.data());
  return image;
}

struct Field {
  size_t offset;
  int width;
  uint64_t value;
};

const platform::NumberFormat kPoint = {",", ".", ",", 3, true};
const platform::NumberFormat kComma = {";", ",", ".", 3, true};

class GraphRecord : public ::testing::Test {
 protected:
  // The unit names come from the program's texts.
  void SetUp() override { base::Strings().RegisterTables(0, app::ProgramTextTable(), nullptr); }
};

// Every field set to a value of its own, so a field written at a neighbour's place
// or with a wrong width shows.
Graph DistinctGraph() {
  Graph g;
  graphs::GraphConfig& c = g.config;
  c.name = "Uplink graph";
  // Flags can hold only two values, so the three neighbours alternate: true, false, true. Swapping
  // visible with either of the others shows.
  c.enabled = true;
  c.visible = false;
  c.selected = true;
  // Only three filters count as used, yet all sixteen are filled below, since the record stores
  // every slot. The count itself has to stay within 0 to 16, or decoding would change it and the
  // round trip would fail.
  c.filter_count = 3;
  for (int i = 0; i < graphs::kMaxGraphFilters; ++i) {
    c.filters[i].filter_name = "filter" + std::to_string(i);
    c.filters[i].filter_index = 100 + i;
    // Larger than 32 bits, so a counter written with only four bytes would lose its upper part.
    c.filters[i].last_upload = 0x1000000000ull + i;
    c.filters[i].last_download = 0x2000000000ull + i;
  }
  c.activity = 2;
  c.scale_kind = 17;
  c.custom_speed = 0x0102030405060708ull;
  c.custom_speed_unit = 0x1112;
  c.display_units = 0x1314;
  c.update_interval = 86400;
  c.auto_hide = true;
  c.hide_percent = 0x1516;
  c.hide_delay = 0x1718;
  c.auto_show = true;
  c.show_percent = 0x191A;
  c.show_delay = 0x1B1C;
  c.text_position = 0x1D1E;
  c.max_label_position = 0x1F20;
  c.smoothing = 0x2122;
  c.transparency = 0x2324;
  c.download_color = 0x00A1A2A3;
  c.upload_color = 0x00B1B2B3;
  c.both_color = 0x00C1C2C3;
  c.h_grid_color = 0x00D1D2D3;
  c.v_grid_color = 0x00E1E2E3;
  c.background_color = 0x00F1F2F3;
  c.text_color = 0x00010203;
  c.text_background_color = 0x00111213;
  c.tray_background_color = 0x00212223;
  c.tray_frame_color = 0x00313233;
  c.h_grid_step = 0x2526;
  c.h_grid_style = 0x2728;
  c.h_grid_layout = 0x292A;
  c.v_grid_interval = 0x2B2C2D2E;
  c.v_grid_style = 0x2F30;
  c.v_grid_layout = 0x3132;
  c.v_grid_movement = 0x3334;
  c.font_face = "Tahoma";
  c.font_size = 0x3536;
  c.fitted_font_size = 0x3738;
  graphs::GraphRuntime& r = g.runtime;
  r.last_tick = 0x41424344;
  // The last valid slot of the ring. A larger index would come back as 0 and break the comparison
  // after decoding.
  r.history_index = 3599;
  r.current_maximum = 0x5152535455565758ull;
  r.previous_maximum = 0x6162636465666768ull;
  r.rate_text = "DL: 1.0 KB   UL: 2.0 KB";
  r.label_text = "1.0 Mbit";
  r.plot_rect = {1, 2, 3, 4};
  r.separator_rect = {5, 6, 7, 8};
  r.text_rect = {9, 10, 11, 12};
  // The negative coordinate checks that signs survive. It is stored as 2^32 - 14 = 0xFFFFFFF2.
  r.label_rect = {13, -14, 15, 16};
  for (int i = 0; i < graphs::kHistorySlots; ++i) r.history[i] = {7000ull + i, 9000000ull + i};
  return g;
}

TEST_F(GraphRecord, EveryFieldStandsAtItsOffsetAndDecodesBack) {
  // The sizes follow from the parts. The sixteen filter entries take 280 bytes each from offset
  // 267, ending at 4747. After the 5105 bytes of configuration come 216 bytes of other run-time
  // fields, then 3600 history slots of 16 bytes: 5321 + 57600 = 62921.
  static_assert(graphs::kGraphRecordBytes == 62921);
  static_assert(graphs::kGraphConfigBytes == 5105);
  const Graph graph = DistinctGraph();
  const std::vector<uint8_t> image = Encode(graph);

  const Field fields[] = {
      {260, 1, 1},
      {261, 1, 0},
      {262, 1, 1},
      {263, 4, 3},
      {4747, 2, 2},
      {4749, 2, 17},
      {4751, 8, 0x0102030405060708ull},
      {4759, 2, 0x1112},
      {4761, 2, 0x1314},
      {4763, 4, 86400},
      {4767, 1, 1},
      {4768, 2, 0x1516},
      {4770, 2, 0x1718},
      {4772, 1, 1},
      {4773, 2, 0x191A},
      {4775, 2, 0x1B1C},
      {4777, 2, 0x1D1E},
      {4779, 2, 0x1F20},
      {4781, 2, 0x2122},
      {4783, 2, 0x2324},
      {4785, 4, 0x00A1A2A3},
      {4789, 4, 0x00B1B2B3},
      {4793, 4, 0x00C1C2C3},
      {4797, 4, 0x00D1D2D3},
      {4801, 4, 0x00E1E2E3},
      {4805, 4, 0x00F1F2F3},
      {4809, 4, 0x00010203},
      {4813, 4, 0x00111213},
      {4817, 4, 0x00212223},
      {4821, 4, 0x00313233},
      {4825, 2, 0x2526},
      {4827, 2, 0x2728},
      {4829, 2, 0x292A},
      {4831, 4, 0x2B2C2D2E},
      {4835, 2, 0x2F30},
      {4837, 2, 0x3132},
      {4839, 2, 0x3334},
      {5101, 2, 0x3536},
      {5103, 2, 0x3738},
      {5105, 4, 0x41424344},
      {5109, 4, 3599},
      {5113, 8, 0x5152535455565758ull},
      {5121, 8, 0x6162636465666768ull},
      // Rectangles: left, top, right, bottom of plot, separator, text, label.
      {5257, 4, 1},
      {5261, 4, 2},
      {5269, 4, 4},
      {5273, 4, 5},
      {5289, 4, 9},
      {5305, 4, 13},
      {5309, 4, 0xFFFFFFF2},
      {5317, 4, 16},
      // History: slot 0, slot 1 and the last slot, upload first.
      {5321, 8, 7000},
      {5329, 8, 9000000},
      {5337, 8, 7001},
      {62905, 8, 7000 + 3599},
      {62913, 8, 9000000 + 3599},
  };
  for (const Field& f : fields)
    EXPECT_EQ(Le(image, f.offset, f.width), f.value) << "offset " << f.offset;

  EXPECT_EQ(TextAt(image, 0), "Uplink graph");
  EXPECT_EQ(TextAt(image, 4841), "Tahoma");
  EXPECT_EQ(TextAt(image, 5129), "DL: 1.0 KB   UL: 2.0 KB");
  EXPECT_EQ(TextAt(image, 5193), "1.0 Mbit");
  for (int i = 0; i < graphs::kMaxGraphFilters; ++i) {
    // An entry is 260 bytes of name, a 4-byte filter index and two 8-byte counters, upload first.
    // Entry 15 therefore starts at 267 + 280 * 15 = 4467.
    size_t ref = 267 + 280 * i;
    EXPECT_EQ(TextAt(image, ref), "filter" + std::to_string(i));
    EXPECT_EQ(Le(image, ref + 260, 4), 100u + i);
    EXPECT_EQ(Le(image, ref + 264, 8), 0x1000000000ull + i);
    EXPECT_EQ(Le(image, ref + 272, 8), 0x2000000000ull + i);
  }
  // Text fields are zero-filled behind their text.
  EXPECT_EQ(Le(image, 12, 8), 0u);
  EXPECT_EQ(image[4841 + 259], 0);

  Graph decoded;
  graphs::DecodeGraph(image.data(), decoded);
  // Compares the whole graph, including fields that the table above does not probe, such as the
  // middle of the history.
  EXPECT_TRUE(decoded == graph);
}

// Fixes the values a default-constructed Graph carries into its record. Changing a default member
// value changes what new graphs start with, and this table has to change with it.
TEST_F(GraphRecord, NewGraphTemplate) {
  const std::vector<uint8_t> image = Encode(Graph{});
  const Field fields[] = {
      {260, 1, 1},         {261, 1, 1},         {262, 1, 1},         {263, 4, 0},
      {4747, 2, 0},        {4749, 2, 0},        {4751, 8, 1},        {4759, 2, 1},
      {4761, 2, 0},        {4763, 4, 1},        {4767, 1, 0},        {4768, 2, 10},
      {4770, 2, 10},       {4772, 1, 0},        {4773, 2, 10},       {4775, 2, 0},
      {4777, 2, 2},        {4779, 2, 1},        {4781, 2, 0},        {4783, 2, 0},
      {4785, 4, 0x0000FF}, {4789, 4, 0x00FF00}, {4793, 4, 0x00FFFF}, {4797, 4, 0xF07070},
      {4801, 4, 0xF07070}, {4805, 4, 0xFF8080}, {4809, 4, 0x000000}, {4813, 4, 0xFFFFFF},
      {4817, 4, 0xB47828}, {4821, 4, 0xB40000}, {4825, 2, 10},       {4827, 2, 0},
      {4829, 2, 0},        {4831, 4, 60},       {4835, 2, 0},        {4837, 2, 0},
      {4839, 2, 0},        {5101, 2, 11},       {5103, 2, 0},
  };
  for (const Field& f : fields)
    EXPECT_EQ(Le(image, f.offset, f.width), f.value) << "offset " << f.offset;
  EXPECT_EQ(TextAt(image, 0), "");
  EXPECT_EQ(TextAt(image, 4841), "Arial");
  // Unused filter entries name nothing and point at no filter.
  EXPECT_EQ(TextAt(image, 267), "");
  // This is the 4-byte form of -1, the index of an entry that has not been matched to a filter.
  EXPECT_EQ(Le(image, 267 + 260, 4), 0xFFFFFFFFu);
  // The run-time part is all zero.
  for (size_t i = graphs::kGraphConfigBytes; i < image.size(); ++i)
    ASSERT_EQ(image[i], 0) << "offset " << i;
}

TEST_F(GraphRecord, LongTextsAreCutAndBadIndexesBroughtIntoRange) {
  Graph graph;
  graph.config.name = std::string(300, 'n');
  graph.config.font_face = std::string(270, 'f');
  // The last entry is used because its name is followed by its own index and counters and then
  // directly by the fields after the filter table.
  graph.config.filters[15].filter_name = std::string(261, 'x');
  graph.runtime.rate_text = std::string(70, 'r');
  std::vector<uint8_t> image = Encode(graph);
  // A 260-byte field holds at most 259 characters and a zero. The 300 characters are cut to that,
  // and byte 260 already belongs to the next field.
  EXPECT_EQ(image[259], 0);
  EXPECT_EQ(image[260], 1);  // Enabled untouched by the long name

  Graph decoded;
  graphs::DecodeGraph(image.data(), decoded);
  EXPECT_EQ(decoded.config.name, std::string(259, 'n'));
  EXPECT_EQ(decoded.config.font_face, std::string(259, 'f'));
  EXPECT_EQ(decoded.config.filters[15].filter_name, std::string(259, 'x'));
  // The rate text has a field of 64 bytes, which leaves 63 characters.
  EXPECT_EQ(decoded.runtime.rate_text, std::string(63, 'r'));
  // The font size directly follows the font face in the record, so an overrun of the 270
  // characters would have changed it.
  EXPECT_EQ(decoded.config.font_size, 11);

  // Counts and the ring index from a damaged file must not send loops or reads
  // outside their arrays.
  const struct {
    int32_t filter_count;
    uint32_t history_index;
    int32_t want_count;
    // The two repairs differ: a count goes to the nearer limit, 17 to 16 and -1 to 0, while a ring
    // index of 3600 or more starts again at 0 instead of stopping at 3599.
    uint32_t want_index;
  } cases[] = {{16, 3599, 16, 3599}, {17, 3600, 16, 0}, {-1, 0xFFFFFFFF, 0, 0}};
  for (const auto& c : cases) {
    graph.config.filter_count = c.filter_count;
    graph.runtime.history_index = c.history_index;
    image = Encode(graph);
    graphs::DecodeGraph(image.data(), decoded);
    EXPECT_EQ(decoded.config.filter_count, c.want_count);
    EXPECT_EQ(decoded.runtime.history_index, c.want_index);
  }
}

TEST_F(GraphRecord, LoadingSkipsShortFilesAndResetsTheRunTimeFields) {
  const Graph stored = DistinctGraph();
  std::vector<uint8_t> data = Encode(stored);
  Graph graph;
  // One byte too few is already refused, and the graph passed in keeps its previous contents, here
  // the defaults.
  EXPECT_FALSE(graphs::LoadGraphRecord(data.data(), data.size() - 1, graph));
  EXPECT_TRUE(graph == Graph{});

  data.resize(data.size() + 100, 0xAB);  // a longer file gives its first bytes
  ASSERT_TRUE(graphs::LoadGraphRecord(data.data(), data.size(), graph));
  Graph expected = stored;
  // The traffic counters are cleared in all sixteen entries, not only in the three that
  // filter_count covers.
  for (auto& ref : expected.config.filters) ref.last_upload = ref.last_download = 0;
  expected.runtime.history.fill({});
  expected.runtime.last_tick = 0;
  expected.runtime.history_index = 0;
  EXPECT_TRUE(graph == expected);
  // What survives a restart: the maxima (an Automatic scale keeps its top), the
  // filter names and indexes, the texts and the rectangles.
  EXPECT_EQ(graph.runtime.current_maximum, stored.runtime.current_maximum);
  EXPECT_EQ(graph.runtime.previous_maximum, stored.runtime.previous_maximum);
  EXPECT_EQ(graph.runtime.label_rect, stored.runtime.label_rect);
  // Entry 2 was stored with 100 + 2, so the index is kept although the counters beside it are
  // reset.
  EXPECT_EQ(graph.config.filters[2].filter_index, 102);
}

// Rates are divided by 1024 per unit step and shown with one decimal: 12800 bytes give 12.5 KB and
// 800 give 0.8 KB. In bits, 800 * 8 / 1024 = 6.25 is shown as 6.3. The smallest unit is the kilo
// one, so zero reads 0.0 KB. With one direction only, the three blanks that separate the halves
// stay in the text.
TEST_F(GraphRecord, ComposeRateText) {
  const struct {
    int16_t activity;
    int16_t units;
    uint64_t down;
    uint64_t up;
    const platform::NumberFormat* format;
    const char* text;
  } cases[] = {
      {graphs::kActivityBoth, graphs::kGraphUnitsBytes, 12800, 800, &kPoint,
       "DL: 12.5 KB   UL: 0.8 KB"},
      {graphs::kActivityBoth, graphs::kGraphUnitsBytes, 12800, 800, &kComma,
       "DL: 12,5 KB   UL: 0,8 KB"},
      {graphs::kActivityDownloadOnly, graphs::kGraphUnitsBytes, 12800, 800, &kPoint,
       "DL: 12.5 KB   "},
      {graphs::kActivityUploadOnly, graphs::kGraphUnitsBytes, 12800, 800, &kPoint, "   UL: 0.8 KB"},
      // Bits: the rates times 8, with the bit unit names.
      {graphs::kActivityBoth, graphs::kGraphUnitsBits, 12800, 800, &kPoint,
       "DL: 100.0 kb   UL: 6.3 kb"},
      {graphs::kActivityBoth, graphs::kGraphUnitsBytes, 0, 0, &kPoint, "DL: 0.0 KB   UL: 0.0 KB"},
      {graphs::kActivityBoth, graphs::kGraphUnitsBytes, 3ull << 30, 5ull << 40, &kPoint,
       "DL: 3.0 GB   UL: 5.0 TB"},
      // A rate too large for eight times itself stays at the top, not wrapped.
      {graphs::kActivityDownloadOnly, graphs::kGraphUnitsBits, ~0ull, 0, &kPoint,
       "DL: 16,777,216.0 tb   "},
  };
  for (const auto& c : cases) {
    Graph graph;
    graph.config.activity = c.activity;
    graph.config.display_units = c.units;
    graph.runtime.history_index = 42;
    graph.runtime.history[41] = {999999, 999999};  // older samples do not count
    // A history sample holds upload before download, the reverse of the order in the text.
    graph.runtime.history[42] = {c.up, c.down};
    EXPECT_EQ(graphs::ComposeRateText(graph, *c.format), c.text);
    // The text is both returned and kept in the graph, and the two must agree.
    EXPECT_EQ(graph.runtime.rate_text, c.text);
  }

  // A locale with wide separators and tiny groups still gives at most 63.
  const platform::NumberFormat wide = {";", "<dp>", "<ts>", 1, true};
  Graph graph;
  // With groups of one digit each separator adds four characters, so the download half alone takes
  // 48. Both halves with the blanks would need 99, and the cut falls inside the upload number.
  graph.runtime.history[0] = {~0ull, ~0ull};
  std::string text = graphs::ComposeRateText(graph, wide);
  EXPECT_EQ(text.size(), 63u);
  EXPECT_EQ(text.substr(0, 12), "DL: 1<ts>6<t");
  EXPECT_EQ(graph.runtime.rate_text, text);
}

TEST_F(GraphRecord, DefaultGraphsAreLanAndInternet) {
  // DefaultGraphs takes no format argument and uses the program-wide one, so the test sets that
  // and puts it back. The restoring comes before the first assertion, because a failed assertion
  // leaves the function and would pass the changed format on to later tests.
  platform::NumberFormat saved = base::ProgramNumberFormat();
  base::ProgramNumberFormat() = kPoint;
  // The variable has the same name as the namespace. That works because a name before :: is looked
  // up among namespaces and types only, not among variables.
  const std::vector<Graph> graphs = graphs::DefaultGraphs();
  base::ProgramNumberFormat() = saved;

  ASSERT_EQ(graphs.size(), 2u);
  const char* names[] = {"LAN", "Internet"};
  for (int i = 0; i < 2; ++i) {
    Graph expected;
    expected.config.name = names[i];
    expected.config.filter_count = 1;
    expected.config.filters[0].filter_name = names[i];
    expected.runtime.rate_text = "DL: 0.0 KB   UL: 0.0 KB";
    // Everything not set above has to equal a new Graph. In particular the filter index is still
    // -1: the default graphs refer to their filters by name only.
    EXPECT_TRUE(graphs[i] == expected) << names[i];
  }
}

}  // namespace
