// Service.exe: runs Flowtab as a Windows service. The service manager starts it
// under the name of its entry; it reads the program's path from the entry's
// parameters, starts the program on the user's desktop, starts it again (after a
// growing pause) whenever it ends unexpectedly, and at stop or shut-down asks it to
// quit the way a user would, so that it saves everything before it goes.
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "options/service_entry.h"
#include "platform/win32/win32_handle.h"
#include "service/restart_delay.h"

namespace {

constexpr char kProductName[] = "Flowtab";
// The program's hidden main window: the framework's window class, the product
// name as its title.
constexpr char kMainWindowClass[] = "TovWindow";
constexpr WORD kQuitCommand = 1020;
// The program gets this long to quit before it is ended by force.
constexpr DWORD kQuitWaitMs = 20000;
// With "Start with Windows" on, Quit first asks the user; nobody answers while the
// service stops. After this long the message loop is ended directly, which still
// runs the program's whole shut-down.
constexpr DWORD kQuitQuestionMs = 5000;
constexpr DWORD kStopWaitHintMs = kQuitWaitMs + 10000;
constexpr DWORD kStartWaitHintMs = 5000;
constexpr DWORD kPollMs = 250;
constexpr UINT kForcedExitCode = 1;

// The service's state as the service manager sees it. The control handler runs on
// the dispatcher's thread, the work on the service's own, so reports are serialised.
class StatusReporter {
 public:
  bool Attach(SERVICE_STATUS_HANDLE handle) {
    handle_ = handle;
    return handle_ != nullptr;
  }

  void Report(DWORD state, DWORD exit_code = NO_ERROR, DWORD wait_hint_ms = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    // Each report of a pending state is progress: the manager waits on while the
    // checkpoint grows.
    status_.dwCheckPoint = pending ? status_.dwCheckPoint + 1 : 0;
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status_.dwCurrentState = state;
    status_.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status_.dwWin32ExitCode = exit_code;
    status_.dwServiceSpecificExitCode = 0;
    status_.dwWaitHint = wait_hint_ms;
    ::SetServiceStatus(handle_, &status_);
  }

  void Repeat() {
    std::lock_guard<std::mutex> lock(mutex_);
    ::SetServiceStatus(handle_, &status_);
  }

 private:
  std::mutex mutex_;
  SERVICE_STATUS_HANDLE handle_ = nullptr;
  SERVICE_STATUS status_{};
};

StatusReporter g_status;
// Set by a stop or shut-down control; manual reset, it stays set.
platform::ScopedHandle g_stop;

DWORD WINAPI ControlHandler(DWORD control, DWORD /*event_type*/, void* /*event_data*/,
                            void* /*context*/) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      g_status.Report(SERVICE_STOP_PENDING, NO_ERROR, kStopWaitHintMs);
      ::SetEvent(g_stop.Get());
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      g_status.Repeat();
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

// The program's path from "<service key>\Parameters", value "Application".
DWORD ReadApplicationPath(const std::string& service_name, std::string& path) {
  platform::ScopedRegistryKey key;
  const std::string key_path =
      options::ServiceKeyPath(service_name) + "\\" + options::kServiceParametersKey;
  LSTATUS result =
      ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_QUERY_VALUE, key.Receive());
  if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
  DWORD type = 0;
  DWORD bytes = 0;
  result = ::RegQueryValueExA(key.Get(), options::kServiceApplicationValue, nullptr, &type, nullptr,
                              &bytes);
  if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_BAD_CONFIGURATION;
  // One more byte: a stored string need not end with its zero.
  std::vector<char> text(bytes + 1, '\0');
  result = ::RegQueryValueExA(key.Get(), options::kServiceApplicationValue, nullptr, &type,
                              reinterpret_cast<BYTE*>(text.data()), &bytes);
  if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
  path = text.data();
  if (type == REG_EXPAND_SZ) {
    const DWORD needed = ::ExpandEnvironmentStringsA(path.c_str(), nullptr, 0);
    std::vector<char> expanded(needed + 1, '\0');
    if (needed == 0 || ::ExpandEnvironmentStringsA(path.c_str(), expanded.data(), needed + 1) == 0)
      return ERROR_BAD_CONFIGURATION;
    path = expanded.data();
  }
  return path.empty() ? ERROR_BAD_CONFIGURATION : NO_ERROR;
}

// Places the calling thread on the logged-on user's desktop, where the program
// shows its tray icon and windows: a thread finds and reaches only the windows of
// its own desktop. A thread can be placed only on a desktop of its process's window
// station, so the process moves to the user's station for good. Neither handle is
// closed: the station is the process's own from now on and the desktop the thread's
// (which takes it along when it ends). On failure the thread stays where it is.
void MoveToUserDesktop() {
  HWINSTA station = ::OpenWindowStationA(
      "WinSta0", FALSE, WINSTA_ENUMDESKTOPS | WINSTA_READATTRIBUTES | WINSTA_ACCESSGLOBALATOMS);
  if (station == nullptr) return;
  if (!::SetProcessWindowStation(station)) {
    ::CloseWindowStation(station);
    return;
  }
  HDESK desktop = ::OpenDesktopA("Default", 0, FALSE,
                                 DESKTOP_READOBJECTS | DESKTOP_WRITEOBJECTS | DESKTOP_ENUMERATE);
  if (desktop != nullptr && !::SetThreadDesktop(desktop)) ::CloseDesktop(desktop);
}

