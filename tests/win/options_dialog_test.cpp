// The main dialog under Wine: its eight pages and the page it reopens on, the
// keys it ignores, OK and Apply writing each edited record back over the live
// one it came from, and Cancel dropping it.
#include "options/options_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "alerts/alert_list.h"
#include "alerts/alerts_page_ids.h"
#include "alerts/notifications_page_ids.h"
#include "app/config_store.h"
#include "app/main_window.h"
#include "app/options_record.h"
#include "app/page_messages.h"
#include "details/details_page_ids.h"
#include "filters/filter_matching.h"
#include "filters/filters_ids.h"
#include "framework/application.h"
#include "framework/framework_records.h"
#include "framework/settings_store.h"
#include "graphs/graph_list.h"
#include "graphs/graph_tray.h"
#include "graphs/graph_window.h"
#include "graphs/graphs_page_ids.h"
#include "layout_check.h"
#include "modal_driver.h"
#include "options/options_ids.h"
#include "statistics/statistics_file.h"
#include "statistics/statistics_page.h"
#include "statistics/statistics_page_ids.h"
#include "win_test_support.h"

namespace {

using options::MainDialog;

filters::Filter FilterWithTotals(const char* name, uint64_t download) {
  filters::Filter filter = filters::NewFilterTemplate(name);
  filter.period_totals[0].download = download;
  return filter;
}

graphs::Graph GraphNamed(const char* name, uint64_t maximum) {
  graphs::Graph graph;
  graph.config.name = name;
  graph.config.enabled = false;  // no windows: this test is about the lists
  graph.runtime.current_maximum = maximum;
  return graph;
}

int CurrentTab() {
  return static_cast<int>(
      ::SendDlgItemMessageA(options::MainDialogHandle(), IDC_OPTIONS_TABS, TCM_GETCURSEL, 0, 0));
}

class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing_support::StartApplication(), 0);
    app::RegisterProgramCommands();
    app::ProgramOptions() = app::Options();
    app::ProgramOptions().show_tray_icon = false;
    filters::LiveFilters().Clear();
    for (auto [name, download] : {std::pair{"A", 100}, {"B", 200}, {"C", 300}})
      filters::LiveFilters().Append(FilterWithTotals(name, download));
    graphs::GraphList().Clear();
    for (auto [name, maximum] : {std::pair{"G1", 10}, {"G2", 20}, {"G3", 30}})
      graphs::GraphList().Append(GraphNamed(name, maximum));
    alerts::AlertList().Clear();
    alerts::NotificationList().Clear();
  }
  void TearDown() override {
    if (MainDialog()) MainDialog()->CloseOptionsDialog();
    // The next dialog opens at its own size again.
    ::DeleteFileA(framework::Settings().PathOf("MainDialog", -1, false).c_str());
    filters::LiveFilters().Clear();
    graphs::GraphList().Clear();
    graphs::RefreshGraphWindows();
    app::ProgramOptions() = app::Options();
    testing_support::PumpFramework();
  }
  static void Command(int id, int code = BN_CLICKED) {
    ::SendMessageA(options::MainDialogHandle(), WM_COMMAND, MAKEWPARAM(id, code), 0);
  }
};

TEST_F(OptionsDialogTest, OpensWithEightPagesOnTheLastPageAndReopensWhereItWasLeft) {
  app::ProgramOptions().last_page = 1;
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  HWND dialog = options::MainDialogHandle();
  EXPECT_EQ(::SendDlgItemMessageA(dialog, IDC_OPTIONS_TABS, TCM_GETITEMCOUNT, 0, 0),
            options::kPageCount);
  EXPECT_EQ(CurrentTab(), 1);
  // Only the page shown is made; every other one when it is first shown.
  for (int page = 0; page < options::kPageCount; ++page)
    EXPECT_EQ(MainDialog()->Page(page) != nullptr, page == 1) << page;
  ASSERT_TRUE(::IsWindowVisible(MainDialog()->Page(1)->Handle()));
  // A second open raises the same dialog; a named page is selected.
  app::OpenMainDialog(6, -1);
  EXPECT_EQ(options::MainDialogHandle(), dialog);
  EXPECT_EQ(CurrentTab(), 6);
  ASSERT_NE(MainDialog()->Page(6), nullptr);
  EXPECT_TRUE(::IsWindowVisible(MainDialog()->Page(6)->Handle()));
  EXPECT_FALSE(::IsWindowVisible(MainDialog()->Page(1)->Handle()));
  testing_support::PumpFramework();
  testing_support::SaveScreenshot(dialog, "main_dialog");
  // Every tab in sight: one row, none past the strip's right end.
  HWND tabs = ::GetDlgItem(dialog, IDC_OPTIONS_TABS);
  EXPECT_EQ(::SendMessageA(tabs, TCM_GETROWCOUNT, 0, 0), 1);
  RECT strip{}, last{};
  ::GetClientRect(tabs, &strip);
  ASSERT_TRUE(::SendMessageA(tabs, TCM_GETITEMRECT, options::kPageCount - 1,
                             reinterpret_cast<LPARAM>(&last)));
  EXPECT_LE(last.right, strip.right);
  // Ctrl+G comes as an accelerator command and changes nothing here.
  Command(app::kCmdGraphs, 1);
  EXPECT_EQ(CurrentTab(), 6);
  Command(IDCANCEL);
  EXPECT_EQ(MainDialog(), nullptr);
  EXPECT_FALSE(::IsWindow(dialog));
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  EXPECT_EQ(CurrentTab(), 6);
  EXPECT_TRUE(::IsWindowVisible(MainDialog()->Page(6)->Handle()));
  for (int page = 0; page < options::kPageCount; ++page) {
    MainDialog()->SelectPage(page);
    testing_support::PumpFramework(2, 10);
    testing_support::SaveScreenshot(options::MainDialogHandle(),
                                    ("main_dialog_tab" + std::to_string(page)).c_str());
  }
  // Shown once, a page stays made, with what was done on it.
  framework::DialogPage* stopwatch = MainDialog()->Page(5);
  MainDialog()->SelectPage(0);
  MainDialog()->SelectPage(5);
  EXPECT_EQ(MainDialog()->Page(5), stopwatch);
}

