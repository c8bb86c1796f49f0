// Graph windows and graph tray icons under Wine: made from the graph list,
// placed, made transparent, hidden and shown by their commands, sampled and
// painted on the tick, and the tray icon's picture read back.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <vector>

#include "app/main_window.h"
#include "app/options_record.h"
#include "filters/filter_matching.h"
#include "framework/application.h"
#include "framework/settings_store.h"
#include "graphs/graph_list.h"
#include "graphs/graph_tray.h"
#include "graphs/graph_window.h"
#include "win_test_support.h"

namespace {

using framework::App;
using graphs::GraphList;

void Pump() {
  testing_support::PumpFramework(4, 20);
}

framework::FrameworkWindow* WindowOf(uint16_t id) {
  return App().FindWindowById(id);
}

class GraphWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing_support::StartApplication(), 0);
    filters::LiveFilters().Clear();
    filters::LiveFilters().Append(filters::NewFilterTemplate("Traffic"));
    GraphList().Clear();
    for (const char* name : {"First", "Second"}) {
      graphs::Graph graph;
      graph.config.name = name;
      graph.config.filter_count = 1;
      graph.config.filters[0].filter_name = "Traffic";
      graph.config.v_grid_interval = 0;  // no line may stand where a test looks
      GraphList().Append(graph);
    }
    // Placements of earlier runs of the same ids must not move the windows.
    for (uint16_t id : {0, 1})
      ::DeleteFileA(
          (framework::Settings().UserDirectory() + "\\Win" + std::to_string(id) + ".dcf").c_str());
  }
  void TearDown() override {
    GraphList().Clear();
    graphs::RefreshGraphWindows();
    filters::LiveFilters().Clear();
    app::ProgramOptions() = app::Options();
    Pump();
  }
};

RECT WindowRect(uint16_t id) {
  RECT rect{};
  ::GetWindowRect(WindowOf(id)->handle, &rect);
  return rect;
}

