// The framework's one global object: instance, product, data directories, string
// table, drawing resources, framework windows, commands and accelerators, and the
// message loop.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "base/growable_array.h"
#include "base/string_table.h"
#include "framework/command_table.h"
#include "framework/framework_records.h"
#include "framework/graphics_resources.h"
#include "framework/message_box_layout.h"
#include "framework/popup_menu.h"
#include "framework/window_menu.h"
#include "framework/window_object.h"
#include "platform/win32/win32_handle.h"

namespace framework {

// Results of Application::Start and other framework operations.
inline constexpr int kStarted = 0;
inline constexpr int kErrorWindow = 2;
inline constexpr int kErrorImage = 5;
inline constexpr int kErrorCommandImage = 10;
inline constexpr int kErrorCommand = 11;
inline constexpr int kOtherInstanceRunning = 18;
inline constexpr int kErrorCommonControls = 21;
inline constexpr int kErrorInstallationRecord = 22;
// Another copy, one the handshake could not reach, holds the data folder.
inline constexpr int kDataFolderInUse = 23;

// The file in the user data directory whose open handle locks the folder for one
// running copy.
inline constexpr char kFolderLockName[] = "Running.lock";

// Private messages of the framework.
inline constexpr UINT kMsgResized = 0x83E9;
inline constexpr UINT kMsgContextMenu = 0x83EA;
// The message loop to the dialog in front, for Ctrl+Tab and Ctrl+PgDn (first
// parameter 1) and Ctrl+Shift+Tab and Ctrl+PgUp (-1): a dialog with pages turns
// to the next or previous one and answers 1, and the key goes no further.
inline constexpr UINT kMsgTurnPage = 0x83EB;
inline constexpr UINT kMsgCommand = 0x83ED;
inline constexpr UINT kMsgSetOpenMenu = 0x83EE;
inline constexpr UINT kMsgGetOpenMenu = 0x83EF;
inline constexpr UINT kMsgPopupOpening = 0x83F0;
inline constexpr UINT kMsgTrayNotify = 0x83F1;
inline constexpr UINT kMsgBarShown = 0x83F5;
inline constexpr UINT kMsgShowNormal = 0x83F6;
inline constexpr UINT kMsgOpenManual = 0x83F8;
inline constexpr UINT kMsgIdentify2 = 0x83F9;
inline constexpr UINT kMsgIdentify = 0x83FD;
inline constexpr UINT kMsgStylesChanged = 0x83FE;
inline constexpr UINT kMsgTaskbarCreated = 0x83FF;
inline constexpr UINT kMsgAltReleased = 0x8400;

// Window flags of a framework window.
inline constexpr uint32_t kWindowOnTaskbar = 0x0001;
inline constexpr uint32_t kWindowResizable = 0x0002;
inline constexpr uint32_t kWindowNoCaption = 0x0008;
inline constexpr uint32_t kWindowSmallCaption = 0x0010;
inline constexpr uint32_t kWindowLockBars = 0x0020;
inline constexpr uint32_t kWindowLockBarSizes = 0x0040;
inline constexpr uint32_t kWindowLockWindow = 0x0080;
inline constexpr uint32_t kWindowAlwaysOnTop = 0x0100;
inline constexpr uint32_t kWindowMaximised = 0x0200;
inline constexpr uint32_t kWindowHidden = 0x10000000;

// The lock level (0 to 3) that a window's flags hold; the levels are cumulative.
inline int LockLevelOf(uint32_t flags) {
  if (flags & kWindowLockWindow) return 3;
  if (flags & kWindowLockBarSizes) return 2;
  if (flags & kWindowLockBars) return 1;
  return 0;
}

inline constexpr char kDockClass[] = "TovAppDockBay";

// Image flag: a colour swatch that the menu draws from the application record's
// colours instead of an icon.
inline constexpr uint32_t kImageColourSwatch = 0x800;

using WindowProcedure = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

// A framework window is bound to its object as it is made. Once it is made, the
// program's procedure becomes its window procedure and sees every message first;
// what it does not handle it passes to FrameworkWindowProc, the framework's own
// handling.
class FrameworkWindow : public WindowObject {
 public:
  HWND handle = nullptr;  // set once the window is made
  HWND busy = nullptr;
  uint16_t id = 0xFFFF;
  uint32_t flags = 0;
  RECT client{};
  RECT normal{};
  uint16_t restyling = 0;
  int minimum_width = 150;
  int minimum_height = 100;
  void* program_data = nullptr;
  platform::ScopedIcon tray_icon;
  bool tray_icon_added = false;
  char tray_tip[64] = {};
  // What the program made the icon it shows from (for one made by the caller),
  // so that an unchanged picture is not made and handed to the shell again;
  // empty when unknown.
  std::string tray_source;
  uint32_t open_menu = 0;
  HWND docks[4] = {};  // top, bottom, left, right

