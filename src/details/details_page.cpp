#include "details/details_page.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/page_messages.h"
#include "details/details_log.h"
#include "details/details_page_ids.h"
#include "filters/filters_page.h"
#include "framework/application.h"
#include "framework/dialog_helpers.h"
#include "framework/palette_entries.h"
#include "platform/platform.h"
#include "platform/win32/win32_handle.h"

namespace details {

namespace {

constexpr UINT_PTR kBlinkTimer = 1;
constexpr UINT_PTR kDrainTimer = 2;
constexpr UINT kBlinkMs = 500;
constexpr UINT kDrainMs = 100;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kDarkRed = RGB(128, 0, 0);

constexpr int kStartTexts = 230;
constexpr int kDetailsTexts = 350;
constexpr int kRecordingText = 1;
constexpr int kDroppedText = 2;
constexpr int kCannotOpenText = 3;
constexpr int kLogPathText = 4;
constexpr int kNoLogPathText = 5;
constexpr int kFileFilters = 390;
constexpr int kTextFiles = 3;

// Relative luminance of a colour (sRGB), 0 for black to 1 for white.
double Luminance(COLORREF colour) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(GetRValue(colour)) + 0.7152 * channel(GetGValue(colour)) +
         0.0722 * channel(GetBValue(colour));
}

// Black or white, whichever stands out more from the background: black on the
// bright red phase, white on the dark one.
COLORREF ReadableOn(COLORREF background) {
  const double light = Luminance(background) + 0.05;
  return (1.05 / light) > (light / 0.05) ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

std::string Text(int id, int sub, const char* fallback) {
  const char* text = framework::App().Strings().GetText(id, sub);
  return text ? text : fallback;
}

// A text of the table with one %s filled in.
std::string TextWith(int id, int sub, const char* fallback, const std::string& value) {
  std::string format = Text(id, sub, fallback);
  const size_t at = format.find("%s");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

std::string DefaultChooser(HWND, const std::string& current) {
  char directory[MAX_PATH] = {};
  std::string name;
  const size_t slash = current.find_last_of('\\');
  if (slash != std::string::npos) {
    current.copy(directory, slash < MAX_PATH - 1 ? slash : MAX_PATH - 1);
    name = current.substr(slash + 1);
  } else {
    name = current;
  }
  const char* filters = framework::App().Strings().GetText(kFileFilters, kTextFiles);
  const char* chosen =
      framework::ShowFileDialog(true, filters ? filters : "Text files (*.txt)\0*.txt\0", 0, nullptr,
                                directory, name.empty() ? nullptr : name.c_str());
  return chosen ? chosen : "";
}

}  // namespace

DetailsPage::DetailsPage(app::Options& options, base::GrowableArray<filters::Filter>& edited,
                         base::GrowableArray<filters::Filter>& live, LogFileChooser chooser)
    : options_(options),
      edited_(edited),
      live_(live),
      chooser_(chooser ? std::move(chooser) : LogFileChooser(DefaultChooser)) {}

DetailsPage::~DetailsPage() {
  // A page destroyed without OK or Cancel (the program ends) lets go as well.
  SetShowInWindow(false);
}

bool DetailsPage::OnInit() {
  framework::App().PrepareDialog(Handle(), false);
  layout_.GrowAround(Handle(), Item(IDC_DETAILS_LINES));
  line_count_ = 0;
  ShowRecordingState();
  if (Recording()) {
    ::SetTimer(Handle(), kBlinkTimer, kBlinkMs, nullptr);
    ::SetTimer(Handle(), kDrainTimer, kDrainMs, nullptr);
  }
  CheckLogFile();
  ShowStatus();
  return DialogPage::OnInit();
}

void DetailsPage::Load() {
  FillFilterList();
  framework::SetDialogItemCheck(Handle(), IDC_DETAILS_SHOW_IN_WINDOW, options_.details_in_window);
  framework::SetDialogItemCheck(Handle(), IDC_DETAILS_LOG_TO_FILE, options_.details_to_file);
  framework::SetDialogItemCheck(Handle(), IDC_DETAILS_RESOLVE, options_.resolve_ip_to_host);
  SetShowInWindow(options_.details_in_window);
}

void DetailsPage::FillFilterList() {
  filters::FillFilterListBox(
      Item(IDC_DETAILS_FILTER_LIST), edited_,
      [](const filters::Filter& filter) { return filter.SelectedDetails(); });
}

void DetailsPage::StoreSelection() {
  HWND list = Item(IDC_DETAILS_FILTER_LIST);
  const int rows = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) {
    const int i = filters::ListedFilterIndex(list, row, edited_);
    if (i < 0) continue;
    const bool selected = ::SendMessageA(list, LB_GETSEL, row, 0) > 0;
    edited_[i].SetSelectedDetails(selected);
    // An edited Filter counts with the live one it was copied from; a renamed or
    // new one does not, so the live Filter of that name follows as well.
    for (filters::Filter& filter : live_)
      if (filter.config.name == edited_[i].config.name) filter.SetSelectedDetails(selected);
  }
}

void DetailsPage::StoreChecks() {
  options_.details_in_window = framework::GetDialogItemCheck(Handle(), IDC_DETAILS_SHOW_IN_WINDOW);
  options_.details_to_file = framework::GetDialogItemCheck(Handle(), IDC_DETAILS_LOG_TO_FILE);
  options_.resolve_ip_to_host = framework::GetDialogItemCheck(Handle(), IDC_DETAILS_RESOLVE);
  SetShowInWindow(options_.details_in_window);
  SetResolveToHost(options_.resolve_ip_to_host);
  // The file follows "Log to file" at once while recording.
  const bool want_file =
      Recording() && options_.details_to_file && !options_.details_log_file.empty();
  if (want_file && !LogFileRunning())
    StartLogFile(options_.details_log_file);
  else if (!want_file && LogFileRunning())
    StopLogFile();
}

bool DetailsPage::Store() {
  StoreChecks();
  return true;
}

bool DetailsPage::ChooseFile() {
  std::string chosen = chooser_(Handle(), options_.details_log_file);
  if (chosen.empty()) return false;
  if (chosen.size() >= static_cast<size_t>(app::kDetailsLogPathBytes)) return false;
  options_.details_log_file = chosen;
  log_failed_ = false;
  if (LogFileRunning()) StartLogFile(chosen);  // the next line goes to the new file
  ShowStatus();
  return true;
}

void DetailsPage::StartOrStop() {
  if (!Recording()) {
    if (options_.details_to_file && options_.details_log_file.empty()) {
      ChooseFile();
      if (options_.details_log_file.empty()) return;
    }
    options_.details_recording = true;
    SetResolveToHost(options_.resolve_ip_to_host);
    if (options_.details_to_file) StartLogFile(options_.details_log_file);
    SetRecording(true);
    ::SetTimer(Handle(), kBlinkTimer, kBlinkMs, nullptr);
    ::SetTimer(Handle(), kDrainTimer, kDrainMs, nullptr);
  } else {
    options_.details_recording = false;
    SetRecording(false);
    ::KillTimer(Handle(), kBlinkTimer);
    ::KillTimer(Handle(), kDrainTimer);
    StopLogFile();  // writes what is queued and closes the file
    DrainLines();
  }
  indicator_colour_ = kRed;
  blink_count_ = 1;
  ShowRecordingState();
}

void DetailsPage::Clear() {
  ::SendDlgItemMessageA(Handle(), IDC_DETAILS_LINES, LB_RESETCONTENT, 0, 0);
  line_count_ = 0;
  if (options_.details_log_file.empty()) return;
  // An open file cannot be deleted: close it first; the next line makes it anew.
  const bool running = LogFileRunning();
  if (running) StopLogFile();
  platform::DeleteFilePath(options_.details_log_file);  // failure is ignored
  if (running) StartLogFile(options_.details_log_file);
}

void DetailsPage::ShowRecordingState() {
  const bool recording = Recording();
  ::SetDlgItemTextA(Handle(), IDC_DETAILS_START,
                    Text(kStartTexts, recording ? 1 : 0, recording ? "Stop" : "Start").c_str());
  ::ShowWindow(Item(IDC_DETAILS_CLEAR), recording ? SW_HIDE : SW_SHOW);
  ::ShowWindow(Item(IDC_DETAILS_INDICATOR), recording ? SW_SHOW : SW_HIDE);
  ::InvalidateRect(Item(IDC_DETAILS_INDICATOR), nullptr, FALSE);
}

void DetailsPage::Blink() {
  ++blink_count_;
  indicator_colour_ = (blink_count_ & 1) ? kRed : kDarkRed;
  ::InvalidateRect(Item(IDC_DETAILS_INDICATOR), nullptr, FALSE);
}

void DetailsPage::DrainLines() {
  std::vector<std::string> lines;
  // More than the list keeps is pointless to add: only the last 512 stay.
  DrainWindowLines(lines, 1 << 16);
  if (!lines.empty()) {
    HWND list = Item(IDC_DETAILS_LINES);
    size_t first = 0;
    if (lines.size() >= static_cast<size_t>(kMaxShownLines)) {
      first = lines.size() - kMaxShownLines;
      ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
      line_count_ = 0;
    }
    ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    platform::ScopedWindowDc dc(list);
    platform::ScopedSelection font(
        dc.Get(), reinterpret_cast<HGDIOBJ>(::SendMessageA(list, WM_GETFONT, 0, 0)));
    int widest = static_cast<int>(::SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0));
    for (size_t i = first; i < lines.size(); ++i) {
      ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lines[i].c_str()));
      if (++line_count_ > kMaxShownLines) {
        ::SendMessageA(list, LB_DELETESTRING, 0, 0);
        line_count_ = kMaxShownLines;
      }
      SIZE size{};
      ::GetTextExtentPoint32A(dc.Get(), lines[i].c_str(), static_cast<int>(lines[i].size()), &size);
      if (size.cx + 8 > widest) widest = size.cx + 8;
    }
    ::SendMessageA(list, LB_SETHORIZONTALEXTENT, widest, 0);
    ::SendMessageA(list, LB_SETTOPINDEX, line_count_ - 1, 0);
    ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
  }
  CheckLogFile();
  ShowStatus();
}

