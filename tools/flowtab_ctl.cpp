// flowtab_ctl: drives a running Flowtab from outside, for the end-to-end tests.
// A console program run through Wine next to Flowtab.exe; it finds the program's
// windows, posts commands to them, reads message boxes and reports exit codes.
// Run without arguments for the list of commands.
#include <windows.h>
#include <winsock2.h>
#include <winternl.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/options_record.h"
#include "base/crc32.h"
#include "filters/filter_record.h"
#include "framework/settings_store.h"
#include "graphs/graph_record.h"
#include "metrics/metrics_settings.h"
#include "options/service_entry.h"

namespace {

constexpr char kProductName[] = "Flowtab";
constexpr char kMainWindowClass[] = "TovWindow";
constexpr char kDialogClass[] = "#32770";
constexpr UINT kCommandMessage = 0x83ED;
constexpr WPARAM kQuitCommand = 1020;
constexpr char kRecordKey[] = "Software\\Velkaris";
constexpr DWORD kRecordBytes = 540;

void Usage() {
  std::fputs(
      "usage: flowtab_ctl COMMAND [ARGS]\n"
      "  find [WAIT_MS]            print the main window's handle (decimal); exit 1 if none\n"
      "  gone [WAIT_MS]            exit 0 once no main window exists, 1 if it stays\n"
      "  post MSG WPARAM LPARAM [HWND]\n"
      "                            post a message to the main window, or to window HWND;\n"
      "                            MSG may be a range FIRST-LAST, each posted in turn\n"
      "  send MSG WPARAM LPARAM [HWND]\n"
      "                            send it (5 s timeout) and print the answer\n"
      "  quit                      post the Quit command (0x83ED, 1020)\n"
      "  msgbox [WAIT_MS]          print the texts of the \"Flowtab\" message box\n"
      "  press ID [WAIT_MS]        press button ID of that message box\n"
      "                            (--title TEXT before the command: a box of that caption)\n"
      "  maindialog [WAIT_MS]      print the handle of the main dialog\n"
      "  dialog-command ID [WAIT_MS]\n"
      "                            click the main dialog's button ID\n"
      "  control-rect ID [WAIT_MS] [enabled]\n"
      "                            print \"x y width height\" of visible control ID in the\n"
      "                            foreground dialog, else in the main dialog; with\n"
      "                            enabled, once it and its dialog take input\n"
      "  list-items ID [WAIT_MS]   print the items of visible list box ID, found as for\n"
      "                            control-rect, one per line\n"
      "  front                     print the caption of the foreground window\n"
      "  keyboard                  print the window that gets the keys: the foreground\n"
      "                            window, its thread's focus (and its control id),\n"
      "                            and its X window\n"
      "  run EXE [ARGS...]         start EXE, wait for it, print \"exit CODE\"\n"
      "  user                      print the logged-on user's name\n"
      "  record                    print the installation record's fields\n"
      "  resources EXE             check the icons, version and manifest of EXE\n"
      "  tray                      print the tray window's state; exit 1 unless one shows\n"
      "  windows                   list the top-level windows\n"
      "  opacity TITLE             print the layered opacity (0-255) of the visible window\n"
      "                            with that title, 255 when it is not layered; exit 1 if none\n"
      "  menus                     print the foreground window, then the open menus and\n"
      "                            their rows; exit 1 if no menu is open\n"
      "  window X Y W H MS         show a plain window there for MS milliseconds\n"
      "  localaddr                 print this computer's addresses, as the resolver gives\n"
      "                            them for its own host name, one per line\n"
      "  devices                   list the capture library's devices: NAME, CRC-32 of the\n"
      "                            name and description, tab-separated, one per line\n"
      "  filter FILE NAME [protocol N] [port N] [source MASK] [destination MASK]\n"
      "                            write a Filter file: the new-Filter template with these\n"
      "                            include rules in place of \"all\" (MASK as typed: 127.0.0.2)\n"
      "  options FILE [CRC:MODE...] [tray=GRAPH,...]\n"
      "                            write an Options file of defaults monitoring these\n"
      "                            interfaces (MODE 0 local traffic, 1 all traffic), with\n"
      "                            tray icons for these graphs (indices from 0)\n"
      "  graph FILE NAME FILTER...  write a Graph file: a new graph, shown, of these Filters\n"
      "  metrics FILE PORT local|network [TOKEN]  write the metrics endpoint's settings,\n"
      "                            served, with TOKEN protected for this user\n"
      "  pids                      print the process id of every Flowtab main window, one per\n"
      "                            line; exit 1 if there is none\n"
      "  kill PID                  end Windows process PID at once (exit code 1)\n"
      "  service-entry INSTALL_DIR APPLICATION\n"
      "                            write the Flowtab service entry as the program does, with\n"
      "                            these installation directory and program path\n"
      "  service-entry remove      delete the service entry with its subkeys\n"
      "  service-state NAME        print the service's \"state N exit E\" from the service\n"
      "                            manager; exit 1 if it knows no such service\n"
      "  gdi PID [EVERY_MS COUNT]  print the GDI objects of Windows process PID, COUNT times\n"
      "                            EVERY_MS apart (once without): \"objects N stock S\n"
      "                            gui_resources G\", N and S read from its GDI handle table\n"
      "  usage PID                 print what Windows process PID holds: \"private_bytes P\n"
      "                            working_set S handles H gdi_objects G user_objects U\n"
      "                            windows W\", H from the system's handle table, G from its\n"
      "                            GDI handle table, U from GetGuiResources, W its windows\n"
      "Numbers may be decimal or 0x hexadecimal.\n",
      stderr);
}

bool ParseNumber(const char* text, uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 0);
  return end != text && *end == '\0';
}

uint32_t WaitArgument(int argc, char** argv, int index) {
  uint64_t ms = 0;
  if (index < argc && !ParseNumber(argv[index], ms)) {
    std::fprintf(stderr, "not a number: %s\n", argv[index]);
    std::exit(2);
  }
  return static_cast<uint32_t>(ms);
}

