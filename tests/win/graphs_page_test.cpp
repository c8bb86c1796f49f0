// The Graphs page and the Graph Style dialog under Wine, driven as a user drives
// them: the page made from its template inside a stand-in main dialog, over a
// working copy of graphs; the modal dialogs it opens are worked by a thread
// timer that fills them in and presses their buttons when they appear.
#include "graphs/graphs_page.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/page_messages.h"
#include "filters/filter_record.h"
#include "filters/filters_ids.h"
#include "framework/application.h"
#include "framework/dialog_base.h"
#include "framework/dialog_template.h"
#include "graphs/graph_style_dialog.h"
#include "graphs/graph_style_ids.h"
#include "graphs/graphs_page_ids.h"
#include "layout_check.h"
#include "modal_driver.h"
#include "options/options_dialog.h"
#include "win_test_support.h"

namespace {

using graphs::Graph;
using graphs::GraphConfig;

// ---- Driving controls -------------------------------------------------------

void Click(HWND dialog, int id) {
  ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

using testing_support::ItemText;
using testing_support::ListTexts;
using testing_support::Notify;

void ChooseCombo(HWND dialog, int id, int index) {
  ::SendDlgItemMessageA(dialog, id, CB_SETCURSEL, index, 0);
  Notify(dialog, id, CBN_SELCHANGE);
}

int ComboSelection(HWND dialog, int id) {
  return static_cast<int>(::SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

// Selects the graph list's entry with that text, as a click does.
void SelectGraph(HWND page, const char* text) {
  HWND list = ::GetDlgItem(page, IDC_GRAPH_LIST);
  const LRESULT item = ::SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(text));
  ::SendMessageA(list, LB_SETCURSEL, item, 0);
  Notify(page, IDC_GRAPH_LIST, LBN_SELCHANGE);
}

bool Enabled(HWND dialog, int id) {
  return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE;
}

// ---- Working modal dialogs --------------------------------------------------

using testing_support::ModalDriver;
using testing_support::Step;

Step NameStep(const char* typed, bool ok = true) {
  return {"Name", [=](HWND dialog) {
            if (typed) ::SetDlgItemTextA(dialog, IDC_NAME_TEXT, typed);
            Click(dialog, ok ? IDOK : IDCANCEL);
          }};
}

// ---- Layout -----------------------------------------------------------------

using testing_support::ExpectCleanLayout;

// ---- The stand-in main dialog -----------------------------------------------

class HostDialog : public framework::DialogBase {};

std::vector<uint8_t> Image(const Graph& graph) {
  std::vector<uint8_t> image(graphs::kGraphRecordBytes);
  graphs::EncodeGraph(graph, image.data());
  return image;
}

// A graph whose every field the page shows lies in its range, so that loading
// and storing it changes nothing.
Graph GraphNamed(const char* name, bool selected, bool enabled = true) {
  Graph graph;
  GraphConfig& c = graph.config;
  c.name = name;
  c.selected = selected;
  c.enabled = enabled;
  c.filter_count = 2;
  c.filters[0] = {"Internet", 1, 10, 20};
  c.filters[1] = {"LAN", 0, 30, 40};
  c.activity = graphs::kActivityDownloadOnly;
  c.scale_kind = graphs::kScaleCustomSpeed;
  c.custom_speed = 8000;
  c.custom_speed_unit = 0;
  c.display_units = graphs::kGraphUnitsBits;
  c.update_interval = 5;
  c.auto_show = true;
  c.show_percent = 30;
  c.show_delay = 7;
  c.hide_delay = 20;
  c.download_color = 0x112233;
  for (int i = 0; i < 50; ++i) graph.runtime.history[i] = {uint64_t(100 * i), uint64_t(200 * i)};
  graph.runtime.history_index = 49;
  graph.runtime.current_maximum = 99999;
  return graph;
}

class GraphsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing_support::StartApplication(), 0);
    copy_.filters.Append(filters::DefaultLanFilter());
    copy_.filters.Append(filters::DefaultInternetFilter());
    copy_.filters.Append(filters::NewFilterTemplate("Mail"));
    copy_.graphs.Append(GraphNamed("LAN", false));
    copy_.graphs.Append(GraphNamed("Internet", true));
    copy_.graphs.Append(GraphNamed("Backup", false, false));
    framework::DialogTemplate t(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, 10, 10, 334, 356,
                                "MS Shell Dlg", 8);
    host_window_ = host_.Create(::GetModuleHandleA(nullptr), t.Get(), nullptr);
    ASSERT_NE(host_window_, nullptr);
    ::SetWindowTextA(host_window_, "Graphs page test");
    page_ = std::make_unique<graphs::GraphsPage>(copy_.graphs, copy_.filters);
    page_window_ =
        page_->Create(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_GRAPHS_PAGE), host_window_);
    ASSERT_NE(page_window_, nullptr);
    ::SetWindowPos(page_window_, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SendMessageA(page_window_, app::kMsgRefreshPages, 0, 0);
  }
  void TearDown() override {
    page_.reset();
    host_.End(0);
    testing_support::PumpFramework(1, 0);
  }
  void Drive(std::vector<Step> steps, const std::function<void()>& action) {
    ModalDriver driver(std::move(steps));
    action();
    EXPECT_TRUE(driver.AllDone()) << "a dialog expected did not appear";
    EXPECT_TRUE(driver.Unexpected().empty())
        << "unexpected dialog: " << (driver.Unexpected().empty() ? "" : driver.Unexpected()[0]);
  }
  void Apply() { ::SendMessageA(page_window_, WM_COMMAND, MAKEWPARAM(app::kPageApply, 0), 0); }
  GraphConfig& Config(int index) { return copy_.graphs[index].config; }