TEST_F(OptionsDialogTest, PagesNeverShownStoreNothing) {
  app::Options& options = app::ProgramOptions();
  options.details_in_window = 0;
  options.stopwatch_unit = 3;
  options.graph_tray_icon_count = 1;
  options.graph_tray_icons[0] = 2;
  graphs::GraphList()[2].config.enabled = true;
  graphs::GraphList()[2].config.filter_count = 0;
  options.last_page = 1;
  uint8_t before[app::kOptionsRecordBytes] = {};
  app::EncodeOptions(options, before);
  const graphs::GraphConfig graph_before = graphs::GraphList()[2].config;
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  // The running program changes what the Options page would have shown.
  options.details_in_window = 1;
  uint8_t changed[app::kOptionsRecordBytes] = {};
  app::EncodeOptions(options, changed);
  Command(IDC_OPTIONS_APPLY);
  Command(IDOK);
  ASSERT_EQ(MainDialog(), nullptr);
  uint8_t after[app::kOptionsRecordBytes] = {};
  app::EncodeOptions(options, after);
  EXPECT_EQ(std::memcmp(after, changed, sizeof(after)), 0);
  EXPECT_NE(std::memcmp(before, changed, sizeof(before)), 0);
  EXPECT_EQ(graphs::GraphList()[2].config.name, graph_before.name);
  EXPECT_EQ(graphs::GraphList()[2].config.enabled, graph_before.enabled);
  // Cancel as well, with a page shown and dropped.
  app::OpenMainDialog(5, -1);
  ASSERT_NE(MainDialog(), nullptr);
  Command(IDCANCEL);
  EXPECT_EQ(options.last_page, 5);
  uint8_t cancelled[app::kOptionsRecordBytes] = {};
  options.last_page = 1;
  app::EncodeOptions(options, cancelled);
  EXPECT_EQ(std::memcmp(cancelled, changed, sizeof(cancelled)), 0);
  graphs::GraphList()[2].config.enabled = false;
  graphs::RefreshGraphWindows();
}

// A key pressed on the control with the focus, as the program's message loop
// takes it, with Control and Shift held or not.
void Press(WORD key, bool control = false, bool shift = false) {
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = control ? 0x80 : 0;
  keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
  ::SetKeyboardState(keys);
  MSG message{};
  message.hwnd = ::GetFocus();
  message.message = WM_KEYDOWN;
  message.wParam = key;
  message.lParam = 1;
  framework::App().TranslateAndDispatch(message);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = keys[VK_SHIFT] = keys[VK_LSHIFT] = 0;
  ::SetKeyboardState(keys);
}

