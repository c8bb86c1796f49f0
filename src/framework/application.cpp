#include "framework/application.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/crc32.h"
#include "base/os_bits.h"
#include "base/thread_wait.h"
#include "framework/chrome_drawing.h"
#include "framework/chrome_rules.h"
#include "framework/framework_images.h"
#include "framework/settings_store.h"
#include "framework/window_class.h"
#include "platform/win32/win32_handle.h"

namespace framework {
namespace {

constexpr char kInstallationKey[] = "Software\\Velkaris";
constexpr uint32_t kImageColourSwatch = 0x800;
constexpr UINT kIdentifyTimeoutMs = 10000;

// Children of the framework's popups, each ending with kEndOfList.
constexpr uint16_t kCaptionChildren[] = {0xF121, 0xF122, 0xF123, kEndOfList};
constexpr uint16_t kColourChildren[] = {0xF131, 0xF132, 0xF133, kEndOfList};
constexpr uint16_t kCustomColourChildren[] = {0xF134, 0xF135, 0xF136, kEndOfList};
constexpr uint16_t kLockChildren[] = {0xF141, 0xF142, 0xF143, kEndOfList};

void PumpForWorkers() {
  App().PumpMessages();
}

}  // namespace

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

const char* Application::ProductName() const {
  const char* name = strings_.GetText(product_text_id_, 0);
  return name ? name : "";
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

  // 3. The installation record the installer wrote.
  platform::ScopedRegistryKey key;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallationKey, 0, KEY_READ, key.Receive()) !=
      ERROR_SUCCESS)
    return kErrorInstallationRecord;
  DWORD type = 0, bytes = 0;
  if (::RegQueryValueExA(key.Get(), ProductName(), nullptr, &type, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes < kInstallationRecordBytes)
    return kErrorInstallationRecord;
  std::string value(bytes, '\0');
  if (::RegQueryValueExA(key.Get(), ProductName(), nullptr, &type,
                         reinterpret_cast<BYTE*>(value.data()), &bytes) != ERROR_SUCCESS ||
      bytes < kInstallationRecordBytes)
    return kErrorInstallationRecord;
  installation_ = DecodeInstallationRecord(reinterpret_cast<const uint8_t*>(value.data()));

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
  int result = graphics_.Create(app_record_.colour_scheme, app_record_.colours);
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

int Application::RegisterFrameworkCommands() {
  struct ImageSpec {
    uint16_t id;
    uint32_t flags;
  };
  const ImageSpec images[] = {{0xF110, 0},
                              {0xF111, 0},
                              {0xF120, 0},
                              {0xF130, 0},
                              {0xF134, kImageColourSwatch},
                              {0xF135, kImageColourSwatch},
                              {0xF136, kImageColourSwatch},
                              {0xF140, 0}};
  for (const ImageSpec& image : images) {
    // A built-in image whose icon cannot be made leaves its command without one.
    if (AddImage(image.id, -1, image.flags) != 0 && image.flags == kImageColourSwatch)
      return kErrorCommandImage;
  }
  auto image_of = [this](uint16_t id) -> uint16_t {
    for (const Image& image : images_)
      if (image.id == id) return id;
    return kNoImage;
  };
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
      {0xF105, kPopup, kStyleEnabled, 0xF105, nullptr},
      {0xF110, kCommand, kStyleEnabled, 0xF110, nullptr},
      {0xF111, kCommand, kStyleEnabled, 0xF111, nullptr},
      {0xF120, kPopup, kStyleEnabled, 0xF120, kCaptionChildren},
      {0xF121, kCommand, kStyleEnabled, 0xF121, nullptr},
      {0xF122, kCommand, kStyleEnabled, 0xF122, nullptr},
      {0xF123, kCommand, kStyleEnabled, 0xF123, nullptr},
      {0xF130, kPopup, kStyleEnabled, 0xF130, kColourChildren},
      {0xF131, kCommand, kStyleEnabled, 0xF131, nullptr},
      {0xF132, kCommand, kStyleEnabled, 0xF132, nullptr},
      {0xF133, kPopup, 0x01000003, 0xF133, kCustomColourChildren},
      {0xF134, kCommand, kStyleEnabled, 0xF134, nullptr},
      {0xF135, kCommand, kStyleEnabled, 0xF135, nullptr},
      {0xF136, kCommand, kStyleEnabled, 0xF136, nullptr},
      {0xF140, kPopup, kStyleEnabled, 0xF140, kLockChildren},
      {0xF141, kCommand, kStyleEnabled, 0xF141, nullptr},
      {0xF142, kCommand, kStyleEnabled, 0xF142, nullptr},
      {0xF143, kCommand, kStyleEnabled, 0xF143, nullptr},
  };
  for (const CommandSpec& c : commands) {
    if (AddCommand(c.id, c.kind, c.style, image_of(c.id), c.text, 0, c.children) < 0)
      return kErrorCommand;
  }
  return kStarted;
}