void DetailsPage::CheckLogFile() {
  if (!TakeLogFileFailure()) return;
  // The path is cleared; the next Start with "Log to file" asks for a file.
  failed_path_ = options_.details_log_file;
  options_.details_log_file.clear();
  log_failed_ = true;
}

void DetailsPage::ShowStatus() {
  ShowLogPath();
  const uint64_t dropped = DroppedWindowLines() + DroppedFileLines();
  if (log_failed_) {
    if (shown_dropped_ == ~uint64_t{1}) return;
    shown_dropped_ = ~uint64_t{1};
    ::SetDlgItemTextA(
        Handle(), IDC_DETAILS_STATUS,
        TextWith(kDetailsTexts, kCannotOpenText,
                 "The log file cannot be opened, choose another one: %s", failed_path_)
            .c_str());
    return;
  }
  if (dropped == shown_dropped_) return;
  shown_dropped_ = dropped;
  ::SetDlgItemTextA(
      Handle(), IDC_DETAILS_STATUS,
      TextWith(kDetailsTexts, kDroppedText, "Lines dropped: %s", std::to_string(dropped)).c_str());
}

void DetailsPage::ShowLogPath() {
  const std::string& path = options_.details_log_file;
  if (shown_path_ && *shown_path_ == path) return;
  shown_path_ = path;
  const std::string text = path.empty()
                               ? Text(kDetailsTexts, kNoLogPathText, "Log file: none chosen")
                               : TextWith(kDetailsTexts, kLogPathText, "Log file: %s", path);
  ::SetDlgItemTextA(Handle(), IDC_DETAILS_LOG_PATH, text.c_str());
}

