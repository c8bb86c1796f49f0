// Start-up, the framework's own commands, the colour scheme, settings and
// shut-down. The message loop, the command images, the tray icons and the
// framework windows are units of their own.
#include "framework/application.h"

#include <commctrl.h>
#include <shlwapi.h>

#include "base/os_bits.h"
#include "base/raw_file.h"
#include "base/thread_wait.h"
#include "framework/settings_store.h"
#include "platform/platform.h"
#include "platform/win32/win32_handle.h"

namespace framework {
namespace {

constexpr char kInstallationKey[] = "Software\\Velkaris";
constexpr UINT kIdentifyTimeoutMs = 10000;

// A plain function to hand to base::SetMessagePump; Start installs it and Shutdown takes it out
// again.
void PumpForWorkers() {
  App().PumpMessages();
}

}  // namespace

// Built on the first call and destroyed at program exit, where the destructor runs Shutdown if
// nobody has done so.
Application& App() {
  static Application application;
  return application;
}

Application::Application() : strings_(base::Strings()) {
  // The CRC-32 table is a compile-time constant; nothing to build here.
  app_record_ = AppRecord();
}

Application::~Application() {
  Shutdown();
}

// Gives an empty string, not null, when the text is not found. The lookup needs the id and the
// text tables that Start sets in its first two steps.
const char* Application::ProductName() const {
  const char* name = strings_.GetText(product_text_id_, 0);
  return name ? name : "";
}

int Application::LoadDirectories() {
  // 3. The installation record the installer wrote.
  const auto refuse_record = [this] {
    platform::DebugOutput(std::string("Flowtab: HKLM\\") + kInstallationKey + "\\" + ProductName() +
                          " could not be read as the installation record");
    return kErrorInstallationRecord;
  };
  platform::ScopedRegistryKey key;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallationKey, 0, KEY_READ, key.Receive()) !=
      ERROR_SUCCESS)
    return refuse_record();
  DWORD type = 0, bytes = 0;
  if (::RegQueryValueExA(key.Get(), ProductName(), nullptr, &type, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes < kInstallationRecordBytes)
    return refuse_record();
  std::string value(bytes, '\0');
  if (::RegQueryValueExA(key.Get(), ProductName(), nullptr, &type,
                         reinterpret_cast<BYTE*>(value.data()), &bytes) != ERROR_SUCCESS ||
      !LoadInstallationRecord(reinterpret_cast<const uint8_t*>(value.data()), bytes, installation_))
    return refuse_record();

  // 4 and 5. Data directories; per-user installations add the user's name.
  std::string user_name;
  if (installation_.per_user != 0) {
    char name[261] = {};
    DWORD length = sizeof(name) - 1;
    if (::GetUserNameA(name, &length)) user_name = name;
  }
  DataDirectories directories = ComputeDataDirectories(installation_, user_name);
  user_directory_ = directories.user;
  common_directory_ = directories.common;
  Settings().SetDirectories(user_directory_, common_directory_);
  directories_known_ = true;

  // 6. Service flag, always from the common directory.
  service_flag_ = 0;
  Settings().Read("Service", -1, &service_flag_, kServiceRecordBytes, true);
  Settings().SetServiceMode(service_flag_ != 0);

  return 0;
}

