#include "app/main_window.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "alerts/alert_editing.h"
#include "app/alert_actions.h"
#include "app/config_store.h"
#include "app/metrics_endpoint.h"
#include "app/options_record.h"
#include "app/page_messages.h"
#include "app/save_warning.h"
#include "base/local_time.h"
#include "base/rename_notice.h"
#include "capture/interface_list.h"
#include "details/details_log.h"
#include "filters/filter_matching.h"
#include "framework/about_box.h"
#include "framework/application.h"
#include "framework/settings_store.h"
#include "graphs/graph_edit_rules.h"
#include "graphs/graph_list.h"
#include "graphs/graph_tray.h"
#include "graphs/graph_window.h"
#include "options/options_dialog.h"
#include "platform/platform.h"
#include "statistics/hour_key.h"
#include "statistics/statistics_file.h"

namespace app {
namespace {

using framework::App;
using framework::Application;

// The state a main window owns; null for a window that is none (and for one of
// the main window's id that a test made with a procedure of its own).
MainWindowState* StateOf(framework::FrameworkWindow* window) {
  return window ? static_cast<MainWindowState*>(window->program_data) : nullptr;
}
MainWindowState* StateOf(HWND window) {
  return StateOf(App().FindWindowByHandle(window));
}
MainWindowState* StateOfMainWindow() {
  return StateOf(App().FindWindowById(kMainWindowId));
}

void TellSaveFailed(MainWindowState& state) {
  if (state.save_box_open || state.save_failed_text.empty()) return;
  state.save_box_open = true;
  const std::string text = std::move(state.save_failed_text);
  state.save_failed_text.clear();
  // Warning, OK; the text is shown as it is (a folder may hold a '%').
  App().ShowMessage(nullptr, App().ProductName(), text.c_str(), 0x12);
  state.save_box_open = false;
}

void TellRefusedFiles(MainWindowState& state) {
  if (state.refused_text.empty()) return;
  const std::string text = std::move(state.refused_text);
  state.refused_text.clear();
  App().ShowMessage(nullptr, App().ProductName(), text.c_str(), 0x12);
}

// What every save does; a failure to be told goes into state.
void SaveEverything(MainWindowState* state) {
  base::SaveFailures failed;
  // A renamed Filter's statistics file takes the new name before the running
  // hour is written into it.
  FollowRenames(&failed);
  statistics::SaveStatistics(filters::LiveFilters(), framework::Settings().UserDirectory(),
                             statistics::CurrentHourKey(), &failed);
  SaveAll(&failed);
  capture::ReportDroppedPackets();
  if (state && state->save_warning.ShouldTell(failed)) {
    state->save_failed_text = SaveFailedMessage(App().Strings(), failed);
    // After the message loop has ended (the last save at quit) nothing would show it.
    if (HWND window = MainWindowHandle()) ::PostMessageA(window, kMsgSaveFailed, 0, 0);
  }
}

// The tray menu's tenth entry (index 9) is Show or Hide, set before it opens.
constexpr int kShowHideItem = 9;
uint16_t g_tray_menu_items[] = {kCmdOptions,
                                kCmdFilters,
                                kCmdGraphs,
                                kCmdStatistics,
                                kCmdDetails,
                                kCmdStopwatch,
                                kCmdAlerts,
                                kCmdNotifications,
                                framework::kSeparatorItem,
                                kCmdHide,
                                framework::kSeparatorItem,
                                kCmdHelp,
                                kCmdAbout,
                                framework::kSeparatorItem,
                                kCmdQuit,
                                framework::kEndOfList};
const uint16_t kGraphMenuItems[] = {kCmdOptions,
                                    kCmdFilters,
                                    kCmdGraphs,
                                    kCmdStatistics,
                                    kCmdDetails,
                                    kCmdStopwatch,
                                    kCmdAlerts,
                                    kCmdNotifications,
                                    framework::kSeparatorItem,
                                    kCmdWindow,
                                    kCmdHide,
                                    kCmdClear,
                                    framework::kSeparatorItem,
                                    kCmdHelp,
                                    kCmdAbout,
                                    framework::kSeparatorItem,
                                    kCmdQuit,
                                    framework::kEndOfList};

constexpr const char* kPageTopics[] = {"Options.htm",    "Filters.htm",      "Graphs.htm",
                                       "Statistics.htm", "Details.htm",      "Stopwatch.htm",
                                       "Alerts.htm",     "Notifications.htm"};

// The manual, at the page of the main dialog's tab while the dialog is open.
void OpenManual() {
  const uint16_t page = ProgramOptions().last_page;
  const bool at_page = options::MainDialog() && page < std::size(kPageTopics);
  App().ShowHelp("Flowtab.chm", at_page ? kPageTopics[page] : nullptr);
}

bool GraphShowing(const graphs::Graph& graph) {
  return graph.config.enabled && graph.config.visible;
}

bool AnyGraphShowing() {
  for (const graphs::Graph& graph : graphs::GraphList())
    if (GraphShowing(graph)) return true;
  return false;
}

// A left double-click or a right click on a tray icon; false for other mouse
// messages and for an icon without a window.
bool HandleTrayNotification(uint16_t icon_id, UINT mouse_message) {
  if (mouse_message != WM_LBUTTONDBLCLK && mouse_message != WM_RBUTTONDOWN) return false;
  Application& app = App();
  framework::FrameworkWindow* window = app.FindWindowById(icon_id);
  if (!window) return false;
  graphs::Graph* graph = icon_id == kMainWindowId ? nullptr : graphs::GraphOfWindow(icon_id);
  const bool shown = icon_id == kMainWindowId ? AnyGraphShowing() : graph && GraphShowing(*graph);
  if (mouse_message == WM_LBUTTONDBLCLK) {
    const uint16_t action = ProgramOptions().double_click_action;
    if (action == 0)
      OpenMainDialog(-1, icon_id == kMainWindowId ? -1 : icon_id);
    else if (action == 1)
      ::SendMessageA(window->handle, framework::kMsgCommand, shown ? kCmdHide : kCmdShow, 0);
    return true;
  }
  g_tray_menu_items[kShowHideItem] = shown ? kCmdHide : kCmdShow;
  POINT cursor;
  ::GetCursorPos(&cursor);
  app.OpenPopupMenu(kMenuTray, cursor, window);
  return true;
}

int PageOfCommand(uint16_t command) {
  constexpr uint16_t kPageCommands[] = {kCmdOptions, kCmdFilters,   kCmdGraphs, kCmdStatistics,
                                        kCmdDetails, kCmdStopwatch, kCmdAlerts, kCmdNotifications};
  for (int page = 0; page < static_cast<int>(std::size(kPageCommands)); ++page)
    if (kPageCommands[page] == command) return page;
  return -1;
}

void ShowAllGraphs(bool visible) {
  for (graphs::Graph& graph : graphs::GraphList()) graph.config.visible = visible;
  graphs::RefreshGraphWindows();
}

bool RunCommand(uint16_t command, int sender) {
  switch (command) {
    case kCmdShow:
      // From a graph window's menu Show does nothing: that window shows already.
      if (sender < 0) ShowAllGraphs(true);
      return true;
    case kCmdHide:
      if (sender < 0) {
        ShowAllGraphs(false);
      } else if (graphs::Graph* graph = graphs::GraphOfWindow(static_cast<uint16_t>(sender))) {
        graph->config.visible = false;
        graphs::RefreshGraphWindows();
      }
      return true;
    case kCmdClear:
      if (sender >= 0) graphs::ClearGraph(sender);
      return true;
    case kCmdHelp:
      OpenManual();
      return true;
    case kCmdAbout:
      ShowAbout(MainWindowHandle());
      return true;
    case kCmdQuit:
      QuitProgram();
      return true;
    case kCmdOptions:
    case kCmdFilters:
    case kCmdGraphs:
    case kCmdStatistics:
    case kCmdDetails:
    case kCmdStopwatch:
    case kCmdAlerts:
    case kCmdNotifications:
      OpenMainDialog(PageOfCommand(command), sender);
      return true;
    default:
      return false;
  }
}

}  // namespace

int RegisterProgramCommands() {
  Application& app = App();
  struct CommandSpec {
    uint16_t id;
    int image_resource;  // 0: none
    uint32_t shortcut;
  };
  const CommandSpec commands[] = {
      {kCmdHelp, 107, VK_F1},
      {kCmdAbout, 104, VK_F1 | framework::kShortcutControl},
      {kCmdQuit, 0, 0},
      {kCmdShow, 0, 0},
      {kCmdHide, 0, 0},
      {kCmdClear, 0, 0},
      {kCmdOptions, 108, 'O' | framework::kShortcutControl},
      {kCmdFilters, 106, 'F' | framework::kShortcutControl},
      {kCmdGraphs, 103, 'G' | framework::kShortcutControl},
      {kCmdStatistics, 109, 'S' | framework::kShortcutControl},
      {kCmdDetails, 105, 'D' | framework::kShortcutControl},
      {kCmdStopwatch, 102, 'W' | framework::kShortcutControl},
      {kCmdAlerts, 111, 'A' | framework::kShortcutControl},
      {kCmdNotifications, 112, 'T' | framework::kShortcutControl},
  };
  // Images first: each command's image is registered under the command's id.
  for (const CommandSpec& c : commands)
    if (c.image_resource && app.AddImage(c.id, c.image_resource, 0) != 0)
      return framework::kErrorCommandImage;
  if (app.AddImage(kCmdWindow, 101, 0) != 0) return framework::kErrorCommandImage;

  for (const CommandSpec& c : commands) {
    // Options is the bold default entry of the menus.
    uint32_t style = c.id == kCmdOptions ? 0x4000002 : framework::kStyleEnabled;
    uint16_t image = c.image_resource ? c.id : framework::kNoImage;
    if (app.AddCommand(c.id, framework::kCommand, style, image, c.id, c.shortcut, nullptr) < 0)
      return framework::kErrorCommand;
  }
  const struct {
    uint16_t id;
    uint32_t style;
  } list_controls[] = {
      {2000, 0x3002}, {2010, 0x1002}, {2020, 0x3002}, {2030, 0x3002}, {2040, 0x1002}};
  for (const auto& list : list_controls)
    if (app.AddCommand(list.id, framework::kCommand, list.style, framework::kNoImage,
                       framework::kNoText, 0, nullptr) < 0)
      return framework::kErrorCommand;
  // The Window menu's children are the framework's window commands, supplied by
  // the window when it opens.
  if (app.AddCommand(kCmdWindow, framework::kPopup, framework::kStyleEnabled, kCmdWindow,
                     kCmdWindow, 0, nullptr) < 0 ||
      app.AddCommand(kMenuTray, framework::kPopup, framework::kStyleEnabled, framework::kNoImage,
                     framework::kNoText, 0, g_tray_menu_items) < 0 ||
      app.AddCommand(kMenuGraphWindow, framework::kPopup, framework::kStyleEnabled,
                     framework::kNoImage, framework::kNoText, 0, kGraphMenuItems) < 0)
    return framework::kErrorCommand;
  return 0;
}

void SaveEverything() {
  SaveEverything(StateOfMainWindow());
}

bool CreateMainWindow() {
  if (App().CreateFrameworkWindow(kMainWindowId, MainWindowProc, App().ProductName(),
                                  kMainIconResource, framework::kWindowHidden, 0, 0, 0, 0) < 0)
    return false;
  // Freed as the window goes (WM_NCDESTROY); its first tick is a second away.
  App().FindWindowById(kMainWindowId)->program_data = new MainWindowState();
  return true;
}

HWND MainWindowHandle() {
  framework::FrameworkWindow* window = App().FindWindowById(kMainWindowId);
  return window ? window->handle : nullptr;
}

void AddMainTrayIcon() {
  if (ProgramOptions().show_tray_icon)
    App().SetTrayIcon(kMainWindowId, kMainIconResource, "%s", App().ProductName());
}

void QuitProgram() {
  Application& app = App();
  if (ProgramOptions().start_with_windows) {
    const char* question = app.Strings().GetText(3010, 0);
    // Question, OK and Cancel, with Cancel the default.
    if (app.ShowMessage(nullptr, app.ProductName(), question ? question : "", 0x428) != IDOK)
      return;
  }
  // An open main dialog is confirmed: its edits are applied and saved.
  if (HWND dialog = options::MainDialogHandle()) ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  ::PostQuitMessage(0);
}

int SendingGraph(LPARAM sender) {
  if (sender == 0 || sender == 1) return -1;
  framework::FrameworkWindow* window = App().FindWindowByHandle(reinterpret_cast<HWND>(sender));
  if (!window || window->id == kMainWindowId || !graphs::GraphOfWindow(window->id)) return -1;
  return window->id;
}

void TellRefusedFilesLater(const std::string& text) {
  MainWindowState* state = StateOfMainWindow();
  if (text.empty() || !state) return;
  state->refused_text = text;
  ::PostMessageA(MainWindowHandle(), kMsgRefusedFiles, 0, 0);
}

void ShowAbout(HWND owner) {
  framework::ShowAboutBox(owner, kMainIconResource, kVersionText, MainWindowHandle());
}

namespace {

// A page of the main dialog renamed a record of the copy: the records of the copy
// that refer to it by name follow, so that the dialog applies them together.
void FollowRenameInMainDialog(base::RenamedKind kind, const std::string& old_name,
                              const std::string& new_name) {
  options::OptionsDialog* dialog = options::MainDialog();
  if (!dialog) return;
  options::WorkingCopy& copy = dialog->Copy();
  if (kind == base::RenamedKind::kFilter) {
    graphs::RenameFilterInGraphs(copy.graphs, old_name, new_name);
    alerts::RenameFilterInAlerts(copy.alerts, old_name, new_name);
  } else if (kind == base::RenamedKind::kNotification) {
    alerts::RenameNotificationInAlerts(copy.alerts, old_name, new_name);
  }
}

}  // namespace

void OpenMainDialog(int page, int graph) {
  base::RenameNoticeHook() = FollowRenameInMainDialog;
  base::GrowableArray<graphs::Graph>& graph_list = graphs::GraphList();
  options::OptionsDialog* dialog = options::MainDialog();
  if (graph >= 0 && graph < graph_list.Count()) {
    // The pages open on what the graph shows: its filters chosen on every page
    // that lists filters, and the graph itself on the Graphs page. An open
    // dialog shows its copy, so that is where the marks go.
    base::GrowableArray<filters::Filter>& filter_list =
        dialog ? dialog->Copy().filters : filters::LiveFilters();
    base::GrowableArray<graphs::Graph>& marked = dialog ? dialog->Copy().graphs : graph_list;
    const graphs::GraphConfig& chosen = graph_list[graph].config;
    for (int index = 0; index < filter_list.Count(); ++index) {
      bool referenced = false;
      for (int i = 0; i < chosen.filter_count && i < graphs::kMaxGraphFilters; ++i)
        if (chosen.filters[i].filter_index == index) referenced = true;
      filters::Filter& filter = filter_list[index];
      const uint8_t flag = referenced ? 1 : 0;
      filter.config.selected_filters = flag;
      filter.config.selected_statistics = flag;
      filter.config.selected_stopwatch = flag;
      filter.SetSelectedDetails(referenced);
    }
    for (int i = 0; i < marked.Count(); ++i) marked[i].config.selected = i == graph;
  }
  if (!options::CreateMainDialog()) return;
  dialog = options::MainDialog();
  HWND window = dialog->Handle();
  ::SendMessageA(window, kMsgRefreshPages, 0, 0);
  ::ShowWindow(window, SW_SHOW);
  ::SetForegroundWindow(window);
  if (page >= 0) dialog->SelectPage(page);
}

void Tick(MainWindowState& state, int64_t t) {
  Application& app = App();
  const base::TickWork work = state.schedule.Next(t);
  if (work.minute) {
    // The snapshot of the second that decided, so the hour seen is that tick's.
    base::TimeSnapshot() = base::MakeTimeSnapshot(t);
    filters::RefreshLocalAddresses();
    filters::RebuildActiveFilters(base::TimeSnapshot());
    statistics::HourKey key = statistics::CurrentHourKey();
    if (key != state.last_hour_key) {
      SaveEverything(&state);
      state.last_hour_key = key;
    }
  }
  // Every other framework window samples on this (the graph windows).
  for (int i = 0; i < app.WindowCount(); ++i) {
    framework::FrameworkWindow* window = app.WindowAt(i);
    if (window->id != kMainWindowId) ::SendMessageA(window->handle, WM_TIMER, 0, 0);
  }
  if (HWND dialog = options::MainDialogHandle()) ::SendMessageA(dialog, WM_TIMER, 0, 0);
  if (app.Looping()) graphs::UpdateGraphTrayIcons();
  // While the main dialog's Details page exists it hears that the log file could
  // not be opened; otherwise the path is cleared here, so it is not tried again.
  if (!options::DetailsPageOpen() && details::TakeLogFileFailure())
    ProgramOptions().details_log_file.clear();
  const uint64_t now_ms = platform::TickMilliseconds();
  EvaluateProgramAlerts(t, {now_ms, state.previous_tick_ms.value_or(now_ms)},
                        state.notification_threads);
  state.previous_tick_ms = now_ms;
  PublishMetrics();
  if (work.ten_minutes) SaveEverything(&state);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Application& app = App();
  switch (message) {
    case WM_CREATE:
      ::SetTimer(window, kTickTimerId, kTickIntervalMs, nullptr);
      return 0;
    case WM_TIMER:
      if (wparam == kTickTimerId) {
        if (MainWindowState* state = StateOf(window)) Tick(*state, platform::CalendarSeconds());
        return 0;
      }
      break;
    case WM_QUERYENDSESSION:
      SaveEverything();
      break;
    case WM_DESTROY:
    case WM_QUIT:
      ::KillTimer(window, kTickTimerId);
      SaveEverything();
      ::PostQuitMessage(0);
      break;
    case framework::kMsgCommand:
      // While a framework message box or dialog is open, commands wait.
      if (!app.IsModal() && RunCommand(static_cast<uint16_t>(LOWORD(wparam)), SendingGraph(lparam)))
        return 0;
      break;
    case framework::kMsgTrayNotify:
      // While a framework message box or dialog is open, the icons wait too.
      if (!app.IsModal() &&
          HandleTrayNotification(static_cast<uint16_t>(wparam), static_cast<UINT>(lparam)))
        return 0;
      break;
    case framework::kMsgIdentify:
      // A second instance is starting: save, show the user the running one
      // where nothing of it is in sight, then let the framework answer.
      SaveEverything();
      if (!AnyGraphShowing() && !ProgramOptions().show_tray_icon) OpenMainDialog(-1, -1);
      break;
    case framework::kMsgOpenManual:  // from the About box: the manual's start page
      App().ShowHelp("Flowtab.chm", nullptr);
      return 0;
    case kMsgClearFilterStatistics:
      // An alert's action thread queued the names; the message only wakes us.
      ClearRequestedStatistics();
      return 0;
    case kMsgAdapterChange:
      filters::RefreshLocalAddresses();
      return 0;
    case kMsgSaveFailed:
      if (MainWindowState* state = StateOf(window)) TellSaveFailed(*state);
      return 0;
    case kMsgRefusedFiles:
      if (MainWindowState* state = StateOf(window)) TellRefusedFiles(*state);
      return 0;
    case WM_NCDESTROY:
      if (framework::FrameworkWindow* main = app.FindWindowByHandle(window)) {
        delete StateOf(main);
        main->program_data = nullptr;
      }
      break;
    case framework::kMsgTaskbarCreated:
      AddMainTrayIcon();
      graphs::ForgetShownTrayIcons();
      graphs::UpdateGraphTrayIcons();
      break;
    default:
      break;
  }
  return framework::FrameworkWindowProc(window, message, wparam, lparam);
}

}  // namespace app