  options::WorkingCopy copy_;
  HostDialog host_;
  HWND host_window_ = nullptr;
  std::unique_ptr<graphs::GraphsPage> page_;
  HWND page_window_ = nullptr;
};

TEST_F(GraphsPageTest, ListsTheGraphsLoadsTheSelectedOneAndStoresItUnchanged) {
  std::vector<std::vector<uint8_t>> before;
  for (const Graph& graph : copy_.graphs) before.push_back(Image(graph));

  EXPECT_EQ(ListTexts(page_window_, IDC_GRAPH_LIST),
            (std::vector<std::string>{"Backup (disabled)", "Internet", "LAN"}));
  EXPECT_EQ(page_->CurrentGraph(), 1);
  EXPECT_EQ(page_->NextNameNumber(), 4);
  EXPECT_EQ(ListTexts(page_window_, IDC_GRAPH_FILTER_LIST),
            (std::vector<std::string>{"Internet", "LAN"}));
  EXPECT_EQ(ComboSelection(page_window_, IDC_GRAPH_ACTIVITY), 1);
  EXPECT_EQ(ComboSelection(page_window_, IDC_GRAPH_SCALE), 2);
  EXPECT_EQ(::SendDlgItemMessageA(page_window_, IDC_GRAPH_SCALE, CB_GETCOUNT, 0, 0), 19);
  EXPECT_EQ(ItemText(page_window_, IDC_GRAPH_CUSTOM_SPEED), "1000");  // 8000 bits as bytes
  EXPECT_EQ(ItemText(page_window_, IDC_GRAPH_SHOW_PERCENT), "30%");
  EXPECT_EQ(ItemText(page_window_, IDC_GRAPH_HIDE_PERCENT), "10%");
  EXPECT_EQ(ItemText(page_window_, IDC_GRAPH_SHOW_DELAY), "7");
  EXPECT_EQ(ItemText(page_window_, IDC_GRAPH_INTERVAL), "5");
  EXPECT_TRUE(Enabled(page_window_, IDC_GRAPH_CUSTOM_SPEED));
  EXPECT_TRUE(Enabled(page_window_, IDC_GRAPH_SHOW_DELAY));
  EXPECT_FALSE(Enabled(page_window_, IDC_GRAPH_HIDE_DELAY));

  Apply();
  // Moving to another graph stores the one left, and its Selected mark moves.
  SelectGraph(page_window_, "Backup (disabled)");
  SelectGraph(page_window_, "Internet");
  ::SendMessageA(page_window_, WM_COMMAND, MAKEWPARAM(app::kPageOk, 0), 0);
  for (int i = 0; i < copy_.graphs.Count(); ++i)
    EXPECT_EQ(Image(copy_.graphs[i]), before[i]) << copy_.graphs[i].config.name;
  EXPECT_FALSE(page_->Changed());

  testing_support::PumpFramework();
  // Not "graphs_page": the end-to-end test of that name clears its own picture.
  testing_support::SaveScreenshot(host_window_, "graphs_page_loaded");
  ExpectCleanLayout(page_window_);
}