int Application::Start(HINSTANCE instance, uint16_t product_text_id,
                       base::TextRecord* program_texts, bool allow_multiple, int version_major,
                       int version_minor, int version_build, uint32_t layout_version) {
  // 1. Who we are.
  instance_ = instance;
  process_id_ = ::GetCurrentProcessId();
  product_text_id_ = product_text_id;
  version_[0] = version_major;
  version_[1] = version_minor;
  version_[2] = version_build;
  started_ = true;
  base::SetMessagePump(PumpForWorkers);

  // 2. The program's texts.
  strings_.RegisterTables(base::kLanguageEnglish, program_texts, nullptr);
  identification_ = IdentificationValue(ProductName());
  int result = 0;

  result = LoadDirectories();
  if (result != 0) return result;

  // 7. Common controls 4.71 or later.
  {
    platform::ScopedLibrary common_controls(::LoadLibraryA("comctl32.dll"));
    if (!common_controls) return kErrorCommonControls;
    auto get_version =
        platform::ProcAddress<DLLGETVERSIONPROC>(common_controls.Get(), "DllGetVersion");
    DLLVERSIONINFO version{};
    version.cbSize = sizeof(version);
    if (!get_version || FAILED(get_version(&version)) || version.dwMajorVersion < 4 ||
        (version.dwMajorVersion == 4 && version.dwMinorVersion < 71))
      return kErrorCommonControls;
  }

  // 8. Every common control class.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = 0xFFFFFFFF;
  ::InitCommonControlsEx(&controls);

  // 9. Explorer announces a new taskbar with this message.
  taskbar_created_ = ::RegisterWindowMessageA("TaskbarCreated");

  // 10. Operating-system bits.
  OSVERSIONINFOA os{};
  os.dwOSVersionInfoSize = sizeof(os);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ::GetVersionExA(&os);
#pragma GCC diagnostic pop
  os_bits_ = base::OperatingSystemBits(os.dwPlatformId == VER_PLATFORM_WIN32_NT
                                           ? base::OsPlatform::kWindowsNt
                                           : base::OsPlatform::kWindows9x,
                                       os.dwMajorVersion, os.dwMinorVersion);

  // 11. One instance: ask the window named in "Running.dcf" who it is.
  if (!allow_multiple) {
    uint32_t running = 0;
    if (Settings().Read("Running", -1, &running, kRunningRecordBytes) > 0 && running != 0) {
      HWND other = reinterpret_cast<HWND>(static_cast<uintptr_t>(running));
      DWORD_PTR answer = 0;
      // A limit, so a hung first instance cannot hang this start as well.
      if (::IsWindow(other) &&
          ::SendMessageTimeoutA(other, kMsgIdentify, 0, 0, SMTO_ABORTIFHUNG, kIdentifyTimeoutMs,
                                &answer) &&
          static_cast<uint32_t>(answer) == identification_) {
        second_instance_ = true;
        return kOtherInstanceRunning;
      }
    }
    // The handshake reaches only windows of this session. A copy in another
    // session, or of another user, on the same folder holds its lock: this one
    // gives way without writing anything, or each would overwrite the other's
    // hours.
    if (!LockDataFolder()) {
      second_instance_ = true;
      return kDataFolderInUse;
    }
  }

  // 12. The application record.
  uint8_t image[kAppRecordBytes];
  EncodeAppRecord(app_record_, image);
  Settings().Read("App", 0, image, kAppRecordBytes);
  app_record_ = DecodeAppRecord(image);
  if (app_record_.layout_version != layout_version) layout_changed_ = true;
  app_record_.layout_version = layout_version;
  if (app_record_.language > 1) app_record_.language = 0;
  strings_.SetLanguage(static_cast<int>(app_record_.language));

  // 13. Fonts, surface and palette.
  result = graphics_.Create(app_record_.colour_scheme, app_record_.colours);
  if (result != 0) return result;

  // 14. The classes of the popup menus and their rows. Without them menus do not
  // open; the program still runs.
  menus_.RegisterClasses(instance_);

  // 15. One shared tool-tip control.
  tool_tip_ = ::CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                nullptr, nullptr, instance_, nullptr);
  if (tool_tip_)
    ::SetWindowPos(tool_tip_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  // 16. The framework's own commands.
  return RegisterFrameworkCommands();
}

bool Application::LockDataFolder() {
  base::CreateDirectoryPath(user_directory_);
  const std::string path = user_directory_ + "\\" + kFolderLockName;
  // No sharing at all: a second open fails, in any session and for any user,
  // until this process ends, and the system closes the handle of one that
  // crashed. The file's content means nothing; its open handle is the lock.
  // Opened for reading only, so that it never holds the folder's volume writable.
  HANDLE lock = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock != INVALID_HANDLE_VALUE) {
    folder_lock_.Reset(lock);
    return true;
  }
  const DWORD error = ::GetLastError();
  // Only a held lock stops the start. A folder where the lock cannot be made
  // (read-only, no rights) is left to the saves, which say what is wrong.
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return false;
  platform::DebugOutput("Flowtab: " + path + " could not be made; the data folder is not locked");
  return true;
}

int Application::RegisterFrameworkCommands() {
  struct CommandSpec {
    uint16_t id;
    uint16_t kind;
    uint32_t style;
    uint16_t text;
    const uint16_t* children;
  };
  const CommandSpec commands[] = {
      {0xF000, kSeparator, 0x203, kNoText, nullptr},
      {0xF001, kSeparator, 0x403, kNoText, nullptr},
      {0xF100, kPopup, kStyleEnabled, 0xF002, nullptr},
  };
  for (const CommandSpec& c : commands) {
    if (AddCommand(c.id, c.kind, c.style, kNoImage, c.text, 0, c.children) < 0)
      return kErrorCommand;
  }
  if (const int result = WindowMenu::Register(*this); result != 0) return result;
  return kStarted;
}

