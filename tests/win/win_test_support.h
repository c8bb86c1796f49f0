// Shared pieces of the Windows tests.
//
// A process has one Application, and a shut-down one cannot be started again, so
// every test that needs it calls StartApplication: the first call starts it (with
// an installation record whose data directory is a fresh temporary directory),
// later calls return that first result. The Application stays up until the end
// of the process; tests destroy the framework windows they create.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../unit/temp_directory.h"
#include "app/program_texts.h"
#include "base/crc32.h"
#include "framework/application.h"
#include "framework/framework_records.h"

namespace testing_support {

// The installation record of `bytes` bytes (zero-padded past its 540) under the
// key the installer writes; per-user, so user settings go to <data>\<user>.
inline bool WriteInstallationRecord(const std::string& data_directory, DWORD bytes) {
  std::string image(bytes < framework::kInstallationRecordBytes
                        ? static_cast<size_t>(framework::kInstallationRecordBytes)
                        : static_cast<size_t>(bytes),
                    '\0');
  framework::InstallationRecord record;
  record.per_user = 1;
  record.installation_directory = "C:\\Program Files\\Flowtab";
  record.data_directory = data_directory;
  framework::EncodeInstallationRecord(record, reinterpret_cast<uint8_t*>(image.data()));
  HKEY key = nullptr;
  if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velkaris", 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
    return false;
  bool written =
      ::RegSetValueExA(key, "Flowtab", 0, REG_BINARY, reinterpret_cast<const BYTE*>(image.data()),
                       bytes) == ERROR_SUCCESS;
  ::RegCloseKey(key);
  return written;
}

inline void DeleteInstallationRecord() {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velkaris", 0, KEY_WRITE, &key) ==
      ERROR_SUCCESS) {
    ::RegDeleteValueA(key, "Flowtab");
    ::RegCloseKey(key);
  }
}

// The data directory of the process's Application.
inline const TempDirectory& ApplicationDataDirectory() {
  static TempDirectory data;
  return data;
}

// The record is 600 bytes long: start cuts it to its first 540.
inline int StartApplication() {
  static const int result = [] {
    if (!WriteInstallationRecord(ApplicationDataDirectory().Path(), 600)) return -1;
    return framework::App().Start(::GetModuleHandleA(nullptr), 0, app::ProgramTextTable(), true, 1,
                                  8, 0, 1);
  }();
  return result;
}

// Handles what is waiting through the framework's own loop step, a few times with
// short pauses, so that what it posts or paints meanwhile is handled too.
// A dialog control's text.
inline std::string ItemText(HWND dialog, int id) {
  char text[512] = {};
  ::GetDlgItemTextA(dialog, id, text, sizeof(text));
  return text;
}