// Numbers the graph cannot take as typed (beyond the range, empty, not a number)
// were clamped in silence while the box still showed what was typed; now the
// stored value stays and the box shows it again.
TEST_F(GraphsPageTest, TypedNumbersAreTakenOrKeptAsStoredAndTheCustomSpeedIsKeptInBits) {
  const GraphConfig before = Config(1);
  ::SetDlgItemTextA(page_window_, IDC_GRAPH_HIDE_PERCENT, "250");
  ::SetDlgItemTextA(page_window_, IDC_GRAPH_SHOW_PERCENT, "15 %");
  ::SetDlgItemTextA(page_window_, IDC_GRAPH_INTERVAL, "");
  ::SetDlgItemTextA(page_window_, IDC_GRAPH_SHOW_DELAY, "9x");
  ::SetDlgItemTextA(page_window_, IDC_GRAPH_HIDE_DELAY, "99999");
  ::SetDlgItemTextA(page_window_, IDC_GRAPH_CUSTOM_SPEED, "100");  // bytes/sec
  Apply();
  const GraphConfig& c = Config(1);
  EXPECT_EQ(c.hide_percent, before.hide_percent);
  EXPECT_EQ(c.show_percent, 15);
  EXPECT_EQ(c.update_interval, before.update_interval);
  EXPECT_EQ(c.show_delay, before.show_delay);
  EXPECT_EQ(c.hide_delay, before.hide_delay);
  EXPECT_EQ(c.custom_speed, 800u);
  EXPECT_EQ(c.custom_speed_unit, 0);
  // What is stored is what is shown.
  EXPECT_EQ(ItemText(page_window_, IDC_GRAPH_HIDE_PERCENT),
            std::to_string(before.hide_percent) + "%");
  EXPECT_EQ(ItemText(page_window_, IDC_GRAPH_SHOW_PERCENT), "15 %");
  EXPECT_EQ(ItemText(page_window_, IDC_GRAPH_INTERVAL), std::to_string(before.update_interval));
  EXPECT_EQ(ItemText(page_window_, IDC_GRAPH_SHOW_DELAY), std::to_string(before.show_delay));
  EXPECT_EQ(ItemText(page_window_, IDC_GRAPH_HIDE_DELAY), std::to_string(before.hide_delay));

  // Shown again in bytes/sec; switched to bits/sec the typed number is bits.
  SelectGraph(page_window_, "LAN");
  SelectGraph(page_window_, "Internet");
  EXPECT_EQ(ItemText(page_window_, IDC_GRAPH_CUSTOM_SPEED), "100");
  ChooseCombo(page_window_, IDC_GRAPH_CUSTOM_UNIT, 1);
  Apply();
  EXPECT_EQ(Config(1).custom_speed, 100u);
  EXPECT_EQ(Config(1).custom_speed_unit, 1);
}

// Leaving a box with such a number says what may be typed there.
TEST_F(GraphsPageTest, ANumberOutsideItsRangeIsRefusedWhereItIsTyped) {
  struct Case {
    int id;
    const char* typed;
    const char* said;
  } cases[] = {{IDC_GRAPH_HIDE_PERCENT, "250", "percentage from 0 to 100"},
               {IDC_GRAPH_SHOW_DELAY, "0", "from 1 to 3600"},
               {IDC_GRAPH_CUSTOM_SPEED, "", "from 1 to 1000000000"},
               {IDC_GRAPH_INTERVAL, "100000", "from 1 to 86400"}};
  for (const Case& c : cases) {
    const std::string shown = ItemText(page_window_, c.id);
    std::string message;
    Drive({{"Flowtab",
            [&](HWND box) {
              message = testing_support::BoxMessage(box);
              Click(box, IDOK);
            }}},
          [&] {
            ::SetDlgItemTextA(page_window_, c.id, c.typed);
            const bool combo = c.id == IDC_GRAPH_HIDE_PERCENT;
            ::SendMessageA(page_window_, WM_COMMAND,
                           MAKEWPARAM(c.id, combo ? CBN_KILLFOCUS : EN_KILLFOCUS),
                           reinterpret_cast<LPARAM>(::GetDlgItem(page_window_, c.id)));
          });
    EXPECT_NE(message.find(c.said), std::string::npos) << c.typed << ": " << message;
    EXPECT_EQ(ItemText(page_window_, c.id), shown) << c.typed;
  }
}