// Polls find until it answers a window or wait_ms have passed.
template <typename Find>
HWND WaitFor(Find find, uint32_t wait_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND window = find();
    if (window != nullptr || GetTickCount() - start >= wait_ms) return window;
    Sleep(50);
  }
}

HWND FindMainWindow() {
  return FindWindowA(kMainWindowClass, kProductName);
}
// The main dialog shares the message boxes' class and caption; its tab control
// tells it apart.
bool IsMainDialog(HWND window) {
  HWND tabs = GetDlgItem(window, 1024);
  char name[32] = {};
  if (tabs) GetClassNameA(tabs, name, sizeof name);
  return std::strcmp(name, "SysTabControl32") == 0;
}

// The caption that message-box commands look for: "Flowtab", or the one given
// after "--title" (the About box's "About Flowtab").
const char* g_box_title = kProductName;

HWND FindTopLevel(bool main_dialog) {
  HWND found = nullptr;
  for (HWND window = FindWindowExA(nullptr, nullptr, kDialogClass, nullptr); window;
       window = FindWindowExA(nullptr, window, kDialogClass, nullptr)) {
    char caption[128] = {};
    GetWindowTextA(window, caption, sizeof caption);
    const char* wanted = main_dialog ? kProductName : g_box_title;
    if (std::strcmp(caption, wanted) != 0 || !IsWindowVisible(window)) continue;
    if (IsMainDialog(window) == main_dialog) {
      found = window;
      break;
    }
  }
  return found;
}

HWND FindMessageBox() {
  return FindTopLevel(false);
}

HWND FindMainDialog() {
  return FindTopLevel(true);
}

// "maindialog [WAIT_MS]": the main dialog's handle.
int MainDialog(int argc, char** argv) {
  HWND dialog = WaitFor(FindMainDialog, WaitArgument(argc, argv, 2));
  if (dialog == nullptr) {
    std::fputs("no main dialog\n", stderr);
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(dialog)));
  return 0;
}

struct ControlSearch {
  int id;
  HWND found;
};

BOOL CALLBACK FindVisibleControl(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<ControlSearch*>(parameter);
  if (GetDlgCtrlID(window) == search->id && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The visible control id of the dialog in front, or else of the main dialog.
HWND FrontControl(int id) {
  HWND candidates[] = {GetForegroundWindow(), FindMainDialog()};
  for (HWND dialog : candidates) {
    if (!dialog) continue;
    ControlSearch search{id, nullptr};
    EnumChildWindows(dialog, FindVisibleControl, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
  }
  return nullptr;
}

// "control-rect ID [WAIT_MS] [enabled]": the screen rectangle "x y width height"
// of the visible control ID inside the dialog in front of this program (the main
// dialog, or the modal dialog or box it has open), for clicks from outside. With
// "enabled" only once the control and its dialog take input (a click on a
// control that the program has yet to enable, or on a dialog that a box of its
// own disables, does nothing).
int ControlRect(int argc, char** argv) {
  uint64_t id = 0;
  if (argc < 3 || !ParseNumber(argv[2], id)) {
    Usage();
    return 2;
  }
  const bool enabled = argc > 4 && std::strcmp(argv[4], "enabled") == 0;
  HWND control = WaitFor(
      [&]() -> HWND {
        HWND found = FrontControl(static_cast<int>(id));
        if (found && enabled &&
            (!IsWindowEnabled(found) || !IsWindowEnabled(GetAncestor(found, GA_ROOT))))
          return nullptr;
        return found;
      },
      WaitArgument(argc, argv, 3));
  if (control == nullptr) {
    std::fprintf(stderr, "no visible%s control %llu\n", enabled ? " enabled" : "",
                 static_cast<unsigned long long>(id));
    return 1;
  }
  RECT rect{};
  GetWindowRect(control, &rect);
  std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
              rect.bottom - rect.top);
  return 0;
}

// "list-items ID [WAIT_MS]": the texts of a list box of the foreground dialog or
// of the main dialog, one per line.
int ListItems(int argc, char** argv) {
  uint64_t id = 0;
  if (argc < 3 || !ParseNumber(argv[2], id)) {
    Usage();
    return 2;
  }
  HWND list =
      WaitFor([&] { return FrontControl(static_cast<int>(id)); }, WaitArgument(argc, argv, 3));
  if (list == nullptr) {
    std::fprintf(stderr, "no visible list %llu\n", static_cast<unsigned long long>(id));
    return 1;
  }
  // Asked in UTF-16: Wine hands another process's list texts over as such, and
  // the ANSI call then sees only each text's first character.
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t wide[512] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, i, 0) >= static_cast<LRESULT>(std::size(wide))) continue;
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide));
    char text[1024] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
    std::printf("%s\n", text);
  }
  return 0;
}

// "dialog-command ID [WAIT_MS]": a click of the main dialog's button ID (OK,
// Apply, Cancel...), posted as the button would send it.
int DialogCommand(int argc, char** argv) {
  uint64_t id = 0;
  if (argc < 3 || !ParseNumber(argv[2], id)) {
    Usage();
    return 2;
  }
  HWND dialog = WaitFor(FindMainDialog, WaitArgument(argc, argv, 3));
  if (dialog == nullptr) {
    std::fputs("no main dialog\n", stderr);
    return 1;
  }
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, static_cast<int>(id))));
  return 0;
}

std::string WindowText(HWND window) {
  // WM_GETTEXT rather than GetWindowText: it reaches controls of other processes.
  char text[4096] = {};
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
  return text;
}

// "front": the caption of the foreground window.
int Front() {
  HWND front = GetForegroundWindow();
  if (!front) return 1;
  std::printf("%s\n", WindowText(front).c_str());
  return 0;
}