RECT InDialog(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  ::MapWindowPoints(nullptr, options::MainDialogHandle(), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Reading order: b lies in a column wholly right of a, or on a's line further
// right, or on a later line. A line is what a control's vertical middle shares
// with the other control.
bool ReadsAfter(const RECT& a, const RECT& b) {
  if (b.left >= a.right) return true;
  const int middle_b = (b.top + b.bottom) / 2, middle_a = (a.top + a.bottom) / 2;
  const bool same_line =
      (middle_b >= a.top && middle_b < a.bottom) || (middle_a >= b.top && middle_a < b.bottom);
  return same_line ? b.left > a.left : b.top > a.top;
}

TEST_F(OptionsDialogTest, KeysTurnThePagesRoundTheEnds) {
  app::ProgramOptions().last_page = 6;
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  testing_support::PumpFramework();
  ASSERT_EQ(::GetForegroundWindow(), options::MainDialogHandle());
  // From a control inside the page, as the keys are mostly pressed.
  ::SetFocus(::GetNextDlgTabItem(MainDialog()->Page(6)->Handle(), nullptr, FALSE));
  struct Step {
    WORD key;
    bool shift;
    int tab;
  } steps[] = {{VK_TAB, false, 7},  {VK_TAB, false, 0},   {VK_TAB, true, 7},
               {VK_NEXT, false, 0}, {VK_PRIOR, false, 7}, {VK_PRIOR, false, 6}};
  for (const Step& step : steps) {
    Press(step.key, true, step.shift);
    EXPECT_EQ(CurrentTab(), step.tab) << step.key << " shift " << step.shift;
    ASSERT_NE(MainDialog()->Page(step.tab), nullptr);
    EXPECT_TRUE(::IsWindowVisible(MainDialog()->Page(step.tab)->Handle()));
    // The keys stay with what is in sight.
    EXPECT_TRUE(::IsWindowVisible(::GetFocus()));
  }
  // Without Control, Page Down is the page's own, and Tab moves the focus.
  Press(VK_NEXT);
  Press(VK_TAB);
  EXPECT_EQ(CurrentTab(), 6);
}

TEST_F(OptionsDialogTest, TabWalksEachPageInReadingOrderBeforeTheButtons) {
  app::OpenMainDialog(0, -1);
  ASSERT_NE(MainDialog(), nullptr);
  testing_support::PumpFramework();
  HWND dialog = options::MainDialogHandle();
  HWND tabs = ::GetDlgItem(dialog, IDC_OPTIONS_TABS);
  const std::vector<int> buttons = {
      IDOK, IDC_OPTIONS_APPLY, IDCANCEL, IDC_OPTIONS_HELP, IDC_OPTIONS_ABOUT, IDC_OPTIONS_QUIT};
  for (int page = 0; page < options::kPageCount; ++page) {
    ASSERT_TRUE(MainDialog()->SelectPage(page));
    HWND page_window = MainDialog()->Page(page)->Handle();
    ::SetFocus(tabs);
    std::vector<HWND> walk;
    for (int step = 0; step < 100; ++step) {
      Press(VK_TAB);
      if (::GetFocus() == tabs) break;
      walk.push_back(::GetFocus());
    }
    ASSERT_EQ(::GetFocus(), tabs) << "page " << page << ": Tab never came back to the tabs";
    size_t in_page = 0;
    while (in_page < walk.size() && ::IsChild(page_window, walk[in_page])) ++in_page;
    EXPECT_GT(in_page, 0u) << "page " << page;
    // Then the dialog's buttons, in their order, and nothing else.
    std::vector<int> after;
    for (size_t i = in_page; i < walk.size(); ++i) after.push_back(::GetDlgCtrlID(walk[i]));
    EXPECT_EQ(after, buttons) << "page " << page;
    for (size_t i = 1; i < in_page; ++i)
      EXPECT_TRUE(ReadsAfter(InDialog(walk[i - 1]), InDialog(walk[i])))
          << "page " << page << ": control " << ::GetDlgCtrlID(walk[i]) << " after "
          << ::GetDlgCtrlID(walk[i - 1]);
    if (page == 1) {
      // The rule tabs come before the lists they choose.
      const auto at = [&](int id) {
        for (size_t i = 0; i < in_page; ++i)
          if (::GetDlgCtrlID(walk[i]) == id) return static_cast<int>(i);
        return -1;
      };
      EXPECT_GE(at(IDC_RULE_TABS), 0);
      EXPECT_LT(at(IDC_RULE_TABS), at(IDC_INCLUDE_LIST));
    }
  }
}

SIZE SizeOf(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

HWND PageItem(int page, int id) {
  return ::GetDlgItem(MainDialog()->Page(page)->Handle(), id);
}

TEST_F(OptionsDialogTest, TheDetailsListAndTheStatisticsTableGrowWithTheDialog) {
  constexpr int kStatistics = 3, kDetails = 4;
  // Within the test screen's height (768 pixels), which bounds a window's size.
  constexpr int kWider = 240, kTaller = 80;
  app::OpenMainDialog(kDetails, -1);
  ASSERT_NE(MainDialog(), nullptr);
  ASSERT_TRUE(MainDialog()->SelectPage(kStatistics));
  ASSERT_TRUE(MainDialog()->SelectPage(0));
  ASSERT_TRUE(MainDialog()->SelectPage(kDetails));
  HWND dialog = options::MainDialogHandle();
  EXPECT_TRUE(::GetWindowLongPtrA(dialog, GWL_STYLE) & WS_THICKFRAME);
  EXPECT_TRUE(::GetWindowLongPtrA(dialog, GWL_STYLE) & WS_MAXIMIZEBOX);
  const SIZE opened = SizeOf(dialog);
  // The dialog never becomes smaller than it opened.
  MINMAXINFO limits{};
  ::SendMessageA(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, opened.cx);
  EXPECT_EQ(limits.ptMinTrackSize.y, opened.cy);

  HWND lines = PageItem(kDetails, IDC_DETAILS_LINES);
  HWND status = PageItem(kDetails, IDC_DETAILS_STATUS);
  HWND start = PageItem(kDetails, IDC_DETAILS_START);
  HWND table = PageItem(kStatistics, IDC_STATISTICS_ROWS);
  HWND refresh = PageItem(kStatistics, IDC_STATISTICS_REFRESH);
  auto* statistics = static_cast<statistics::StatisticsPage*>(MainDialog()->Page(kStatistics));
  HWND group = PageItem(0, IDC_GENERAL_GROUP);
  const SIZE lines_size = SizeOf(lines), table_size = SizeOf(table), group_size = SizeOf(group);
  const RECT status_at = InDialog(status), start_at = InDialog(start),
             refresh_at = InDialog(refresh), group_at = InDialog(group),
             ok_at = InDialog(::GetDlgItem(dialog, IDOK)),
             quit_at = InDialog(::GetDlgItem(dialog, IDC_OPTIONS_QUIT));
  const int columns_width = statistics->Rows().TotalWidth();

  // In the screen's corner, so that the whole grown dialog shows in the pictures.
  ::SetWindowPos(dialog, nullptr, 0, 0, opened.cx + kWider, opened.cy + kTaller, SWP_NOZORDER);
  testing_support::PumpFramework();
  EXPECT_EQ(SizeOf(lines).cx, lines_size.cx + kWider);
  EXPECT_EQ(SizeOf(lines).cy, lines_size.cy + kTaller);
  EXPECT_EQ(InDialog(status).top, status_at.top + kTaller);
  EXPECT_EQ(InDialog(status).right, status_at.right + kWider);
  EXPECT_EQ(InDialog(start).left, start_at.left);  // the groups above keep their places
  EXPECT_EQ(SizeOf(table).cx, table_size.cx + kWider);
  EXPECT_EQ(SizeOf(table).cy, table_size.cy + kTaller);
  EXPECT_EQ(InDialog(refresh).top, refresh_at.top + kTaller);
  // The columns take their share of the new width (they leave room for the
  // scroll bar).
  EXPECT_GE(statistics->Rows().TotalWidth(), columns_width + kWider * 9 / 10);
  // The Options page keeps its size, centred; the buttons stay at the right.
  EXPECT_EQ(SizeOf(group).cx, group_size.cx);
  EXPECT_EQ(InDialog(group).left, group_at.left + kWider / 2);
  EXPECT_EQ(InDialog(group).top, group_at.top);
  EXPECT_EQ(InDialog(::GetDlgItem(dialog, IDOK)).left, ok_at.left + kWider);
  EXPECT_EQ(InDialog(::GetDlgItem(dialog, IDOK)).top, ok_at.top);
  EXPECT_EQ(InDialog(::GetDlgItem(dialog, IDC_OPTIONS_QUIT)).top, quit_at.top + kTaller);
  for (int page : {kDetails, kStatistics, 0}) {
    MainDialog()->SelectPage(page);
    testing_support::ExpectCleanLayout(MainDialog()->Page(page)->Handle());
  }
  testing_support::SaveScreenshot(dialog, "main_dialog_grown_options");
  MainDialog()->SelectPage(kStatistics);
  testing_support::SaveScreenshot(dialog, "main_dialog_grown_statistics");
  MainDialog()->SelectPage(kDetails);
  testing_support::SaveScreenshot(dialog, "main_dialog_grown_details");

  // Maximised, the list fills the screen's width less the dialog's frame.
  ::ShowWindow(dialog, SW_MAXIMIZE);
  testing_support::PumpFramework();
  EXPECT_TRUE(::IsZoomed(dialog));
  EXPECT_GT(SizeOf(lines).cx, lines_size.cx + kWider);
  testing_support::ExpectCleanLayout(MainDialog()->Page(kDetails)->Handle());
}

TEST_F(OptionsDialogTest, ReopensAtTheSizeItWasLeftAt) {
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  HWND dialog = options::MainDialogHandle();
  const SIZE opened = SizeOf(dialog);
  ::SetWindowPos(dialog, nullptr, 0, 0, opened.cx + 100, opened.cy + 50, SWP_NOMOVE | SWP_NOZORDER);
  Command(IDCANCEL);
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  dialog = options::MainDialogHandle();
  EXPECT_EQ(SizeOf(dialog).cx, opened.cx + 100);
  EXPECT_EQ(SizeOf(dialog).cy, opened.cy + 50);
  EXPECT_FALSE(::IsZoomed(dialog));
  // Maximised, it comes back maximised, and its normal size is kept beneath.
  ::ShowWindow(dialog, SW_MAXIMIZE);
  Command(IDOK);
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  dialog = options::MainDialogHandle();
  EXPECT_TRUE(::IsZoomed(dialog));
  ::ShowWindow(dialog, SW_RESTORE);
  EXPECT_EQ(SizeOf(dialog).cx, opened.cx + 100);
  // A size below the smallest the dialog takes (a file from a smaller screen
  // font, or a hand-made one) opens at that smallest size.
  Command(IDCANCEL);
  framework::WindowRecord tiny;
  tiny.width = 20;
  tiny.height = 10;
  uint8_t image[framework::kWindowRecordBytes] = {};
  framework::EncodeWindowRecord(tiny, image);
  ASSERT_TRUE(framework::Settings().Write("MainDialog", -1, image, sizeof(image)));
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  EXPECT_EQ(SizeOf(options::MainDialogHandle()).cx, opened.cx);
  EXPECT_EQ(SizeOf(options::MainDialogHandle()).cy, opened.cy);
}

TEST_F(OptionsDialogTest, ApplyWritesEachRecordBackOverTheOneItCameFrom) {
  alerts::Alert first, second;
  first.config.name = "Alert 1";
  first.runtime.previous_volume = 1;
  second.config.name = "Alert 2";
  second.runtime.previous_volume = 2;
  alerts::AlertList().Append(first);
  alerts::AlertList().Append(second);
  filters::LiveFilters()[1].shared->hour_counter.Store({.upload = 7000, .download = 5000});
  filters::LiveFilters()[2].shared->hour_counter.Store({.upload = 40, .download = 30});
  app::Options& options = app::ProgramOptions();
  options.graph_tray_icon_count = 2;
  options.graph_tray_icons[0] = 0;  // G1, deleted below
  options.graph_tray_icons[1] = 2;  // G3
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  options::WorkingCopy& copy = MainDialog()->Copy();
  copy.filters.Remove(1);  // B, with the running hour's counts
  copy.graphs.Remove(0);
  copy.graphs[0].config.visible = true;
  copy.alerts.Remove(0);
  // The running program hid G2 and moved its maximum meanwhile.
  graphs::GraphList()[1].config.visible = false;
  graphs::GraphList()[1].runtime.current_maximum = 21;
  Command(IDC_OPTIONS_APPLY);
  ASSERT_NE(MainDialog(), nullptr);  // Apply keeps it open
  base::GrowableArray<filters::Filter>& live = filters::LiveFilters();
  ASSERT_EQ(live.Count(), 2);
  EXPECT_EQ(live[0].config.name, "A");
  EXPECT_EQ(live[0].period_totals[0].download, 100u);
  EXPECT_EQ(live[0].HourCounter().download, 0u);
  // C keeps its own counters; B's went with it.
  EXPECT_EQ(live[1].config.name, "C");
  EXPECT_EQ(live[1].period_totals[0].download, 300u);
  EXPECT_EQ(live[1].HourCounter().download, 30u);
  EXPECT_EQ(live[1].HourCounter().upload, 40u);
  base::GrowableArray<graphs::Graph>& graph_list = graphs::GraphList();
  ASSERT_EQ(graph_list.Count(), 2);
  EXPECT_EQ(graph_list[0].config.name, "G2");
  EXPECT_TRUE(graph_list[0].config.visible);
  EXPECT_EQ(graph_list[0].runtime.current_maximum, 21u);
  EXPECT_EQ(graph_list[0].runtime.last_tick, 0u);
  EXPECT_EQ(graph_list[1].config.name, "G3");
  EXPECT_EQ(graph_list[1].runtime.current_maximum, 30u);
  ASSERT_EQ(alerts::AlertList().Count(), 1);
  EXPECT_EQ(alerts::AlertList()[0].config.name, "Alert 2");
  EXPECT_EQ(alerts::AlertList()[0].runtime.previous_volume, 2u);
  // The deleted graph's tray icon went; G3's follows it to its new place.
  ASSERT_EQ(options.graph_tray_icon_count, 1);
  EXPECT_EQ(options.graph_tray_icons[0], 1);
  // The Options page's own list drops the deleted graph's name too, so that the
  // next Apply cannot give the icon to another graph.
  testing_support::PumpFramework();
  HWND icons = ::GetDlgItem(MainDialog()->Page(0)->Handle(), IDC_GRAPH_ICONS);
  ASSERT_EQ(::SendMessageA(icons, LB_GETCOUNT, 0, 0), 1);
  char icon_name[64] = {};
  ::SendMessageA(icons, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(icon_name));
  EXPECT_STREQ(icon_name, "G3");
  Command(IDC_OPTIONS_APPLY);
  ASSERT_EQ(options.graph_tray_icon_count, 1);
  EXPECT_EQ(options.graph_tray_icons[0], 1);

  // A record added in the dialog comes whole, wherever it is; OK applies and closes.
  copy.filters.Insert(0, FilterWithTotals("D", 400));
  Command(IDOK);
  EXPECT_EQ(MainDialog(), nullptr);
  ASSERT_EQ(live.Count(), 3);
  EXPECT_EQ(live[0].config.name, "D");
  EXPECT_EQ(live[0].period_totals[0].download, 400u);
  EXPECT_EQ(live[1].config.name, "A");
  EXPECT_EQ(live[1].period_totals[0].download, 100u);
  EXPECT_EQ(live[2].period_totals[0].download, 300u);
  alerts::AlertList().Clear();
}

// True when first lies above second among the top-level windows.
bool Above(HWND first, HWND second) {
  for (HWND window = ::GetTopWindow(nullptr); window; window = ::GetWindow(window, GW_HWNDNEXT)) {
    if (window == first) return true;
    if (window == second) return false;
  }
  return false;
}

TEST_F(OptionsDialogTest, ApplyLeavesTheDialogInFrontOfTheGraphWindows) {
  graphs::GraphList()[0].config.enabled = true;
  graphs::GraphList()[0].config.visible = true;
  graphs::RefreshGraphWindows();
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  framework::FrameworkWindow* graph = framework::App().FindWindowById(0);
  ASSERT_NE(graph, nullptr);
  testing_support::PumpFramework();
  ASSERT_TRUE(Above(options::MainDialogHandle(), graph->handle));
  Command(IDC_OPTIONS_APPLY);
  testing_support::PumpFramework();
  EXPECT_TRUE(::IsWindowVisible(graph->handle));
  EXPECT_TRUE(Above(options::MainDialogHandle(), graph->handle));
}

TEST_F(OptionsDialogTest, ApplyWithoutChangesLeavesTheTrayIconsWhereTheyAre) {
  graphs::GraphList()[0].config.enabled = true;
  graphs::GraphList()[0].config.filter_count = 0;
  graphs::RefreshGraphWindows();
  app::Options& options = app::ProgramOptions();
  options.graph_tray_icon_count = 1;
  options.graph_tray_icons[0] = 0;
  graphs::UpdateGraphTrayIcons();
  framework::FrameworkWindow* window = framework::App().FindWindowById(0);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->tray_icon_added);
  const HICON shown = window->tray_icon.Get();
  ASSERT_NE(shown, nullptr);
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  for (int apply = 0; apply < 2; ++apply) {
    Command(IDC_OPTIONS_APPLY);
    // Not taken away and made anew: the same icon, still there.
    EXPECT_TRUE(window->tray_icon_added) << apply;
    EXPECT_EQ(window->tray_icon.Get(), shown) << apply;
  }
  // A changed tray icon setting takes the icons away first: this one goes.
  MainDialog()->Page(0)->Reload();
  ::SendDlgItemMessageA(MainDialog()->Page(0)->Handle(), IDC_GRAPH_ICONS, LB_RESETCONTENT, 0, 0);
  Command(IDC_OPTIONS_APPLY);
  EXPECT_EQ(options.graph_tray_icon_count, 0);
  EXPECT_FALSE(window->tray_icon_added);
}

// The main window's procedure for the tray's notices and the commands they send;
// everything else as for any framework window.
LRESULT CALLBACK TrayMainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == framework::kMsgTrayNotify || message == framework::kMsgCommand)
    return app::MainWindowProc(window, message, wparam, lparam);
  return framework::FrameworkWindowProc(window, message, wparam, lparam);
}

