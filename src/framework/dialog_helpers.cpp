#include "framework/dialog_helpers.h"

#include <cderr.h>
#include <commdlg.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/application.h"
#include "platform/platform.h"
#include "platform/win32/win32_handle.h"

namespace framework {
namespace {

constexpr int kMaxMonitors = 16;
constexpr int kFieldBytes = 32;  // 31 characters and the terminator

// The path the user chose last in a file dialog.
char g_file_buffer[MAX_PATH] = {};

// Blanks that cover a check-box square in a group caption, measured on the first
// check box found (user-interface thread only): 0 until then.
struct CaptionBlanks {
  int normal = 0;
  int bold = 0;
};
CaptionBlanks g_caption_blanks;

struct MonitorList {
  ScreenRect rects[kMaxMonitors];
  int count = 0;
};

using EnumDisplayMonitorsFunction = BOOL(WINAPI*)(HDC, LPCRECT, MONITORENUMPROC, LPARAM);

BOOL CALLBACK CollectMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
  auto* list = reinterpret_cast<MonitorList*>(data);
  if (list->count >= kMaxMonitors) return FALSE;
  list->rects[list->count++] = {rect->left, rect->top, rect->right, rect->bottom};
  return TRUE;
}

const MonitorList& Monitors() {
  // Built once, also when a worker thread's message box asks first.
  static const MonitorList list = [] {
    MonitorList found;
    HMODULE user = ::GetModuleHandleA("user32.dll");
    auto enumerate =
        user ? platform::ProcAddress<EnumDisplayMonitorsFunction>(user, "EnumDisplayMonitors")
             : nullptr;
    if (enumerate) enumerate(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&found));
    if (found.count == 0) {
      RECT desktop{};
      ::GetWindowRect(::GetDesktopWindow(), &desktop);
      found.rects[0] = {desktop.left, desktop.top, desktop.right, desktop.bottom};
      found.count = 1;
    }
    return found;
  }();
  return list;
}