struct WindowSearch {
  DWORD process_id;
  HWND found;
};

BOOL CALLBACK MatchMainWindow(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<WindowSearch*>(lparam);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner != search->process_id) return TRUE;
  char class_name[64] = {};
  char title[64] = {};
  ::GetClassNameA(window, class_name, sizeof class_name);
  ::GetWindowTextA(window, title, sizeof title);
  if (lstrcmpA(class_name, kMainWindowClass) != 0 || lstrcmpA(title, kProductName) != 0)
    return TRUE;
  search->found = window;
  return FALSE;
}

// Posts a message to the main window of the program's process; false while it has
// none (still starting, or already gone).
bool PostToMainWindow(DWORD process_id, UINT message, WPARAM wparam) {
  WindowSearch search{process_id, nullptr};
  ::EnumWindows(MatchMainWindow, reinterpret_cast<LPARAM>(&search));
  return search.found != nullptr && ::PostMessageA(search.found, message, wparam, 0);
}

struct Child {
  platform::ScopedHandle process;
  DWORD id = 0;
};

bool StartChild(const std::string& application, Child& child) {
  const size_t slash = application.find_last_of('\\');
  const std::string directory =
      slash == std::string::npos ? std::string() : application.substr(0, slash);
  // The command line names the program quoted, since its path may hold blanks.
  std::string command_line = "\"" + application + "\"";
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  char desktop_name[] = "winsta0\\default";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktop_name;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &started))
    return false;
  ::CloseHandle(started.hThread);
  child.process.Reset(started.hProcess);
  child.id = started.dwProcessId;
  return true;
}

// Asks the program to quit with its own Quit command and waits for it; when the
// command is held by its question, ends its message loop; when it has still not
// ended after kQuitWaitMs, ends it by force.
void EndChild(Child& child) {
  const ULONGLONG start = ::GetTickCount64();
  ULONGLONG quit_posted_at = 0;
  bool quit_posted = false;
  bool loop_ended = false;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    if (now - start >= kQuitWaitMs) break;
    if (!quit_posted) {
      quit_posted = PostToMainWindow(child.id, WM_COMMAND, MAKEWPARAM(kQuitCommand, 0));
      quit_posted_at = now;
    } else if (!loop_ended && now - quit_posted_at >= kQuitQuestionMs) {
      loop_ended = PostToMainWindow(child.id, WM_QUIT, 0);
    }
    if (::WaitForSingleObject(child.process.Get(), kPollMs) == WAIT_OBJECT_0) return;
    g_status.Report(SERVICE_STOP_PENDING, NO_ERROR, kStopWaitHintMs);
  }
  ::TerminateProcess(child.process.Get(), kForcedExitCode);
  ::WaitForSingleObject(child.process.Get(), kPollMs * 4);
}

// Runs the program until the service is asked to stop, or until the program ends
// by itself with exit code 0 (the user's Quit, or another instance that runs
// already): then there is nothing left to keep running.
void Supervise(const std::string& application) {
  uint32_t delay_ms = 0;
  for (;;) {
    Child child;
    uint64_t ran_ms = 0;
    if (StartChild(application, child)) {
      const ULONGLONG started = ::GetTickCount64();
      HANDLE waits[] = {g_stop.Get(), child.process.Get()};
      if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
        EndChild(child);
        return;
      }
      DWORD exit_code = 0;
      ::GetExitCodeProcess(child.process.Get(), &exit_code);
      if (exit_code == 0) return;
      ran_ms = ::GetTickCount64() - started;
    }
    delay_ms = service::NextRestartDelay(delay_ms, ran_ms);
    if (::WaitForSingleObject(g_stop.Get(), delay_ms) == WAIT_OBJECT_0) return;
  }
}

void WINAPI ServiceMain(DWORD argc, char** argv) {
  // An own-process service is told its name by the manager; the entry is read
  // under that name.
  const std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : kProductName;
  if (!g_status.Attach(::RegisterServiceCtrlHandlerExA(name.c_str(), ControlHandler, nullptr)))
    return;
  g_status.Report(SERVICE_START_PENDING, NO_ERROR, kStartWaitHintMs);
  g_stop.Reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!g_stop.IsValid()) {
    g_status.Report(SERVICE_STOPPED, ::GetLastError());
    return;
  }
  std::string application;
  const DWORD error = ReadApplicationPath(name, application);
  if (error != NO_ERROR) {
    g_status.Report(SERVICE_STOPPED, error);
    return;
  }
  MoveToUserDesktop();
  g_status.Report(SERVICE_RUNNING);
  Supervise(application);
  g_status.Report(SERVICE_STOPPED);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char name[sizeof kProductName];
  lstrcpyA(name, kProductName);
  SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  if (::StartServiceCtrlDispatcherA(table)) return 0;
  if (::GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
    ::MessageBoxA(nullptr,
                  "Service.exe runs Flowtab as a Windows service and is started by the "
                  "service manager. Turn on \"Run as a Service\" in Flowtab's options instead.",
                  kProductName, MB_OK | MB_ICONINFORMATION);
  return 1;
}