int Application::AddImage(uint16_t image_id, int source, uint32_t image_flags) {
  Image image;
  image.id = image_id;
  image.source = source;
  image.flags = image_flags;
  if (!(image_flags & kImageColourSwatch)) {
    if (source >= 0) {
      // On 95, 98, NT 4 and 2000 the 16-colour image reads better than a
      // reduced true-colour one.
      UINT load = (os_bits_ & base::kOsOlderThanXp) ? LR_VGACOLOR : LR_DEFAULTCOLOR;
      image.icon.Reset(static_cast<HICON>(
          ::LoadImageA(instance_, MAKEINTRESOURCEA(source), IMAGE_ICON, 16, 16, load)));
    } else {
      image.icon.Reset(MakeFrameworkIcon(image_id));
    }
    if (!image.icon) return kErrorImage;
    image.disabled.Reset(MakeDisabledIcon(image.icon.Get(), graphics_.Entry(kPaletteLightEdge),
                                          graphics_.Entry(kPaletteShadow)));
  }
  int position = 0;
  while (position < images_.Count() && images_[position].id < image_id) ++position;
  // A refused image frees its icons as it goes.
  if (images_.Insert(position, std::move(image)) < 0) return kErrorImage;
  return 0;
}

const Application::Image* Application::FindImage(uint16_t image_id) const {
  for (const Image& image : images_)
    if (image.id == image_id) return &image;
  return nullptr;
}

HICON Application::ImageIcon(uint16_t image_id) const {
  const Image* image = FindImage(image_id);
  return image ? image->icon.Get() : nullptr;
}

HICON Application::DisabledImageIcon(uint16_t image_id) const {
  const Image* image = FindImage(image_id);
  if (!image) return nullptr;
  return image->disabled ? image->disabled.Get() : image->icon.Get();
}

bool Application::IsSwatchImage(uint16_t image_id) const {
  const Image* image = FindImage(image_id);
  return image && (image->flags & kImageColourSwatch);
}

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

int Application::Run() {
  const auto& entries = commands_.Accelerators();
  if (!accelerators_ && entries.Count() > 0) {
    base::GrowableArray<ACCEL> table;
    for (const AcceleratorEntry& entry : entries) {
      ACCEL accel{};
      accel.fVirt = entry.key_flags;
      accel.key = entry.virtual_key;
      accel.cmd = entry.command_id;
      table.Append(accel);
    }
    accelerators_ = ::CreateAcceleratorTableA(table.begin(), table.Count());
  }
  looping_ = true;
  MSG message;
  int code = 0;
  for (;;) {
    BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) break;
    TranslateAndDispatch(message);
  }
  looping_ = false;
  return code;
}

void Application::PumpMessages() {
  MSG message;
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Keep the quit for the main loop, which is what it is meant for.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    TranslateAndDispatch(message);
  }
}

void Application::TranslateAndDispatch(MSG& message) {
  if (menus_.Tracking()) {
    switch (message.message) {
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_NCRBUTTONDOWN:
      case WM_NCMBUTTONDOWN:
        // A press outside the menus closes them; the press itself goes on.
        if (!menus_.IsMenuWindow(message.hwnd)) menus_.CloseAll();
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (menus_.HandleKey(message.wParam)) return;
        break;
      case WM_KEYUP:
        if (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE ||
            (message.wParam >= VK_LEFT && message.wParam <= VK_DOWN))
          return;
        break;
      default:
        break;
    }
  }
  // Alt pressed and released alone goes to the active framework window, which may
  // open a menu of its own; the system's menu-bar handling never sees it. The
  // release of an Alt that closed the menus only closes them.
  if (message.message == WM_SYSKEYUP && message.wParam == VK_MENU) {
    const bool closed_by_alt = menus_.TakeAltClosed();
    if (menus_.Tracking() || closed_by_alt) {
      menus_.CloseAll();
      return;
    }
    if (active_window_id_ >= 0) {
      if (FrameworkWindow* active = FindWindowById(static_cast<uint16_t>(active_window_id_)))
        ::SendMessageA(active->handle, kMsgAltReleased, 0, 0);
    }
    return;
  }
  HWND foreground = ::GetForegroundWindow();
  DWORD owner = 0;
  if (foreground) ::GetWindowThreadProcessId(foreground, &owner);
  if (owner != process_id_) foreground = nullptr;
  if (foreground && accelerators_ && ::TranslateAcceleratorA(foreground, accelerators_, &message))
    return;
  if (foreground) {
    char class_name[16] = {};
    ::GetClassNameA(foreground, class_name, sizeof(class_name));
    if (std::strcmp(class_name, "#32770") == 0 && ::IsDialogMessageA(foreground, &message)) return;
  }
  ::TranslateMessage(&message);
  ::DispatchMessageA(&message);
}