ScreenRect ToScreenRect(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

std::string WindowText(HWND window) {
  int length = ::GetWindowTextLengthA(window);
  std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  int copied = ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

bool IsButton(HWND window) {
  char name[16] = {};
  ::GetClassNameA(window, name, sizeof(name));
  return ::lstrcmpiA(name, "Button") == 0;
}

uint32_t StyleOf(HWND window) {
  return static_cast<uint32_t>(::GetWindowLongPtrA(window, GWL_STYLE));
}

bool IsGroupBox(HWND window) {
  return IsButton(window) && (StyleOf(window) & BS_TYPEMASK) == BS_GROUPBOX;
}

HFONT NormalFont() {
  HFONT font = App().Graphics().NormalFont();
  return font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

HFONT BoldFont() {
  HFONT font = App().Graphics().BoldFont();
  return font ? font : NormalFont();
}

// The width of one blank in a font, as the difference "A A" makes to "AA".
int BlankWidth(HDC dc, HFONT font) {
  platform::ScopedSelection selected(dc, font);
  SIZE spaced{}, tight{};
  ::GetTextExtentPoint32A(dc, "A A", 3, &spaced);
  ::GetTextExtentPoint32A(dc, "AA", 2, &tight);
  return spaced.cx - tight.cx;
}

RECT ChildRect(HWND dialog, HWND child) {
  RECT rect{};
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// A check box drawn on a group box's top edge takes the place of the group's
// caption: the box keeps only its square, the group gets the text behind blanks.
void MoveCheckBoxCaption(HWND dialog, HWND check_box) {
  RECT check = ChildRect(dialog, check_box);
  POINT left_of{check.left - 1, (check.top + check.bottom) / 2};
  HWND group = ::ChildWindowFromPoint(dialog, left_of);
  if (!group || group == dialog || group == check_box || !IsButton(group)) return;
  RECT group_rect = ChildRect(dialog, group);
  if (!SitsOnGroupEdge(ToScreenRect(check), ToScreenRect(group_rect), StyleOf(group))) return;

  std::string text = WindowText(check_box);
  ::SetWindowTextA(check_box, "");
  RECT client{};
  ::GetClientRect(check_box, &client);
  int side = client.bottom - client.top;
  ::SetWindowPos(check_box, nullptr, 0, 0, side, side, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (g_caption_blanks.normal == 0) {
    platform::ScopedWindowDc dc(dialog);
    g_caption_blanks.normal = CaptionBlankCount(side, BlankWidth(dc.Get(), NormalFont()));
    g_caption_blanks.bold = CaptionBlankCount(side, BlankWidth(dc.Get(), BoldFont()));
  }
  ::SendMessageA(group, WM_SETFONT, reinterpret_cast<WPARAM>(BoldFont()), TRUE);
  ::SetWindowTextA(group, (std::string(g_caption_blanks.bold, ' ') + text).c_str());
}

}  // namespace

void Application::PrepareDialog(HWND dialog, bool framework) {
  // 1. Captions in the current language, the dialog's own (for a dialog that is
  // a child, such as a page) and each control's.
  if (StyleOf(dialog) & WS_CHILD) {
    if (const char* text = strings_.GetControlText(::GetDlgCtrlID(dialog), framework))
      ::SetWindowTextA(dialog, text);
  }
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (const char* text = strings_.GetControlText(::GetDlgCtrlID(child), framework))
      ::SetWindowTextA(child, text);

  // 2. Buttons: check boxes on group edges, bold group captions and a bold
  // default button (DM_GETDEFID is WM_USER).
  int emphasised = LOWORD(::SendMessageA(dialog, DM_GETDEFID, 0, 0));
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!IsButton(child)) continue;
    uint32_t type = StyleOf(child) & BS_TYPEMASK;
    // Group boxes and owner-drawn buttons share the bit but are no check boxes.
    if ((type & 0x2) && type != BS_GROUPBOX && type != BS_OWNERDRAW)
      MoveCheckBoxCaption(dialog, child);
    if (type == BS_GROUPBOX || (emphasised != 0 && ::GetDlgCtrlID(child) == emphasised))
      ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(BoldFont()), TRUE);
  }
  // Group captions, check-box ones too, once they are all set.
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!IsButton(child) || (StyleOf(child) & BS_TYPEMASK) != BS_GROUPBOX) continue;
    const std::string caption = WindowText(child);
    const std::string roomy = RoomyGroupCaption(caption);
    if (roomy != caption) ::SetWindowTextA(child, roomy.c_str());
  }

  // 3 to 5.
  ::SetFocus(dialog);
  CentreWindow(dialog, nullptr);
  KeepTopmostWithOwner(dialog);
}

void EnableDialogItems(bool enable, HWND dialog, ...) {
  va_list ids;
  va_start(ids, dialog);
  for (int id = va_arg(ids, int); id > 0; id = va_arg(ids, int))
    if (HWND control = ::GetDlgItem(dialog, id)) ::EnableWindow(control, enable);
  va_end(ids);
}

