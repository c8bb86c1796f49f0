#include "graphs/graph_window.h"

#include <windowsx.h>

#include <optional>
#include <string>
#include <utility>

#include "app/main_window.h"
#include "base/volume_format.h"
#include "filters/filter_matching.h"
#include "framework/offscreen_surface.h"
#include "graphs/graph_list.h"
#include "graphs/graph_painter.h"
#include "graphs/graph_picture.h"
#include "graphs/graph_sampling.h"
#include "platform/platform.h"

namespace graphs {
namespace {

using framework::App;
using framework::Application;
using framework::FrameworkWindow;

constexpr int kSizingCorner = 16;
constexpr int kMinimumSize = 20;
constexpr int kMaxTransparency = 90;
// Commands of the framework's own window menu, which it runs itself.
constexpr uint16_t kFirstFrameworkCommand = 0xF000;

// What a graph window keeps between paints: the picture and the fitted fonts.
struct GraphWindowState {
  framework::OffscreenSurface surface;
  GraphFonts fonts;
};

// Messages sent while the window is being created come before RefreshGraphWindows has attached the
// state, so painting and layout check the result for null.
GraphWindowState* StateOf(const FrameworkWindow& window) {
  return static_cast<GraphWindowState*>(window.program_data);
}

// The client point under the mouse pointer when the pointer is over this window.
std::optional<std::pair<int, int>> HoverPoint(HWND window) {
  POINT point;
  if (!::GetCursorPos(&point) || ::WindowFromPoint(point) != window) return std::nullopt;
  ::ScreenToClient(window, &point);
  return std::pair{static_cast<int>(point.x), static_cast<int>(point.y)};
}

void Paint(HWND handle, FrameworkWindow& window, Graph& graph) {
  GraphWindowState* state = StateOf(window);
  PAINTSTRUCT ps;
  HDC target = ::BeginPaint(handle, &ps);
  if (!target) return;
  RECT client;
  ::GetClientRect(handle, &client);
  // When no surface can be had, the picture is drawn straight into the window instead.
  HDC surface = state ? state->surface.Prepare(target, client.right, client.bottom) : nullptr;
  // Without state nothing is drawn, but BeginPaint and EndPaint still mark the area as painted, so
  // that WM_PAINT does not come again and again.
  if (state) {
    HDC dc = surface ? surface : target;
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
    PaintGraph(dc, graph, state->fonts, ps.rcPaint, HoverPoint(handle));
    ::RestoreDC(dc, saved);
    if (surface) state->surface.CopyTo(target, ps.rcPaint);
  }
  ::EndPaint(handle, &ps);
}

// Fits the font to the client width, then lays the bands out; also while the
// window is hidden, so that sampling knows the plot's width.
void LayoutGraphWindow(FrameworkWindow& window, Graph& graph) {
  GraphWindowState* state = StateOf(window);
  // Without state there is nowhere to keep the fonts. RefreshGraphWindows calls Relayout once it
  // has attached the state.
  if (!state) return;
  RECT client;
  ::GetClientRect(window.handle, &client);
  LayoutGraph(graph, client.right, client.bottom, state->fonts);
  ::InvalidateRect(window.handle, nullptr, FALSE);
}

void RepaintAfterSample(HWND handle, Graph& graph, GraphRepaint repaint) {
  // A hidden window paints in full when it shows again.
  if (repaint == GraphRepaint::kNone || !::IsWindowVisible(handle)) return;
  GraphRuntime& r = graph.runtime;
  const RECT plot = ToRect(r.plot_rect);
  // An empty plot has nothing to scroll, so it is treated as a full repaint.
  if (repaint == GraphRepaint::kFull || plot.right <= plot.left || plot.bottom <= plot.top) {
    ::InvalidateRect(handle, nullptr, FALSE);
    return;
  }
  // The picture moves one column left; only the new column draws, and a band
  // only when its text changed (the paint composes the same texts again).
  ::ScrollWindowEx(handle, -1, 0, &plot, &plot, nullptr, nullptr, SW_INVALIDATE);
  if (graph.config.text_position != 0) {
    // This has to be a copy, since ComposeRateText writes the new text over r.rate_text.
    const std::string shown = r.rate_text;
    if (ComposeRateText(graph) != shown) {
      const RECT text = ToRect(r.text_rect);
      ::InvalidateRect(handle, &text, FALSE);
    }
  }
  if (graph.config.max_label_position != 0) {
    const std::string shown = r.label_text;
    uint64_t maximum = ScaleMaximum(graph);
    // With the pointer over the window the label band is repainted at every sample without
    // composing the text here. The comparison is thus made only without a hover point.
    const std::optional<std::pair<int, int>> hover = HoverPoint(handle);
    // Under the pointer the reading's time moves with the scroll.
    if (hover || ComposeLabelText(graph, maximum, hover, platform::CalendarSeconds(),
                                  base::ProgramNumberFormat()) != shown) {
      const RECT label = ToRect(r.label_rect);
      ::InvalidateRect(handle, &label, FALSE);
    }
  }
}

void OpenGraphMenu(FrameworkWindow& window, POINT point) {
  App().OpenPopupMenu(app::kMenuGraphWindow, point, &window);
}

// Only the setting changes here; RefreshGraphWindows then reads it and shows or hides the window.
void SetVisible(Graph& graph, bool visible) {
  graph.config.visible = visible;
  RefreshGraphWindows();
}

// The graph is null when the window's id is no index into the list, so the cases check it before
// use. A case that returns has dealt with the message; one that breaks passes it on to the
// framework's window procedure at the end.
LRESULT HandleGraphMessage(FrameworkWindow& window, UINT message, WPARAM wparam, LPARAM lparam) {
  Application& app = App();
  HWND handle = window.handle;
  Graph* graph = GraphOfWindow(window.id);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // every pixel is painted
    case WM_PAINT:
      if (!graph) break;
      Paint(handle, window, *graph);
      return 0;
    case WM_CLOSE:
      // Closing hides: the window lives on, sampling, while the graph is enabled.
      if (graph) graph->config.visible = false;
      // The setting is already cleared here, so a later refresh will not show the window again.
      framework::FrameworkWindowProc(handle, message, wparam, lparam);
      ::ShowWindow(handle, SW_HIDE);
      return 0;
    case WM_NCHITTEST: {
      // The whole client area is the caption, except the sizing corner.
      POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ::ScreenToClient(handle, &point);
      RECT client;
      ::GetClientRect(handle, &client);
      // Borders and title are left to the framework.
      if (!::PtInRect(&client, point)) break;
      // In a client area of 200 x 240 the sizing corner is x above 184 and y above 224.
      if (point.x > client.right - kSizingCorner && point.y > client.bottom - kSizingCorner)
        return HTBOTTOMRIGHT;
      return HTCAPTION;
    }
    // Since the client area passes for the caption, mouse moves over it arrive as non-client ones.
    // The label band is repainted because its reading depends on the pointer.
    case WM_NCMOUSEMOVE:
      if (graph && graph->config.max_label_position != 0) {
        const RECT label = ToRect(graph->runtime.label_rect);
        ::InvalidateRect(handle, &label, FALSE);
      }
      break;
    case WM_NCLBUTTONDBLCLK:
      // Not the caption's maximising: the main dialog, with this graph chosen.
      if (graph) app::OpenMainDialog(-1, window.id);
      return 0;
    case WM_TIMER:
      // Only timer 0 samples; other timers go to the framework.
      if (wparam != 0 || !graph) break;
      {
        SampleOutcome outcome =
            SampleGraph(*graph, filters::LiveFilters(), platform::CalendarSeconds(),
                        static_cast<uint32_t>(platform::TickMilliseconds()));
        // Showing or hiding comes before the repaint, which does nothing for a hidden window.
        if (outcome.visibility == GraphVisibility::kShow)
          ::ShowWindow(handle, SW_SHOWNOACTIVATE);
        else if (outcome.visibility == GraphVisibility::kHide)
          ::ShowWindow(handle, SW_HIDE);
        RepaintAfterSample(handle, *graph, outcome.repaint);
      }
      return 0;
    case framework::kMsgResized:
      if (graph) LayoutGraphWindow(window, *graph);
      return 0;
    case framework::kMsgContextMenu: {
      if (app.IsModal()) return 0;
      POINT cursor;
      ::GetCursorPos(&cursor);
      OpenGraphMenu(window, cursor);
      return 0;
    }
    // Opened from the keyboard, the menu goes to the client area's top left corner instead of the
    // pointer.
    case framework::kMsgAltReleased: {
      if (app.IsModal()) break;
      POINT corner{0, 0};
      ::ClientToScreen(handle, &corner);
      OpenGraphMenu(window, corner);
      return 0;
    }
    case framework::kMsgPopupOpening:
      // The Window entry of the graph menu opens the framework's window menu.
      if (LOWORD(wparam) == app::kCmdWindow)
        return framework::FrameworkWindowProc(handle, message, framework::kWindowMenuId, lparam);
      break;
    case framework::kMsgCommand: {
      if (app.IsModal()) break;
      const uint16_t command = LOWORD(wparam);
      if (command == app::kCmdShow || command == app::kCmdHide) {
        if (graph) SetVisible(*graph, command == app::kCmdShow);
        return 0;
      }
      if (command >= kFirstFrameworkCommand) break;
      // The rest is the main window's, told which graph it comes from.
      if (HWND main = app::MainWindowHandle())
        return ::SendMessageA(main, framework::kMsgCommand, wparam,
                              reinterpret_cast<LPARAM>(handle));
      return 0;
    }
    case framework::kMsgTrayNotify:
      if (HWND main = app::MainWindowHandle()) return ::SendMessageA(main, message, wparam, lparam);
      return 0;
    case framework::kMsgIdentify:
      // The running record names the framework window with the lowest id, a
      // graph window once there is one; a second start must still reach the
      // main window, which saves and then answers.
      if (HWND main = app::MainWindowHandle()) return ::SendMessageA(main, message, wparam, lparam);
      break;
    case framework::kMsgOpenManual:
      app.ShowHelp("Flowtab.chm", nullptr);
      return 0;
    case framework::kMsgStylesChanged:
      // A new extended style drops the layered one.
      if (graph) ApplyTransparency(handle, graph->config.transparency);
      break;
    // The last point at which the state can be freed; surface and fonts go with it. The pointer is
    // cleared so that StateOf gives null from then on.
    case WM_NCDESTROY:
      delete StateOf(window);
      window.program_data = nullptr;
      break;
    default:
      break;
  }
  return framework::FrameworkWindowProc(handle, message, wparam, lparam);
}

}  // namespace

