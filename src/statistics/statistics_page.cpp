#include "statistics/statistics_page.h"

#include <commctrl.h>

#include <vector>

#include "app/page_messages.h"
#include "base/volume_format.h"
#include "filters/filters_page.h"
#include "framework/application.h"
#include "framework/dialog_helpers.h"
#include "framework/palette_entries.h"
#include "statistics/statistics_csv.h"
#include "statistics/statistics_file.h"
#include "statistics/statistics_page_ids.h"

namespace statistics {

int StatisticsPage::current_kind_ = kDaily;

namespace {

constexpr int kVolumeTexts = 150;  // Download, Upload, Sum
constexpr int kPeriodTexts = 165;  // Hourly ... Yearly
constexpr int kPeriodColumnText = 170;
constexpr int kSelectedTotalsSub = 1;
constexpr int kFileFilters = 390;
constexpr int kResetQuestion = 3000;
constexpr int kImportFailedTexts = 3040;
constexpr uint32_t kImportFailedStyle = 0x30;  // warning, OK
// A question with OK and Cancel, Cancel the default.
constexpr uint32_t kResetQuestionStyle = 0x428;
constexpr int kTextMargin = 3;
constexpr int kTotalsIndent = 4;

// The file dialogs open where the last one of this page was left.
char g_file_directory[MAX_PATH] = {};

framework::Application& App() {
  return framework::App();
}

using framework::Text;

COLORREF Colour(int entry) {
  return static_cast<COLORREF>(App().Graphics().Entry(entry));
}

void FillWith(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &rect, brush);
  ::DeleteObject(brush);
}

void DrawCell(HDC dc, const std::string& text, int left, int right, const RECT& row, UINT align) {
  RECT cell{left, row.top, right, row.bottom};
  if (cell.right <= cell.left) return;
  ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &cell,
              align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// A group box drawn with the visual style paints the page's background over its
// inside, and with it over the tab row, which nothing else repaints. Below every
// other control and clipped by them, a group box draws only its frame and caption.
void KeepGroupBoxesBehind(HWND page) {
  std::vector<HWND> groups;
  for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    char name[16] = {};
    ::GetClassNameA(child, name, sizeof(name));
    const LONG_PTR style = ::GetWindowLongPtrA(child, GWL_STYLE);
    if (::lstrcmpiA(name, "Button") == 0 && (style & BS_TYPEMASK) == BS_GROUPBOX)
      groups.push_back(child);
  }
  for (HWND group : groups) {
    ::SetWindowLongPtrA(group, GWL_STYLE, ::GetWindowLongPtrA(group, GWL_STYLE) | WS_CLIPSIBLINGS);
    ::SetWindowPos(group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

}  // namespace

StatisticsPage::StatisticsPage(base::GrowableArray<filters::Filter>& edited,
                               base::GrowableArray<filters::Filter>& live, app::Options& options,
                               std::string directory)
    : edited_(edited), live_(live), options_(options), directory_(std::move(directory)) {}

StatisticsPage::~StatisticsPage() = default;

bool StatisticsPage::OnInit() {
  HWND page = Handle();
  App().PrepareDialog(page, false);
  KeepGroupBoxesBehind(page);

  RECT placeholder{};
  if (HWND area = Item(IDC_STATISTICS_TABLE)) ::GetClientRect(area, &placeholder);
  // Ten years of hours are 87,600 rows: the list keeps only their count, and a
  // row is drawn from the table at its index.
  rows_.SetOwnerData(true);
  if (rows_.ReplacePlaceholder(IDC_STATISTICS_ROWS, page, IDC_STATISTICS_TABLE) == 0) {
    const StatisticsColumnWidths widths =
        StatisticsColumns(placeholder.right - placeholder.left, ::GetSystemMetrics(SM_CXVSCROLL));
    rows_.AddColumn(Text(kPeriodColumnText, 0), widths.period, framework::kColumnAlignLeft);
    for (int sub = 0; sub < 3; ++sub)
      rows_.AddColumn(Text(kVolumeTexts, sub), widths.volume, framework::kColumnAlignRight);
    rows_.StretchColumns();
    layout_.GrowAround(page, rows_.Window());
    // The header sorts; it starts as the rows are built, by period, oldest first.
    rows_.SetSort(0, 1);
  }

  HWND tabs = Item(IDC_STATISTICS_PERIODS);
  for (int kind = 0; kind < kPeriodKindCount; ++kind) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(Text(kPeriodTexts, kind));
    ::SendMessageA(tabs, TCM_INSERTITEMA, kind, reinterpret_cast<LPARAM>(&item));
  }
  ::SendMessageA(tabs, TCM_SETCURSEL, current_kind_, 0);

  HWND units = Item(IDC_STATISTICS_UNITS);
  const char* unit_texts[] = {Text(240, 0), Text(240, 1), Text(250, 0),
                              Text(250, 1), Text(250, 2), Text(250, 3)};
  for (const char* text : unit_texts)
    ::SendMessageA(units, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  ::SendMessageA(units, CB_SETCURSEL, options_.statistics_unit <= 5 ? options_.statistics_unit : 0,
                 0);
  ShowUnitInCaptions();
  return DialogPage::OnInit();
}

void StatisticsPage::Load() {
  FillFilterList();
}

void StatisticsPage::FillFilterList() {
  filters::FillFilterListBox(
      Item(IDC_STATISTICS_FILTER_LIST), edited_,
      [](const filters::Filter& filter) { return filter.config.selected_statistics != 0; });
}

void StatisticsPage::FilterSelectionChanged() {
  HWND list = Item(IDC_STATISTICS_FILTER_LIST);
  const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int item = 0; item < count; ++item) {
    const int index = filters::ListedFilterIndex(list, item, edited_);
    if (index < 0) continue;
    edited_[index].config.selected_statistics =
        ::SendMessageA(list, LB_GETSEL, item, 0) > 0 ? 1 : 0;
  }
  Rebuild();
}

void StatisticsPage::Refresh() {
  SaveStatistics(live_, directory_, CurrentHourKey());
  Rebuild();
}

base::GrowableArray<filters::Filter> StatisticsPage::UnderFileNames() const {
  base::GrowableArray<filters::Filter> copies(edited_.GrowthStep());
  for (const filters::Filter& filter : edited_) {
    filters::Filter copy = filter;
    for (const filters::Filter& counting : live_)
      if (counting.shared == filter.shared) copy.config.name = counting.config.name;
    copies.Append(std::move(copy));
  }
  return copies;
}

void StatisticsPage::Rebuild() {
  BuildPeriodTable(table_, current_kind_, UnderFileNames(), directory_);
  FillTable();
}

void StatisticsPage::FillTable() {
  HWND list = rows_.List();
  if (!list) return;
  order_ = SortedRowOrder(table_, rows_.SortColumn(), rows_.SortDirection());
  const int shown = static_cast<int>(order_.size());
  ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  rows_.Clear();
  rows_.SetRowCount(shown);
  ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  // Oldest first, the newest periods are at the end: the list keeps its last page
  // full. Any other order starts at its top.
  const bool chronological = rows_.SortColumn() <= 0 && rows_.SortDirection() >= 0;
  if (shown > 0) rows_.SetTopRow(chronological ? shown - 1 : 0);
  rows_.Repaint();
  UpdateTotals();
}

std::vector<int> StatisticsPage::SelectedTableRows() const {
  std::vector<int> positions;
  HWND list = rows_.List();
  if (!list) return positions;
  const LRESULT count = ::SendMessageA(list, LB_GETSELCOUNT, 0, 0);
  if (count > 0) {
    positions.resize(static_cast<size_t>(count));
    const LRESULT got =
        ::SendMessageA(list, LB_GETSELITEMS, count, reinterpret_cast<LPARAM>(positions.data()));
    positions.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  std::vector<int> rows;
  for (int position : positions)
    if (position >= 0 && position < static_cast<int>(order_.size()))
      rows.push_back(order_[static_cast<size_t>(position)]);
  return rows;
}

void StatisticsPage::SortRows() {
  HWND list = rows_.List();
  if (!list) return;
  const std::vector<int> selected = SelectedTableRows();
  order_ = SortedRowOrder(table_, rows_.SortColumn(), rows_.SortDirection());
  ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  rows_.SetSelected(-1, false);
  std::vector<int> position_of(order_.size(), -1);
  for (size_t position = 0; position < order_.size(); ++position)
    position_of[static_cast<size_t>(order_[position])] = static_cast<int>(position);
  int first_selected = -1;
  for (int row : selected) {
    const int position = position_of[static_cast<size_t>(row)];
    rows_.SetSelected(position, true);
    if (first_selected < 0 || position < first_selected) first_selected = position;
  }
  ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  rows_.SetTopRow(first_selected > 0 ? first_selected : 0);
  rows_.Repaint();
  UpdateTotals();
}

void StatisticsPage::ShowUnitInCaptions() {
  if (rows_.ColumnCount() != 4) return;
  const int unit = options_.statistics_unit <= 5 ? options_.statistics_unit : 0;
  const char* unit_names[] = {"",           Text(240, 1), Text(250, 0),
                              Text(250, 1), Text(250, 2), Text(250, 3)};
  for (int sub = 0; sub < 3; ++sub)
    rows_.SetCaption(sub + 1,
                     VolumeColumnCaption(Text(kVolumeTexts, sub), unit, unit_names[unit]).c_str());
}

void StatisticsPage::UpdateTotals() {
  // Export writes the periods from the earliest selected to the latest, in
  // whichever order the list shows them.
  const SelectedTotals totals = SumSelectedRows(table_, SelectedTableRows());
  table_.export_range = totals.range;
  totals_texts_ = StatisticsVolumeTexts(totals.download, totals.upload, options_.statistics_unit,
                                        base::ProgramNumberFormat());
  if (HWND line = Item(IDC_STATISTICS_TOTALS)) ::InvalidateRect(line, nullptr, TRUE);
}

void StatisticsPage::Reset() {
  if (App().ShowMessage(Handle(), App().ProductName(), Text(kResetQuestion, 0),
                        kResetQuestionStyle) != IDOK)
    return;
  for (const filters::Filter& filter : UnderFileNames())
    if (filter.config.selected_statistics)
      ClearFilterStatistics(live_, directory_, filter.config.name);
  Refresh();
}

void StatisticsPage::Export() {
  const ExportRange& range = table_.export_range;
  if (!table_.built || range.first < 0 || range.last < range.first ||
      range.last >= table_.shown_count)
    return;
  const std::string name = ExportFileName(table_, edited_);
  const char* path = framework::ShowFileDialog(true, Text(kFileFilters, 0), 0, nullptr,
                                               g_file_directory, name.c_str());
  if (path) ExportStatistics(table_, path);
}

void StatisticsPage::Import() {
  const base::GrowableArray<filters::Filter> named = UnderFileNames();
  const filters::Filter* target = nullptr;
  for (const filters::Filter& filter : named) {
    if (filter.config.selected_statistics) {
      target = &filter;
      break;
    }
  }
  if (!target) return;
  const char* path = framework::ShowFileDialog(false, Text(kFileFilters, 0), 0, nullptr,
                                               g_file_directory, nullptr);
  if (!path) return;
  // A file that is not statistics leaves the old ones; the refresh shows them,
  // and the user hears why nothing came in.
  const int imported = ImportStatistics(*target, path, directory_);
  Refresh();
  if (imported <= 0) {
    const int why = imported == 0 ? 0 : imported == kImportWriteFailed ? 2 : 1;
    App().ShowMessage(Handle(), App().ProductName(), Text(kImportFailedTexts, why),
                      kImportFailedStyle);
  }
}

void StatisticsPage::DrawRow(const DRAWITEMSTRUCT& item) const {
  const int position = static_cast<int>(item.itemID);
  if (item.itemID == static_cast<UINT>(-1) || !table_.built ||
      position >= static_cast<int>(order_.size()))
    return;
  const int index = order_[static_cast<size_t>(position)];
  const PeriodRow& row = table_.rows[static_cast<size_t>(index)];
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  HDC dc = item.hDC;
  const RECT& rect = item.rcItem;
  FillWith(dc, rect,
           Colour(selected       ? framework::kPaletteSelection
                  : position % 2 ? framework::kPaletteMenuLightBorder
                                 : framework::kPaletteWindow));
  HGDIOBJ old_font = ::SelectObject(dc, App().Graphics().NormalFont());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc,
                 Colour(selected ? framework::kPaletteSelectionText : framework::kPaletteListText));
  if (rows_.ColumnCount() == 4) {
    const int x = rect.left;
    DrawCell(dc, PeriodLabel(row, table_.kind, table_.settings), x + kTextMargin,
             x + rows_.Column(1).offset - kTextMargin, rect, DT_LEFT);
    const VolumeTexts texts = StatisticsVolumeTexts(
        row.download, row.upload, options_.statistics_unit, base::ProgramNumberFormat());
    const std::string* cells[3] = {&texts.download, &texts.upload, &texts.sum};
    for (int column = 1; column < 4; ++column) {
      const int right = column < 3 ? rows_.Column(column + 1).offset : rows_.TotalWidth();
      DrawCell(dc, *cells[column - 1], x + rows_.Column(column).offset + kTextMargin,
               x + right - kTextMargin, rect, DT_RIGHT);
    }
  }
  ::SelectObject(dc, old_font);
  if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &rect);
}

void StatisticsPage::DrawTotals(const DRAWITEMSTRUCT& item) const {
  HDC dc = item.hDC;
  const RECT& rect = item.rcItem;
  ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_BTNFACE));
  if (rows_.ColumnCount() != 4) return;
  HGDIOBJ old_font = ::SelectObject(dc, App().Graphics().BoldFont());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  // The spans of the table's columns as they are scrolled.
  const int x = rect.left - rows_.ScrollPosition();
  // Unclipped: the bold font's last glyph may reach a pixel past its advance;
  // texts too long are still cut with the ellipsis.
  DrawCell(dc, Text(kPeriodColumnText, kSelectedTotalsSub), x + kTotalsIndent,
           x + rows_.Column(1).offset, rect, DT_LEFT | DT_NOCLIP);
  const std::string* cells[3] = {&totals_texts_.download, &totals_texts_.upload,
                                 &totals_texts_.sum};
  for (int column = 1; column < 4; ++column) {
    const int right = column < 3 ? rows_.Column(column + 1).offset : rows_.TotalWidth();
    DrawCell(dc, *cells[column - 1], x + rows_.Column(column).offset + kTextMargin,
             x + right - kTextMargin, rect, DT_RIGHT | DT_NOCLIP);
  }
  ::SelectObject(dc, old_font);
}