void EnableDialogGroup(bool enable, HWND dialog, const int* ids) {
  if (!ids || ids[0] <= 0) return;
  HWND first = ::GetDlgItem(dialog, ids[0]);
  if (first && (::IsWindowEnabled(first) != FALSE) == enable) return;
  bool restyled = false;
  for (const int* id = ids; *id > 0; ++id) {
    HWND control = ::GetDlgItem(dialog, *id);
    if (!control) continue;
    if (IsGroupBox(control)) {
      ::SendMessageA(control, WM_SETFONT,
                     reinterpret_cast<WPARAM>(enable ? BoldFont() : NormalFont()), FALSE);
      std::string caption = WindowText(control);
      int blanks = enable ? g_caption_blanks.bold : g_caption_blanks.normal;
      if (!caption.empty() && caption[0] == ' ' && blanks > 0)
        ::SetWindowTextA(control, RebuildBlankCaption(caption, blanks).c_str());
      restyled = true;
    }
    ::EnableWindow(control, enable);
  }
  if (restyled)
    ::RedrawWindow(dialog, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void SetDialogItemInt(HWND dialog, int id, int value) {
  SetDialogItemTextF(dialog, id, "%d", value);
}

int GetDialogItemInt(HWND dialog, int id, int minimum, int maximum, bool strict) {
  char text[kFieldBytes] = {};
  ::GetDlgItemTextA(dialog, id, text, sizeof(text));
  return ParseDialogInt(text, minimum, maximum, strict);
}

bool DialogItemIntFits(HWND dialog, int id, int minimum, int maximum, bool strict) {
  char text[kFieldBytes] = {};
  ::GetDlgItemTextA(dialog, id, text, sizeof(text));
  return DialogIntFits(text, minimum, maximum, strict);
}

void RefuseTypedValue(HWND dialog, int id, const char* why) {
  Application& app = App();
  // The style the other refusals of typed values use.
  app.ShowMessage(dialog, app.ProductName(), "%s", 0x30, id, why);
}

void SetDialogItemFloat(HWND dialog, int id, double value) {
  std::string text = FormatDialogFloat(value, platform::UserNumberFormat().decimal_separator);
  ::SetDlgItemTextA(dialog, id, text.c_str());
}

double GetDialogItemFloat(HWND dialog, int id, double minimum, double maximum, bool strict) {
  char text[kFieldBytes] = {};
  ::GetDlgItemTextA(dialog, id, text, sizeof(text));
  return ParseDialogFloat(text, minimum, maximum, strict,
                          platform::UserNumberFormat().decimal_separator);
}

void SetDialogItemCheck(HWND dialog, int id, bool checked) {
  ::CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool GetDialogItemCheck(HWND dialog, int id) {
  return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void SetDialogItemTextF(HWND dialog, int id, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  ::SetDlgItemTextA(dialog, id, text);
}

void FocusDialogItem(HWND window, int id) {
  HWND control = ::GetDlgItem(window, id);
  if (!control) return;
  ::SetFocus(control);
  ::SendMessageA(control, EM_SETSEL, 0, -1);
}

const char* ShowFileDialog(bool save, const char* filter_list, int filter_index, int* chosen_index,
                           char* directory, const char* suggested_name) {
  std::string name = SafeFileName(suggested_name ? suggested_name : "");
  std::snprintf(g_file_buffer, sizeof(g_file_buffer), "%s", name.c_str());
  std::string extension = FilterExtension(filter_list, filter_index);

  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = ::GetActiveWindow();
  dialog.lpstrFilter = filter_list;
  dialog.nFilterIndex = static_cast<DWORD>(filter_index + 1);
  dialog.lpstrFile = g_file_buffer;
  dialog.nMaxFile = sizeof(g_file_buffer);
  dialog.lpstrInitialDir = directory && directory[0] ? directory : nullptr;
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  dialog.Flags = save ? OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                            OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING
                      : OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_EXPLORER |
                            OFN_ENABLESIZING;
  auto run = [&]() {
    return save ? ::GetSaveFileNameA(&dialog) != FALSE : ::GetOpenFileNameA(&dialog) != FALSE;
  };
  bool chosen = run();
  if (!chosen && ::CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
    // The suggestion itself was refused: once more without it.
    g_file_buffer[0] = '\0';
    chosen = run();
  }
  if (!chosen) return nullptr;
  if (directory) {
    std::string folder = DirectoryPart(g_file_buffer);
    std::snprintf(directory, MAX_PATH, "%s", folder.c_str());
  }
  if (chosen_index) *chosen_index = static_cast<int>(dialog.nFilterIndex) - 1;
  return g_file_buffer;
}

RECT GetMonitorRect(int x, int y) {
  const MonitorList& list = Monitors();
  ScreenRect m = ChooseMonitor(list.rects, list.count, x, y);
  return RECT{m.left, m.top, m.right, m.bottom};
}

void CentreWindow(HWND window, RECT* rect) {
  HWND parent = ::GetParent(window);
  RECT area{};
  ::GetWindowRect(parent ? parent : ::GetDesktopWindow(), &area);
  RECT monitor = GetMonitorRect(area.left, area.top);
  RECT own{};
  if (rect)
    own = *rect;
  else
    ::GetWindowRect(window, &own);
  ScreenPoint at = CentredPosition(ToScreenRect(area), ToScreenRect(monitor), own.right - own.left,
                                   own.bottom - own.top);
  if (rect) {
    ::OffsetRect(rect, at.x - rect->left, at.y - rect->top);
    return;
  }
  POINT position{at.x, at.y};
  // A child window is placed in its parent's client coordinates.
  if (parent && (StyleOf(window) & WS_CHILD)) ::ScreenToClient(parent, &position);
  ::SetWindowPos(window, nullptr, position.x, position.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool KeepTopmostWithOwner(HWND window) {
  HWND parent = ::GetParent(window);
  if (!parent || !(::GetWindowLongPtrA(parent, GWL_EXSTYLE) & WS_EX_TOPMOST)) return false;
  ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  return true;
}

bool IsCursorOver(HWND window) {
  POINT cursor{};
  if (!::GetCursorPos(&cursor)) return false;
  return ::WindowFromPoint(cursor) == window;
}

bool IsKeyDown(int virtual_key) {
  return (::GetAsyncKeyState(virtual_key) & 0x8000) != 0;
}

namespace {

ScreenRect PlaceIn(HWND dialog, HWND control) {
  RECT rect{};
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right, rect.bottom};
}

}  // namespace

void CutOutControlsOn(HWND frame) {
  HWND parent = ::GetParent(frame);
  if (!parent) return;
  const ScreenRect outer = PlaceIn(parent, frame);
  platform::ScopedRegion region(::CreateRectRgn(0, 0, outer.Width(), outer.Height()));
  if (!region) return;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (child == frame || !(::GetWindowLongPtrA(child, GWL_STYLE) & WS_VISIBLE)) continue;
    const ScreenRect inner = PlaceIn(parent, child);
    if (inner.left < outer.left || inner.top < outer.top || inner.right > outer.right ||
        inner.bottom > outer.bottom)
      continue;
    platform::ScopedRegion hole(::CreateRectRgn(inner.left - outer.left, inner.top - outer.top,
                                                inner.right - outer.left,
                                                inner.bottom - outer.top));
    if (hole) ::CombineRgn(region.Get(), region.Get(), hole.Get(), RGN_DIFF);
  }
  // The window owns the region from here on.
  if (::SetWindowRgn(frame, region.Get(), TRUE)) region.Release();
}

void AnchoredLayout::Begin(HWND dialog) {
  dialog_ = dialog;
  entries_.clear();
  RECT client{};
  ::GetClientRect(dialog, &client);
  width_ = client.right;
  height_ = client.bottom;
}

void AnchoredLayout::Add(HWND control, uint32_t anchors) {
  if (!dialog_ || !control || anchors == 0) return;
  entries_.push_back({control, PlaceIn(dialog_, control), anchors});
}

void AnchoredLayout::GrowAround(HWND dialog, HWND growing) {
  Begin(dialog);
  std::vector<HWND> children;
  std::vector<ScreenRect> boxes;
  size_t grower = 0;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (child == growing) grower = children.size();
    children.push_back(child);
    boxes.push_back(PlaceIn(dialog, child));
  }
  if (children.empty() || children[grower] != growing) return;
  const std::vector<uint32_t> anchors = AnchorsAroundGrowing(boxes, grower);
  for (size_t i = 0; i < children.size(); ++i) Add(children[i], anchors[i]);
}

void AnchoredLayout::Apply() const {
  if (!dialog_ || entries_.empty()) return;
  RECT client{};
  ::GetClientRect(dialog_, &client);
  HDWP moves = ::BeginDeferWindowPos(static_cast<int>(entries_.size()));
  for (const Entry& entry : entries_) {
    const ScreenRect rect =
        AnchoredRect(entry.rect, entry.anchors, client.right - width_, client.bottom - height_);
    if (moves)
      moves = ::DeferWindowPos(moves, entry.window, nullptr, rect.left, rect.top, rect.Width(),
                               rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (moves) ::EndDeferWindowPos(moves);
  // Group boxes and tab controls leave their old edges behind otherwise.
  ::RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace framework