TEST_F(OptionsDialogTest, TrayDoubleClickShowsAndHidesTheGraphsOrOpensTheDialog) {
  framework::Application& app = framework::App();
  ASSERT_GE(app.CreateFrameworkWindow(app::kMainWindowId, TrayMainProc, "Flowtab", 100,
                                      framework::kWindowHidden, 0, 0, 0, 0),
            0);
  HWND main_window = app.FindWindowById(app::kMainWindowId)->handle;
  graphs::GraphList()[0].config.enabled = true;
  graphs::GraphList()[0].config.visible = true;
  graphs::RefreshGraphWindows();
  framework::FrameworkWindow* graph_window = app.FindWindowById(0);
  ASSERT_NE(graph_window, nullptr);
  const auto double_click = [&] {
    ::SendMessageA(main_window, framework::kMsgTrayNotify, app::kMainWindowId, WM_LBUTTONDBLCLK);
  };
  app::ProgramOptions().double_click_action = 1;  // Show/Hide Graphs
  double_click();
  EXPECT_FALSE(graphs::GraphList()[0].config.visible);
  EXPECT_FALSE(::IsWindowVisible(graph_window->handle));
  double_click();
  EXPECT_TRUE(graphs::GraphList()[0].config.visible);
  EXPECT_TRUE(::IsWindowVisible(graph_window->handle));
  EXPECT_EQ(MainDialog(), nullptr);
  app::ProgramOptions().double_click_action = 0;  // Open Main Dialog
  double_click();
  EXPECT_NE(MainDialog(), nullptr);
  EXPECT_TRUE(graphs::GraphList()[0].config.visible);
  MainDialog()->CloseOptionsDialog();
  app.DestroyFrameworkWindow(app::kMainWindowId);
}

