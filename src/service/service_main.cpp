// Service.exe: runs Flowtab as a Windows service. The service manager starts it
// under the name of its entry; it reads the program's path from the entry's
// parameters and starts the program as the user logged on at the console, in that
// user's session and on their desktop, never as the service's own account: while
// nobody is logged on nothing runs. It follows the console from session to session
// (session_supervisor.h decides), starts the program again (after a growing pause)
// whenever it ends unexpectedly, and at stop, shut-down or a change of user asks it
// to quit the way a user would, so that it saves everything before it goes.
//
// A service cannot reach the windows of a user's session, so the asking is done by
// a second Service.exe started in that session ("Service.exe /quit <process id>").
// Where the session functions are missing (systems before them, where services
// and the user share one session) the service starts the program itself on the
// interactive desktop as before.
#include <windows.h>

#include <userenv.h>
#include <wtsapi32.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "options/service_entry.h"
#include "platform/win32/win32_handle.h"
#include "service/application_value.h"
#include "service/restart_delay.h"
#include "service/session_supervisor.h"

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
// The command line of the helper that asks a program in a user's session to quit.
constexpr char kQuitSwitch[] = "/quit";

// The service's state as the service manager sees it. The control handler runs on
// the dispatcher's thread, the work on the service's own, so reports are serialised.
class StatusReporter {
 public:
  bool Attach(SERVICE_STATUS_HANDLE handle) {
    handle_ = handle;
    return handle_ != nullptr;
  }

  // Whether the manager is to send the session-change notices as well.
  void FollowSessions(bool follow) { follow_sessions_ = follow; }

  void Report(DWORD state, DWORD exit_code = NO_ERROR, DWORD wait_hint_ms = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    // Each report of a pending state is progress: the manager waits on while the
    // checkpoint grows.
    status_.dwCheckPoint = pending ? status_.dwCheckPoint + 1 : 0;
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status_.dwCurrentState = state;
    status_.dwControlsAccepted = state == SERVICE_RUNNING
                                     ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN |
                                           (follow_sessions_ ? SERVICE_ACCEPT_SESSIONCHANGE : 0)
                                     : 0;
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
  bool follow_sessions_ = false;
};

// The session-change notices, from the dispatcher's thread to the service's.
class SessionNotices {
 public:
  struct Notice {
    service::SessionChange change;
    uint32_t session;
  };

  bool Create() {
    event_.Reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    return event_.IsValid();
  }
  HANDLE Event() const { return event_.Get(); }

  void Push(service::SessionChange change, uint32_t session) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({change, session});
    ::SetEvent(event_.Get());
  }

  std::optional<Notice> Pop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) {
      ::ResetEvent(event_.Get());
      return std::nullopt;
    }
    Notice notice = queue_.front();
    queue_.pop_front();
    return notice;
  }

 private:
  std::mutex mutex_;
  std::deque<Notice> queue_;
  platform::ScopedHandle event_;
};

StatusReporter g_status;
// Set by a stop or shut-down control; manual reset, it stays set.
platform::ScopedHandle g_stop;
SessionNotices g_sessions;

DWORD WINAPI ControlHandler(DWORD control, DWORD event_type, void* event_data, void* /*context*/) {
  switch (control) {
    case SERVICE_CONTROL_SESSIONCHANGE: {
      service::SessionChange change;
      const auto* notice = static_cast<const WTSSESSION_NOTIFICATION*>(event_data);
      if (notice != nullptr && service::SessionChangeFromEvent(event_type, change))
        g_sessions.Push(change, notice->dwSessionId);
      return NO_ERROR;
    }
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

std::optional<std::string> EnvironmentVariable(const std::string& name) {
  const DWORD needed = ::GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::vector<char> value(needed + 1, '\0');
  const DWORD got = ::GetEnvironmentVariableA(name.c_str(), value.data(), needed + 1);
  if (got == 0 || got > needed) return std::nullopt;
  return std::string(value.data(), got);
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
  std::vector<uint8_t> data(bytes);
  result = ::RegQueryValueExA(key.Get(), options::kServiceApplicationValue, nullptr, &type,
                              data.data(), &bytes);
  if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
  const std::optional<std::string> application = service::ApplicationPathFromValue(
      type, data.data(), std::min<size_t>(bytes, data.size()), EnvironmentVariable);
  if (!application) return ERROR_BAD_CONFIGURATION;
  path = *application;
  return NO_ERROR;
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
  uint32_t session = service::kNoSession;
  ULONGLONG started_at = 0;
};

// The directory of a program's path, empty for a bare name.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The program quoted (its path may hold blanks), then the arguments.
std::vector<char> CommandLine(const std::string& program, const std::string& arguments = {}) {
  std::string text = "\"" + program + "\"";
  if (!arguments.empty()) text += " " + arguments;
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  return line;
}

void TakeStarted(PROCESS_INFORMATION& started, Child& child) {
  ::CloseHandle(started.hThread);
  child.process.Reset(started.hProcess);
  child.id = started.dwProcessId;
  child.started_at = ::GetTickCount64();
}

// Before the session functions: the program starts in the service's own session,
// on the interactive desktop.
bool StartChild(const std::string& application, Child& child) {
  const std::string directory = DirectoryOf(application);
  std::vector<char> line = CommandLine(application);
  char desktop_name[] = "winsta0\\default";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktop_name;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &started))
    return false;
  TakeStarted(started, child);
  return true;
}