std::string ClassOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// "keyboard": where a key pressed now would go. Under Wine a key reaches a window
// only when the window is the foreground one and its X window has the X input
// focus; the X window is the property the X11 driver keeps on every top-level
// window (0 where there is none, as on Windows).
int Keyboard() {
  HWND front = GetForegroundWindow();
  if (!front) return 1;
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &info);
  const auto x_window = reinterpret_cast<uintptr_t>(GetPropA(front, "__wine_x11_whole_window"));
  std::printf("foreground %llu class \"%s\" x %llu\n",
              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(front)),
              ClassOf(front).c_str(), static_cast<unsigned long long>(x_window));
  std::printf("focus %llu class \"%s\" id %d\n",
              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(info.hwndFocus)),
              info.hwndFocus ? ClassOf(info.hwndFocus).c_str() : "",
              info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0);
  return 0;
}

int Find(uint32_t wait_ms) {
  HWND window = WaitFor(FindMainWindow, wait_ms);
  if (window == nullptr) {
    std::fputs("no Flowtab main window\n", stderr);
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  return 0;
}

int Gone(uint32_t wait_ms) {
  const DWORD start = GetTickCount();
  while (FindMainWindow() != nullptr) {
    if (GetTickCount() - start >= wait_ms) {
      std::fputs("the Flowtab main window is still there\n", stderr);
      return 1;
    }
    Sleep(50);
  }
  return 0;
}

int PostOrSend(bool send, int argc, char** argv) {
  uint64_t msg = 0, last = 0, wparam = 0, lparam = 0;
  std::string messages = argc >= 3 ? argv[2] : "";
  const size_t dash = messages.find('-');
  const std::string first_text = messages.substr(0, dash);
  const std::string last_text = dash == std::string::npos ? first_text : messages.substr(dash + 1);
  if (argc < 5 || !ParseNumber(first_text.c_str(), msg) || !ParseNumber(last_text.c_str(), last) ||
      last < msg || (send && last != msg) || !ParseNumber(argv[3], wparam) ||
      !ParseNumber(argv[4], lparam)) {
    Usage();
    return 2;
  }
  uint64_t target = 0;
  if (argc >= 6 && !ParseNumber(argv[5], target)) {
    Usage();
    return 2;
  }
  HWND window = target ? reinterpret_cast<HWND>(static_cast<uintptr_t>(target)) : FindMainWindow();
  if (window == nullptr) {
    std::fputs("no Flowtab main window\n", stderr);
    return 1;
  }
  if (!send) {
    int result = 0;
    for (; msg <= last; ++msg) {
      if (!PostMessageA(window, static_cast<UINT>(msg), static_cast<WPARAM>(wparam),
                        static_cast<LPARAM>(lparam))) {
        std::fprintf(stderr, "PostMessage 0x%llx failed: %lu\n",
                     static_cast<unsigned long long>(msg), GetLastError());
        result = 1;
      }
    }
    return result;
  }
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(window, static_cast<UINT>(msg), static_cast<WPARAM>(wparam),
                           static_cast<LPARAM>(lparam), SMTO_ABORTIFHUNG, 5000, &answer)) {
    std::fprintf(stderr, "SendMessage failed or timed out: %lu\n", GetLastError());
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(answer));
  return 0;
}

BOOL CALLBACK CollectStaticText(HWND child, LPARAM lparam) {
  auto* texts = reinterpret_cast<std::vector<std::string>*>(lparam);
  if (lstrcmpiA(ClassOf(child).c_str(), "Static") == 0) {
    std::string text = WindowText(child);
    if (!text.empty()) texts->push_back(text);
  }
  return TRUE;
}

int MessageBoxText(uint32_t wait_ms) {
  HWND box = WaitFor(FindMessageBox, wait_ms);
  if (box == nullptr) {
    std::fputs("no \"Flowtab\" message box\n", stderr);
    return 1;
  }
  // The icon is a static control too, but without text.
  std::vector<std::string> texts;
  EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&texts));
  for (const std::string& text : texts) std::printf("%s\n", text.c_str());
  return texts.empty() ? 1 : 0;
}

int Press(int argc, char** argv) {
  uint64_t id = 0;
  if (argc < 3 || !ParseNumber(argv[2], id)) {
    Usage();
    return 2;
  }
  HWND box = WaitFor(FindMessageBox, WaitArgument(argc, argv, 3));
  if (box == nullptr) {
    std::fputs("no \"Flowtab\" message box\n", stderr);
    return 1;
  }
  HWND button = GetDlgItem(box, static_cast<int>(id));
  if (button == nullptr) {
    std::fprintf(stderr, "the message box has no control %llu\n",
                 static_cast<unsigned long long>(id));
    return 1;
  }
  // The notification a click sends; unlike BM_CLICK it does not need the box to be
  // the foreground window.
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
  return 0;
}

std::string QuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

// Starts the program and reports its whole exit code: the Unix exit status that
// wine itself passes on keeps only the low 8 bits.
int Run(int argc, char** argv) {
  if (argc < 3) {
    Usage();
    return 2;
  }
  std::string command_line;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) command_line += ' ';
    command_line += QuoteArgument(argv[i]);
  }
  // Started in its own folder, as the Start-menu shortcut does.
  std::string directory = argv[2];
  const size_t slash = directory.find_last_of("\\/");
  directory = slash == std::string::npos ? std::string() : directory.substr(0, slash);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  if (!CreateProcessA(argv[2], line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", argv[2], GetLastError());
    return 2;
  }
  std::printf("pid %lu\n", process.dwProcessId);
  std::fflush(stdout);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("exit %lu\n", code);
  return 0;
}

int User() {
  char name[260] = {};
  DWORD size = sizeof name;
  if (!GetUserNameA(name, &size)) {
    std::fprintf(stderr, "GetUserName failed: %lu\n", GetLastError());
    return 1;
  }
  std::printf("%s\n", name);
  return 0;
}

std::string FixedText(const unsigned char* field, size_t bytes, bool& terminated) {
  const void* end = std::memchr(field, 0, bytes);
  terminated = end != nullptr;
  return std::string(reinterpret_cast<const char*>(field),
                     terminated ? static_cast<const unsigned char*>(end) - field : bytes);
}