  void Show(int show_command);
  // Lays the dock areas out along the client area's edges, each as thick as its
  // bars need, and leaves the rest as the client rectangle.
  void LayOutDocks();
  void SetMinimumSize(int width, int height);
  void Relayout();
  // Moves and sizes the window to rect (screen), lays it out and shows it.
  void Relayout(const RECT& rect);
  void SaveSettings();
  void Restyle();

  // The framework's handling of one of the window's messages.
  LRESULT HandleFrameworkMessage(UINT message, WPARAM wparam, LPARAM lparam);

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
};

// The framework's window procedure: the program's procedures pass what they do
// not handle here.
LRESULT CALLBACK FrameworkWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Window styles of a set of framework window flags.
DWORD WindowStyleOf(uint32_t flags);
DWORD WindowExStyleOf(uint32_t flags);

class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Steps 3 to 6 of Start alone: the installation record, the data directories
  // and the service flag, without touching any file. 0 or kErrorInstallationRecord.
  int LoadDirectories();
  int Start(HINSTANCE instance, uint16_t product_text_id, base::TextRecord* program_texts,
            bool allow_multiple, int version_major, int version_minor, int version_build,
            uint32_t layout_version);
  int Run();
  void PumpMessages();
  void TranslateAndDispatch(MSG& message);
  void Shutdown();
  void SaveSettings();

  int CreateFrameworkWindow(uint16_t window_id, WindowProcedure procedure, const char* title,
                            int icon_resource, uint32_t window_flags, int x, int y, int width,
                            int height);
  FrameworkWindow* FindWindowById(uint16_t window_id) const;
  FrameworkWindow* FindWindowByHandle(HWND window) const;
  void DestroyFrameworkWindow(uint16_t window_id);
  int WindowCount() const { return windows_.Count(); }
  FrameworkWindow* WindowAt(int index) const { return windows_[index]; }

  // icon_resource -1 removes the icon; a null tip keeps the previous one.
  bool SetTrayIcon(uint16_t window_id, int icon_resource, const char* tip_format, ...)
      __attribute__((format(printf, 4, 5)));
  // The same with an icon made by the caller, which the window then owns (or
  // which is destroyed when there is no window); a null icon removes it.
  bool SetTrayIconHandle(uint16_t window_id, platform::ScopedIcon icon, const char* tip);

  int AddCommand(uint16_t id, uint16_t kind, uint32_t style, uint16_t image_id, uint16_t text_id,
                 uint32_t shortcut, const uint16_t* children, uint32_t value1 = 0,
                 uint32_t value2 = 0);
  // Registers a command image from an icon resource (or, for framework images, a
  // built-in drawing; or, with kImageColourSwatch, a swatch); 0 or kErrorImage.
  int AddImage(uint16_t image_id, int source, uint32_t image_flags);
  CommandTable& Commands() { return commands_; }
  // Change a command's state or record; the rows showing it repaint. 0, or
  // kUnknownCommand.
  int CheckCommand(uint16_t id, bool checked);
  int EnableCommand(uint16_t id, bool enabled);
  int GetCommand(uint16_t id, CommandRecord& out) const;
  int SetCommand(uint16_t id, const CommandRecord& record);

  // Closes any open framework menu and opens popup at point (screen) for owner,
  // which becomes the foreground window; false when it did not open.
  bool OpenPopupMenu(uint16_t popup, POINT point, FrameworkWindow* owner);
  void CloseMenus();
  MenuTracker& Menus() { return menus_; }
  WindowMenu& GetWindowMenu() { return window_menu_; }

  // The framework's modal message box in its styles (kMessage...); returns the
  // button that closed it (IDOK, IDCANCEL, IDYES, IDNO; Escape and the close box
  // give IDCANCEL). The text is shown as it is.
  int ShowMessage(HWND owner, const char* caption, const char* text, uint32_t style);
  // The same with a printf format; afterwards the owner's control focus_control
  // (0 for none) gets the focus with its text selected.
  int ShowMessage(HWND owner, const char* caption, const char* format, uint32_t style,
                  int focus_control, ...) __attribute__((format(printf, 4, 7)));
  // Enters modality and covers every framework window with a busy window, or
  // leaves it; the busy windows go when the outermost of nested calls is off.
  // User-interface thread only.
  void SetBusy(bool on);
  // What every dialog does on WM_INITDIALOG: captions in the current language,
  // group captions, focus, centring over its owner and the owner's topmost state.
  // framework is true for the framework's own dialogs.
  void PrepareDialog(HWND dialog, bool framework);
  // Opens the manual, at page when it is not empty: 0 started, 1 not a ".chm"
  // name, 2 no viewer for the file type, 3 the viewer did not start (2 and 3
  // tell the user).
  int ShowHelp(const char* file_name, const char* page);