FrameworkWindow* Application::FindWindowById(uint16_t window_id) const {
  for (FrameworkWindow* window : windows_)
    if (window->id == window_id) return window;
  return nullptr;
}

FrameworkWindow* Application::FindWindowByHandle(HWND handle) const {
  if (!handle) return nullptr;
  for (FrameworkWindow* window : windows_)
    if (window->handle == handle) return window;
  return nullptr;
}

void Application::WriteRunningRecord(HWND window) {
  // Window handles are 32-bit values even on 64-bit Windows.
  uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
  Settings().Write("Running", -1, &value, kRunningRecordBytes);
}

bool Application::RegisterWindowClasses(int icon_resource) {
  HICON icon = ::LoadIconA(instance_, MAKEINTRESOURCEA(icon_resource));
  if (!RegisterWindowClassOnce(instance_, "TovWindow", WindowObject::BoundProc, IDC_ARROW, 0, icon))
    return false;
  RegisterWindowClassOnce(instance_, "TovBusy", ::DefWindowProcA, IDC_WAIT);
  if (!RegisterWindowClassOnce(instance_, kDockClass, ::DefWindowProcA, IDC_ARROW)) return false;
  RegisterWindowClassOnce(instance_, "TovPhantom", ::DefWindowProcA, nullptr);
  return true;
}

int Application::CreateFrameworkWindow(uint16_t window_id, WindowProcedure procedure,
                                       const char* title, int icon_resource, uint32_t window_flags,
                                       int x, int y, int width, int height) {
  // 1. The entry, in ascending id order.
  auto* window = new (std::nothrow) FrameworkWindow();
  if (!window) return -1;
  window->id = window_id;
  window->flags = window_flags;
  int position = 0;
  while (position < windows_.Count() && windows_[position]->id < window_id) ++position;
  if (windows_.Insert(position, window) < 0) {
    delete window;
    return -1;
  }
  auto fail = [&]() {
    int index = -1;
    for (int i = 0; i < windows_.Count(); ++i)
      if (windows_[i] == window) index = i;
    if (index >= 0) windows_.Remove(index);
    delete window;
    return -1;
  };

  // 2. Classes and the phantom owner.
  if (!RegisterWindowClasses(icon_resource)) return fail();
  if (!phantom_)
    phantom_ = ::CreateWindowExA(WS_EX_TOOLWINDOW, "TovPhantom", "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, instance_, nullptr);

  // 3. Default placement on the monitor of point (0, 0), cascaded by id.
  RECT monitor_rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (::GetMonitorInfoA(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor))
    monitor_rect = monitor.rcMonitor;
  int monitor_width = monitor_rect.right - monitor_rect.left;
  int monitor_height = monitor_rect.bottom - monitor_rect.top;
  if (width == 0) width = monitor_width * 2 / 3;
  if (height == 0) height = monitor_height * 2 / 3;
  if (x == 0) x = monitor_rect.left + (monitor_width - width) / 2 + 40 * window_id;
  if (y == 0) y = monitor_rect.top + (monitor_height - height) / 2 + 40 * window_id;
  int span_x = monitor_rect.right - width;
  int span_y = monitor_rect.bottom - height;
  if (span_x > 0) x %= span_x;
  if (span_y > 0) y %= span_y;

  // 4. The saved placement, unless the layout changed.
  WindowRecord record;
  record.left = static_cast<int16_t>(x);
  record.top = static_cast<int16_t>(y);
  record.width = static_cast<uint16_t>(width);
  record.height = static_cast<uint16_t>(height);
  record.flags = window_flags;
  if (!layout_changed_) {
    uint8_t image[kWindowRecordBytes];
    EncodeWindowRecord(record, image);
    Settings().Read("Win", window_id, image, kWindowRecordBytes);
    record = DecodeWindowRecord(image);
  }
  window->flags = record.flags;
  window->normal =
      RECT{record.left, record.top, record.left + record.width, record.top + record.height};

  // 5. The window, hidden for now, bound to its entry.
  HWND handle =
      window->CreateBoundWindow(WindowExStyleOf(window->flags), "TovWindow", title,
                                WindowStyleOf(window->flags) & ~WS_VISIBLE, record.left, record.top,
                                record.width, record.height, phantom_, nullptr, instance_);
  if (!handle) return fail();
  window->handle = handle;

  // 6. The program's procedure first, the framework's behind it.
  if (procedure) ::SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));

  // 7. The program sees WM_CREATE too.
  CREATESTRUCTA create{};
  ::SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));

  // 8. Placement file.
  window->SaveSettings();

  // 9. The four dock areas: top, bottom, left, right. They hold the window's bars
  // (none in this program) and take no room without them.
  for (HWND& dock : window->docks) {
    dock = ::CreateWindowExA(0, kDockClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                             handle, nullptr, instance_, nullptr);
    if (!dock) {
      WindowObject::Unbind(handle);
      ::DestroyWindow(handle);
      window->handle = nullptr;
      return fail();
    }
  }
  window->LayOutDocks();

  if (windows_.Count() > 0 && windows_[0] == window) WriteRunningRecord(handle);

  for (int i = 0; i < windows_.Count(); ++i)
    if (windows_[i] == window) return i;
  return -1;
}