int Record() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS) {
    std::printf("record missing: no key HKLM\\%s\n", kRecordKey);
    return 1;
  }
  std::vector<unsigned char> data(4096);
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(data.size());
  const LONG result = RegQueryValueExA(key, kProductName, nullptr, &type, data.data(), &bytes);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    std::printf("record missing: no value %s (error %ld)\n", kProductName, result);
    return 1;
  }
  std::printf("type %lu\nbytes %lu\n", type, bytes);
  if (bytes < kRecordBytes) return 1;
  bool reserved_zero = true;
  for (int i = 0; i < 14; ++i) reserved_zero = reserved_zero && data[i] == 0;
  std::printf("reserved_zero %d\n", reserved_zero ? 1 : 0);
  std::printf("per_user %u\n", static_cast<unsigned>(data[14] | (data[15] << 8)));
  bool install_terminated = false, data_terminated = false;
  const std::string install = FixedText(&data[16], 260, install_terminated);
  const std::string directory = FixedText(&data[276], 264, data_terminated);
  std::printf("install_dir %s\ninstall_dir_terminated %d\n", install.c_str(),
              install_terminated ? 1 : 0);
  std::printf("data_dir %s\ndata_dir_terminated %d\n", directory.c_str(), data_terminated ? 1 : 0);
  return 0;
}

// ---- resources ----------------------------------------------------------------

// One entry of an icon group resource as stored in the file.
struct IconEntry {
  int width;
  int height;
  int colours;
  int bits;
};

std::vector<IconEntry> IconGroup(HMODULE module, int id) {
  std::vector<IconEntry> entries;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(14));
  if (found == nullptr) return entries;
  const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
  const DWORD size = SizeofResource(module, found);
  if (data == nullptr || size < 6) return entries;
  const int count = data[4] | (data[5] << 8);
  // 14 bytes per entry: width, height, colours, reserved, planes, bits, size, id.
  for (int i = 0; i < count && 6u + 14u * (i + 1) <= size; ++i) {
    const unsigned char* e = data + 6 + 14 * i;
    entries.push_back({e[0] == 0 ? 256 : e[0], e[1] == 0 ? 256 : e[1], e[2], e[6] | (e[7] << 8)});
  }
  return entries;
}

bool HasImage(const std::vector<IconEntry>& entries, int size, int bits) {
  for (const IconEntry& e : entries) {
    if (e.width == size && e.height == size && (e.bits == bits || (bits == 4 && e.colours == 16)))
      return true;
  }
  return false;
}

int Resources(int argc, char** argv) {
  if (argc < 3) {
    Usage();
    return 2;
  }
  HMODULE module = LoadLibraryExA(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: error %lu\n", argv[2], GetLastError());
    return 1;
  }
  int faults = 0;
  for (int id = 100; id <= 113; ++id) {
    const std::vector<IconEntry> entries = IconGroup(module, id);
    const bool small = HasImage(entries, 16, 32);
    const bool large = HasImage(entries, 32, 32);
    const bool colours16 = HasImage(entries, 16, 4);
    HANDLE loaded = LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, 16, 16, 0);
    std::printf("icon %d images %zu 16x16x32 %d 32x32x32 %d 16x16x4 %d loads %d\n", id,
                entries.size(), small, large, colours16, loaded != nullptr);
    if (loaded != nullptr) DestroyIcon(static_cast<HICON>(loaded));
    if (!small || !large || loaded == nullptr || (id == 100 && !colours16)) ++faults;
  }

  HRSRC manifest = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  std::string text;
  if (manifest != nullptr) {
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    if (data != nullptr) text.assign(data, SizeofResource(module, manifest));
  }
  const bool controls6 = text.find("Microsoft.Windows.Common-Controls") != std::string::npos &&
                         text.find("version=\"6.0.0.0\"") != std::string::npos;
  std::printf("manifest %d common_controls_6 %d\n", manifest != nullptr, controls6);
  if (!controls6) ++faults;
  FreeLibrary(module);

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(argv[2], &ignored);
  std::vector<char> info(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_bytes = 0;
  if (size != 0 && GetFileVersionInfoA(argv[2], 0, size, info.data()) &&
      VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixed_bytes) &&
      fixed != nullptr) {
    std::printf("version %u.%u.%u.%u\n", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
  } else {
    std::printf("version missing\n");
    ++faults;
  }
  return faults == 0 ? 0 : 1;
}

// Wine without a desktop shows the tray in a small window of its own; Windows (and
// Wine's desktop) have the taskbar's.
int Tray() {
  const char* classes[] = {"__winex11_standalone_tray", "Shell_TrayWnd"};
  for (const char* name : classes) {
    HWND tray = FindWindowA(name, nullptr);
    if (tray == nullptr) continue;
    RECT rect = {};
    GetWindowRect(tray, &rect);
    // The client area in screen coordinates: where the icons are, without the caption.
    RECT client = {};
    GetClientRect(tray, &client);
    MapWindowPoints(tray, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::printf("tray %llu visible %d rect %ld %ld %ld %ld client %ld %ld %ld %ld class %s\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(tray)),
                IsWindowVisible(tray) ? 1 : 0, rect.left, rect.top, rect.right, rect.bottom,
                client.left, client.top, client.right, client.bottom, name);
    if (IsWindowVisible(tray)) return 0;
  }
  return 1;
}

struct OpacitySearch {
  const char* title;
  HWND found;
};

BOOL CALLBACK FindTitled(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<OpacitySearch*>(data);
  if (!IsWindowVisible(window) || WindowText(window) != search->title) return TRUE;
  search->found = window;
  return FALSE;
}

// The alpha a window is drawn with: what its layered attributes say.
int Opacity(int argc, char** argv) {
  if (argc < 3) {
    Usage();
    return 2;
  }
  OpacitySearch search{argv[2], nullptr};
  EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return 1;
  BYTE alpha = 255;
  DWORD flags = 0;
  if (!(GetWindowLongA(search.found, GWL_EXSTYLE) & WS_EX_LAYERED) ||
      !GetLayeredWindowAttributes(search.found, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA))
    alpha = 255;
  std::printf("%d\n", alpha);
  return 0;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  RECT rect = {};
  GetWindowRect(window, &rect);
  std::printf("%llu pid %lu visible %d rect %ld %ld %ld %ld class \"%s\" text \"%s\"\n",
              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)), pid,
              IsWindowVisible(window) ? 1 : 0, rect.left, rect.top, rect.right, rect.bottom,
              ClassOf(window).c_str(), WindowText(window).c_str());
  return TRUE;
}