TEST_F(GraphsPageTest, EnablingFollowsTheCurrentGraphTheScaleAndTheCheckBoxes) {
  ::SetFocus(::GetDlgItem(page_window_, IDC_GRAPH_SCALE));
  ChooseCombo(page_window_, IDC_GRAPH_SCALE, graphs::kScaleDynamic);
  EXPECT_FALSE(Enabled(page_window_, IDC_GRAPH_CUSTOM_SPEED));
  EXPECT_FALSE(Enabled(page_window_, IDC_GRAPH_CUSTOM_UNIT));
  Click(page_window_, IDC_GRAPH_AUTO_HIDE);
  EXPECT_TRUE(Enabled(page_window_, IDC_GRAPH_HIDE_PERCENT));
  Click(page_window_, IDC_GRAPH_AUTO_SHOW);
  EXPECT_FALSE(Enabled(page_window_, IDC_GRAPH_SHOW_DELAY_LABEL));
  Apply();
  EXPECT_EQ(Config(1).scale_kind, graphs::kScaleDynamic);
  EXPECT_TRUE(Config(1).auto_hide);
  EXPECT_FALSE(Config(1).auto_show);

  // "Enabled" off marks the entry at once.
  Click(page_window_, IDC_GRAPH_ENABLED);
  EXPECT_EQ(ListTexts(page_window_, IDC_GRAPH_LIST)[1], "Internet (disabled)");
  EXPECT_EQ(page_->CurrentGraph(), 1);

  ::SendDlgItemMessageA(page_window_, IDC_GRAPH_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  Notify(page_window_, IDC_GRAPH_LIST, LBN_SELCHANGE);
  EXPECT_EQ(page_->CurrentGraph(), -1);
  for (int id : {IDC_GRAPH_ENABLED, IDC_GRAPH_FILTER_LIST, IDC_GRAPH_SCALE, IDC_GRAPH_STYLE,
                 IDC_GRAPH_AUTO_SHOW, IDC_GRAPH_INTERVAL, IDC_GRAPH_CUSTOM_SPEED})
    EXPECT_FALSE(Enabled(page_window_, id)) << id;
  for (int id : {IDC_GRAPH_LIST, IDC_GRAPH_ADD, IDC_GRAPH_COPY, IDC_GRAPH_DELETE})
    EXPECT_TRUE(Enabled(page_window_, id)) << id;
  // Delete without a current graph does nothing.
  Click(page_window_, IDC_GRAPH_DELETE);
  EXPECT_EQ(copy_.graphs.Count(), 3);
}

TEST_F(GraphsPageTest, FiltersComeFromThePickerAndStopAtSixteen) {
  Drive({{"Add Filters",
          [](HWND dialog) {
            // Only "Mail" is not on the graph yet.
            EXPECT_EQ(ListTexts(dialog, IDC_FILTER_LIST), (std::vector<std::string>{"Mail"}));
            ::SendDlgItemMessageA(dialog, IDC_FILTER_LIST, LB_SETSEL, TRUE, 0);
            Click(dialog, IDOK);
          }}},
        [&] { Click(page_window_, IDC_GRAPH_FILTER_ADD); });
  HWND list = ::GetDlgItem(page_window_, IDC_GRAPH_FILTER_LIST);
  ::SendMessageA(list, LB_SETSEL, TRUE, 1);  // "LAN"
  Click(page_window_, IDC_GRAPH_FILTER_REMOVE);
  Apply();
  ASSERT_EQ(Config(1).filter_count, 2);
  EXPECT_EQ(Config(1).filters[0].filter_name, "Internet");
  EXPECT_EQ(Config(1).filters[1].filter_name, "Mail");
  EXPECT_EQ(Config(1).filters[0].filter_index, 1);  // kept with its name

  for (char c = 'A'; c <= 'P'; ++c) {
    const std::string name = std::string("Z") + c;
    ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  Apply();
  ASSERT_EQ(Config(1).filter_count, 16);
  EXPECT_EQ(Config(1).filters[0].filter_name, "Internet");
  EXPECT_EQ(Config(1).filters[15].filter_name, "ZN");
}

// The picker refuses more Filters than a graph shows, saying how many still fit,
// rather than let the record drop the rest unseen.
TEST_F(GraphsPageTest, ThePickerRefusesMoreFiltersThanAGraphShows) {
  for (char c = 'A'; c <= 'N'; ++c)
    copy_.filters.Append(filters::NewFilterTemplate(std::string("Z") + c));
  HWND list = ::GetDlgItem(page_window_, IDC_GRAPH_FILTER_LIST);
  ASSERT_EQ(::SendMessageA(list, LB_GETCOUNT, 0, 0), 2);  // Internet and LAN
  std::string message;
  Drive({{"Add Filters",
          [](HWND dialog) {
            ::SendDlgItemMessageA(dialog, IDC_FILTER_LIST, LB_SETSEL, TRUE, -1);  // all 15
            ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          }},
         {"Flowtab",
          [&](HWND box) {
            message = testing_support::BoxMessage(box);
            Click(box, IDOK);
          }},
         {"Add Filters", [](HWND dialog) { Click(dialog, IDCANCEL); }}},
        [&] { Click(page_window_, IDC_GRAPH_FILTER_ADD); });
  EXPECT_NE(message.find("At most 16 Filters"), std::string::npos) << message;
  EXPECT_NE(message.find("14 more can be added"), std::string::npos) << message;
  EXPECT_EQ(::SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
}

TEST_F(GraphsPageTest, AddAndCopyUseTheNameCounterAndRefuseATakenName) {
  copy_.graphs[1].runtime.history[0] = {5, 6};
  Drive({NameStep(nullptr, false)}, [&] { Click(page_window_, IDC_GRAPH_ADD); });
  EXPECT_EQ(copy_.graphs.Count(), 3);
  EXPECT_EQ(page_->NextNameNumber(), 5);  // used up all the same

  std::string suggested;
  Drive({{"Name",
          [&](HWND dialog) {
            suggested = ItemText(dialog, IDC_NAME_TEXT);
            ::SetDlgItemTextA(dialog, IDC_NAME_TEXT, "Copy of Internet");
            Click(dialog, IDOK);
          }}},
        [&] { Click(page_window_, IDC_GRAPH_COPY); });
  EXPECT_EQ(suggested, "New Graph 5");
  ASSERT_EQ(copy_.graphs.Count(), 4);
  const Graph& made = copy_.graphs[3];
  EXPECT_EQ(made.config.name, "Copy of Internet");
  EXPECT_EQ(made.config.filters, Config(1).filters);
  EXPECT_EQ(made.config.download_color, 0x112233u);
  EXPECT_EQ(made.runtime.history[0], graphs::RateSample{});
  EXPECT_EQ(made.runtime.current_maximum, 0u);
  EXPECT_EQ(page_->CurrentGraph(), 3);
  EXPECT_FALSE(Config(1).selected);

  std::string message;
  Drive(testing_support::RefusedEntrySteps("Name", IDC_NAME_TEXT, "internet", "Flowtab", &message),
        [&] { Click(page_window_, IDC_GRAPH_ADD); });
  EXPECT_NE(message.find("\"internet\" is already in use"), std::string::npos) << message;
  EXPECT_EQ(copy_.graphs.Count(), 4);
}

// Deleting the first of three graphs and applying moves the second graph's
// settings onto position 0 with its own history; the deleted one's goes with it.
TEST_F(GraphsPageTest, DeletingTheFirstOfThreeWritesBackByIdentity) {
  base::GrowableArray<Graph> live;
  for (const Graph& graph : copy_.graphs) live.Append(graph);
  live[0].runtime.history[0] = {111, 222};
  live[1].runtime.history[0] = {333, 444};
  SelectGraph(page_window_, "LAN");
  ::SetDlgItemTextA(page_window_, IDC_GRAPH_INTERVAL, "9");
  Click(page_window_, IDC_GRAPH_DELETE);
  EXPECT_EQ(page_->CurrentGraph(), -1);
  EXPECT_EQ(ListTexts(page_window_, IDC_GRAPH_LIST),
            (std::vector<std::string>{"Backup (disabled)", "Internet"}));
  // Nothing of the deleted graph stays on the page.
  EXPECT_TRUE(ListTexts(page_window_, IDC_GRAPH_FILTER_LIST).empty());
  EXPECT_EQ(ItemText(page_window_, IDC_GRAPH_INTERVAL), "");
  ::SendMessageA(page_window_, WM_COMMAND, MAKEWPARAM(app::kPageOk, 0), 0);

  base::GrowableArray<filters::Filter> filter_list;
  base::GrowableArray<alerts::Alert> alerts;
  base::GrowableArray<alerts::Notification> notifications;
  options::WriteBack(copy_, filter_list, live, alerts, notifications);
  ASSERT_EQ(live.Count(), 2);
  EXPECT_EQ(live[0].config, copy_.graphs[0].config);
  EXPECT_EQ(live[0].config.name, "Internet");
  EXPECT_EQ(live[0].runtime.history[0], (graphs::RateSample{333, 444}));
  EXPECT_EQ(live[1].config.name, "Backup");
}

// ---- The Graph Style dialog -----------------------------------------------------

TEST_F(GraphsPageTest, StyleDialogShowsTheRecordAndStoresItOnOkOnly) {
  GraphConfig& c = Config(1);
  c.text_position = 2;
  c.max_label_position = 1;
  c.transparency = 20;
  c.h_grid_step = 0;
  c.v_grid_interval = 3600;
  c.font_face = "No Such Face";
  c.font_size = 11;
  c.background_color = 0xFF00FF;
  const GraphConfig before = c;

  Drive({{"Graph Style",
          [&](HWND d) {
            EXPECT_EQ(ComboSelection(d, IDC_STYLE_TEXT), 2);
            EXPECT_EQ(ComboSelection(d, IDC_STYLE_MAXIMUM), 1);
            EXPECT_EQ(ComboSelection(d, IDC_STYLE_TRANSPARENCY), 2);
            EXPECT_EQ(ItemText(d, IDC_STYLE_HGRID_STEP), "Off");
            EXPECT_EQ(ItemText(d, IDC_STYLE_VGRID_INTERVAL), "3600");
            EXPECT_EQ(ComboSelection(d, IDC_STYLE_FONT_FACE), CB_ERR);
            EXPECT_GT(::SendDlgItemMessageA(d, IDC_STYLE_FONT_FACE, CB_GETCOUNT, 0, 0), 0);
            EXPECT_EQ(graphs::SwatchColour(::GetDlgItem(d, IDC_STYLE_BACKGROUND_COLOR)), 0xFF00FFu);
            EXPECT_TRUE(Enabled(d, IDC_STYLE_TRANSPARENCY));  // the test runs as XP or later
            ChooseCombo(d, IDC_STYLE_TEXT, 0);
            Click(d, IDCANCEL);
          }}},
        [&] { Click(page_window_, IDC_GRAPH_STYLE); });
  EXPECT_EQ(c, before);

  std::vector<std::string> style_messages;
  const auto refused = [&](HWND box) {
    style_messages.push_back(testing_support::BoxMessage(box));
    Click(box, IDOK);
  };
  Drive({{"Graph Style",
          [&](HWND d) {
            ChooseCombo(d, IDC_STYLE_TEXT, 1);     // Top
            ChooseCombo(d, IDC_STYLE_MAXIMUM, 2);  // Right
            ChooseCombo(d, IDC_STYLE_TRANSPARENCY, 3);
            ChooseCombo(d, IDC_STYLE_VGRID_STYLE, 2);     // Dot
            ChooseCombo(d, IDC_STYLE_VGRID_MOVEMENT, 1);  // Static
            ChooseCombo(d, IDC_STYLE_SMOOTHING, 10);
            ::SetDlgItemTextA(d, IDC_STYLE_HGRID_STEP, "100");
            ::SetDlgItemTextA(d, IDC_STYLE_VGRID_INTERVAL, "60 s");
            ::SetDlgItemTextA(d, IDC_STYLE_FONT_SIZE, "300");
            testing_support::PumpFramework();
            // The preview draws the graph with what the dialog holds: the plot's
            // background in the record's colour under the rate text band.
            HWND preview = ::GetDlgItem(d, IDC_STYLE_PREVIEW);
            ::UpdateWindow(preview);
            RECT area{};
            ::GetClientRect(preview, &area);
            HDC dc = ::GetDC(preview);
            const COLORREF middle = ::GetPixel(dc, area.right / 4, area.bottom * 3 / 4);
            ::ReleaseDC(preview, dc);
            EXPECT_EQ(middle, 0xFF00FFu);
            testing_support::SaveScreenshot(d, "graph_style_dialog");
            ExpectCleanLayout(d);
            // Posted: the message box it brings runs after this step has ended.
            ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          }},
         // 100 is no grid position (0 to 99), 300 no font size: each is refused, and
         // the dialog stays, instead of storing 99 and 100 in silence.
         {"Flowtab", refused},
         {"Graph Style",
          [&](HWND d) {
            ::SetDlgItemTextA(d, IDC_STYLE_HGRID_STEP, "50%");
            ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          }},
         {"Flowtab", refused},
         {"Graph Style",
          [&](HWND d) {
            ::SetDlgItemTextA(d, IDC_STYLE_FONT_SIZE, "30");
            Click(d, IDOK);
          }}},
        [&] { Click(page_window_, IDC_GRAPH_STYLE); });
  ASSERT_EQ(style_messages.size(), 2u);
  EXPECT_NE(style_messages[0].find("from 0 to 99"), std::string::npos) << style_messages[0];
  EXPECT_NE(style_messages[1].find("from 1 to 100"), std::string::npos) << style_messages[1];
  EXPECT_EQ(c.text_position, 1);
  EXPECT_EQ(c.max_label_position, 2);
  EXPECT_EQ(c.transparency, 30);
  EXPECT_EQ(c.v_grid_style, 2);
  EXPECT_EQ(c.v_grid_movement, 1);
  EXPECT_EQ(c.smoothing, 10);
  EXPECT_EQ(c.h_grid_step, 50);
  EXPECT_EQ(c.v_grid_interval, 60);
  EXPECT_EQ(c.font_size, 30);
  EXPECT_EQ(c.font_face, "No Such Face");  // not installed: kept
  EXPECT_EQ(c.background_color, 0xFF00FFu);
  EXPECT_TRUE(page_->Changed());
}

TEST_F(GraphsPageTest, SwatchOpensTheColourChooserAndTakesItsColour) {
  bool chooser_seen = false;
  Drive({{"Graph Style",
          [&](HWND d) {
            HWND swatch = ::GetDlgItem(d, IDC_STYLE_DOWNLOAD_COLOR);
            // The chooser is modal too: a second driver works it.
            ModalDriver chooser({{"Color", [&](HWND colour) {
                                    chooser_seen = true;
                                    // Red, green and blue typed in.
                                    ::SetDlgItemTextA(colour, 706, "10");
                                    ::SetDlgItemTextA(colour, 707, "20");
                                    ::SetDlgItemTextA(colour, 708, "30");
                                    Click(colour, IDOK);
                                  }}});
            ::SendMessageA(swatch, WM_LBUTTONUP, 0, 0);
            EXPECT_EQ(graphs::SwatchColour(swatch), 0x1E140Au);
            Click(d, IDOK);
          }}},
        [&] { Click(page_window_, IDC_GRAPH_STYLE); });
  EXPECT_TRUE(chooser_seen);
  EXPECT_EQ(Config(1).download_color, 0x1E140Au);
}

}  // namespace