// Posts Quit to the program's main window and waits for its process to end, up to
// limit_ms; when the command is held by its question, ends its message loop after
// kQuitQuestionMs. stopping: the service manager is told of the progress. True
// when the process ended.
bool AskToQuit(DWORD process_id, HANDLE process, DWORD limit_ms, bool stopping) {
  const ULONGLONG start = ::GetTickCount64();
  ULONGLONG quit_posted_at = 0;
  bool quit_posted = false;
  bool loop_ended = false;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    if (now - start >= limit_ms) return false;
    if (!quit_posted) {
      quit_posted = PostToMainWindow(process_id, WM_COMMAND, MAKEWPARAM(kQuitCommand, 0));
      quit_posted_at = now;
    } else if (!loop_ended && now - quit_posted_at >= kQuitQuestionMs) {
      loop_ended = PostToMainWindow(process_id, WM_QUIT, 0);
    }
    if (::WaitForSingleObject(process, kPollMs) == WAIT_OBJECT_0) return true;
    if (stopping) g_status.Report(SERVICE_STOP_PENDING, NO_ERROR, kStopWaitHintMs);
  }
}

// Waits for the process to end, up to limit_ms, telling the manager of the progress
// while the service stops.
bool WaitForEnd(HANDLE process, DWORD limit_ms, bool stopping) {
  const ULONGLONG start = ::GetTickCount64();
  while (::GetTickCount64() - start < limit_ms) {
    if (::WaitForSingleObject(process, kPollMs) == WAIT_OBJECT_0) return true;
    if (stopping) g_status.Report(SERVICE_STOP_PENDING, NO_ERROR, kStopWaitHintMs);
  }
  return false;
}

void Terminate(Child& child) {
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
      HANDLE waits[] = {g_stop.Get(), child.process.Get()};
      if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
        if (!AskToQuit(child.id, child.process.Get(), kQuitWaitMs, true)) Terminate(child);
        return;
      }
      DWORD exit_code = 0;
      ::GetExitCodeProcess(child.process.Get(), &exit_code);
      if (exit_code == 0) return;
      ran_ms = ::GetTickCount64() - child.started_at;
    }
    delay_ms = service::NextRestartDelay(delay_ms, ran_ms);
    if (::WaitForSingleObject(g_stop.Get(), delay_ms) == WAIT_OBJECT_0) return;
  }
}

// The session functions, loaded at run time: systems without them keep the way
// above.
class SessionApi {
 public:
  using ConsoleSessionFunction = DWORD(WINAPI*)();
  using UserTokenFunction = BOOL(WINAPI*)(ULONG, HANDLE*);
  using CreateEnvironmentFunction = BOOL(WINAPI*)(void**, HANDLE, BOOL);
  using DestroyEnvironmentFunction = BOOL(WINAPI*)(void*);

  bool Load() {
    console_session_ = platform::ProcAddress<ConsoleSessionFunction>(
        ::GetModuleHandleA("kernel32.dll"), "WTSGetActiveConsoleSessionId");
    sessions_.Reset(::LoadLibraryA("wtsapi32.dll"));
    user_token_ = platform::ProcAddress<UserTokenFunction>(sessions_.Get(), "WTSQueryUserToken");
    profiles_.Reset(::LoadLibraryA("userenv.dll"));
    create_environment_ =
        platform::ProcAddress<CreateEnvironmentFunction>(profiles_.Get(), "CreateEnvironmentBlock");
    destroy_environment_ = platform::ProcAddress<DestroyEnvironmentFunction>(
        profiles_.Get(), "DestroyEnvironmentBlock");
    return console_session_ && user_token_ && create_environment_ && destroy_environment_;
  }