// What a control's notification code does, sent as the control would send it.
inline void Notify(HWND dialog, int id, int code) {
  ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// The entries of a list box, or of a combo box's list.
inline std::vector<std::string> ListTexts(HWND dialog, int id, bool combo = false) {
  std::vector<std::string> texts;
  const int count =
      static_cast<int>(::SendDlgItemMessageA(dialog, id, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[512] = {};
    ::SendDlgItemMessageA(dialog, id, combo ? CB_GETLBTEXT : LB_GETTEXT, i,
                          reinterpret_cast<LPARAM>(text));
    texts.push_back(text);
  }
  return texts;
}

// The text of a message box: the longest text among its controls (the others
// are its buttons and icon).
inline std::string BoxMessage(HWND box) {
  std::string message;
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    char text[512] = {};
    ::GetWindowTextA(child, text, sizeof(text));
    if (std::string(text).size() > message.size()) message = text;
  }
  return message;
}

inline void PumpFramework(int rounds = 3, DWORD pause_ms = 15) {
  MSG message;
  for (int round = 0; round < rounds; ++round) {
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
      framework::App().TranslateAndDispatch(message);
    ::Sleep(pause_ms);
  }
}

// Where screenshots go, as a Windows path (Wine's drive Z: is the Unix root):
// FLOWTAB_SCREENS when set, else build/screens of the source tree whose build
// directory holds FLOWTAB_TEST_PREFIX, else "screens" in the current directory.
inline std::string ScreensDirectory() {
  std::string unix_path;
  if (const char* screens = std::getenv("FLOWTAB_SCREENS")) {
    unix_path = screens;
  } else if (const char* prefix = std::getenv("FLOWTAB_TEST_PREFIX")) {
    // <source>/build/<build directory>/wineprefix-tests
    unix_path = prefix;
    for (int up = 0; up < 2; ++up) {
      size_t slash = unix_path.find_last_of('/');
      unix_path = slash == std::string::npos ? std::string() : unix_path.substr(0, slash);
    }
    if (!unix_path.empty()) unix_path += "/screens";
  }
  if (unix_path.empty() || unix_path[0] != '/') return "screens";
  std::string path = "Z:" + unix_path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// A PNG of 8-bit RGB pixels, rows top-down, compressed with stored deflate
// blocks only: large, but readable by every viewer and free of a zlib.
inline bool WritePng(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& rgb) {
  auto put32 = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  };
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, base::Crc32(body.data(), static_cast<ptrdiff_t>(body.size())));
  };
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter type None
    raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<size_t>(y) * width * 3,
               static_cast<size_t>(width) * 3);
  }
  std::string zlib = "\x78\x01";
  for (size_t at = 0; at < raw.size() || at == 0;) {
    size_t n = raw.size() - at > 65535 ? 65535 : raw.size() - at;
    bool last = at + n == raw.size();
    zlib += static_cast<char>(last ? 1 : 0);
    zlib += static_cast<char>(n & 0xFF);
    zlib += static_cast<char>(n >> 8);
    zlib += static_cast<char>(~n & 0xFF);
    zlib += static_cast<char>((~n >> 8) & 0xFF);
    zlib.append(raw, at, n);
    at += n;
    if (last) break;
  }
  uint32_t a = 1, b = 0;  // Adler-32 of the uncompressed data
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(zlib, (b << 16) | a);
  std::string header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlib);
  chunk(png, "IEND", std::string());
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = ::WriteFile(file, png.data(), static_cast<DWORD>(png.size()), &written, nullptr) &&
            written == png.size();
  ::CloseHandle(file);
  return ok;
}

// The screen area as it is drawn, saved as <screens>/<name>.png; returns the
// path, empty on failure. At another resolution than 96 dots per inch the name
// carries it ("page_graphs_120dpi.png").
inline std::string SaveScreenArea(RECT rect, const char* plain_name) {
  std::string named = plain_name;
  HDC screen_dc = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen_dc, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen_dc);
  if (dpi != 96) named += "_" + std::to_string(dpi) + "dpi";
  const char* name = named.c_str();
  // Wine puts what was painted on the display a little later, from its message
  // waits; peeking without removing anything gives it those chances.
  for (int round = 0; round < 6; ++round) {
    MSG message;
    ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    ::GdiFlush();
    ::Sleep(40);
  }
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return std::string();
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::string path;
  if (bitmap && bits) {
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::GdiFlush();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const auto* pixels = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
      rgb[i * 3] = pixels[i * 4 + 2];
      rgb[i * 3 + 1] = pixels[i * 4 + 1];
      rgb[i * 3 + 2] = pixels[i * 4];
    }
    ::SelectObject(memory, previous);
    std::string directory = ScreensDirectory();
    ::CreateDirectoryA(directory.c_str(), nullptr);
    std::string candidate = directory + "\\" + name + ".png";
    if (WritePng(candidate, width, height, rgb)) path = candidate;
  }
  if (bitmap) ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return path;
}

// The window with its frame and children as it is drawn on the screen, saved as
// <screens>/<name>.png; returns the path, empty on failure. The window should be
// visible and on top. (Wine's PrintWindow leaves out child windows, so this
// copies from the screen.)
inline std::string SaveScreenshot(HWND window, const char* name) {
  ::RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT rect;
  if (!::GetWindowRect(window, &rect)) return std::string();
  return SaveScreenArea(rect, name);
}

}  // namespace testing_support