// HandleGraphMessage looks the graph up anew for each message instead of keeping the pointer,
// because the list may change between two of them.
Graph* GraphOfWindow(uint16_t window_id) {
  base::GrowableArray<Graph>& list = GraphList();
  return window_id < list.Count() ? &list[window_id] : nullptr;
}

void ApplyTransparency(HWND window, int percent) {
  // Layered windows came with Windows 2000.
  if (App().OsBits() < 16) return;
  using SetLayeredFunction = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
  // Looked up at run time, once, because a direct import would keep the program from starting on a
  // Windows without this function.
  static const SetLayeredFunction set_layered = platform::ProcAddress<SetLayeredFunction>(
      ::GetModuleHandleA("user32.dll"), "SetLayeredWindowAttributes");
  const LONG_PTR ex_style = ::GetWindowLongPtrA(window, GWL_EXSTYLE);
  if (percent != 0) {
    if (!set_layered) return;
    // Above 90 % the window could no longer be found on the screen.
    if (percent < 0 || percent > kMaxTransparency) percent = kMaxTransparency;
    ::SetWindowLongPtrA(window, GWL_EXSTYLE, ex_style | WS_EX_LAYERED);
    // The alpha is the opaque share of 255, rounded down: 30 % gives 178 and 90 % gives 25. The
    // layered style has to be set before this call.
    set_layered(window, 0, static_cast<BYTE>((100 - percent) * 255 / 100), LWA_ALPHA);
    return;
  }
  if (ex_style & WS_EX_LAYERED) ::SetWindowLongPtrA(window, GWL_EXSTYLE, ex_style & ~WS_EX_LAYERED);
  ::RedrawWindow(window, nullptr, nullptr,
                 RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
}

void RefreshGraphWindows() {
  Application& app = App();
  base::GrowableArray<Graph>& list = GraphList();
  ResolveGraphFilters(list, filters::LiveFilters());
  // Window ids are graph indices, so the loop stops short of the main window's own id; a graph
  // from there on gets no window.
  for (int i = 0; i < list.Count() && i < app::kMainWindowId; ++i) {
    Graph& graph = list[i];
    const uint16_t id = static_cast<uint16_t>(i);
    FrameworkWindow* window = app.FindWindowById(id);
    if (window) {
      ::SetWindowTextA(window->handle, graph.config.name.c_str());
      if (graph.config.visible) {
        ::ShowWindow(window->handle, SW_SHOWNOACTIVATE);
        ::SetWindowPos(window->handle, HWND_TOP, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      } else {
        ::ShowWindow(window->handle, SW_HIDE);
      }
      window->Relayout();
    } else if (graph.config.enabled) {
      // New windows are staggered: graph 0 opens at 100, 100 and graph 2 at 220, 220.
      const int place = 100 + 60 * i;
      if (app.CreateFrameworkWindow(id, GraphWindowProc, graph.config.name.c_str(),
                                    kGraphWindowIcon, kGraphWindowFlags, place, place,
                                    kGraphWindowWidth, kGraphWindowHeight) < 0)
        continue;  // no window until the next refresh tries again
      window = app.FindWindowById(id);
      // Attached before Relayout, as LayoutGraphWindow does nothing without it.
      window->program_data = new GraphWindowState();
      window->SetMinimumSize(kMinimumSize, kMinimumSize);
      window->Relayout();
      if (graph.config.visible) ::ShowWindow(window->handle, SW_SHOWNOACTIVATE);
    } else {
      continue;
    }
    ApplyTransparency(window->handle, graph.config.transparency);
    ::InvalidateRect(window->handle, nullptr, FALSE);
  }
  // Goes from the end, so that a destroyed window does not shift those still to be visited.
  for (int k = app.WindowCount() - 1; k >= 0; --k) {
    const uint16_t id = app.WindowAt(k)->id;
    if (id == app::kMainWindowId) continue;
    // Windows belong to indices, not to particular graphs. When graph 1 of three is deleted,
    // window 1 takes over the former graph 2 in the loop above, and window 2, now past the end, is
    // destroyed here.
    if (id >= list.Count() || !list[id].config.enabled) app.DestroyFrameworkWindow(id);
  }
}

// The history is emptied even when the graph has no window. An index outside the list is ignored.
void ClearGraph(int index) {
  if (index < 0 || index >= GraphList().Count()) return;
  ClearGraphHistory(GraphList()[index]);
  if (FrameworkWindow* window = App().FindWindowById(static_cast<uint16_t>(index)))
    ::InvalidateRect(window->handle, nullptr, FALSE);
}

LRESULT CALLBACK GraphWindowProc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  FrameworkWindow* window = App().FindWindowByHandle(handle);
  // Messages can arrive before the application knows the handle; the framework answers those.
  if (!window) return framework::FrameworkWindowProc(handle, message, wparam, lparam);
  return HandleGraphMessage(*window, message, wparam, lparam);
}

}  // namespace graphs