  // The console's session and whether a user is logged on in it (the user's token
  // can be had: without one nothing can be started there).
  service::Console Console() const {
    service::Console console;
    const DWORD session = console_session_();
    if (session == 0xFFFFFFFF) return console;  // the console is between sessions
    console.session = session;
    platform::ScopedHandle token;
    HANDLE received = nullptr;
    console.user_logged_on = user_token_(session, &received) != FALSE;
    token.Reset(received);
    return console;
  }

  enum class StartResult { kStarted, kNoUser, kFailed };

  // Starts program with arguments in session as the user logged on there, with that
  // user's environment, on their desktop.
  StartResult Start(uint32_t session, const std::string& program, const std::string& arguments,
                    Child& child) const {
    HANDLE received = nullptr;
    if (!user_token_(session, &received)) return StartResult::kNoUser;
    platform::ScopedHandle token(received);
    void* environment = nullptr;
    if (!create_environment_(&environment, token.Get(), FALSE)) environment = nullptr;
    const std::string directory = DirectoryOf(program);
    std::vector<char> line = CommandLine(program, arguments);
    char desktop_name[] = "winsta0\\default";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktop_name;
    PROCESS_INFORMATION started{};
    // Without the user's own environment block the program would get the service's
    // (SYSTEM's profile folders, its TEMP): then it does not start at all.
    const BOOL ok =
        environment != nullptr &&
        ::CreateProcessAsUserA(token.Get(), program.c_str(), line.data(), nullptr, nullptr, FALSE,
                               CREATE_UNICODE_ENVIRONMENT, environment,
                               directory.empty() ? nullptr : directory.c_str(), &startup, &started);
    if (environment != nullptr) destroy_environment_(environment);
    if (!ok) return StartResult::kFailed;
    TakeStarted(started, child);
    child.session = session;
    return StartResult::kStarted;
  }

 private:
  ConsoleSessionFunction console_session_ = nullptr;
  UserTokenFunction user_token_ = nullptr;
  CreateEnvironmentFunction create_environment_ = nullptr;
  DestroyEnvironmentFunction destroy_environment_ = nullptr;
  platform::ScopedLibrary sessions_;
  platform::ScopedLibrary profiles_;
};