bool StatisticsPage::OnCommand(int id, int code, HWND) {
  switch (id) {
    // The main dialog's OK, Apply and Cancel: answered here, so that the dialog
    // base never ends the page.
    case app::kPageApply:
      SaveStatistics(live_, directory_, CurrentHourKey());
      FillFilterList();
      return true;
    case app::kPageOk:
    case app::kPageCancel:
      rows_.Destroy();
      table_ = PeriodTable{};
      return true;
    case IDC_STATISTICS_FILTER_LIST:
      if (code == LBN_SELCHANGE && ::IsWindowVisible(Handle())) FilterSelectionChanged();
      return true;
    case IDC_STATISTICS_UNITS:
      if (code == CBN_SELCHANGE) {
        const LRESULT unit = ::SendMessageA(Item(IDC_STATISTICS_UNITS), CB_GETCURSEL, 0, 0);
        if (unit >= 0) options_.statistics_unit = static_cast<uint16_t>(unit);
        ShowUnitInCaptions();
        rows_.Repaint();
        UpdateTotals();
      }
      return true;
    default:
      break;
  }
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_STATISTICS_REFRESH:
      Refresh();
      return true;
    case IDC_STATISTICS_RESET:
      Reset();
      return true;
    case IDC_STATISTICS_EXPORT:
      Export();
      return true;
    case IDC_STATISTICS_IMPORT:
      Import();
      return true;
    default:
      return false;
  }
}