// The open framework menus: each visible popup window, then its rows with their
// screen rectangles and texts (a tab between caption and shortcut shows as \t).
BOOL CALLBACK ListRow(HWND row, LPARAM) {
  if (ClassOf(row) != "TovAppUIItem") return TRUE;
  RECT rect = {};
  GetWindowRect(row, &rect);
  std::string text;
  for (char c : WindowText(row)) text += c == '\t' ? std::string("\\t") : std::string(1, c);
  std::printf("row %ld %ld %ld %ld \"%s\"\n", rect.left, rect.top, rect.right, rect.bottom,
              text.c_str());
  return TRUE;
}

BOOL CALLBACK ListMenu(HWND window, LPARAM found) {
  if (!IsWindowVisible(window) || ClassOf(window) != "TovAppMenuPopup") return TRUE;
  RECT rect = {};
  GetWindowRect(window, &rect);
  std::printf("popup %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
  EnumChildWindows(window, ListRow, 0);
  ++*reinterpret_cast<int*>(found);
  return TRUE;
}

// A plain window of another program at the given place, shown for a while: a
// click on it takes the activation away from Flowtab.
int ShowWindowFor(int argc, char** argv) {
  uint64_t v[5] = {};
  for (int i = 0; i < 5; ++i)
    if (argc < 7 || !ParseNumber(argv[2 + i], v[i])) {
      Usage();
      return 2;
    }
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = "FlowtabCtlWindow";
  RegisterClassA(&window_class);
  HWND window =
      CreateWindowExA(0, "FlowtabCtlWindow", "Another program", WS_POPUP | WS_BORDER,
                      static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                      static_cast<int>(v[3]), nullptr, nullptr, window_class.hInstance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  std::printf("shown\n");
  std::fflush(stdout);
  DWORD end = GetTickCount() + static_cast<DWORD>(v[4]);
  while (static_cast<int>(end - GetTickCount()) > 0) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  DestroyWindow(window);
  return 0;
}

// ---- traffic set-up ------------------------------------------------------------

// The address list the program takes for "this computer": the resolver's answer
// for the local host name.
int LocalAddresses() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    std::fputs("WSAStartup failed\n", stderr);
    return 1;
  }
  int result = 1;
  char name[260] = {};
  if (gethostname(name, sizeof name) != 0) {
    std::fprintf(stderr, "gethostname failed: %d\n", WSAGetLastError());
  } else if (const hostent* host = gethostbyname(name); host == nullptr) {
    std::fprintf(stderr, "gethostbyname(%s) failed: %d\n", name, WSAGetLastError());
  } else if (host->h_addrtype == AF_INET && host->h_length == 4) {
    for (char** entry = host->h_addr_list; *entry != nullptr; ++entry) {
      const auto* octets = reinterpret_cast<const unsigned char*>(*entry);
      std::printf("%u.%u.%u.%u\n", octets[0], octets[1], octets[2], octets[3]);
      result = 0;
    }
  }
  WSACleanup();
  return result;
}

// The part of the capture library's device list this tool reads, declared as the
// library defines it.
struct PcapDevice {
  PcapDevice* next;
  char* name;
  char* description;
  void* addresses;
  uint32_t flags;
};
using FindAllDevices = int (*)(PcapDevice**, char*);
using FreeAllDevices = void (*)(PcapDevice*);

int Devices() {
  HMODULE library = LoadLibraryA("wpcap.dll");
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load wpcap.dll: error %lu\n", GetLastError());
    return 1;
  }
  auto find_all = reinterpret_cast<FindAllDevices>(
      reinterpret_cast<void*>(GetProcAddress(library, "pcap_findalldevs")));
  auto free_all = reinterpret_cast<FreeAllDevices>(
      reinterpret_cast<void*>(GetProcAddress(library, "pcap_freealldevs")));
  if (find_all == nullptr || free_all == nullptr) {
    std::fputs("wpcap.dll lacks pcap_findalldevs or pcap_freealldevs\n", stderr);
    FreeLibrary(library);
    return 1;
  }
  char error[512] = {};
  PcapDevice* devices = nullptr;
  if (find_all(&devices, error) != 0) {
    std::fprintf(stderr, "pcap_findalldevs failed: %s\n", error);
    FreeLibrary(library);
    return 1;
  }
  int count = 0;
  for (PcapDevice* device = devices; device != nullptr; device = device->next) {
    if (device->name == nullptr) continue;
    std::printf("%s\t0x%08lx\t%s\n", device->name,
                static_cast<unsigned long>(base::Crc32(device->name)),
                device->description ? device->description : "");
    ++count;
  }
  if (devices != nullptr) free_all(devices);
  FreeLibrary(library);
  return count > 0 ? 0 : 1;
}

std::string ProtocolText(uint32_t protocol) {
  if (protocol == 6) return "TCP (6)";
  if (protocol == 17) return "UDP (17)";
  return std::to_string(protocol);
}