std::string OwnPath() {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
  return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

// Ends the program in a user's session: a helper started there as the same user
// asks it to quit (the service cannot reach that session's windows); after
// kQuitWaitMs it is ended by force.
void EndChildInSession(const SessionApi& api, Child& child, bool stopping) {
  Child helper;
  const std::string self = OwnPath();
  if (!self.empty())
    api.Start(child.session, self, std::string(kQuitSwitch) + " " + std::to_string(child.id),
              helper);
  if (!WaitForEnd(child.process.Get(), kQuitWaitMs, stopping)) Terminate(child);
  if (helper.process.IsValid()) WaitForEnd(helper.process.Get(), kPollMs * 4, false);
}

uint32_t ExitCodeOf(const Child& child) {
  DWORD exit_code = 0;
  ::GetExitCodeProcess(child.process.Get(), &exit_code);
  return exit_code;
}

// Runs the program for the console's user until the service is asked to stop,
// doing what the supervisor decides at each session change, end of the program
// and end of a restart pause.
void SuperviseSessions(const std::string& application, const SessionApi& api) {
  service::SessionSupervisor supervisor;
  Child child;
  bool waiting = false;
  ULONGLONG wait_ends_at = 0;
  service::Step step = supervisor.OnServiceStarted(api.Console());
  for (;;) {
    // Carries out the steps until one leaves the service waiting.
    for (bool more = true; more;) {
      more = false;
      switch (step.command) {
        case service::Command::kNone:
          break;
        case service::Command::kStart: {
          // A stop that came while a quit was under way: nothing more is started,
          // the wait below sees the stop at once.
          if (::WaitForSingleObject(g_stop.Get(), 0) == WAIT_OBJECT_0) break;
          waiting = false;
          child = Child{};
          const SessionApi::StartResult result = api.Start(step.session, application, {}, child);
          if (result != SessionApi::StartResult::kStarted) {
            step =
                supervisor.OnStartFailed(result == SessionApi::StartResult::kNoUser, api.Console());
            more = true;
          }
          break;
        }
        case service::Command::kQuit: {
          EndChildInSession(api, child, false);
          const uint64_t ran_ms = ::GetTickCount64() - child.started_at;
          const uint32_t exit_code = ExitCodeOf(child);
          child = Child{};
          step = supervisor.OnProgramEnded(exit_code, ran_ms, api.Console());
          more = true;
          break;
        }
        case service::Command::kWait:
          waiting = true;
          wait_ends_at = ::GetTickCount64() + step.delay_ms;
          break;
      }
    }
    step = service::Step{};

    HANDLE waits[3] = {g_stop.Get(), g_sessions.Event(), child.process.Get()};
    const DWORD count = child.process.IsValid() ? 3 : 2;
    DWORD timeout = INFINITE;
    if (waiting) {
      const ULONGLONG now = ::GetTickCount64();
      timeout = now >= wait_ends_at ? 0 : static_cast<DWORD>(wait_ends_at - now);
    }
    const DWORD woke = ::WaitForMultipleObjects(count, waits, FALSE, timeout);
    if (woke == WAIT_OBJECT_0) {
      if (child.process.IsValid()) EndChildInSession(api, child, true);
      return;
    }
    if (woke == WAIT_OBJECT_0 + 1) {
      if (const auto notice = g_sessions.Pop())
        step = supervisor.OnSessionChange(notice->change, notice->session, api.Console());
    } else if (woke == WAIT_OBJECT_0 + 2) {
      const uint64_t ran_ms = ::GetTickCount64() - child.started_at;
      const uint32_t exit_code = ExitCodeOf(child);
      child = Child{};
      step = supervisor.OnProgramEnded(exit_code, ran_ms, api.Console());
    } else if (woke == WAIT_TIMEOUT) {
      waiting = false;
      step = supervisor.OnWaitOver(api.Console());
    } else {
      ::Sleep(kPollMs);  // a wait that failed: not a busy loop
    }
  }
}

void WINAPI ServiceMain(DWORD argc, char** argv) {
  // An own-process service is told its name by the manager; the entry is read
  // under that name.
  const std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : kProductName;
  SessionApi sessions;
  const bool follow_sessions = sessions.Load();
  g_status.FollowSessions(follow_sessions);
  if (!g_status.Attach(::RegisterServiceCtrlHandlerExA(name.c_str(), ControlHandler, nullptr)))
    return;
  g_status.Report(SERVICE_START_PENDING, NO_ERROR, kStartWaitHintMs);
  g_stop.Reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!g_stop.IsValid() || !g_sessions.Create()) {
    g_status.Report(SERVICE_STOPPED, ::GetLastError());
    return;
  }
  std::string application;
  const DWORD error = ReadApplicationPath(name, application);
  if (error != NO_ERROR) {
    g_status.Report(SERVICE_STOPPED, error);
    return;
  }
  if (follow_sessions) {
    g_status.Report(SERVICE_RUNNING);
    SuperviseSessions(application, sessions);
  } else {
    MoveToUserDesktop();
    g_status.Report(SERVICE_RUNNING);
    Supervise(application);
  }
  g_status.Report(SERVICE_STOPPED);
}

// "/quit <process id>": the helper in a user's session that asks that process's
// program to quit. Ends with 0 when the process has gone.
bool IsQuitHelper(const char* command_line, DWORD& process_id) {
  const size_t length = sizeof kQuitSwitch - 1;
  if (command_line == nullptr || lstrlenA(command_line) <= static_cast<int>(length) ||
      CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, command_line, static_cast<int>(length),
                     kQuitSwitch, static_cast<int>(length)) != CSTR_EQUAL ||
      command_line[length] != ' ')
    return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(command_line + length + 1, &end, 10);
  if (end == command_line + length + 1 || *end != '\0' || value == 0) return false;
  process_id = static_cast<DWORD>(value);
  return true;
}

int RunQuitHelper(DWORD process_id) {
  platform::ScopedHandle process(::OpenProcess(SYNCHRONIZE, FALSE, process_id));
  if (!process.IsValid()) return 1;
  return AskToQuit(process_id, process.Get(), kQuitWaitMs, false) ? 0 : 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  DWORD process_id = 0;
  if (IsQuitHelper(command_line, process_id)) return RunQuitHelper(process_id);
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