  HINSTANCE Instance() const { return instance_; }
  DWORD ProcessId() const { return process_id_; }
  const char* ProductName() const;
  uint32_t Identification() const { return identification_; }
  uint32_t OsBits() const { return os_bits_; }
  bool ServiceMode() const { return service_flag_ != 0; }
  // Changes the service flag and writes it at once; where settings live follows
  // it from the next start.
  void SetServiceMode(bool on);
  bool SecondInstance() const { return second_instance_; }
  bool Looping() const { return looping_; }
  bool LayoutChanged() const { return layout_changed_; }
  // Modality is a count of the framework's modal boxes and dialogs open on any
  // thread, so that overlapping ones cannot end each other's: each one enters as
  // it opens and leaves once it has closed.
  int Modal() const { return modal_.load(); }
  bool IsModal() const { return modal_.load() > 0; }
  void EnterModal() { modal_.fetch_add(1); }
  void LeaveModal() { modal_.fetch_sub(1); }
  const std::string& UserDataDirectory() const { return user_directory_; }
  const std::string& CommonDataDirectory() const { return common_directory_; }
  const InstallationRecord& Installation() const { return installation_; }
  AppRecord& Record() { return app_record_; }
  base::StringTable& Strings() { return strings_; }
  GraphicsResources& Graphics() { return graphics_; }
  HWND PhantomWindow() const { return phantom_; }
  HWND ToolTip() const { return tool_tip_; }
  UINT TaskbarCreatedMessage() const { return taskbar_created_; }
  int ActiveWindowId() const { return active_window_id_; }
  void SetActiveWindowId(int id) { active_window_id_ = id; }
  bool MenuTracking() const { return menus_.Tracking(); }
  HICON ImageIcon(uint16_t image_id) const;
  // The image's icon for disabled commands (the normal one where none was made).
  HICON DisabledImageIcon(uint16_t image_id) const;
  // Whether the image is a colour swatch that the first framework window draws.
  bool IsSwatchImage(uint16_t image_id) const;

  void SetColourScheme(uint8_t scheme);

 private:
  int RegisterFrameworkCommands();
  // Takes the data folder's lock; false only when another process holds it.
  bool LockDataFolder();
  bool RegisterWindowClasses(int icon_resource);
  void WriteRunningRecord(HWND window);
  void RemoveTrayIcon(FrameworkWindow& window);
  bool ShowTrayIcon(FrameworkWindow& window, platform::ScopedIcon icon);

  struct Image {
    uint16_t id = 0;
    int source = 0;
    uint32_t flags = 0;
    platform::ScopedIcon icon;
    platform::ScopedIcon disabled;  // derived in the scheme's colours
  };
  const Image* FindImage(uint16_t image_id) const;
  void RebuildDisabledImages();

  HINSTANCE instance_ = nullptr;
  DWORD process_id_ = 0;
  uint8_t service_flag_ = 0;
  uint16_t product_text_id_ = 0;
  int version_[3] = {};
  std::string user_directory_;
  std::string common_directory_;
  HWND tool_tip_ = nullptr;
  HWND phantom_ = nullptr;
  // Also counted by message boxes of worker threads.
  std::atomic<int> modal_{0};
  int busy_depth_ = 0;  // nested SetBusy(true) calls of the user-interface thread
  uint32_t os_bits_ = 0;
  UINT taskbar_created_ = 0;
  bool second_instance_ = false;
  // Held open, unshared, for the process's life: the data folder's lock.
  platform::ScopedHandle folder_lock_;
  bool looping_ = false;
  bool layout_changed_ = false;
  bool started_ = false;
  bool shut_down_ = false;
  bool directories_known_ = false;  // the installation record was read
  AppRecord app_record_;
  InstallationRecord installation_;
  uint32_t identification_ = 0;
  MenuTracker menus_;
  WindowMenu window_menu_;
  HACCEL accelerators_ = nullptr;
  platform::ScopedIcon icon_;
  int active_window_id_ = -1;
  base::StringTable& strings_;
  GraphicsResources graphics_;
  base::GrowableArray<FrameworkWindow*> windows_;
  CommandTable commands_;
  base::GrowableArray<Image> images_;
};

// The program's one Application.
Application& App();

// Text sub of entry id of the program's string table, or fallback where the
// table has none.
inline const char* Text(int id, int sub, const char* fallback = "") {
  const char* text = App().Strings().GetText(id, sub);
  return text ? text : fallback;
}

}  // namespace framework