// A Filter as the Filters page's "Add..." makes it, with some include rules made
// narrower, written with the program's own record code.
int WriteFilter(int argc, char** argv) {
  if (argc < 4 || (argc - 4) % 2 != 0) {
    Usage();
    return 2;
  }
  filters::Filter filter = filters::NewFilterTemplate(argv[3]);
  filters::FilterConfig& config = filter.config;
  for (int i = 4; i < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    uint64_t number = 0;
    if (key == "protocol" && ParseNumber(value.c_str(), number) && number <= 255) {
      config.protocol_include.rules[0] =
          filters::MakeProtocolRule(filters::kProtocolThis, static_cast<uint32_t>(number), 0,
                                    ProtocolText(static_cast<uint32_t>(number)));
    } else if (key == "port" && ParseNumber(value.c_str(), number) && number <= 65535) {
      config.port_include.rules[0] =
          filters::MakeSimplePortRule(filters::kPortThis, static_cast<uint32_t>(number), 0, value);
    } else if (key == "source" || key == "destination") {
      if (value.empty() || value.size() >= filters::kAddressTextBytes) {
        std::fprintf(stderr, "not an address mask: %s\n", value.c_str());
        return 2;
      }
      auto& list = key == "source" ? config.source_include : config.destination_include;
      list.rules[0] = filters::MakeHostOrMaskRule(value);
    } else {
      std::fprintf(stderr, "bad filter setting: %s %s\n", key.c_str(), value.c_str());
      return 2;
    }
  }
  if (!filters::SaveFilter(argv[2], filter)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

// "0,1": the graphs shown as tray icons, in that order.
bool ParseTrayGraphs(const std::string& list, app::Options& options) {
  options.graph_tray_icon_count = 0;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    uint64_t graph = 0;
    if (!ParseNumber(list.substr(start, comma - start).c_str(), graph) || graph > 0xFFFF ||
        options.graph_tray_icon_count >= app::kMaxGraphTrayIcons)
      return false;
    options.graph_tray_icons[options.graph_tray_icon_count++] = static_cast<uint16_t>(graph);
    start = comma + 1;
  }
  return true;
}

// An Options file with every default but the monitored interfaces. Its presence
// also means the program does not take its first-start settings.
int WriteOptions(int argc, char** argv) {
  if (argc < 3) {
    Usage();
    return 2;
  }
  app::Options options;
  for (int i = 3; i < argc; ++i) {
    const std::string item = argv[i];
    if (item.rfind("tray=", 0) == 0) {
      if (!ParseTrayGraphs(item.substr(5), options)) {
        std::fprintf(stderr, "bad tray graphs: %s\n", item.c_str());
        return 2;
      }
      continue;
    }
    const size_t colon = item.find(':');
    uint64_t id = 0, mode = 0;
    if (colon == std::string::npos || !ParseNumber(item.substr(0, colon).c_str(), id) ||
        id > 0xFFFFFFFFu || !ParseNumber(item.substr(colon + 1).c_str(), mode) || mode > 1 ||
        options.monitored_count >= app::kMaxMonitoredInterfaces) {
      std::fprintf(stderr, "bad interface CRC:MODE: %s\n", item.c_str());
      return 2;
    }
    options.monitored_ids[options.monitored_count] = static_cast<uint32_t>(id);
    options.monitored_modes[options.monitored_count] = static_cast<uint8_t>(mode);
    ++options.monitored_count;
  }
  uint8_t image[app::kOptionsRecordBytes];
  app::EncodeOptions(options, image);
  if (base::WriteRawFile(argv[2], image, sizeof image) != app::kOptionsRecordBytes) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

// The metrics endpoint's settings as the Options page stores them on OK.
int WriteMetricsSettings(int argc, char** argv) {
  uint64_t port = 0;
  const std::string scope = argc >= 5 ? argv[4] : "";
  if (argc < 5 || !ParseNumber(argv[3], port) || port == 0 || port > 65535 ||
      (scope != "local" && scope != "network")) {
    Usage();
    return 2;
  }
  metrics::MetricsSettings settings;
  settings.enabled = true;
  settings.port = static_cast<uint16_t>(port);
  settings.scope =
      scope == "network" ? metrics::MetricsScope::kNetwork : metrics::MetricsScope::kThisComputer;
  if (argc >= 6 && !metrics::SetAccessToken(settings, argv[5])) {
    std::fputs("the token cannot be stored protected\n", stderr);
    return 1;
  }
  uint8_t image[metrics::kMetricsSettingsBytes];
  metrics::EncodeMetricsSettings(settings, image);
  if (base::WriteRawFile(argv[2], image, sizeof image) != metrics::kMetricsSettingsBytes) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

// A graph as the Graphs page's "Add..." makes it, showing these Filters.
int WriteGraph(int argc, char** argv) {
  if (argc < 5 || argc - 4 > graphs::kMaxGraphFilters) {
    Usage();
    return 2;
  }
  graphs::Graph graph;
  graph.config.name = argv[3];
  for (int i = 4; i < argc; ++i)
    graph.config.filters[graph.config.filter_count++].filter_name = argv[i];
  graphs::ComposeRateText(graph);
  std::vector<uint8_t> image(graphs::kGraphRecordBytes);
  graphs::EncodeGraph(graph, image.data());
  if (base::WriteRawFile(argv[2], image.data(), graphs::kGraphRecordBytes) !=
      graphs::kGraphRecordBytes) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

// ---- GDI objects ----------------------------------------------------------------

// One entry of the GDI handle table a process's PEB points to, as Wine fills it
// (and 64-bit Windows before it stopped filling it in): the handle's low 16 bits
// index it, a zero type marks a free entry.
struct GdiHandleEntry {
  uint64_t object;
  uint16_t process_id;  // left 0 by Wine, whose table belongs to one process
  uint16_t count;
  uint8_t extended_type;  // the top bit marks a stock object
  uint8_t generation;
  uint8_t type;
  uint8_t flags;
  uint64_t user_pointer;
};
static_assert(sizeof(GdiHandleEntry) == 24, "the table's entries are 24 bytes");
constexpr size_t kGdiHandleEntries = 0x10000;
constexpr size_t kPebGdiHandleTableOffset = 0xF8;  // GdiSharedHandleTable, 64-bit PEB

using QueryInformationProcess = LONG(NTAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);

struct GdiCount {
  int objects = 0;  // the process's own, without stock objects
  int stock = 0;
};

// Counts the live entries of the process's GDI handle table. This stands in for
// GetGuiResources, which Wine 8 leaves a stub answering 0: the table is where
// Wine's win32u keeps every handle, filled at creation and cleared at deletion.
bool CountGdiObjects(HANDLE process, DWORD pid, std::vector<GdiHandleEntry>& table,
                     GdiCount& count) {
  static const auto query = reinterpret_cast<QueryInformationProcess>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION basic = {};
  ULONG bytes = 0;
  if (query == nullptr ||
      query(process, ProcessBasicInformation, &basic, sizeof basic, &bytes) != 0)
    return false;
  uint64_t address = 0;
  SIZE_T read = 0;
  if (!ReadProcessMemory(
          process, reinterpret_cast<const char*>(basic.PebBaseAddress) + kPebGdiHandleTableOffset,
          &address, sizeof address, &read) ||
      address == 0)
    return false;
  table.resize(kGdiHandleEntries);
  if (!ReadProcessMemory(process, reinterpret_cast<const void*>(address), table.data(),
                         table.size() * sizeof(GdiHandleEntry), &read) ||
      read != table.size() * sizeof(GdiHandleEntry))
    return false;
  count = {};
  for (const GdiHandleEntry& entry : table) {
    if (entry.type == 0) continue;
    // A table shared by every process of a session names each entry's owner.
    if (entry.process_id != 0 && entry.process_id != static_cast<uint16_t>(pid)) continue;
    if (entry.extended_type & 0x80)
      ++count.stock;
    else
      ++count.objects;
  }
  return true;
}

int GdiObjects(int argc, char** argv) {
  uint64_t pid = 0, every_ms = 0, samples = 1;
  if (argc != 3 && argc != 5) {
    Usage();
    return 2;
  }
  if (!ParseNumber(argv[2], pid) ||
      (argc == 5 && (!ParseNumber(argv[3], every_ms) || !ParseNumber(argv[4], samples)))) {
    Usage();
    return 2;
  }
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    std::fprintf(stderr, "cannot open process %llu: error %lu\n",
                 static_cast<unsigned long long>(pid), GetLastError());
    return 1;
  }
  std::vector<GdiHandleEntry> table;
  int result = 0;
  for (uint64_t i = 0; i < samples; ++i) {
    if (i > 0) Sleep(static_cast<DWORD>(every_ms));
    GdiCount count;
    if (!CountGdiObjects(process, static_cast<DWORD>(pid), table, count)) {
      std::fprintf(stderr, "cannot read the GDI handle table of process %llu\n",
                   static_cast<unsigned long long>(pid));
      result = 1;
      break;
    }
    std::printf("objects %d stock %d gui_resources %lu\n", count.objects, count.stock,
                GetGuiResources(process, GR_GDIOBJECTS));
    std::fflush(stdout);
  }
  CloseHandle(process);
  return result;
}

// ---- what a process holds ----------------------------------------------------

struct WindowCount {
  DWORD pid;
  int count;
};

BOOL CALLBACK CountChildWindow(HWND, LPARAM data) {
  ++reinterpret_cast<WindowCount*>(data)->count;
  return TRUE;
}

BOOL CALLBACK CountProcessWindow(HWND window, LPARAM data) {
  auto* windows = reinterpret_cast<WindowCount*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != windows->pid) return TRUE;
  ++windows->count;
  // Child windows always belong to their top-level window's process here: the
  // program never parents its windows into another's.
  EnumChildWindows(window, CountChildWindow, data);
  return TRUE;
}

using QuerySystemInformation = LONG(NTAPI*)(SYSTEM_INFORMATION_CLASS, void*, ULONG, ULONG*);
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// The process's entries in the system's handle table, or -1 when it cannot be
// read. Wine 8 answers 0 to GetProcessHandleCount for another process, but lists
// every handle of every process here.
long CountHandles(DWORD pid) {
  static const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  std::vector<uint8_t> buffer(1 << 20);
  for (;;) {
    ULONG needed = 0;
    const LONG status =
        query(SystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kStatusInfoLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status != 0) return -1;
    break;
  }
  const auto* table = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
  long count = 0;
  for (ULONG i = 0; i < table->Count; ++i)
    if (table->Handle[i].OwnerPid == pid) ++count;
  return count;
}

// The numbers a soak watches for growth. Where Wine 8 leaves the documented calls
// answering 0 for another process, they come from elsewhere: the GDI objects from
// the process's GDI handle table (as for "gdi"), the handles from the system's
// handle table, and the windows, the USER objects Wine can show, one by one.
int ProcessUsage(int argc, char** argv) {
  uint64_t pid = 0;
  if (argc != 3 || !ParseNumber(argv[2], pid)) {
    Usage();
    return 2;
  }
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    std::fprintf(stderr, "cannot open process %llu: error %lu\n",
                 static_cast<unsigned long long>(pid), GetLastError());
    return 1;
  }
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof memory;
  std::vector<GdiHandleEntry> table;
  GdiCount gdi;
  const bool have_memory = GetProcessMemoryInfo(
      process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
  const bool have_gdi = CountGdiObjects(process, static_cast<DWORD>(pid), table, gdi);
  const DWORD user_objects = GetGuiResources(process, GR_USEROBJECTS);
  CloseHandle(process);
  const long handles = CountHandles(static_cast<DWORD>(pid));
  if (!have_memory || handles < 0 || !have_gdi) {
    std::fprintf(stderr, "cannot read process %llu:%s%s%s\n", static_cast<unsigned long long>(pid),
                 have_memory ? "" : " no memory counters", handles >= 0 ? "" : " no handle table",
                 have_gdi ? "" : " no GDI handle table");
    return 1;
  }
  WindowCount windows{static_cast<DWORD>(pid), 0};
  EnumWindows(CountProcessWindow, reinterpret_cast<LPARAM>(&windows));
  // Windows gives the commit charge twice, as PrivateUsage and as PagefileUsage;
  // Wine fills only the second for another process.
  const SIZE_T private_bytes =
      memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
  std::printf(
      "private_bytes %llu working_set %llu handles %ld gdi_objects %d user_objects %lu windows "
      "%d\n",
      static_cast<unsigned long long>(private_bytes),
      static_cast<unsigned long long>(memory.WorkingSetSize), handles, gdi.objects, user_objects,
      windows.count);
  return 0;
}

BOOL CALLBACK CollectMainWindowProcess(HWND window, LPARAM lparam) {
  auto* ids = reinterpret_cast<std::vector<DWORD>*>(lparam);
  char title[64] = {};
  GetWindowTextA(window, title, sizeof title);
  if (ClassOf(window) != kMainWindowClass || std::strcmp(title, kProductName) != 0) return TRUE;
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  for (DWORD known : *ids)
    if (known == id) return TRUE;
  ids->push_back(id);
  return TRUE;
}

int MainWindowProcesses() {
  std::vector<DWORD> ids;
  EnumWindows(CollectMainWindowProcess, reinterpret_cast<LPARAM>(&ids));
  for (DWORD id : ids) std::printf("%lu\n", id);
  return ids.empty() ? 1 : 0;
}

int Kill(int argc, char** argv) {
  uint64_t pid = 0;
  if (argc < 3 || !ParseNumber(argv[2], pid)) {
    Usage();
    return 2;
  }
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    std::fprintf(stderr, "cannot open process %llu: error %lu\n",
                 static_cast<unsigned long long>(pid), GetLastError());
    return 1;
  }
  const bool ended = TerminateProcess(process, 1) && WaitForSingleObject(process, 5000) == 0;
  CloseHandle(process);
  if (!ended)
    std::fprintf(stderr, "process %llu did not end\n", static_cast<unsigned long long>(pid));
  return ended ? 0 : 1;
}

int ServiceEntry(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[2], "remove") == 0)
    return options::DeleteServiceEntry(kProductName) ? 0 : 1;
  if (argc != 4) {
    Usage();
    return 2;
  }
  if (!options::WriteServiceEntry(kProductName, argv[2], argv[3])) {
    std::fputs("the service entry could not be written\n", stderr);
    return 1;
  }
  return 0;
}

