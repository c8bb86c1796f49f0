// The Statistics page under Wine, made from its template inside a stand-in main
// dialog over a working copy of two Filters, "LAN" with nine past days of
// statistics and a running hour, and "Internet". The file dialogs and the
// question it opens are answered by a thread timer as they appear.
#include "statistics/statistics_page.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/options_record.h"
#include "app/page_messages.h"
#include "base/local_time.h"
#include "base/volume_format.h"
#include "filters/filter_record.h"
#include "framework/application.h"
#include "framework/dialog_base.h"
#include "framework/dialog_template.h"
#include "framework/list_rules.h"
#include "layout_check.h"
#include "modal_driver.h"
#include "statistics/statistics_csv.h"
#include "statistics/statistics_file.h"
#include "statistics/statistics_page_ids.h"
#include "win_test_support.h"

namespace {

using namespace statistics;

constexpr uint64_t kKB = 1024;
constexpr uint64_t kMB = 1024 * 1024;
// With today's row, which holds the running hour, the Daily tab has ten rows.
constexpr int kPastDays = 9;
// Dialog units, like the height and the margin. The host adds the margin on both sides, 334 + 2 *
// 7 = 348 wide, and MapDialogRect turns units into pixels where a test needs them.
constexpr int kPageWidth = 334;
constexpr int kPageHeight = 354;
constexpr int kMargin = 7;

// ---- Driving controls -------------------------------------------------------

using testing_support::Notify;

// BM_CLICK is sent, not posted: the call returns only when the button's handler has, and so after
// any modal dialog it opened has closed. Clicks that open one therefore go through Drive.
void Click(HWND dialog, int id) {
  ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// TCM_SETCURSEL moves the tab without telling the parent, so the notice that a user's click would
// cause is sent by hand.
void ChooseTab(HWND parent, int tabs_id, int tab) {
  HWND tabs = ::GetDlgItem(parent, tabs_id);
  ::SendMessageA(tabs, TCM_SETCURSEL, tab, 0);
  NMHDR notice{tabs, static_cast<UINT_PTR>(tabs_id), static_cast<UINT>(TCN_SELCHANGE)};
  ::SendMessageA(parent, WM_NOTIFY, tabs_id, reinterpret_cast<LPARAM>(&notice));
}

// CB_SETCURSEL sends no CBN_SELCHANGE either; without the Notify the page would not learn of the
// choice.
void ChooseCombo(HWND dialog, int id, int index) {
  ::SendDlgItemMessageA(dialog, id, CB_SETCURSEL, index, 0);
  Notify(dialog, id, CBN_SELCHANGE);
}

// Selects only the given items of the page's Filter list, as clicks would.
void SelectFilters(HWND page, std::initializer_list<int> items) {
  HWND list = ::GetDlgItem(page, IDC_STATISTICS_FILTER_LIST);
  ::SendMessageA(list, LB_SETSEL, FALSE, -1);
  for (int item : items) ::SendMessageA(list, LB_SETSEL, TRUE, item);
  // LB_SETSEL is silent, so the page hears of the change once, with the whole selection in place.
  // An empty list of items reports that nothing is selected.
  Notify(page, IDC_STATISTICS_FILTER_LIST, LBN_SELCHANGE);
}

std::vector<int> SelectedItems(HWND list) {
  std::vector<int> items;
  const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  // LB_GETSEL answers above zero for a selected item and LB_ERR, which is negative, on failure; a
  // plain test for nonzero would take the failure for a selection.
  for (int i = 0; i < count; ++i)
    if (::SendMessageA(list, LB_GETSEL, i, 0) > 0) items.push_back(i);
  return items;
}

// Selects rows of the table and lets the list box report it to its control, as
// a click with Ctrl held does.
void SelectRows(framework::ListControl& rows, std::initializer_list<int> indexes) {
  // The list box is a child of the control's own window, so the notice goes to that window and not
  // to the page, with the id the list box really has.
  HWND list = rows.List();
  ::SendMessageA(list, LB_SETSEL, FALSE, -1);
  for (int row : indexes) ::SendMessageA(list, LB_SETSEL, TRUE, row);
  ::SendMessageA(rows.Window(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// A click on a column's header as the mouse makes it.
void ClickHeader(framework::ListControl& rows, int column) {
  RECT rect{};
  ::SendMessageA(rows.Header(), HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&rect));
  const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  ::SendMessageA(rows.Header(), WM_LBUTTONDOWN, MK_LBUTTON, point);
  ::SendMessageA(rows.Header(), WM_LBUTTONUP, 0, point);
}

std::string HeaderText(framework::ListControl& rows, int column) {
  char text[260] = {};
  HDITEMA item{};
  item.mask = HDI_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof(text);
  ::SendMessageA(rows.Header(), HDM_GETITEMA, column, reinterpret_cast<LPARAM>(&item));
  return text;
}

std::string WindowText(HWND window) {
  // Longer texts are cut at 511 characters.
  char text[512] = {};
  ::GetWindowTextA(window, text, sizeof(text));
  return text;
}

// ---- Working modal dialogs --------------------------------------------------

using testing_support::ModalDriver;
using testing_support::Step;

// The file name the file dialog proposes, and a path typed over it.
std::string FileNameField(HWND file_dialog) {
  // Zeroed, so a dialog that gives no name yields an empty string.
  char name[MAX_PATH] = {};
  ::SendMessageA(file_dialog, CDM_GETSPEC, sizeof(name), reinterpret_cast<LPARAM>(name));
  return name;
}

// The step runs later, inside the dialog's own message loop. The path is captured by value, but
// proposed is a bare pointer: its string must live until Drive returns.
Step FileStep(const char* caption, const std::string& path, std::string* proposed = nullptr) {
  return {caption, [=](HWND dialog) {
            // Read first, because the next messages write over the proposed name.
            if (proposed) *proposed = FileNameField(dialog);
            ::SendMessageA(dialog, CDM_SETCONTROLTEXT, 0x47C,  // the file name box
                           reinterpret_cast<LPARAM>(path.c_str()));
            ::SendMessageA(dialog, CDM_SETCONTROLTEXT, 0x480,
                           reinterpret_cast<LPARAM>(path.c_str()));
            ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          }};
}

// Stores the box's message in *text and presses the button with the id in answer. If no child's
// text has the word "statistics", *text keeps its former value.
Step QuestionStep(int answer, std::string* text) {
  return {"Flowtab", [=](HWND box) {
            for (HWND child = ::GetWindow(box, GW_CHILD); child;
                 child = ::GetWindow(child, GW_HWNDNEXT)) {
              // The children include the buttons and perhaps an icon; the word looked for below
              // tells the message from them.
              const std::string shown = WindowText(child);
              if (shown.find("statistics") != std::string::npos) *text = shown;
            }
            ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
          }};
}

// ---- Files ------------------------------------------------------------------

std::string ReadFile(const std::string& path) {
  // Binary mode keeps "\r\n" as it is, which the CSV tests split on. A file that cannot be opened
  // reads as empty.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A missing file gives no records, and a rest shorter than one record is dropped: two and a half
// records' bytes give two.
std::vector<HourRecord> ReadRecords(const std::string& path) {
  const std::string bytes = ReadFile(path);
  std::vector<HourRecord> records;
  for (size_t at = 0; at + kHourRecordBytes <= bytes.size(); at += kHourRecordBytes)
    records.push_back(DecodeHourRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  return records;
}

void WriteRecords(const std::string& path, const std::vector<HourRecord>& records) {
  // Sized in full first, since each record is encoded straight into its place, record i at i *
  // kHourRecordBytes.
  std::string bytes(records.size() * kHourRecordBytes, '\0');
  for (size_t i = 0; i < records.size(); ++i)
    EncodeHourRecord(records[i], reinterpret_cast<uint8_t*>(bytes.data()) + i * kHourRecordBytes);
  // The temporary stream closes at the end of the statement, so the file is complete for whoever
  // reads it next. What the file held before is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives one part more than there are separators: "a\r\nb\r\n" splits into "a", "b" and "", and an
// empty text into one empty part. The line counts in the tests include that last part. The
// separator must not be empty, or the loop would not advance.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(separator, from)) != std::string::npos;
       from = at + separator.size())
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// ---- The page in a stand-in main dialog --------------------------------------

class HostDialog : public framework::DialogBase {
 public:
  // The font settles how many pixels a dialog unit has in this window, and SetUp uses the host's
  // units to place the page.
  HWND Open() {
    framework::DialogTemplate host(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, 0, 0,
                                   kPageWidth + 2 * kMargin, kPageHeight + 2 * kMargin,
                                   "MS Shell Dlg", 8);
    return Create(::GetModuleHandleA(nullptr), host.Get(), nullptr);
  }
};

// Traffic is counted in live_, while the selection the page changes is checked in edited_. SetUp
// fills the files, the counters and live_ before the page exists, so a test starts with LAN
// selected and its running hour already saved and shown.
class StatisticsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing_support::StartApplication(), 0);
    app::RegisterProgramCommands();  // the list control's record; again is harmless
    base::RefreshTimeSnapshot();
    ResetStatisticsKeys();
    // Taken once; the past records and the expected keys of the running hour all derive from it.
    now_ = CurrentHourKey();
    live_.Append(filters::NewFilterTemplate("LAN"));
    live_.Append(filters::NewFilterTemplate("Internet"));
    // Set before the copy into edited_ below, which is how the page comes up with LAN selected.
    live_[0].config.selected_statistics = 1;
    // Day d of the past nine (0 the oldest): two records of d + 1 MB down each,
    // d + 1 KB up in the first. The running hour: 1 MB down, 512 KB up.
    const HourKey today = PeriodStart(now_, kDaily, PeriodSettingsOf(live_[0].config));
    std::vector<HourRecord> records;
    for (int d = 0; d < kPastDays; ++d) {
      // Counts back from today's start: d = 0 lies nine days back, d = 8 is yesterday.
      const HourKey day = AddToKey(today, 0, 0, d - kPastDays, 0);
      const uint64_t n = static_cast<uint64_t>(d + 1);
      // The counts are upload first, then download. Day 8 gets 9 KB up and 9 MB down here.
      records.push_back({day, {n * kKB, n * kMB}});
      // Twelve hours later on the same day, with no upload, so a daily row has to add two records:
      // day 8 comes to 18 MB down and 9 KB up.
      records.push_back({AddToKey(day, 0, 0, 0, 12), {0, n * kMB}});
    }
    WriteRecords(Path("LAN"), records);
    // The running hour lives only in the counter at this point. Its record in the file has to come
    // from the page.
    live_[0].shared->hour_counter.AddDownload(kMB);
    live_[0].shared->hour_counter.AddUpload(512 * kKB);
    // Copied last, when the selection and the counters are set.
    for (const filters::Filter& filter : live_) edited_.Append(filter);

    ASSERT_NE(host_.Open(), nullptr);
    ::SetWindowPos(host_.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    // The page works on the fixture's own arrays and options: the tests change edited_ under it
    // and read its choices back from edited_ and options_.
    page_ = std::make_unique<StatisticsPage>(edited_, live_, options_, directory_.Path());
    page_window_ = page_->Create(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_STATISTICS_PAGE),
                                 host_.Handle());
    ASSERT_NE(page_window_, nullptr);
    // Mapped with the host's window, as the page is placed in the host's client area.
    RECT origin{kMargin, kMargin, 0, 0};
    ::MapDialogRect(host_.Handle(), &origin);
    ::SetWindowPos(page_window_, nullptr, origin.left, origin.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // As the main dialog shows the page of the chosen tab.
    ::ShowWindow(page_window_, SW_SHOW);
    testing_support::PumpFramework();
  }

  void TearDown() override {
    // TearDown also runs when an ASSERT in SetUp failed, so the windows and the page may not
    // exist. The page's window goes first, then its object, then the host.
    if (page_window_ && ::IsWindow(page_window_)) ::DestroyWindow(page_window_);
    page_.reset();
    if (host_.Handle()) ::DestroyWindow(host_.Handle());
    ResetStatisticsKeys();
  }

  std::string Path(const std::string& name) const { return directory_.Child(name + ".sts"); }
  framework::ListControl& Rows() { return page_->Rows(); }
  const PeriodRow& Row(int index) const { return page_->Table().rows[index]; }
  // The separator depends on the program's number format, so the tests ask for it and assume no
  // fixed character.
  std::string Separator() const { return CsvSeparator(base::ProgramNumberFormat()); }
  // Formats expected totals with the page's own formatter, for cases where the number matters and
  // not its look. Literal texts such as "34.0 MB" check the look.
  std::string Volume(uint64_t value, int unit) const {
    return base::FormatVolume(value, unit, false, false);
  }

  void Drive(std::vector<Step> steps, const std::function<void()>& action) {
    // The driver must exist before the action starts, because the action does not return while a
    // modal dialog is open. With no steps, Drive checks that the action opens no dialog.
    ModalDriver driver(std::move(steps));
    action();
    testing_support::PumpFramework();
    EXPECT_TRUE(driver.AllDone()) << "a dialog did not appear";
    // The streamed part is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(driver.Unexpected().empty()) << "unexpected dialog " << driver.Unexpected()[0];
  }

  // Declared ahead of page_, as are the arrays and options_: members are destroyed in reverse
  // order, so what the page was given outlives it.
  testing_support::TempDirectory directory_;
  base::GrowableArray<filters::Filter> live_;
  base::GrowableArray<filters::Filter> edited_;
  app::Options options_;
  HourKey now_ = 0;
  HostDialog host_;
  std::unique_ptr<StatisticsPage> page_;
  HWND page_window_ = nullptr;
};

TEST_F(StatisticsPageTest, ShowsTheDaysOfTheSelectedFilterUpToTheRunningHour) {
  // Shown means saved: the running hour is in the file and the table.
  const std::vector<HourRecord> records = ReadRecords(Path("LAN"));
  ASSERT_EQ(records.size(), 2u * kPastDays + 1);
  EXPECT_EQ(records.back(), (HourRecord{now_, {512 * kKB, kMB}}));

  EXPECT_EQ(StatisticsPage::CurrentKind(), kDaily);
  HWND tabs = ::GetDlgItem(page_window_, IDC_STATISTICS_PERIODS);
  EXPECT_TRUE(::IsWindowVisible(tabs));
  EXPECT_EQ(::SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), kPeriodKindCount);
  EXPECT_EQ(::SendDlgItemMessageA(page_window_, IDC_STATISTICS_PERIODS, TCM_GETCURSEL, 0, 0), 1);
  HWND filters = ::GetDlgItem(page_window_, IDC_STATISTICS_FILTER_LIST);
  EXPECT_EQ(SelectedItems(filters), std::vector<int>{0});
  char second[64] = {};
  ::SendMessageA(filters, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(second));
  EXPECT_STREQ(second, "Internet");

  ASSERT_EQ(Rows().RowCount(), kPastDays + 1);
  for (int d = 0; d < kPastDays; ++d) {
    EXPECT_EQ(Row(d).download, 2 * (d + 1) * kMB) << d;
    EXPECT_EQ(Row(d).upload, (d + 1) * kKB) << d;
  }
  EXPECT_EQ(Row(kPastDays).download, kMB);
  EXPECT_EQ(Row(kPastDays).upload, 512 * kKB);
  // The last row is in view.
  RECT last{};
  ::SendMessageA(Rows().List(), LB_GETITEMRECT, kPastDays, reinterpret_cast<LPARAM>(&last));
  RECT client{};
  ::GetClientRect(Rows().List(), &client);
  EXPECT_LE(last.bottom, client.bottom);

  // Columns: Period twice a base width less 30, the volumes 10 more than it.
  ASSERT_EQ(Rows().ColumnCount(), 4);
  EXPECT_STREQ(Rows().Column(0).caption, "Period");
  EXPECT_STREQ(Rows().Column(3).caption, "Sum");
  EXPECT_EQ(Rows().Column(1).width, Rows().Column(3).width);
  EXPECT_EQ(Rows().Column(0).width, 2 * (Rows().Column(1).width - 10) - 30);
  // The arrow shows the order the rows are built in: by period, oldest first.
  EXPECT_EQ(Rows().SortColumn(), 0);
  EXPECT_EQ(Rows().SortDirection(), 1);

  // Filters the Filters page adds or removes show when the page is shown again.
  edited_.Append(filters::NewFilterTemplate("Web"));
  edited_.Remove(0, 1);
  ::ShowWindow(page_window_, SW_HIDE);
  ::ShowWindow(page_window_, SW_SHOW);
  ASSERT_EQ(::SendMessageA(filters, LB_GETCOUNT, 0, 0), 2);
  ::SendMessageA(filters, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(second));
  EXPECT_STREQ(second, "Web");
  EXPECT_TRUE(SelectedItems(filters).empty());
  EXPECT_EQ(Rows().RowCount(), 0);

  // No Filter selected: no rows, zero totals,
  SelectFilters(page_window_, {});
  EXPECT_EQ(Rows().RowCount(), 0);
  EXPECT_EQ(page_->TotalsTexts().download, Volume(0, base::kUnitAdaptive));
  EXPECT_EQ(page_->TotalsTexts().sum, "0.0 KB");
  EXPECT_EQ(edited_[0].config.selected_statistics, 0);
  // and Export opens no dialog.
  Drive({}, [&] { Click(page_window_, IDC_STATISTICS_EXPORT); });
}

TEST_F(StatisticsPageTest, ThreeOfTenRowsSelectedTotalThemAndExportTheirSpan) {
  ASSERT_EQ(Rows().RowCount(), 10);
  SelectRows(Rows(), {2, 5, 7});
  // Rows 2, 5 and 7 hold 6, 12 and 16 MB down and 3, 6 and 8 KB up.
  EXPECT_EQ(page_->TotalsTexts().download, "34.0 MB");
  EXPECT_EQ(page_->TotalsTexts().upload, "17.0 KB");
  EXPECT_EQ(page_->TotalsTexts().sum, Volume(34 * kMB + 17 * kKB, base::kUnitAdaptive));
  testing_support::PumpFramework();
  EXPECT_FALSE(testing_support::SaveScreenshot(host_.Handle(), "statistics_page_daily").empty());
  testing_support::ExpectCleanLayout(page_window_);

  const std::string path = directory_.Child("rows 2 to 7.csv");
  std::string proposed;
  // The page proposes a name, which is kept, and the step then types the test's own path over it.
  Drive({FileStep("Save As", path, &proposed)},
        [&] { Click(page_window_, IDC_STATISTICS_EXPORT); });
  // The Filter's name, then the first hour and the last of the range, with what
  // no file name may hold made underscores.
  EXPECT_EQ(proposed.rfind("LAN ", 0), 0u) << proposed;
  // The separator between the first and the last hour of the range.
  EXPECT_NE(proposed.find("  -  "), std::string::npos) << proposed;
  EXPECT_EQ(proposed.find_first_of("\\/:*?\"<>|"), std::string::npos) << proposed;

  const std::string sep = Separator();
  const std::vector<std::string> lines = Split(ReadFile(path), "\r\n");
  ASSERT_EQ(lines.size(), 8u) << ReadFile(path);  // header, six rows, the empty rest
  EXPECT_EQ(lines[0], "Period" + sep + "Download" + sep + "Upload" + sep + "Sum");
  for (int row = 2; row <= 7; ++row) {
    const std::vector<std::string> fields = Split(lines[row - 1], sep);
    ASSERT_EQ(fields.size(), 4u) << lines[row - 1];
    EXPECT_EQ(fields[0], CsvPeriodText(Row(row)));
    // Volumes are exported as plain byte counts, whatever unit the table shows: row 2 has 2 * 3 *
    // 1048576 = 6291456.
    EXPECT_EQ(fields[1], std::to_string(2 * (row + 1) * kMB));
    EXPECT_EQ(fields[2], std::to_string((row + 1) * kKB));
    EXPECT_EQ(fields[3], std::to_string(2 * (row + 1) * kMB + (row + 1) * kKB));
  }
  EXPECT_EQ(lines[7], "");

  // Without a selected row everything is totalled and exported.
  SelectRows(Rows(), {});
  // Twice the sum of 1 to 9 is 90 MB for the past days, and the running hour adds 1 MB.
  EXPECT_EQ(page_->TotalsTexts().download, Volume(91 * kMB, base::kUnitAdaptive));
  const std::string all = directory_.Child("all.csv");
  Drive({FileStep("Save As", all)}, [&] { Click(page_window_, IDC_STATISTICS_EXPORT); });
  // The header, ten rows and the empty part after the last line end.
  EXPECT_EQ(Split(ReadFile(all), "\r\n").size(), 12u);
}

TEST_F(StatisticsPageTest, UnitMegabytesShowsOneDecimalWithoutTheUnit) {
  ChooseCombo(page_window_, IDC_STATISTICS_UNITS, base::kUnitMegabytes);
  EXPECT_EQ(options_.statistics_unit, base::kUnitMegabytes);
  // The values name no unit, so the headers do: in the control and in its header.
  EXPECT_STREQ(Rows().Column(1).caption, "Download (MB)");
  EXPECT_STREQ(Rows().Column(3).caption, "Sum (MB)");
  EXPECT_EQ(HeaderText(Rows(), 2), "Upload (MB)");
  // Every row: 90 MB in the past days and 1 MB now down; 45 + 512 KB up.
  EXPECT_EQ(page_->TotalsTexts().download, "91.0");
  EXPECT_EQ(page_->TotalsTexts().upload, "0.5");
  EXPECT_EQ(page_->TotalsTexts().sum, "91.5");
  SelectRows(Rows(), {8});
  EXPECT_EQ(page_->TotalsTexts().download, "18.0");
  testing_support::PumpFramework();
  EXPECT_FALSE(testing_support::SaveScreenshot(host_.Handle(), "statistics_page_mb").empty());

  ChooseCombo(page_window_, IDC_STATISTICS_UNITS, base::kUnitBytes);
  EXPECT_EQ(page_->TotalsTexts().download, Volume(18 * kMB, base::kUnitBytes));
  EXPECT_EQ(HeaderText(Rows(), 1), "Download (Bytes)");
  ChooseCombo(page_window_, IDC_STATISTICS_UNITS, base::kUnitAdaptive);
  EXPECT_EQ(page_->TotalsTexts().download, "18.0 MB");
  EXPECT_EQ(options_.statistics_unit, base::kUnitAdaptive);
  EXPECT_EQ(HeaderText(Rows(), 1), "Download");  // each value names its own unit
}

// A click on a header orders the rows by that column, a second click reverses it;
// the periods selected stay selected, and the totals and the export span with them.
TEST_F(StatisticsPageTest, AClickOnAColumnHeaderSortsTheRows) {
  ASSERT_EQ(Rows().RowCount(), 10);
  SelectRows(Rows(), {2, 5});  // 6 and 12 MB down
  // Another column keeps the direction: Download ascending, the running hour's
  // 1 MB first.
  ClickHeader(Rows(), 1);
  EXPECT_EQ(Rows().SortColumn(), 1);
  EXPECT_EQ(Rows().SortDirection(), 1);
  EXPECT_EQ(page_->RowOrder(), (std::vector<int>{9, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // The same column again reverses it: the largest download (day 8) first.
  ClickHeader(Rows(), 1);
  EXPECT_EQ(Rows().SortDirection(), -1);
  EXPECT_EQ(page_->RowOrder(), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0, 9}));
  EXPECT_TRUE(Rows().IsSelected(3));  // day 5
  EXPECT_TRUE(Rows().IsSelected(6));  // day 2
  EXPECT_EQ(Rows().SelectedCount(), 2);
  EXPECT_EQ(page_->TotalsTexts().download, "18.0 MB");
  EXPECT_EQ(page_->Table().export_range.first, 2);
  EXPECT_EQ(page_->Table().export_range.last, 5);
  testing_support::PumpFramework();
  EXPECT_FALSE(testing_support::SaveScreenshot(host_.Handle(), "statistics_page_sorted").empty());

  // Upload, still descending: the running hour's 512 KB is the most.
  ClickHeader(Rows(), 2);
  EXPECT_EQ(page_->RowOrder().front(), 9);
  // A rebuild keeps the order chosen.
  Click(page_window_, IDC_STATISTICS_REFRESH);
  EXPECT_EQ(page_->RowOrder(), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  ClickHeader(Rows(), 0);  // periods, newest first
  EXPECT_EQ(page_->RowOrder(), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  ClickHeader(Rows(), 0);
  EXPECT_EQ(page_->RowOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// A Filter renamed on the Filters page keeps its statistics file's name until the
// dialog applies the rename; till then the page reads and resets that file.
TEST_F(StatisticsPageTest, ARenamedFilterShowsItsStatisticsBeforeApply) {
  edited_[0].config.name = "Home";
  Click(page_window_, IDC_STATISTICS_REFRESH);
  EXPECT_EQ(Rows().RowCount(), kPastDays + 1);
  EXPECT_FALSE(std::filesystem::exists(directory_.Native("Home.sts")));
}

TEST_F(StatisticsPageTest, SwitchingTabsKeepsTheFilterSelection) {
  // Internet has no traffic, so the volumes below are still LAN's alone.
  SelectFilters(page_window_, {0, 1});
  EXPECT_EQ(edited_[1].config.selected_statistics, 1);
  HWND filters = ::GetDlgItem(page_window_, IDC_STATISTICS_FILTER_LIST);

  // Hourly: one row per hour from the first record to the running hour.
  ChooseTab(page_window_, IDC_STATISTICS_PERIODS, kHourly);
  EXPECT_EQ(StatisticsPage::CurrentKind(), kHourly);
  EXPECT_EQ(SelectedItems(filters), (std::vector<int>{0, 1}));
  const int hours = Rows().RowCount();
  // Nine full days and today up to the running hour: at 14 o'clock 9 * 24 + 14 + 1 = 231 rows.
  // This counts on days that start at midnight.
  EXPECT_EQ(hours, kPastDays * 24 + KeyHour(now_) + 1);
  // The oldest day's two records lie twelve hours apart, in rows 0 and 12. Row 1, between them, is
  // there although no record exists for it.
  EXPECT_EQ(Row(0).download, kMB);
  EXPECT_EQ(Row(12).download, kMB);
  EXPECT_EQ(Row(1).download, 0u);
  EXPECT_EQ(Row(hours - 1).start, now_);
  const std::string label = PeriodLabel(Row(0), kHourly, page_->Table().settings);
  // The expected text is 16 characters long. Whatever stands before it in the label is not
  // checked.
  EXPECT_EQ(label.substr(label.size() - 16), "   00:00 - 00:59") << label;

  // Monthly with months starting on the 1st: the month's name and year.
  ChooseTab(page_window_, IDC_STATISTICS_PERIODS, kMonthly);
  EXPECT_EQ(SelectedItems(filters), (std::vector<int>{0, 1}));
  // Nine days back may lie in the previous month, so there can be one row or two; the label is
  // checked on the last one, which holds now_.
  ASSERT_GE(Rows().RowCount(), 1);
  char month[32] = {};
  std::tm parts{};
  // Key years count from 2000 and tm_year from 1900: year 4 of a key becomes 104. Key months start
  // at 1 and tm_mon at 0.
  parts.tm_year = 100 + KeyYear(now_);
  parts.tm_mon = KeyMonth(now_) - 1;
  parts.tm_mday = 1;
  std::strftime(month, sizeof(month), "%B %Y", &parts);
  EXPECT_EQ(PeriodLabel(Row(Rows().RowCount() - 1), kMonthly, page_->Table().settings), month);

  ChooseTab(page_window_, IDC_STATISTICS_PERIODS, kDaily);
  EXPECT_EQ(Rows().RowCount(), kPastDays + 1);
  EXPECT_EQ(SelectedItems(filters), (std::vector<int>{0, 1}));
  EXPECT_EQ(edited_[0].config.selected_statistics, 1);
  EXPECT_EQ(edited_[1].config.selected_statistics, 1);

  // A page made later starts on the tab left last.
  ChooseTab(page_window_, IDC_STATISTICS_PERIODS, kWeekly);
  // A second page over the same data while the first still exists.
  StatisticsPage again(edited_, live_, options_, directory_.Path());
  HWND again_window = again.Create(::GetModuleHandleA(nullptr),
                                   MAKEINTRESOURCEA(IDD_STATISTICS_PAGE), host_.Handle());
  ASSERT_NE(again_window, nullptr);
  EXPECT_EQ(::SendDlgItemMessageA(again_window, IDC_STATISTICS_PERIODS, TCM_GETCURSEL, 0, 0),
            kWeekly);
  ::DestroyWindow(again_window);
  // The kind is kept outside any one page, as the second page shows, so it is put back to Daily,
  // which the first test expects to find.
  ChooseTab(page_window_, IDC_STATISTICS_PERIODS, kDaily);
}

TEST_F(StatisticsPageTest, ImportIsMergedWithTheRunningHour) {
  // Two days long past; then the running hour keeps counting.
  const std::string sep = Separator();
  const std::string csv = directory_.Child("import.csv");
  std::ofstream(csv, std::ios::binary)
      << "Period" << sep << "Download" << sep << "Upload" << sep << "Sum\r\n"
      << "01.01.2004 06:00 - 02.01.2004 05:59" << sep << "3000" << sep << "100" << sep << "3100\r\n"
      << "02.01.2004 06:00 - 03.01.2004 05:59" << sep << "5000" << sep << "200" << sep
      << "5200\r\n";
  // Comes on top of the 1 MB from SetUp, which the page has saved already. Import must take the
  // running hour from the counter, not from the older record in the file.
  live_[0].shared->hour_counter.AddDownload(kMB);
  Drive({FileStep("Open", csv)}, [&] { Click(page_window_, IDC_STATISTICS_IMPORT); });

  const std::vector<HourRecord> records = ReadRecords(Path("LAN"));
  // The two imported days and the running hour: the import takes the place of the nine past days,
  // whose 18 records are gone.
  ASSERT_EQ(records.size(), 3u);
  // A period's whole volume goes into one record at its first hour, here 06:00. The CSV has
  // download first and the record upload first, so 3000 and 100 change places.
  EXPECT_EQ(records[0], (HourRecord{MakeHourKey(4, 1, 1, 6), {100, 3000}}));
  EXPECT_EQ(records[1], (HourRecord{MakeHourKey(4, 1, 2, 6), {200, 5000}}));
  EXPECT_EQ(records[2], (HourRecord{now_, {512 * kKB, 2 * kMB}}));
  // The table shows them at once: from 1 January 2004 to today.
  ASSERT_GE(Rows().RowCount(), 3);
  EXPECT_EQ(Row(0).download, 3000u);
  // The second imported period starts on 2 January and falls into the next daily row.
  EXPECT_EQ(Row(1).download, 5000u);
  EXPECT_EQ(Row(Rows().RowCount() - 1).download, 2 * kMB);

  // A file that is not statistics changes nothing, and the user is told; so is
  // one without a single data line.
  const std::string bad = directory_.Child("bad.csv");
  std::ofstream(bad, std::ios::binary) << "Period\r\n15.01.2004 no numbers\r\n";
  const std::string empty = directory_.Child("empty.csv");
  std::ofstream(empty, std::ios::binary) << "Period\r\n";
  for (const auto& [file, wanted] :
       {std::pair{bad, "cannot be read as exported statistics"}, {empty, "holds no statistics"}}) {
    std::string told;
    // The message comes after the file dialog, so the second step answers it. Each refused file
    // must leave the records of the good import as they were.
    Drive({FileStep("Open", file), QuestionStep(IDOK, &told)},
          [&] { Click(page_window_, IDC_STATISTICS_IMPORT); });
    EXPECT_NE(told.find(wanted), std::string::npos) << told;
    EXPECT_EQ(ReadRecords(Path("LAN")), records);
  }

  // Without a selected Filter Import opens nothing.
  SelectFilters(page_window_, {});
  Drive({}, [&] { Click(page_window_, IDC_STATISTICS_IMPORT); });
}

TEST_F(StatisticsPageTest, ResetAsksAndClearsOnlyTheSelectedFilters) {
  SelectFilters(page_window_, {0});
  Click(page_window_, IDC_STATISTICS_REFRESH);
  // SetUp writes no file for Internet, so this one record, the running hour, was saved by the
  // page.
  ASSERT_EQ(ReadRecords(Path("Internet")).size(), 1u);
  const size_t lan_records = ReadRecords(Path("LAN")).size();

  std::string question;
  Drive({QuestionStep(IDCANCEL, &question)}, [&] { Click(page_window_, IDC_STATISTICS_RESET); });
  EXPECT_EQ(question, "Are you sure you want to reset the statistics of the seleted filter(s)?");
  // Cancel leaves the file and the table alone.
  EXPECT_EQ(ReadRecords(Path("LAN")).size(), lan_records);
  EXPECT_EQ(Rows().RowCount(), kPastDays + 1);

  Drive({QuestionStep(IDOK, &question)}, [&] { Click(page_window_, IDC_STATISTICS_RESET); });
  // A new file begins with the running hour, counted from zero.
  EXPECT_EQ(ReadRecords(Path("LAN")), (std::vector<HourRecord>{{now_, {0, 0}}}));
  // The counter itself has to be cleared as well, or the next save would bring the old volume of
  // the hour back.
  EXPECT_EQ(live_[0].HourCounter(), (base::TrafficCounter{0, 0}));
  EXPECT_EQ(ReadRecords(Path("Internet")).size(), 1u);
  // With the past days gone, only today's row is left.
  EXPECT_EQ(Rows().RowCount(), 1);
}

// Everything on the page lies within its margin, controls meet only their group
// boxes, texts fit, and the table sits where the placeholder was.
TEST_F(StatisticsPageTest, LayoutKeepsTheMarginsAndNothingOverlaps) {
  // In dialog units until the next call maps it to pixels, with the page's own font.
  RECT margin{kMargin, kMargin, kPageWidth - kMargin, kPageHeight - kMargin};
  ::MapDialogRect(page_window_, &margin);
  // Grants one pixel at the right and bottom edges, where rounding from dialog units to pixels may
  // add one.
  margin.right += 1;
  margin.bottom += 1;
  std::vector<HWND> shown;
  for (HWND child = ::GetWindow(page_window_, GW_CHILD); child;
       child = ::GetWindow(child, GW_HWNDNEXT))
    if (::IsWindowVisible(child)) shown.push_back(child);
  // The placeholder from the template must be gone, and the table's window be a child of the page
  // itself.
  EXPECT_EQ(::GetDlgItem(page_window_, IDC_STATISTICS_TABLE), nullptr);
  ASSERT_EQ(::GetParent(Rows().Window()), page_window_);
  // Gives a window's rectangle in the page's client pixels, the same system as margin. The count
  // of 2 passes the RECT as its two corner points.
  auto rect_of = [&](HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    ::MapWindowPoints(nullptr, page_window_, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  // Check boxes and push buttons have the class "Button" too. The type is a value in the low style
  // bits and not a flag, so it is masked and compared.
  auto is_group = [](HWND window) {
    char name[16] = {};
    ::GetClassNameA(window, name, sizeof(name));
    return ::lstrcmpiA(name, "Button") == 0 &&
           (::GetWindowLongPtrA(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
  };
  HDC dc = ::GetDC(page_window_);
  for (size_t i = 0; i < shown.size(); ++i) {
    const RECT a = rect_of(shown[i]);
    const std::string name = std::to_string(::GetDlgCtrlID(shown[i])) + " " + WindowText(shown[i]);
    EXPECT_TRUE(a.left >= margin.left && a.top >= margin.top && a.right <= margin.right &&
                a.bottom <= margin.bottom)
        << name;
    const std::string text = WindowText(shown[i]);
    if (!text.empty()) {
      // Text is measured in the font it is drawn with: the bold one for group boxes, the control's
      // own for the rest.
      HGDIOBJ old = ::SelectObject(dc, is_group(shown[i]) ? framework::App().Graphics().BoldFont()
                                                          : reinterpret_cast<HFONT>(::SendMessageA(
                                                                shown[i], WM_GETFONT, 0, 0)));
      SIZE size{};
      ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
      ::SelectObject(dc, old);
      // The whole text is measured as one line.
      EXPECT_LE(size.cx, a.right - a.left) << name << " is cut";
    }
    // Starting at i + 1 looks at each pair once.
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const RECT b = rect_of(shown[j]);
      RECT common{};
      // Rectangles that merely touch have no common area and pass.
      if (!::IntersectRect(&common, &a, &b)) continue;
      const bool group_a = is_group(shown[i]), group_b = is_group(shown[j]);
      const RECT& outer = group_a ? a : b;
      const RECT& inner = group_a ? b : a;
      // Controls may meet only when exactly one is a group box and the other lies wholly inside
      // it. Two group boxes, or two plain controls, fail on any overlap, whichever of them is
      // called outer.
      const bool contained = (group_a != group_b) && inner.left >= outer.left &&
                             inner.top >= outer.top && inner.right <= outer.right &&
                             inner.bottom <= outer.bottom;
      EXPECT_TRUE(contained) << name << " and " << ::GetDlgCtrlID(shown[j]) << " "
                             << WindowText(shown[j]);
    }
  }
  ::ReleaseDC(page_window_, dc);

  // The dialog's OK, Apply and Cancel: the page stays; Apply saves the running
  // hour, OK lets the table go.
  live_[0].shared->hour_counter.AddDownload(kMB);
  ::SendMessageA(page_window_, WM_COMMAND, MAKEWPARAM(app::kPageApply, 0), 0);
  EXPECT_TRUE(::IsWindow(page_window_));
  // 1 MB from SetUp and the one just counted.
  EXPECT_EQ(ReadRecords(Path("LAN")).back().counts.download, 2 * kMB);
  ::SendMessageA(page_window_, app::kMsgRefreshPages, 0, 0);
  EXPECT_EQ(Rows().RowCount(), kPastDays + 1);
  ::SendMessageA(page_window_, WM_COMMAND, MAKEWPARAM(app::kPageOk, 0), 0);
  EXPECT_TRUE(::IsWindow(page_window_));
  // After OK the table's window is gone while the page's window remains.
  EXPECT_EQ(Rows().Window(), nullptr);
}

// Ten years of hours of sixteen Filters on the Hourly tab: every hour a row, the
// last one the running hour, the totals all of them, the last row in view and
// selectable. The time the tab change takes
// (table build and list fill) is printed beside the build's alone, for the
// benchmark run; nothing here depends on it.
TEST(StatisticsPageFillTest, TenYearsOfHoursOfSixteenFilters) {
  ASSERT_EQ(testing_support::StartApplication(), 0);
  app::RegisterProgramCommands();
  base::RefreshTimeSnapshot();
  ResetStatisticsKeys();
  constexpr int kHours = 87600;
  constexpr int kFilters = 16;
  const HourKey now = CurrentHourKey();
  // One less than the rows expected: the running hour is not in the files, and the page adds it as
  // the last of the 87600.
  std::vector<HourRecord> records(kHours - 1);
  HourKey key = now;
  // Filled from the back, an hour earlier each time, so the keys ascend without a gap and the last
  // record is the hour before now.
  for (int i = kHours - 2; i >= 0; --i) {
    key = AddToKey(key, 0, 0, 0, -1);
    // The volumes change from hour to hour, so a row taken from the wrong hour shows in the
    // totals.
    records[i] = {key, {static_cast<uint64_t>(i % 541), static_cast<uint64_t>(i % 977) * 1000}};
  }
  uint64_t file_download = 0;
  for (const HourRecord& record : records) file_download += record.counts.download;
  testing_support::TempDirectory directory;
  base::GrowableArray<filters::Filter> live;
  for (int f = 0; f < kFilters; ++f) {
    filters::Filter filter = filters::NewFilterTemplate("F" + std::to_string(f));
    // Set before the Filter is appended, so that all sixteen are selected in the live and the
    // edited list.
    filter.config.selected_statistics = 1;
    WriteRecords(directory.Child(filter.config.name + ".sts"), records);
    live.Append(filter);
  }
  base::GrowableArray<filters::Filter> edited = live;
  app::Options options;

  HostDialog host;
  ASSERT_NE(host.Open(), nullptr);
  StatisticsPage page(edited, live, options, directory.Path());
  HWND window = page.Create(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_STATISTICS_PAGE),
                            host.Handle());
  ASSERT_NE(window, nullptr);
  ::ShowWindow(window, SW_SHOW);

  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  // Reads start and end when it is called, so each measurement must be taken before the next one
  // overwrites them.
  auto ms = [&] {
    return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
  };
  double rebuild_ms = 0, build_ms = 0;
  for (int round = 0; round < 3; ++round) {
    // Going to Daily first, outside the timing, makes the next step a real change of tab that
    // builds the hourly table again.
    ChooseTab(window, IDC_STATISTICS_PERIODS, kDaily);
    ::QueryPerformanceCounter(&start);
    ChooseTab(window, IDC_STATISTICS_PERIODS, kHourly);
    ::QueryPerformanceCounter(&end);
    // The shortest of three rounds is kept.
    if (round == 0 || ms() < rebuild_ms) rebuild_ms = ms();
    PeriodTable table;
    ::QueryPerformanceCounter(&start);
    // The same table built without the page, from the same files: the part of the tab change that
    // is not list filling.
    BuildPeriodTable(table, kHourly, edited, directory.Path());
    ::QueryPerformanceCounter(&end);
    if (round == 0 || ms() < build_ms) build_ms = ms();
  }
  ASSERT_EQ(page.Rows().RowCount(), kHours);
  EXPECT_EQ(page.Table().rows[kHours - 1].start, now);
  EXPECT_EQ(page.Table().rows[0].start, records[0].key);
  // The rows keep the table's order, so the last one stands for table index 87599.
  EXPECT_EQ(page.Rows().RowValue(kHours - 1), static_cast<uint32_t>(kHours - 1));
  // The last row can be in view only if the top row is near the end; 40 is more rows than the list
  // is expected to show.
  EXPECT_GE(page.Rows().TopRow(), kHours - 40);
  EXPECT_EQ(page.TotalsTexts().download,
            base::FormatVolume(file_download * kFilters, base::kUnitAdaptive, false, false));
  SelectRows(page.Rows(), {kHours - 3, kHours - 1});
  EXPECT_EQ(page.Rows().SelectedCount(), 2);
  // Row and record indexes agree. The running hour is selected too but has no traffic, so the
  // total is record 87597 sixteen times: 87597 % 977 is 644, so 644000 * 16 = 10304000 bytes.
  EXPECT_EQ(page.TotalsTexts().download,
            base::FormatVolume(records[kHours - 3].counts.download * kFilters, base::kUnitAdaptive,
                               false, false));
  std::printf("statistics op=RebuildPage_hourly_16_wine ms=%.2f floor_ms=%.2f\n", rebuild_ms,
              build_ms);
  // The list fill is not timed by itself; it is the tab change less the table build.
  std::printf("statistics op=FillPage_hourly_16_wine ms=%.2f floor_ms=%.2f\n",
              rebuild_ms - build_ms, build_ms);
  ::DestroyWindow(window);
  ::DestroyWindow(host.Handle());
  ResetStatisticsKeys();
}

}  // namespace