bool StatisticsPage::OnNotify(int id, const NMHDR& notice, LRESULT& result) {
  if (id != IDC_STATISTICS_PERIODS || notice.code != TCN_SELCHANGE) return false;
  const LRESULT kind = ::SendMessageA(Item(IDC_STATISTICS_PERIODS), TCM_GETCURSEL, 0, 0);
  if (kind >= 0 && kind < kPeriodKindCount) current_kind_ = static_cast<int>(kind);
  Rebuild();
  result = 0;
  return true;
}

bool StatisticsPage::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_SHOWWINDOW:
      // The Filters page may have added, removed or renamed Filters of the copy
      // since this page was last shown.
      if (wparam) {
        FillFilterList();
        Refresh();
      }
      return false;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (!item) return false;
      if (item->CtlID == IDC_STATISTICS_ROWS)
        DrawRow(*item);
      else if (item->CtlID == IDC_STATISTICS_TOTALS)
        DrawTotals(*item);
      else
        return false;
      result = 1;
      return true;
    }
    case framework::kMsgCommand: {
      if (LOWORD(wparam) != IDC_STATISTICS_ROWS) return false;
      const uint16_t code = HIWORD(wparam);
      if (code == framework::kListChanged || code == framework::kListRightReleased) UpdateTotals();
      if (code == framework::kListHeaderClicked) SortRows();
      result = 0;
      return true;
    }
    case app::kMsgRefreshPages:
      FillFilterList();
      if (::IsWindowVisible(Handle())) Rebuild();
      result = 0;
      return true;
    case WM_SIZE:
      layout_.Apply();
      return false;
    default:
      return false;
  }
}

}  // namespace statistics