int ServiceState(int argc, char** argv) {
  if (argc < 3) {
    Usage();
    return 2;
  }
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) {
    std::fprintf(stderr, "no service manager: error %lu\n", GetLastError());
    return 1;
  }
  SC_HANDLE service = OpenServiceA(manager, argv[2], SERVICE_QUERY_STATUS);
  SERVICE_STATUS status = {};
  const bool known = service != nullptr && QueryServiceStatus(service, &status);
  if (known)
    std::printf("state %lu exit %lu\n", status.dwCurrentState, status.dwWin32ExitCode);
  else
    std::fprintf(stderr, "no service %s: error %lu\n", argv[2], GetLastError());
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return known ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  // "--title TEXT" first: the message-box commands look for that caption.
  if (argc >= 4 && std::strcmp(argv[1], "--title") == 0) {
    g_box_title = argv[2];
    argv += 2;
    argc -= 2;
  }
  const std::string command = argv[1];
  int result = 2;
  if (command == "find") {
    result = Find(WaitArgument(argc, argv, 2));
  } else if (command == "gone") {
    result = Gone(WaitArgument(argc, argv, 2));
  } else if (command == "post" || command == "send") {
    result = PostOrSend(command == "send", argc, argv);
  } else if (command == "quit") {
    HWND window = FindMainWindow();
    result = window != nullptr && PostMessageA(window, kCommandMessage, kQuitCommand, 0) ? 0 : 1;
    if (result != 0) std::fputs("no Flowtab main window\n", stderr);
  } else if (command == "maindialog") {
    result = MainDialog(argc, argv);
  } else if (command == "control-rect") {
    result = ControlRect(argc, argv);
  } else if (command == "list-items") {
    result = ListItems(argc, argv);
  } else if (command == "front") {
    result = Front();
  } else if (command == "keyboard") {
    result = Keyboard();
  } else if (command == "dialog-command") {
    result = DialogCommand(argc, argv);
  } else if (command == "msgbox") {
    result = MessageBoxText(WaitArgument(argc, argv, 2));
  } else if (command == "press") {
    result = Press(argc, argv);
  } else if (command == "run") {
    result = Run(argc, argv);
  } else if (command == "user") {
    result = User();
  } else if (command == "record") {
    result = Record();
  } else if (command == "resources") {
    result = Resources(argc, argv);
  } else if (command == "tray") {
    result = Tray();
  } else if (command == "windows") {
    EnumWindows(ListWindow, 0);
    result = 0;
  } else if (command == "opacity") {
    result = Opacity(argc, argv);
  } else if (command == "window") {
    result = ShowWindowFor(argc, argv);
  } else if (command == "menus") {
    int found = 0;
    HWND foreground = GetForegroundWindow();
    std::printf("foreground %llu class \"%s\"\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(foreground)),
                foreground ? ClassOf(foreground).c_str() : "");
    EnumWindows(ListMenu, reinterpret_cast<LPARAM>(&found));
    result = found > 0 ? 0 : 1;
  } else if (command == "localaddr") {
    result = LocalAddresses();
  } else if (command == "devices") {
    result = Devices();
  } else if (command == "filter") {
    result = WriteFilter(argc, argv);
  } else if (command == "options") {
    result = WriteOptions(argc, argv);
  } else if (command == "pids") {
    result = MainWindowProcesses();
  } else if (command == "kill") {
    result = Kill(argc, argv);
  } else if (command == "service-entry") {
    result = ServiceEntry(argc, argv);
  } else if (command == "service-state") {
    result = ServiceState(argc, argv);
  } else if (command == "gdi") {
    result = GdiObjects(argc, argv);
  } else if (command == "usage") {
    result = ProcessUsage(argc, argv);
  } else if (command == "graph") {
    result = WriteGraph(argc, argv);
  } else if (command == "metrics") {
    result = WriteMetricsSettings(argc, argv);
  } else {
    Usage();
  }
  std::fflush(stdout);
  return result;
}
