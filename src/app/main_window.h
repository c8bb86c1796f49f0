// The hidden main window: the one-second tick, the program's commands, tray-icon
// notifications and the messages the framework and capture send.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "alerts/alert_firing.h"
#include "app/save_warning.h"
#include "base/local_time.h"
#include "statistics/hour_key.h"

namespace app {

inline constexpr uint16_t kMainWindowId = 1024;
inline constexpr int kMainIconResource = 100;
inline constexpr UINT_PTR kTickTimerId = 2069;
inline constexpr UINT kTickIntervalMs = 1000;
inline constexpr UINT kMsgAdapterChange = 0x8003;
// Posted by a save that failed and is to be told; the box opens from the message
// loop, after the tick that saved.
inline constexpr UINT kMsgSaveFailed = 0x8011;
// Posted once at start when files were refused; the box opens from the message
// loop, so the tick counts while it is open. Parameters mean nothing: the text
// is the main window's own and is shown once.
inline constexpr UINT kMsgRefusedFiles = 0x8012;
inline constexpr const char* kVersionText = "Version 1.8.0";

// Command ids.
inline constexpr uint16_t kCmdHelp = 1000;
inline constexpr uint16_t kCmdAbout = 1010;
inline constexpr uint16_t kCmdQuit = 1020;
inline constexpr uint16_t kCmdShow = 1025;
inline constexpr uint16_t kCmdHide = 1030;
inline constexpr uint16_t kCmdClear = 1035;
inline constexpr uint16_t kCmdOptions = 1040;
inline constexpr uint16_t kCmdFilters = 1050;
inline constexpr uint16_t kCmdGraphs = 1055;
inline constexpr uint16_t kCmdStatistics = 1060;
inline constexpr uint16_t kCmdDetails = 1070;
inline constexpr uint16_t kCmdStopwatch = 1080;
inline constexpr uint16_t kCmdAlerts = 1090;
inline constexpr uint16_t kCmdNotifications = 1100;
inline constexpr uint16_t kCmdWindow = 1200;
inline constexpr uint16_t kMenuTray = 1210;
inline constexpr uint16_t kMenuGraphWindow = 1220;

// What the main window keeps from one tick to the next and the messages it is
// to show; the main window owns one from its creation to its destruction (its
// program data), and a test that ticks has its own.
struct MainWindowState {
  // The hour the previous minute tick saw; 0 so that the first one always saves.
  statistics::HourKey last_hour_key = 0;
  // The minute work and the ten-minute save follow the calendar second of each tick.
  base::TickSchedule schedule;
  // The monotonic clock at the previous tick; the alerts' windows move by it.
  std::optional<uint64_t> previous_tick_ms;
  // The threads that run the actions of the alerts the ticks fire.
  alerts::NotificationThreads notification_threads;

  SaveWarning save_warning;
  // The message of the failed save to be told, and whether its box is open: the
  // tick goes on while the box is open, and its saves must not open another.
  std::string save_failed_text;
  bool save_box_open = false;
  // What the start refused, until its box opens; emptied then, so it opens once.
  std::string refused_text;
};

// Registers command images, commands, list controls and menus; 0, or the
// framework's result (10 image, 11 command).
int RegisterProgramCommands();

// Closes or rewrites the running hour of every Filter's statistics, then writes
// every record file: what every save of the program does. The first save that
// cannot write everything tells the user, once, until a save succeeds again
// (through the main window, when there is one).
void SaveEverything();

// Creates the main window with its state; false when it could not be made.
bool CreateMainWindow();
HWND MainWindowHandle();

// Sets the program's own tray icon when the Options ask for it.
void AddMainTrayIcon();

void QuitProgram();

// Shows text (the files this start refused) once the message loop runs.
void TellRefusedFilesLater(const std::string& text);

// The About box: the product name and version, owned by owner.
void ShowAbout(HWND owner);

// Opens or raises the main dialog at page (-1 keeps the page showing) with graph
// index graph chosen on the Graphs page (-1 none).
void OpenMainDialog(int page, int graph);

// The graph a command or notification comes from: the window id of the sending
// framework window, or -1 for none (lParam 0 or 1, or the main window).
int SendingGraph(LPARAM sender);

// The window procedure; exposed for tests that drive it directly.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// One tick at calendar second t with the state of the ticks before: the minute
// work on multiples of 60, the per-second sends, the save on multiples of 600.
void Tick(MainWindowState& state, int64_t t);

}  // namespace app