void Application::RemoveTrayIcon(FrameworkWindow& window) {
  if (window.tray_icon_added) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof(data);
    data.hWnd = window.handle;
    data.uID = window.id;
    ::Shell_NotifyIconA(NIM_DELETE, &data);
    window.tray_icon_added = false;
  }
  window.tray_icon.Reset();
}

void Application::DestroyFrameworkWindow(uint16_t window_id) {
  for (int i = 0; i < windows_.Count(); ++i) {
    FrameworkWindow* window = windows_[i];
    if (window->id != window_id) continue;
    // Its menus go with it (the system would destroy the popups it owns anyway).
    if (menus_.Owner() == window) menus_.CloseAll();
    RemoveTrayIcon(*window);
    if (window->handle) ::DestroyWindow(window->handle);
    windows_.Remove(i);
    delete window;
    if (i == 0 && windows_.Count() > 0) WriteRunningRecord(windows_[0]->handle);
    return;
  }
}

bool Application::SetTrayIcon(uint16_t window_id, int icon_resource, const char* tip_format, ...) {
  FrameworkWindow* window = FindWindowById(window_id);
  if (!window) return false;
  if (icon_resource == -1) {
    RemoveTrayIcon(*window);
    return true;
  }
  if (tip_format) {
    va_list args;
    va_start(args, tip_format);
    std::vsnprintf(window->tray_tip, sizeof(window->tray_tip), tip_format, args);
    va_end(args);
  }
  UINT load = (os_bits_ & base::kOsOlderThanXp) ? LR_VGACOLOR : LR_DEFAULTCOLOR;
  platform::ScopedIcon icon(static_cast<HICON>(
      ::LoadImageA(instance_, MAKEINTRESOURCEA(icon_resource), IMAGE_ICON, 16, 16, load)));
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof(data);
  data.hWnd = window->handle;
  data.uID = window->id;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kMsgTrayNotify;
  data.hIcon = icon.Get();
  std::snprintf(data.szTip, sizeof(data.szTip), "%s", window->tray_tip);
  bool done = ::Shell_NotifyIconA(NIM_MODIFY, &data) || ::Shell_NotifyIconA(NIM_ADD, &data);
  if (!done) return false;
  // The window keeps the icon it shows; the one shown before goes.
  window->tray_icon = std::move(icon);
  window->tray_icon_added = true;
  return true;
}

void Application::SetColourScheme(uint8_t scheme) {
  app_record_.colour_scheme = scheme;
  graphics_.ComputePalette(app_record_.colour_scheme, app_record_.colours);
  // The disabled images are drawn in the scheme's colours.
  for (Image& image : images_) {
    if (!image.icon) continue;
    image.disabled.Reset(MakeDisabledIcon(image.icon.Get(), graphics_.Entry(kPaletteLightEdge),
                                          graphics_.Entry(kPaletteShadow)));
  }
  for (FrameworkWindow* window : windows_)
    ::RedrawWindow(window->handle, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Application::SaveSettings() {
  for (FrameworkWindow* window : windows_) window->SaveSettings();
  uint8_t image[kAppRecordBytes];
  EncodeAppRecord(app_record_, image);
  Settings().Write("App", 0, image, kAppRecordBytes);
  Settings().Write("Service", -1, &service_flag_, kServiceRecordBytes, true);
}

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
    window->SaveSettings();
    RemoveTrayIcon(*window);
    HWND handle = window->handle;
    window->handle = nullptr;
    if (handle) {
      // The entry goes with it: later messages get the default handling.
      WindowObject::Unbind(handle);
      ::DestroyWindow(handle);
    }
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
  base::SetMessagePump(nullptr);
}

}  // namespace framework