TEST_F(GraphWindowTest, WindowsFollowTheGraphListAndKeepTheirPlace) {
  graphs::RefreshGraphWindows();
  Pump();
  ASSERT_NE(WindowOf(0), nullptr);
  ASSERT_NE(WindowOf(1), nullptr);
  // Cascaded by index, 220 x 260, a small caption and no taskbar button.
  RECT second = WindowRect(1);
  EXPECT_EQ(second.left, 160);
  EXPECT_EQ(second.top, 160);
  EXPECT_EQ(second.right - second.left, 220);
  EXPECT_EQ(second.bottom - second.top, 260);
  EXPECT_TRUE(::GetWindowLongPtrA(WindowOf(1)->handle, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  char title[64] = {};
  ::GetWindowTextA(WindowOf(1)->handle, title, sizeof(title));
  EXPECT_STREQ(title, "Second");
  EXPECT_TRUE(::IsWindowVisible(WindowOf(0)->handle));
  // The layout gave the plot its width, which sampling and the tray icon use.
  EXPECT_GT(GraphList()[0].runtime.plot_rect.right - GraphList()[0].runtime.plot_rect.left, 150);

  // Moved, then gone with its graph disabled: the place is in its "Win" file
  // and a new window opens there.
  ::SetWindowPos(WindowOf(0)->handle, nullptr, 300, 210, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Pump();
  ASSERT_EQ(WindowRect(0).left, 300);
  ASSERT_EQ(WindowOf(0)->normal.left, 300);
  GraphList()[0].config.enabled = false;
  graphs::RefreshGraphWindows();
  EXPECT_EQ(WindowOf(0), nullptr);
  uint8_t image[framework::kWindowRecordBytes] = {};
  ASSERT_EQ(framework::Settings().Read("Win", 0, image, framework::kWindowRecordBytes),
            framework::kWindowRecordBytes);
  framework::WindowRecord record = framework::DecodeWindowRecord(image);
  EXPECT_EQ(record.left, 300);
  EXPECT_EQ(record.top, 210);
  GraphList()[0].config.enabled = true;
  graphs::RefreshGraphWindows();
  ASSERT_NE(WindowOf(0), nullptr);
  // Unless the framework's layout changed in this run, which sets every window
  // back to its default place.
  EXPECT_EQ(WindowRect(0).left, App().LayoutChanged() ? 100 : 300);

  // A deleted graph takes its window along.
  GraphList().Remove(1);
  graphs::RefreshGraphWindows();
  EXPECT_EQ(WindowOf(1), nullptr);
  EXPECT_NE(WindowOf(0), nullptr);
}

TEST_F(GraphWindowTest, TransparencyIsSetAndRemoved) {
  GraphList()[0].config.transparency = 50;
  graphs::RefreshGraphWindows();
  HWND window = WindowOf(0)->handle;
  ASSERT_TRUE(::GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_LAYERED);
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(::GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 127);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
  // Restyling the window (here: Show on Taskbar) keeps it transparent.
  ::SendMessageA(window, framework::kMsgCommand, 0xF111, 0);
  EXPECT_TRUE(::GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_LAYERED);
  GraphList()[0].config.transparency = 0;
  graphs::RefreshGraphWindows();
  EXPECT_FALSE(::GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_LAYERED);
}

TEST_F(GraphWindowTest, HideShowAndCloseChangeOnlyVisibility) {
  graphs::RefreshGraphWindows();
  HWND window = WindowOf(0)->handle;
  // Hide from the window's menu, Show from its tray icon's menu: the rows send
  // these commands to the window.
  ::SendMessageA(window, framework::kMsgCommand, app::kCmdHide, 0);
  EXPECT_FALSE(GraphList()[0].config.visible);
  EXPECT_FALSE(::IsWindowVisible(window));
  EXPECT_TRUE(::IsWindowVisible(WindowOf(1)->handle)) << "only its own graph";
  ::SendMessageA(window, framework::kMsgCommand, app::kCmdShow, 0);
  EXPECT_TRUE(GraphList()[0].config.visible);
  EXPECT_TRUE(::IsWindowVisible(window));
  ::SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(GraphList()[0].config.visible);
  EXPECT_FALSE(::IsWindowVisible(window));
  EXPECT_EQ(WindowOf(0)->handle, window) << "closing hides, it does not destroy";
  // Dragging anywhere moves the window; its bottom-right corner sizes it.
  ::SendMessageA(window, framework::kMsgCommand, app::kCmdShow, 0);
  RECT client;
  ::GetClientRect(window, &client);
  POINT middle{client.right / 2, client.bottom / 2};
  POINT corner{client.right - 3, client.bottom - 3};
  ::ClientToScreen(window, &middle);
  ::ClientToScreen(window, &corner);
  EXPECT_EQ(::SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(middle.x, middle.y)), HTCAPTION);
  EXPECT_EQ(::SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTBOTTOMRIGHT);
}

COLORREF PixelAt(HWND window, int x, int y) {
  HDC dc = ::GetDC(window);
  COLORREF colour = ::GetPixel(dc, x, y);
  ::ReleaseDC(window, dc);
  return colour;
}

TEST_F(GraphWindowTest, TheTickSamplesAndTheBarsScrollLeft) {
  graphs::RefreshGraphWindows();
  HWND window = WindowOf(0)->handle;
  ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  auto& counter = filters::LiveFilters()[0].shared->hour_counter;
  ::SendMessageA(window, WM_TIMER, 0, 0);  // the reference
  ::Sleep(100);
  counter.Store({0, 5000});
  ::SendMessageA(window, WM_TIMER, 0, 0);
  const graphs::Graph& graph = GraphList()[0];
  const graphs::RateSample& newest = graph.runtime.history[graph.runtime.history_index];
  EXPECT_EQ(newest.upload, 0u);
  EXPECT_GT(newest.download, 5000u) << "5000 bytes in about 0.1 s";
  EXPECT_EQ(graph.runtime.current_maximum, 8 * newest.download);
  ::UpdateWindow(window);
  const graphs::GraphRect plot = graph.runtime.plot_rect;
  // The newest column is a download bar of the full height; the one beside it
  // is background.
  EXPECT_EQ(PixelAt(window, plot.right - 1, plot.top + 1), graph.config.download_color);
  EXPECT_EQ(PixelAt(window, plot.right - 2, plot.top + 1), graph.config.background_color);
  // A quiet sample at the same maximum scrolls the bar one column left.
  ::Sleep(50);
  ::SendMessageA(window, WM_TIMER, 0, 0);
  ::UpdateWindow(window);
  EXPECT_EQ(PixelAt(window, plot.right - 2, plot.top + 1), graph.config.download_color);
  EXPECT_EQ(PixelAt(window, plot.right - 1, plot.top + 1), graph.config.background_color);
  // Clear empties the picture.
  graphs::ClearGraph(0);
  ::UpdateWindow(window);
  EXPECT_EQ(PixelAt(window, plot.right - 2, plot.top + 1), graph.config.background_color);
}

// The colour of icon pixel (x, y), y counted from the top.
COLORREF IconPixel(HICON icon, int x, int y) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return CLR_INVALID;
  BITMAPINFO bitmap{};
  bitmap.bmiHeader.biSize = sizeof(bitmap.bmiHeader);
  bitmap.bmiHeader.biWidth = 16;
  bitmap.bmiHeader.biHeight = -16;
  bitmap.bmiHeader.biPlanes = 1;
  bitmap.bmiHeader.biBitCount = 32;
  bitmap.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(256);
  HDC dc = ::GetDC(nullptr);
  int rows = ::GetDIBits(dc, info.hbmColor, 0, 16, pixels.data(), &bitmap, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  if (rows != 16) return CLR_INVALID;
  uint32_t bgrx = pixels[static_cast<size_t>(y) * 16 + x];
  return RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF);
}

TEST_F(GraphWindowTest, TrayIconsDrawTheNewestRatesAndComeBackAfterRemoval) {
  app::Options& options = app::ProgramOptions();
  options.graph_tray_icon_count = 2;
  options.graph_tray_icons[0] = 1;
  options.graph_tray_icons[1] = 7;  // no such graph: skipped
  GraphList()[1].config.scale_kind = graphs::kScaleCustomSpeed;
  GraphList()[1].config.custom_speed = 8 * 1400;
  graphs::RefreshGraphWindows();
  graphs::Graph& graph = GraphList()[1];
  graph.runtime.history[graph.runtime.history_index] = {700, 1400};
  graphs::UpdateGraphTrayIcons();
  framework::FrameworkWindow* window = WindowOf(1);
  ASSERT_TRUE(window->tray_icon.Get());
  EXPECT_TRUE(window->tray_icon_added);
  EXPECT_EQ(WindowOf(0)->tray_icon.Get(), nullptr) << "not in the list";
  EXPECT_STREQ(window->tray_tip, ("Second:\n" + graph.runtime.rate_text).c_str());
  HICON icon = window->tray_icon.Get();
  EXPECT_EQ(IconPixel(icon, 0, 0), graph.config.tray_frame_color);
  EXPECT_EQ(IconPixel(icon, 5, 5), graph.config.tray_background_color);
  // The newest column, x = 14: the shared part at the bottom, download above.
  EXPECT_EQ(IconPixel(icon, 14, 14), graph.config.both_color);
  EXPECT_EQ(IconPixel(icon, 14, 1), graph.config.download_color);
  EXPECT_EQ(IconPixel(icon, 13, 14), graph.config.tray_background_color);

  // An unchanged picture is left as it is; a changed one is a new icon, and the
  // one before is destroyed.
  graphs::UpdateGraphTrayIcons();
  EXPECT_EQ(window->tray_icon.Get(), icon);
  graph.runtime.history[graph.runtime.history_index] = {1400, 1400};
  graphs::UpdateGraphTrayIcons();
  ASSERT_NE(window->tray_icon.Get(), icon);
  ICONINFO gone{};
  EXPECT_FALSE(::GetIconInfo(icon, &gone)) << "the old icon is destroyed";
  EXPECT_EQ(IconPixel(window->tray_icon.Get(), 14, 1), graph.config.both_color);

  // Removed behind the program's back, as when the taskbar is made anew: once
  // told, the next refresh finds modifying fails and adds the icon again.
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof(data);
  data.hWnd = window->handle;
  data.uID = window->id;
  ASSERT_TRUE(::Shell_NotifyIconA(NIM_DELETE, &data));
  graphs::ForgetShownTrayIcons();
  graphs::UpdateGraphTrayIcons();
  EXPECT_TRUE(::Shell_NotifyIconA(NIM_MODIFY, &data)) << "it is there again";
}

}  // namespace
