#include "details/stopwatch_page.h"

#include <string>
#include <utility>

#include "app/page_messages.h"
#include "base/volume_format.h"
#include "details/stopwatch_page_ids.h"
#include "filters/filters_page.h"
#include "framework/application.h"
#include "framework/palette_entries.h"
#include "platform/platform.h"
#include "platform/win32/win32_handle.h"

namespace details {

namespace {

constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 1000;
constexpr uint16_t kValuesList = 2040;
constexpr int kRowCount = 4;

constexpr int kStartTexts = 230;
constexpr int kRowTexts = 300;
constexpr int kDirectionTexts = 150;
constexpr int kPerSecondText = 260;
constexpr int kAdaptiveTexts = 240;
constexpr int kUnitTexts = 250;

std::string Text(int id, int sub, const char* fallback) {
  const char* text = framework::App().Strings().GetText(id, sub);
  return text ? text : fallback;
}

uint32_t SystemTicks() {
  return static_cast<uint32_t>(platform::TickMilliseconds());
}

}  // namespace

StopwatchPage::StopwatchPage(app::Options& options, base::GrowableArray<filters::Filter>& edited,
                             base::GrowableArray<filters::Filter>& live, TickSource ticks)
    : options_(options),
      edited_(edited),
      live_(live),
      ticks_(ticks ? std::move(ticks) : TickSource(SystemTicks)) {}

bool StopwatchPage::OnInit() {
  framework::App().PrepareDialog(Handle(), false);
  state_ = StopwatchState{};
  RECT area{};
  if (HWND placeholder = Item(IDC_STOPWATCH_VALUES)) ::GetClientRect(placeholder, &area);
  if (values_.ReplacePlaceholder(kValuesList, Handle(), IDC_STOPWATCH_VALUES) == 0) {
    // Borders and all: the placeholder's client area plus its edge.
    const int w = (area.right - area.left + 2 - 2) / 10;
    values_.AddColumn(Text(kRowTexts, 0, "Data Transfer").c_str(), 4 * w,
                      framework::kColumnAlignLeft);
    values_.AddColumn(Text(kDirectionTexts, 0, "Download").c_str(), 3 * w,
                      framework::kColumnAlignLeft);
    values_.AddColumn(Text(kDirectionTexts, 1, "Upload").c_str(), 3 * w,
                      framework::kColumnAlignLeft);
    values_.SetFixedColumns(true);
    for (int row = 0; row < kRowCount; ++row) values_.AddRow(static_cast<uint32_t>(row));
  }
  HWND units = Item(IDC_STOPWATCH_UNITS);
  const std::string unit_names[] = {
      Text(kAdaptiveTexts, 0, "Adaptive"), Text(kAdaptiveTexts, 1, "Bytes"),
      Text(kUnitTexts, 0, "KB"),           Text(kUnitTexts, 1, "MB"),
      Text(kUnitTexts, 2, "GB"),           Text(kUnitTexts, 3, "TB")};
  for (const std::string& name : unit_names)
    ::SendMessageA(units, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  white_ = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  ::SendDlgItemMessageA(Handle(), IDC_STOPWATCH_ELAPSED, WM_SETFONT,
                        reinterpret_cast<WPARAM>(framework::App().Graphics().BoldFont()), TRUE);
  ShowElapsed(0);
  return DialogPage::OnInit();
}

void StopwatchPage::Load() {
  FillFilterList();
  const int unit = options_.stopwatch_unit <= base::kUnitTerabytes ? options_.stopwatch_unit : 0;
  ::SendDlgItemMessageA(Handle(), IDC_STOPWATCH_UNITS, CB_SETCURSEL, unit, 0);
}

void StopwatchPage::FillFilterList() {
  filters::FillFilterListBox(
      Item(IDC_STOPWATCH_FILTER_LIST), edited_,
      [](const filters::Filter& filter) { return filter.config.selected_stopwatch != 0; });
}

void StopwatchPage::StoreSelection() {
  HWND list = Item(IDC_STOPWATCH_FILTER_LIST);
  const int rows = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) {
    const int i = filters::ListedFilterIndex(list, row, edited_);
    if (i >= 0)
      edited_[i].config.selected_stopwatch = ::SendMessageA(list, LB_GETSEL, row, 0) > 0 ? 1 : 0;
  }
}

bool StopwatchPage::Store() {
  StoreSelection();
  return true;
}

void StopwatchPage::StartOrStop() {
  if (!state_.running) {
    TakeStopwatchSnapshot(live_);
    StartStopwatch(state_, ticks_());
    ::SetTimer(Handle(), kTickTimer, kTickMs, nullptr);
  } else {
    ::KillTimer(Handle(), kTickTimer);
    state_.running = false;
  }
  ::SetDlgItemTextA(
      Handle(), IDC_STOPWATCH_START,
      Text(kStartTexts, state_.running ? 1 : 0, state_.running ? "Stop" : "Start").c_str());
}

void StopwatchPage::Reset() {
  TakeStopwatchSnapshot(live_);
  ResetStopwatch(state_, ticks_());
  ShowElapsed(0);
  values_.Repaint();
}

void StopwatchPage::Tick() {
  const uint32_t now = ticks_();
  // The selection counts at every tick, so a Filter chosen while running counts
  // at once.
  StoreSelection();
  const uint32_t elapsed = TickStopwatch(state_, now, StopwatchTotals(edited_, live_));
  ShowElapsed(elapsed);
  values_.Repaint();
}

void StopwatchPage::ShowElapsed(uint32_t elapsed) {
  ::SetDlgItemTextA(Handle(), IDC_STOPWATCH_ELAPSED, FormatElapsed(elapsed).c_str());
}

std::string StopwatchPage::CellText(int row, int column) const {
  if (column == 0) {
    static const char* const kLabels[kRowCount] = {"Total Data Transferred",
                                                   "Maximum Transfer Rate", "Average Transfer Rate",
                                                   "Current Transfer Rate"};
    return row >= 0 && row < kRowCount ? Text(kRowTexts, row + 1, kLabels[row]) : "";
  }
  const base::TrafficCounter* values[kRowCount] = {&state_.totals, &state_.maximum_rates,
                                                   &state_.average_rates, &state_.current_rates};
  if (row < 0 || row >= kRowCount) return "";
  const uint64_t value = column == 1 ? values[row]->download : values[row]->upload;
  std::string text = base::FormatVolume(value, options_.stopwatch_unit, true, false);
  if (row > 0) text += Text(kPerSecondText, 0, "/s");
  return text;
}

void StopwatchPage::DrawRow(const DRAWITEMSTRUCT& item) const {
  if (item.itemID == static_cast<UINT>(-1)) return;
  const framework::GraphicsResources& graphics = framework::App().Graphics();
  platform::ScopedBrush background(::CreateSolidBrush(graphics.Entry(framework::kPaletteWindow)));
  ::FillRect(item.hDC, &item.rcItem, background.Get());
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, graphics.Entry(framework::kPaletteListText));
  const int row = static_cast<int>(item.itemData);
  platform::ScopedSelection font;
  for (int column = 0; column < values_.ColumnCount(); ++column) {
    const framework::ListColumn& place = values_.Column(column);
    font.Restore();
    font.Select(item.hDC, column == 0 ? graphics.NormalFont() : graphics.BoldFont());
    RECT cell{item.rcItem.left + place.offset - values_.ScrollPosition() + 3, item.rcItem.top,
              item.rcItem.left + place.offset - values_.ScrollPosition() + place.width - 2,
              item.rcItem.bottom};
    const std::string text = CellText(row, column);
    ::DrawTextA(item.hDC, text.c_str(), -1, &cell,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
}

void StopwatchPage::EndPage() {
  ::KillTimer(Handle(), kTickTimer);
  state_.running = false;
}

bool StopwatchPage::OnCommand(int id, int code, HWND) {
  switch (id) {
    case app::kPageOk:
      StoreSelection();
      EndPage();
      return true;
    case app::kPageApply:
      StoreSelection();
      FillFilterList();
      Reset();
      return true;
    case app::kPageCancel:
      EndPage();
      return true;
    case IDC_STOPWATCH_FILTER_LIST:
      if (code == LBN_SELCHANGE) StoreSelection();
      return true;
    case IDC_STOPWATCH_START:
      if (code == BN_CLICKED) StartOrStop();
      return true;
    case IDC_STOPWATCH_RESET:
      if (code == BN_CLICKED) Reset();
      return true;
    case IDC_STOPWATCH_UNITS:
      if (code == CBN_SELCHANGE) {
        const LRESULT unit =
            ::SendDlgItemMessageA(Handle(), IDC_STOPWATCH_UNITS, CB_GETCURSEL, 0, 0);
        if (unit >= 0) options_.stopwatch_unit = static_cast<uint16_t>(unit);
        values_.Repaint();
      }
      return true;
    default:
      return false;
  }
}

bool StopwatchPage::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case app::kMsgRefreshPages:
      FillFilterList();
      result = 0;
      return true;
    case WM_SHOWWINDOW:
      // The Filters page may have added or deleted Filters meanwhile.
      if (wparam) FillFilterList();
      return false;
    case WM_TIMER:
      if (wparam != kTickTimer) return false;
      Tick();
      result = 0;
      return true;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item.CtlID != kValuesList) return false;
      DrawRow(item);
      result = 1;
      return true;
    }
    case WM_COMPAREITEM: {
      const auto& compare = *reinterpret_cast<const COMPAREITEMSTRUCT*>(lparam);
      if (compare.CtlID != kValuesList) return false;
      // Rows stay in the order they were added.
      result = compare.itemID1 == static_cast<UINT>(-1) ? 1 : -1;
      return true;
    }
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lparam) != Item(IDC_STOPWATCH_ELAPSED)) return false;
      ::SetBkColor(reinterpret_cast<HDC>(wparam), RGB(255, 255, 255));
      result = reinterpret_cast<LRESULT>(white_);
      return true;
    default:
      return false;
  }
}

}  // namespace details
