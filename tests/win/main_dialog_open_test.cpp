// How long the main dialog takes to open under Wine, on each page and on the
// Statistics page over ten years of hours, with the windows it made; printed as
// lines that tools/run-benchmarks picks up ("dialog op=..."), never asserted.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "alerts/alert_list.h"
#include "app/main_window.h"
#include "app/options_record.h"
#include "base/local_time.h"
#include "filters/filter_matching.h"
#include "framework/application.h"
#include "framework/settings_store.h"
#include "graphs/graph_list.h"
#include "options/options_dialog.h"
#include "options/options_ids.h"
#include "statistics/statistics_file.h"
#include "statistics/statistics_page.h"
#include "statistics/statistics_page_ids.h"
#include "win_test_support.h"

namespace {

using options::MainDialog;

constexpr double kOpenTargetMs = 150;
constexpr double kTenYearsTargetMs = 200;
constexpr int kTenYearsOfHours = 87600;
constexpr int kRounds = 3;

const char* const kPageNames[options::kPageCount] = {"options",    "filters",      "graphs",
                                                     "statistics", "details",      "stopwatch",
                                                     "alerts",     "notifications"};

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

int WindowsIn(HWND window) {
  int count = 0;
  ::EnumChildWindows(window, CountWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

struct Opening {
  double ms = 0;
  int windows = 0;
};

// The quickest of a few openings on page, each closed again: the time from the
// request to the dialog drawn on the screen.
Opening OpenOn(int page) {
  Opening best;
  for (int round = 0; round < kRounds; ++round) {
    app::ProgramOptions().last_page = static_cast<uint16_t>(page);
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    app::OpenMainDialog(-1, -1);
    HWND dialog = options::MainDialogHandle();
    if (!dialog) return best;
    ::RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    ::QueryPerformanceCounter(&end);
    const double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                      static_cast<double>(frequency.QuadPart);
    if (round == 0 || ms < best.ms) best.ms = ms;
    best.windows = WindowsIn(dialog);
    MainDialog()->CloseOptionsDialog();
    testing_support::PumpFramework(1, 0);
  }
  return best;
}

void Print(const char* what, const Opening& opening, double target_ms) {
  std::printf("dialog op=Open_%s_wine ms=%.1f target_ms=%.0f ratio=%.2f windows=%d\n", what,
              opening.ms, target_ms, opening.ms / target_ms, opening.windows);
}

void WriteTenYears(const std::string& path) {
  using namespace statistics;
  std::string bytes(static_cast<size_t>(kTenYearsOfHours - 1) * kHourRecordBytes, '\0');
  HourKey key = CurrentHourKey();
  for (int i = kTenYearsOfHours - 2; i >= 0; --i) {
    key = AddToKey(key, 0, 0, 0, -1);
    const HourRecord record{key, {static_cast<uint64_t>(i % 541), static_cast<uint64_t>(i) * 7}};
    EncodeHourRecord(record, reinterpret_cast<uint8_t*>(bytes.data()) + i * kHourRecordBytes);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(MainDialogOpenTest, EachPageAndTenYearsOfHours) {
  ASSERT_EQ(testing_support::StartApplication(), 0);
  app::RegisterProgramCommands();
  base::RefreshTimeSnapshot();
  statistics::ResetStatisticsKeys();
  app::ProgramOptions() = app::Options();
  app::ProgramOptions().show_tray_icon = false;
  filters::LiveFilters().Clear();
  for (const char* name : {"LAN", "Internet", "Web"})
    filters::LiveFilters().Append(filters::NewFilterTemplate(name));
  graphs::GraphList().Clear();
  for (const char* name : {"Graph 1", "Graph 2"}) {
    graphs::Graph graph;
    graph.config.name = name;
    graph.config.enabled = false;  // the dialog is measured, not graph windows
    graphs::GraphList().Append(graph);
  }
  alerts::AlertList().Clear();
  alerts::NotificationList().Clear();

  for (int page = 0; page < options::kPageCount; ++page)
    Print(kPageNames[page], OpenOn(page), kOpenTargetMs);

  // One Filter with ten years of hours, on the Hourly tab (the page keeps its tab
  // while the program runs).
  const std::string directory = framework::Settings().UserDirectory();
  ::CreateDirectoryA(directory.c_str(), nullptr);
  filters::Filter years = filters::NewFilterTemplate("Ten years");
  years.config.selected_statistics = 1;
  const std::string path = statistics::StatisticsFilePath(directory, "Ten years");
  WriteTenYears(path);
  filters::LiveFilters().Clear();
  filters::LiveFilters().Append(years);
  app::ProgramOptions().last_page = 3;
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  HWND statistics_page = MainDialog()->Page(3)->Handle();
  HWND periods = ::GetDlgItem(statistics_page, IDC_STATISTICS_PERIODS);
  ::SendMessageA(periods, TCM_SETCURSEL, 0, 0);
  NMHDR notice{periods, static_cast<UINT_PTR>(IDC_STATISTICS_PERIODS),
               static_cast<UINT>(TCN_SELCHANGE)};
  ::SendMessageA(statistics_page, WM_NOTIFY, IDC_STATISTICS_PERIODS,
                 reinterpret_cast<LPARAM>(&notice));
  MainDialog()->CloseOptionsDialog();
  const Opening ten_years = OpenOn(3);
  Print("statistics_87600_hours", ten_years, kTenYearsTargetMs);
  // It did show the ten years: the last opening's table has a row for each hour.
  app::OpenMainDialog(-1, -1);
  ASSERT_NE(MainDialog(), nullptr);
  auto* shown = static_cast<statistics::StatisticsPage*>(MainDialog()->Page(3));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Rows().RowCount(), kTenYearsOfHours);
  MainDialog()->CloseOptionsDialog();

  ::DeleteFileA(path.c_str());
  filters::LiveFilters().Clear();
  graphs::GraphList().Clear();
  app::ProgramOptions() = app::Options();
  statistics::ResetStatisticsKeys();
  testing_support::PumpFramework();
}

}  // namespace