TEST_F(OptionsDialogTest, QuitAppliesAnOpenDialogThenEndsTheLoop) {
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  MainDialog()->Copy().filters.Remove(0);
  app::QuitProgram();
  EXPECT_EQ(MainDialog(), nullptr);
  ASSERT_EQ(filters::LiveFilters().Count(), 2);
  EXPECT_EQ(filters::LiveFilters()[0].config.name, "B");
  MSG message;
  EXPECT_TRUE(::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// A rename on a page, as the user makes it: the records of the copy that name the
// renamed one follow at once, and Apply moves the Filter's statistics file, so
// its history stays with it; nothing is left under the old names.
TEST_F(OptionsDialogTest, RenamedRecordsTakeTheirFilesAndReferencesAlong) {
  const std::string directory = framework::Settings().UserDirectory();
  graphs::GraphConfig& shown = graphs::GraphList()[0].config;
  shown.filter_count = 1;
  shown.filters[0].filter_name = "A";
  alerts::Alert alert;
  alert.config.name = "Alert 1";
  alert.config.watched_count = 1;
  alert.config.watched[0].filter_name = "A";
  alert.config.notification_name = "Ring";
  alert.runtime.previous_volume = 77;
  alerts::AlertList().Append(alert);
  alerts::Notification ring;
  ring.name = "Ring";
  alerts::NotificationList().Append(ring);
  app::SaveAll();  // the records' files, as a run before this one left them
  std::vector<uint8_t> history(statistics::kHourRecordBytes);
  statistics::EncodeHourRecord({statistics::MakeHourKey(5, 1, 2, 3), {11, 22}}, history.data());
  const std::string old_statistics = directory + "\\A.sts";
  ASSERT_EQ(base::WriteRawFile(old_statistics, history.data(), history.size()),
            static_cast<int64_t>(history.size()));

  app::OpenMainDialog(1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  options::WorkingCopy& copy = MainDialog()->Copy();
  const auto rename = [](int page_index, int list_id, int button, const char* typed) {
    // Shown first: a page is made when it is first shown.
    MainDialog()->SelectPage(page_index);
    HWND page = MainDialog()->Page(page_index)->Handle();
    ::SendDlgItemMessageA(page, list_id, LB_SETSEL, TRUE, 0);
    ::SendDlgItemMessageA(page, list_id, LB_SETCURSEL, 0, 0);
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(list_id, LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(::GetDlgItem(page, list_id)));
    testing_support::ModalDriver driver({{"Name", [typed](HWND dialog) {
                                            ::SetDlgItemTextA(dialog, IDC_NAME_TEXT, typed);
                                            ::SendMessageA(dialog, WM_COMMAND,
                                                           MAKEWPARAM(IDOK, BN_CLICKED), 0);
                                          }}});
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(page, button)));
    EXPECT_TRUE(driver.AllDone()) << typed;
  };
  // The Graphs page shows G1, whose list holds A, and is hidden when A is renamed;
  // neither hiding nor the Apply made from another page may write A back.
  for (int i = 0; i < copy.graphs.Count(); ++i) copy.graphs[i].config.selected = i == 0;
  MainDialog()->SelectPage(2);
  ::SendMessageA(MainDialog()->Page(2)->Handle(), app::kMsgRefreshPages, 0, 0);
  testing_support::PumpFramework();
  HWND graph_filters = ::GetDlgItem(MainDialog()->Page(2)->Handle(), IDC_GRAPH_FILTER_LIST);
  ASSERT_EQ(::SendMessageA(graph_filters, LB_GETCOUNT, 0, 0), 1);
  rename(1, IDC_FILTER_LIST, IDC_FILTER_RENAME, "Home");
  EXPECT_EQ(copy.filters[0].config.name, "Home");
  EXPECT_EQ(copy.graphs[0].config.filters[0].filter_name, "Home");
  EXPECT_EQ(copy.alerts[0].config.watched[0].filter_name, "Home");
  rename(7, IDC_NOTIFICATION_LIST, IDC_NOTIFICATION_RENAME, "Bell");
  EXPECT_EQ(copy.alerts[0].config.notification_name, "Bell");
  // A graph and an alert too; the graph's Filters and the alert's notification
  // stay as they are.
  const std::string first_graph = copy.graphs[0].config.name;
  rename(2, IDC_GRAPH_LIST, IDC_GRAPH_RENAME, "Uplink");
  EXPECT_EQ(copy.graphs[0].config.name, "Uplink");
  EXPECT_EQ(copy.graphs[0].config.filters[0].filter_name, "Home");
  rename(6, IDC_ALERT_LIST, IDC_ALERT_RENAME, "Quota");
  EXPECT_EQ(copy.alerts[0].config.name, "Quota");
  EXPECT_EQ(copy.alerts[0].config.notification_name, "Bell");
  MainDialog()->SelectPage(1);
  testing_support::PumpFramework();

  Command(IDC_OPTIONS_APPLY);
  EXPECT_EQ(filters::LiveFilters()[0].config.name, "Home");
  EXPECT_EQ(graphs::GraphList()[0].config.filters[0].filter_name, "Home");
  ASSERT_EQ(alerts::AlertList().Count(), 1);
  EXPECT_EQ(alerts::AlertList()[0].config.watched[0].filter_name, "Home");
  EXPECT_EQ(alerts::AlertList()[0].config.notification_name, "Bell");
  EXPECT_EQ(alerts::AlertList()[0].runtime.previous_volume, 77u);  // no reset for a name
  EXPECT_FALSE(platform::FileExists(old_statistics));
  EXPECT_FALSE(platform::FileExists(directory + "\\A.flt"));
  EXPECT_FALSE(platform::FileExists(directory + "\\Ring.ntf"));
  EXPECT_TRUE(platform::FileExists(directory + "\\Home.flt"));
  EXPECT_TRUE(platform::FileExists(directory + "\\Bell.ntf"));
  EXPECT_EQ(graphs::GraphList()[0].config.name, "Uplink");
  EXPECT_EQ(alerts::AlertList()[0].config.name, "Quota");
  EXPECT_FALSE(platform::FileExists(directory + "\\" + first_graph + ".gph"));
  EXPECT_FALSE(platform::FileExists(directory + "\\Alert 1.alt"));
  EXPECT_TRUE(platform::FileExists(directory + "\\Uplink.gph"));
  EXPECT_TRUE(platform::FileExists(directory + "\\Quota.alt"));
  // The history is there, beside the running hour the save wrote into the file.
  std::vector<uint8_t> moved(4 * statistics::kHourRecordBytes);
  const int64_t got =
      base::ReadRawFile(directory + "\\Home.sts", moved.data(), static_cast<int64_t>(moved.size()));
  moved.resize(got > 0 ? static_cast<size_t>(got) : 0);
  EXPECT_NE(std::search(moved.begin(), moved.end(), history.begin(), history.end()), moved.end());
  MainDialog()->CloseOptionsDialog();
  alerts::AlertList().Clear();
  alerts::NotificationList().Clear();
}

TEST_F(OptionsDialogTest, CancelDropsTheEdits) {
  app::OpenMainDialog(2, -1);
  ASSERT_NE(MainDialog(), nullptr);
  MainDialog()->Copy().filters.Clear();
  MainDialog()->Copy().graphs[1].config.name = "Renamed";
  Command(IDCANCEL);
  EXPECT_EQ(MainDialog(), nullptr);
  EXPECT_EQ(filters::LiveFilters().Count(), 3);
  EXPECT_EQ(graphs::GraphList()[1].config.name, "G2");
  EXPECT_EQ(app::ProgramOptions().last_page, 2);
}

TEST_F(OptionsDialogTest, OpeningFromAGraphMarksItAndItsFilters) {
  graphs::GraphList()[1].config.filter_count = 1;
  graphs::GraphList()[1].config.filters[0].filter_name = "C";
  graphs::GraphList()[1].config.filters[0].filter_index = 2;
  app::OpenMainDialog(-1, 1);
  ASSERT_NE(MainDialog(), nullptr);
  options::WorkingCopy& copy = MainDialog()->Copy();
  // Marked in the live lists before the copy was taken.
  EXPECT_EQ(copy.filters[2].config.selected_filters, 1);
  EXPECT_EQ(copy.filters[0].config.selected_statistics, 0);
  EXPECT_TRUE(copy.graphs[1].config.selected);
  // With the dialog open, the marks go into its copy.
  app::OpenMainDialog(-1, 0);
  EXPECT_EQ(copy.filters[2].config.selected_filters, 0);
  EXPECT_TRUE(copy.graphs[0].config.selected);
  EXPECT_FALSE(copy.graphs[1].config.selected);
}

}  // namespace