void DetailsPage::EndPage() {
  ::KillTimer(Handle(), kBlinkTimer);
  ::KillTimer(Handle(), kDrainTimer);
  // Lines made while the page does not exist go only to the file.
  SetShowInWindow(false);
}

void DetailsPage::DrawIndicator(const DRAWITEMSTRUCT& item) const {
  framework::GraphicsResources& graphics = framework::App().Graphics();
  platform::ScopedBrush brush(::CreateSolidBrush(indicator_colour_));
  ::FillRect(item.hDC, &item.rcItem, brush.Get());
  const std::string text = Text(kDetailsTexts, kRecordingText, "Recording");
  platform::ScopedSelection font(item.hDC, graphics.BoldFont());
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, ReadableOn(indicator_colour_));
  RECT rect = item.rcItem;
  ::DrawTextA(item.hDC, text.c_str(), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

bool DetailsPage::OnCommand(int id, int code, HWND) {
  switch (id) {
    case app::kPageOk:
    case app::kPageApply:
      StoreChecks();
      if (id == app::kPageOk) EndPage();
      return true;
    case app::kPageCancel:
      EndPage();
      return true;
    case IDC_DETAILS_FILTER_LIST:
      if (code == LBN_SELCHANGE) StoreSelection();
      return true;
    case IDC_DETAILS_SHOW_IN_WINDOW:
    case IDC_DETAILS_LOG_TO_FILE:
    case IDC_DETAILS_RESOLVE:
      if (code == BN_CLICKED && !Loading()) StoreChecks();
      return true;
    case IDC_DETAILS_SELECT_FILE:
      if (code == BN_CLICKED) ChooseFile();
      return true;
    case IDC_DETAILS_START:
      if (code == BN_CLICKED) StartOrStop();
      return true;
    case IDC_DETAILS_CLEAR:
      if (code == BN_CLICKED) Clear();
      return true;
    default:
      return false;
  }
}

bool DetailsPage::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case app::kMsgRefreshPages:
      FillFilterList();
      result = 0;
      return true;
    case WM_SHOWWINDOW:
      // The Filters page may have added or deleted Filters meanwhile.
      if (wparam) FillFilterList();
      return false;
    case WM_SIZE:
      layout_.Apply();
      return false;
    case WM_TIMER:
      if (wparam == kBlinkTimer) Blink();
      if (wparam == kDrainTimer) DrainLines();
      result = 0;
      return wparam == kBlinkTimer || wparam == kDrainTimer;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item.CtlID != IDC_DETAILS_INDICATOR) return false;
      DrawIndicator(item);
      result = TRUE;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace details