// Zero means success, and only then is the command repainted, so an open menu shows the new state.
// EnableCommand and SetCommand work the same way.
int Application::CheckCommand(uint16_t id, bool checked) {
  int result = commands_.Check(id, checked);
  if (result == 0) menus_.RepaintCommand(id);
  return result;
}

int Application::EnableCommand(uint16_t id, bool enabled) {
  int result = commands_.Enable(id, enabled);
  if (result == 0) menus_.RepaintCommand(id);
  return result;
}

int Application::GetCommand(uint16_t id, CommandRecord& out) const {
  return commands_.Get(id, out);
}

int Application::SetCommand(uint16_t id, const CommandRecord& record) {
  int result = commands_.Set(id, record);
  if (result == 0) menus_.RepaintCommand(id);
  return result;
}

bool Application::OpenPopupMenu(uint16_t popup, POINT point, FrameworkWindow* owner) {
  return menus_.Open(popup, point, owner);
}

void Application::CloseMenus() {
  menus_.CloseAll();
}

int Application::AddCommand(uint16_t id, uint16_t kind, uint32_t style, uint16_t image_id,
                            uint16_t text_id, uint32_t shortcut, const uint16_t* children,
                            uint32_t value1, uint32_t value2) {
  return commands_.Add(id, kind, style, image_id, text_id, shortcut, children, value1, value2);
}

// The palette is recomputed before the disabled images and the windows, so that both are redone
// after the colours have changed. RDW_UPDATENOW paints before the call returns. The choice reaches
// the disk only with SaveSettings.
void Application::SetColourScheme(uint8_t scheme) {
  app_record_.colour_scheme = scheme;
  graphics_.ComputePalette(app_record_.colour_scheme, app_record_.colours);
  RebuildDisabledImages();
  for (FrameworkWindow* window : windows_)
    ::RedrawWindow(window->handle, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Written at once instead of waiting for SaveSettings. The settings store itself is told of the
// mode in Start, from this same record.
void Application::SetServiceMode(bool on) {
  service_flag_ = on ? 1 : 0;
  Settings().Write("Service", -1, &service_flag_, kServiceRecordBytes, true);
}

// When Shutdown calls this, the window list is already empty and each window has saved itself, so
// only the application and service records are written.
void Application::SaveSettings() {
  for (FrameworkWindow* window : windows_) window->SaveSettings();
  uint8_t image[kAppRecordBytes];
  EncodeAppRecord(app_record_, image);
  Settings().Write("App", 0, image, kAppRecordBytes);
  Settings().Write("Service", -1, &service_flag_, kServiceRecordBytes, true);
}

// Runs once, whether called directly or from the destructor. The flag is set before the work
// begins, so a call that arrives while windows are being destroyed returns at once.
void Application::Shutdown() {
  if (!started_ || shut_down_) return;
  shut_down_ = true;
  menus_.CloseAll();
  if (accelerators_) ::DestroyAcceleratorTable(accelerators_);
  accelerators_ = nullptr;
  if (tool_tip_) ::DestroyWindow(tool_tip_);
  tool_tip_ = nullptr;
  // Framework windows, last to first; each writes its placement once more.
  while (windows_.Count() > 0) {
    FrameworkWindow* window = windows_[windows_.Count() - 1];
    // Must come before the handle is cleared and the window destroyed, while there is still a
    // placement to read.
    window->SaveSettings();
    RemoveTrayIcon(*window);
    HWND handle = window->handle;
    window->handle = nullptr;
    if (handle) {
      // The entry goes with it: later messages get the default handling.
      WindowObject::Unbind(handle);
      ::DestroyWindow(handle);
    }
    // Taken off the list before it is deleted, so the list never holds a dead pointer.
    windows_.Remove(windows_.Count() - 1);
    delete window;
  }
  if (phantom_) ::DestroyWindow(phantom_);
  phantom_ = nullptr;
  icon_.Reset();
  images_.Clear();
  // Without the installation record there is no data directory to write into.
  if (!second_instance_ && directories_known_) {
    WriteRunningRecord(nullptr);
    SaveSettings();
  }
  graphics_.Destroy();
  // Workers that wait after this point must not pump messages through an Application that has been
  // taken down.
  base::SetMessagePump(nullptr);
}

}  // namespace framework
