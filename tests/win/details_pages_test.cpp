// The Details and Stopwatch pages under Wine, driven as a user drives them: each
// page made from its template inside a stand-in main dialog, over an edited copy
// of the live Filters. Lines come through the details log as the capture threads
// hand them over; the stopwatch reads counters that the test adds to, on a clock
// the test moves.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/options_record.h"
#include "app/page_messages.h"
#include "details/details_log.h"
#include "details/details_page.h"
#include "details/details_page_ids.h"
#include "details/stopwatch_page.h"
#include "details/stopwatch_page_ids.h"
#include "filters/filter_matching.h"
#include "filters/filter_record.h"
#include "framework/dialog_base.h"
#include "framework/dialog_template.h"
#include "layout_check.h"
#include "platform/platform.h"
#include "statistics/hour_key.h"
#include "statistics/statistics_file.h"
#include "unit/temp_directory.h"
#include "win_test_support.h"

namespace {

// BM_CLICK makes the button send its own BN_CLICKED to the dialog, and SendMessage returns after
// that has been handled. The tests can therefore check the effects on the next line without
// pumping messages.
void Click(HWND dialog, int id) {
  ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

using testing_support::ItemText;
using testing_support::ListTexts;

// Reads the control's own WS_VISIBLE bit. IsWindowVisible would also depend on the page and the
// host dialog being visible.
bool Shown(HWND dialog, int id) {
  return (::GetWindowLongPtrA(::GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// Replaces the whole selection of a multiple-selection list: index -1 with FALSE clears it, then
// the items are set one by one. LB_SETSEL sends no notification, so the LBN_SELCHANGE that a
// user's click would cause is sent by hand, once for the complete selection.
void SelectItems(HWND page, int list_id, std::initializer_list<int> items) {
  HWND list = ::GetDlgItem(page, list_id);
  ::SendMessageA(list, LB_SETSEL, FALSE, -1);
  for (int item : items) ::SendMessageA(list, LB_SETSEL, TRUE, item);
  ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(list_id, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// Processes this thread's messages for ms milliseconds (the pages' timers run).
void PumpFor(DWORD ms) {
  const DWORD until = ::GetTickCount() + ms;
  // The signed difference keeps working when the tick count wraps. With until at 0x64 and the
  // clock still at 0xFFFFFFF0, the difference is 0x74, or 116 ms left, where a plain comparison
  // would end the loop at once.
  while (static_cast<LONG>(until - ::GetTickCount()) > 0) {
    MSG message;
    // The null window takes messages for all windows of this thread, so page, host and control
    // messages are handled alike, WM_TIMER among them.
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageA(&message);
    }
    ::Sleep(5);
  }
}

std::string ReadAll(const std::filesystem::path& path) {
  // Binary mode keeps the "\r\n" line ends that the tests look for. A file that cannot be opened
  // gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

capture::Packet PacketNumber(uint32_t number) {
  capture::Packet packet;
  const uint8_t source[4] = {192, 168, 1, 20};
  const uint8_t destination[4] = {93, 184, 216, 34};
  std::memcpy(packet.source, source, 4);
  std::memcpy(packet.destination, destination, 4);
  // The length doubles as the packet's number, so a test can tell from " : 89 bytes" in a line
  // which packet it came from. The addresses, ports and protocol are the same for each packet.
  packet.length = number;
  packet.protocol = 6;
  packet.source_port = 51000;
  packet.destination_port = 443;
  return packet;
}

// Relative luminance (sRGB) of a pixel.
double Luminance(COLORREF colour) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(GetRValue(colour)) + 0.7152 * channel(GetGValue(colour)) +
         0.0722 * channel(GetBValue(colour));
}

class HostDialog : public framework::DialogBase {};

// The page's size with the main dialog's margin around it.
framework::DialogTemplate HostTemplate() {
  // The extra 14 dialog units are 7 on each side of the page, matching the offset of 7 that Place
  // uses. Change both together.
  return framework::DialogTemplate(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, 10, 10,
                                   334 + 14, 354 + 14, "MS Shell Dlg", 8);
}

class PagesTest : public ::testing::Test {
 protected:
  // Puts state that outlives a single test back to a known start: the live Filters, the statistics
  // keys and the queued window lines. Index 0 is then the LAN Filter and index 1 the Internet
  // Filter, which the tests rely on throughout.
  void SetUp() override {
    ASSERT_EQ(testing_support::StartApplication(), 0);
    app::RegisterProgramCommands();  // the list control's record; again is harmless
    filters::ResetFilterEngine();
    statistics::ResetStatisticsKeys();
    live().Append(filters::DefaultLanFilter());
    live().Append(filters::DefaultInternetFilter());
    live()[0].SetSelectedDetails(false);
    live()[1].SetSelectedDetails(false);
    // A disabled Filter gets its own wording in the lists, "LAN (disabled)". This has to be set
    // before the copy into edited_ below, so that both sets agree.
    live()[0].config.enabled = 0;
    for (const filters::Filter& filter : live()) edited_.Append(filter);
    framework::DialogTemplate t = HostTemplate();
    host_window_ = host_.Create(::GetModuleHandleA(nullptr), t.Get(), nullptr);
    ASSERT_NE(host_window_, nullptr);
    ::SetWindowTextA(host_window_, "Details pages test");
    std::vector<std::string> stale;
    // Takes out lines left over from an earlier test. Otherwise a new page could pick them up and
    // the line counts would be off.
    details::DrainWindowLines(stale, 1 << 20);
  }
  // The order matters: the log stops first, then the page's window goes before the page object
  // that handles its messages, then the host. The Filters are reset last because the page was
  // built on a reference to them. page_ is null in tests that make no page or keep their own.
  void TearDown() override {
    details::StopDetailsLog();
    if (page_) ::DestroyWindow(page_->Handle());
    page_.reset();
    host_.End(0);
    testing_support::PumpFramework(1, 0);
    filters::ResetFilterEngine();
  }
  static base::GrowableArray<filters::Filter>& live() { return filters::LiveFilters(); }
  HWND Place(framework::DialogPage& page, int template_id) {
    HWND window =
        page.Create(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(template_id), host_window_);
    // The offset is in dialog units and is turned into pixels by the host's font, so the host
    // window must exist before a page is placed. SWP_NOSIZE makes the two zero sizes in the call
    // below irrelevant.
    RECT origin{7, 7, 0, 0};
    ::MapDialogRect(host_window_, &origin);
    ::SetWindowPos(window, HWND_TOP, origin.left, origin.top, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    return window;
  }

  // The pages are built on references to options_ and edited_, so these must outlive page_. Being
  // declared before it, they are destroyed after it.
  app::Options options_;
  base::GrowableArray<filters::Filter> edited_;
  HostDialog host_;
  HWND host_window_ = nullptr;
  std::unique_ptr<framework::DialogPage> page_;
};

// ---- Details ------------------------------------------------------------------

class DetailsPageTest : public PagesTest {
 protected:
  // Options and Filter selections that the page should show at the start must be set before this
  // call. The callback stands in for the file dialog: it counts the calls, notes the path it was
  // offered and returns chooser_answer_, where an empty string means cancelled.
  void MakePage() {
    auto page = std::make_unique<details::DetailsPage>(options_, edited_, live(),
                                                       [this](HWND, const std::string& current) {
                                                         ++chooser_calls_;
                                                         chooser_started_from_ = current;
                                                         return chooser_answer_;
                                                       });
    // The plain pointer is taken before the move, which leaves the local one null. page_ keeps the
    // ownership, and details_ gives access to members that the base class lacks.
    details_ = page.get();
    page_ = std::move(page);
    window_ = Place(*page_, IDD_DETAILS_PAGE);
    ASSERT_NE(window_, nullptr);
  }
  // What a capture thread does for one packet of the Internet Filter.
  void Capture(uint32_t number) {
    const std::string& name = live()[1].config.name;
    // The selection is read from the live Filter on each call, so a test can change it between two
    // packets.
    details::WriteDetailsLine({name, 1, live()[1].SelectedDetails()}, PacketNumber(number));
  }

  details::DetailsPage* details_ = nullptr;
  HWND window_ = nullptr;
  int chooser_calls_ = 0;
  std::string chooser_started_from_;
  std::string chooser_answer_;
};

TEST_F(DetailsPageTest, ShowsTheSettingsAndTheFiltersAndSelectionGoesLiveAtOnce) {
  options_.details_in_window = true;
  options_.details_to_file = false;
  options_.resolve_ip_to_host = false;
  live()[1].SetSelectedDetails(true);
  MakePage();
  EXPECT_EQ(ListTexts(window_, IDC_DETAILS_FILTER_LIST),
            (std::vector<std::string>{"LAN (disabled)", "Internet"}));
  EXPECT_EQ(::SendDlgItemMessageA(window_, IDC_DETAILS_FILTER_LIST, LB_GETSEL, 0, 0), 0);
  EXPECT_EQ(::SendDlgItemMessageA(window_, IDC_DETAILS_FILTER_LIST, LB_GETSEL, 1, 0), 1);
  EXPECT_EQ(::IsDlgButtonChecked(window_, IDC_DETAILS_SHOW_IN_WINDOW), BST_CHECKED);
  EXPECT_EQ(::IsDlgButtonChecked(window_, IDC_DETAILS_LOG_TO_FILE), BST_UNCHECKED);
  EXPECT_EQ(::IsDlgButtonChecked(window_, IDC_DETAILS_RESOLVE), BST_UNCHECKED);
  EXPECT_EQ(ItemText(window_, IDC_DETAILS_START), "Start");
  EXPECT_TRUE(Shown(window_, IDC_DETAILS_CLEAR));
  EXPECT_FALSE(Shown(window_, IDC_DETAILS_INDICATOR));
  EXPECT_EQ(details_->LineCount(), 0);

  // The selection reaches the live Filters before any Apply, also one that is
  // not the same record as the edited one (made anew with the same name).
  live()[0] = filters::CloneFilter(live()[0]);
  // Selecting row 0 alone also deselects row 1, so one notification has to switch one live Filter
  // on and the other off.
  SelectItems(window_, IDC_DETAILS_FILTER_LIST, {0});
  EXPECT_TRUE(live()[0].SelectedDetails());
  EXPECT_FALSE(live()[1].SelectedDetails());
  EXPECT_TRUE(edited_[0].SelectedDetails());

  // A click on any check box stores all three.
  Click(window_, IDC_DETAILS_RESOLVE);
  EXPECT_TRUE(options_.resolve_ip_to_host);
  // This box was not clicked: it keeps the value that MakePage showed, which proves that storing
  // all three does not disturb the others.
  EXPECT_TRUE(options_.details_in_window);
  Click(window_, IDC_DETAILS_SHOW_IN_WINDOW);
  EXPECT_FALSE(options_.details_in_window);
  EXPECT_FALSE(details::ShowingInWindow());
}

TEST_F(DetailsPageTest, StartAndStopSwitchRecordingTheButtonAndTheBlinkingIndicator) {
  live()[1].SetSelectedDetails(true);
  MakePage();
  Click(window_, IDC_DETAILS_START);
  EXPECT_TRUE(details::Recording());
  EXPECT_TRUE(options_.details_recording);
  EXPECT_EQ(ItemText(window_, IDC_DETAILS_START), "Stop");
  EXPECT_FALSE(Shown(window_, IDC_DETAILS_CLEAR));
  EXPECT_TRUE(Shown(window_, IDC_DETAILS_INDICATOR));
  EXPECT_EQ(details_->IndicatorColour(), RGB(255, 0, 0));

  // Every half second the other red, painted over the indicator's area.
  std::vector<COLORREF> seen;
  HWND indicator = ::GetDlgItem(window_, IDC_DETAILS_INDICATOR);
  for (int i = 0; i < 6; ++i) {
    PumpFor(260);
    seen.push_back(details_->IndicatorColour());
    ::UpdateWindow(indicator);
    HDC dc = ::GetDC(indicator);
    const COLORREF background = details_->IndicatorColour();
    EXPECT_EQ(::GetPixel(dc, 1, 1), background) << "tick " << i;
    // "Recording" stands out in both phases: its darkest or lightest pixel has a
    // contrast of at least 4.5 to 1 with the red behind it.
    RECT area{};
    ::GetClientRect(indicator, &area);
    double best = 1;
    for (int y = 0; y < area.bottom; ++y)
      for (int x = 0; x < area.right; ++x) {
        const double a = Luminance(::GetPixel(dc, x, y)) + 0.05;
        const double b = Luminance(background) + 0.05;
        best = std::max(best, a > b ? a / b : b / a);
      }
    EXPECT_GE(best, 4.5) << "tick " << i << " on " << std::hex << background;
    ::ReleaseDC(indicator, dc);
  }
  int changes = 0;
  for (size_t i = 1; i < seen.size(); ++i) changes += seen[i] != seen[i - 1];
  EXPECT_GE(changes, 2);
  EXPECT_LE(changes, 5);
  for (COLORREF colour : seen)
    EXPECT_TRUE(colour == RGB(255, 0, 0) || colour == RGB(128, 0, 0)) << std::hex << colour;

  Capture(100);
  PumpFor(250);  // the page takes the line itself
  EXPECT_EQ(details_->LineCount(), 1);
  testing_support::PumpFramework();
  testing_support::SaveScreenshot(host_window_, "details_page_recording");

  Click(window_, IDC_DETAILS_START);
  EXPECT_FALSE(details::Recording());
  EXPECT_FALSE(options_.details_recording);
  EXPECT_EQ(ItemText(window_, IDC_DETAILS_START), "Start");
  EXPECT_TRUE(Shown(window_, IDC_DETAILS_CLEAR));
  EXPECT_FALSE(Shown(window_, IDC_DETAILS_INDICATOR));
  const COLORREF stopped = details_->IndicatorColour();
  PumpFor(600);
  EXPECT_EQ(details_->IndicatorColour(), stopped);  // no blinking while stopped

  // The main dialog's commands are the page's to answer; it stays.
  for (int command : {app::kPageApply, app::kPageOk, app::kPageCancel}) {
    ::SendMessageA(window_, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    EXPECT_TRUE(::IsWindow(window_));
  }
}

TEST_F(DetailsPageTest, SixHundredLinesKeepTheLast512AndShowTheLast) {
  live()[1].SetSelectedDetails(true);
  MakePage();
  Click(window_, IDC_DETAILS_START);
  // Taken in several goes, as the timer would, and in one go of more than 512.
  for (uint32_t i = 1; i <= 300; ++i) Capture(i);
  // No messages are pumped while the packets are captured, so the page's timer cannot take lines
  // in between and the sizes of the goes are fixed: 300 here, 300 next, 700 later.
  details_->DrainLines();
  EXPECT_EQ(details_->LineCount(), 300);
  for (uint32_t i = 301; i <= 600; ++i) Capture(i);
  details_->DrainLines();
  const std::vector<std::string> lines = ListTexts(window_, IDC_DETAILS_LINES);
  ASSERT_EQ(lines.size(), 512u);
  EXPECT_EQ(details_->LineCount(), 512);
  // 600 lines less the 512 kept leaves 88 removed from the front, so the first one left is number
  // 89. The leading " : " keeps numbers such as 189 from matching.
  EXPECT_NE(lines.front().find(" : 89 bytes, protocol: 6"), std::string::npos) << lines.front();
  EXPECT_NE(lines.back().find("192.168.1.20:51000 -> 93.184.216.34:443 : 600 bytes, protocol: 6"),
            std::string::npos)
      << lines.back();
  // Lines in the log file end with "\r\n", but a list row must not carry that ending.
  EXPECT_EQ(lines.back().find('\r'), std::string::npos);
  // The last line is in sight.
  HWND list = ::GetDlgItem(window_, IDC_DETAILS_LINES);
  RECT client{};
  ::GetClientRect(list, &client);
  RECT last{};
  ::SendMessageA(list, LB_GETITEMRECT, 511, reinterpret_cast<LPARAM>(&last));
  // Row 511 is the last of 512, counted from zero. Its rectangle is in the list's client
  // coordinates, so these two checks together mean that the row is wholly in view.
  EXPECT_GE(last.top, 0);
  EXPECT_LE(last.bottom, client.bottom);
  for (uint32_t i = 601; i <= 1300; ++i) Capture(i);
  details_->DrainLines();
  EXPECT_EQ(details_->LineCount(), 512);
  // One go of 700 lines is larger than the list itself. Of 1300 lines the last 512 stay, and 1300
  // - 512 = 788 makes number 789 the first.
  EXPECT_NE(ListTexts(window_, IDC_DETAILS_LINES).front().find(" : 789 bytes"), std::string::npos);
  // Compared with the log's own counters and not with a fixed number, so the test does not depend
  // on how many lines were dropped.
  EXPECT_EQ(ItemText(window_, IDC_DETAILS_STATUS),
            "Lines dropped: " +
                std::to_string(details::DroppedWindowLines() + details::DroppedFileLines()));

  // Stop has to come first, because "Clear" is hidden while recording.
  Click(window_, IDC_DETAILS_START);
  Click(window_, IDC_DETAILS_CLEAR);
  EXPECT_TRUE(ListTexts(window_, IDC_DETAILS_LINES).empty());
  EXPECT_EQ(details_->LineCount(), 0);
}

TEST_F(DetailsPageTest, LogFileIsAskedForAppendedToAndDeletedByClear) {
  testing_support::TempDirectory dir;
  options_.details_to_file = true;
  options_.details_in_window = false;
  live()[1].SetSelectedDetails(true);
  MakePage();
  // The page says which file the lines go to, and that there is none yet.
  EXPECT_EQ(ItemText(window_, IDC_DETAILS_LOG_PATH), "Log file: none chosen");
  // No file yet: Start asks; cancelled, recording stays off.
  Click(window_, IDC_DETAILS_START);
  EXPECT_EQ(chooser_calls_, 1);
  EXPECT_FALSE(details::Recording());
  EXPECT_EQ(ItemText(window_, IDC_DETAILS_START), "Start");

  chooser_answer_ = dir.Child("details.txt");
  Click(window_, IDC_DETAILS_START);
  EXPECT_EQ(chooser_calls_, 2);
  EXPECT_TRUE(details::Recording());
  EXPECT_EQ(options_.details_log_file, chooser_answer_);
  EXPECT_EQ(ItemText(window_, IDC_DETAILS_LOG_PATH), "Log file: " + chooser_answer_);
  Capture(1);
  Capture(2);
  Click(window_, IDC_DETAILS_START);  // Stop: written and closed
  std::string file = ReadAll(dir.Native("details.txt"));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
  EXPECT_NE(file.find(" : 2 bytes, protocol: 6\r\n"), std::string::npos) << file;
  // Started again: the same file, appended to, and no question.
  Click(window_, IDC_DETAILS_START);
  EXPECT_EQ(chooser_calls_, 2);
  Capture(3);
  Click(window_, IDC_DETAILS_START);
  file = ReadAll(dir.Native("details.txt"));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3);
  EXPECT_TRUE(file.ends_with(" : 3 bytes, protocol: 6\r\n")) << file;

  Click(window_, IDC_DETAILS_CLEAR);
  EXPECT_FALSE(std::filesystem::exists(dir.Native("details.txt")));
  // "Select file..." starts from the file and takes the new name.
  chooser_answer_ = dir.Child("other.txt");
  Click(window_, IDC_DETAILS_SELECT_FILE);
  EXPECT_EQ(chooser_started_from_, dir.Child("details.txt"));
  EXPECT_EQ(options_.details_log_file, dir.Child("other.txt"));
  EXPECT_EQ(ItemText(window_, IDC_DETAILS_LOG_PATH), "Log file: " + dir.Child("other.txt"));
  testing_support::PumpFramework();
  testing_support::SaveScreenshot(host_window_, "details_page_log_path");
}

TEST_F(DetailsPageTest, AFileThatCannotBeOpenedClearsThePathAndSaysWhy) {
  testing_support::TempDirectory dir;
  const std::string path = dir.Child("no such folder") + "\\details.txt";
  options_.details_to_file = true;
  options_.details_log_file = path;
  live()[1].SetSelectedDetails(true);
  MakePage();
  Click(window_, IDC_DETAILS_START);
  EXPECT_TRUE(details::Recording());
  Capture(1);
  for (int i = 0; i < 40 && !options_.details_log_file.empty(); ++i) PumpFor(50);
  EXPECT_TRUE(options_.details_log_file.empty());
  EXPECT_EQ(ItemText(window_, IDC_DETAILS_STATUS),
            "The log file cannot be opened, choose another one: " + path);
  EXPECT_EQ(ItemText(window_, IDC_DETAILS_LOG_PATH), "Log file: none chosen");
  testing_support::SaveScreenshot(host_window_, "details_page_file_failed");
  // The next Start with "Log to file" asks for a file.
  Click(window_, IDC_DETAILS_START);
  Click(window_, IDC_DETAILS_START);
  EXPECT_EQ(chooser_calls_, 1);
  EXPECT_FALSE(details::Recording());
}

TEST_F(DetailsPageTest, WithTheDialogClosedTheTickClearsAPathThatCannotBeOpened) {
  // As after a restart with recording on: the log file alone, no page.
  testing_support::TempDirectory dir;
  const std::string path = dir.Child("no such folder") + "\\details.txt";
  app::ProgramOptions().details_log_file = path;
  details::StartDetailsLog(true, true, path, false);
  live()[1].SetSelectedDetails(true);
  Capture(1);
  app::MainWindowState ticks;
  for (int i = 0; i < 40 && !app::ProgramOptions().details_log_file.empty(); ++i) {
    PumpFor(50);
    app::Tick(ticks, platform::CalendarSeconds());
  }
  EXPECT_TRUE(app::ProgramOptions().details_log_file.empty());
  app::ProgramOptions() = app::Options();
}

TEST_F(DetailsPageTest, ScreenshotWithLines) {
  live()[1].SetSelectedDetails(true);
  MakePage();
  Click(window_, IDC_DETAILS_START);
  // Varied lengths for the picture, from 40 + 37 = 77 to 40 + 40 * 37 = 1520 bytes.
  for (uint32_t i = 1; i <= 40; ++i) Capture(40 + i * 37);
  details_->DrainLines();
  testing_support::PumpFramework();
  EXPECT_FALSE(testing_support::SaveScreenshot(host_window_, "details_page").empty());
  Click(window_, IDC_DETAILS_START);
}

// ---- Stopwatch ------------------------------------------------------------------

class StopwatchPageTest : public PagesTest {
 protected:
  void MakePage() {
    // The page asks the lambda for the time, which reads now_ afresh on each call. Time in these
    // tests moves only when TickAfter moves it, so elapsed times and rates come out exact.
    auto page = std::make_unique<details::StopwatchPage>(options_, edited_, live(),
                                                         [this] { return now_; });
    stopwatch_ = page.get();
    page_ = std::move(page);
    window_ = Place(*page_, IDD_STOPWATCH_PAGE);
    ASSERT_NE(window_, nullptr);
  }
  void Count(int filter, uint64_t upload, uint64_t download) {
    live()[filter].shared->hour_counter.AddUpload(upload);
    live()[filter].shared->hour_counter.AddDownload(download);
  }
  // The timer's tick, after ms milliseconds.
  void TickAfter(uint32_t ms) {
    // The clock moves before the tick, so the tick sees the full interval. The addition is
    // unsigned and may wrap past zero.
    now_ += ms;
    stopwatch_->Tick();
  }

  details::StopwatchPage* stopwatch_ = nullptr;
  HWND window_ = nullptr;
  // The first step of 5,000 ms takes the clock from 4,294,963,295 past the wrap to 999. The page
  // must still show 5 seconds.
  uint32_t now_ = 0xFFFFFFFFu - 4'000;  // the tick count wraps during the tests
};

TEST_F(StopwatchPageTest, MeasuresTheChosenFiltersAcrossAnHourClose) {
  testing_support::TempDirectory dir;
  const statistics::HourKey h10 = statistics::MakeHourKey(26, 12, 21, 10);
  const statistics::HourKey h11 = statistics::MakeHourKey(26, 12, 21, 11);
  // The first save opens hour 10. Saving again under h11 further down is what closes that hour and
  // sets the counters back to zero.
  ASSERT_EQ(statistics::SaveStatistics(live(), dir.Path(), h10), 0);
  Count(1, 7'000, 70'000);  // before Start: not measured
  // The page takes its initial choice from the edited Filters, so this must be set before
  // MakePage.
  edited_[0].config.selected_stopwatch = 0;
  edited_[1].config.selected_stopwatch = 1;
  MakePage();
  EXPECT_EQ(ListTexts(window_, IDC_STOPWATCH_FILTER_LIST),
            (std::vector<std::string>{"LAN (disabled)", "Internet"}));
  EXPECT_EQ(ItemText(window_, IDC_STOPWATCH_ELAPSED), "00:00:00");
  EXPECT_EQ(stopwatch_->Values().RowCount(), 4);
  EXPECT_EQ(stopwatch_->CellText(0, 0), "Total Data Transferred");
  EXPECT_EQ(stopwatch_->CellText(0, 1), "0.0 KB");

  Click(window_, IDC_STOPWATCH_START);
  EXPECT_EQ(ItemText(window_, IDC_STOPWATCH_START), "Stop");
  Count(1, 100'000, 500'000);
  Count(0, 1, 1);  // not chosen
  TickAfter(5'000);
  EXPECT_EQ(ItemText(window_, IDC_STOPWATCH_ELAPSED), "00:00:05");
  // Neither the 7,000 and 70,000 bytes from before Start nor LAN's single bytes are in the totals.
  EXPECT_EQ(stopwatch_->State().totals, (base::TrafficCounter{100'000, 500'000}));

  // The hour closes between two ticks: the counter restarts from zero, the
  // measurement goes on from the values reached.
  ASSERT_EQ(statistics::SaveStatistics(live(), dir.Path(), h11), 0);
  EXPECT_EQ(live()[1].HourCounter(), (base::TrafficCounter{}));
  Count(1, 0, 500'000);
  TickAfter(5'000);
  EXPECT_EQ(stopwatch_->State().totals, (base::TrafficCounter{100'000, 1'000'000}));
  // The current rate covers the last interval alone: 500,000 bytes in 5 seconds is 100,000 bytes a
  // second. Nothing was uploaded in it, so the upload rate falls to zero although the total stays
  // at 100,000.
  EXPECT_EQ(stopwatch_->State().current_rates.download, 100'000u);
  EXPECT_EQ(stopwatch_->State().current_rates.upload, 0u);
  // 1,000,000 bytes in 10 seconds: 100,000 bytes a second, 97.7 KB/s.
  EXPECT_EQ(stopwatch_->CellText(2, 1), "97.7 KB/s");
  // 1,000,000 / 1024 = 976.56, shown with one decimal. A KB is 1024 bytes here, not 1000.
  EXPECT_EQ(stopwatch_->CellText(0, 1), "976.6 KB");
  EXPECT_EQ(stopwatch_->CellText(1, 1), "97.7 KB/s");
  EXPECT_EQ(stopwatch_->CellText(3, 2), "0.0 KB/s");
  EXPECT_EQ(ItemText(window_, IDC_STOPWATCH_ELAPSED), "00:00:10");

  // Units: MB, stored at once.
  ::SendDlgItemMessageA(window_, IDC_STOPWATCH_UNITS, CB_SETCURSEL, 3, 0);
  ::SendMessageA(window_, WM_COMMAND, MAKEWPARAM(IDC_STOPWATCH_UNITS, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(::GetDlgItem(window_, IDC_STOPWATCH_UNITS)));
  EXPECT_EQ(options_.stopwatch_unit, 3);
  // 1,000,000 / 1,048,576 = 0.95, which rounds to 1.0. The cell changes with the choice of unit,
  // without waiting for a tick.
  EXPECT_EQ(stopwatch_->CellText(0, 1), "1.0 MB");
  testing_support::PumpFramework();
  EXPECT_FALSE(testing_support::SaveScreenshot(host_window_, "stopwatch_page").empty());

  // Choosing LAN as well counts its volume since the snapshot at once.
  SelectItems(window_, IDC_STOPWATCH_FILTER_LIST, {0, 1});
  TickAfter(1'000);
  // LAN's one byte each way came in before the hour closed and while LAN was not chosen. It still
  // counts, so the page must carry the volume of unchosen Filters across an hour close too.
  EXPECT_EQ(stopwatch_->State().totals, (base::TrafficCounter{100'001, 1'000'001}));

  // Stop keeps what is shown; Reset clears it.
  Click(window_, IDC_STOPWATCH_START);
  EXPECT_EQ(ItemText(window_, IDC_STOPWATCH_START), "Start");
  EXPECT_FALSE(stopwatch_->State().running);
  EXPECT_EQ(stopwatch_->State().totals.download, 1'000'001u);
  Click(window_, IDC_STOPWATCH_RESET);
  EXPECT_EQ(stopwatch_->State().totals, (base::TrafficCounter{}));
  EXPECT_EQ(stopwatch_->State().maximum_rates, (base::TrafficCounter{}));
  EXPECT_EQ(ItemText(window_, IDC_STOPWATCH_ELAPSED), "00:00:00");
}

TEST_F(StopwatchPageTest, RunsOnItsOwnOneSecondTimerUntilOkOrCancel) {
  edited_[1].config.selected_stopwatch = 1;
  // Without a clock argument the page runs on real time, and its own timer does the ticking
  // instead of TickAfter.
  auto page = std::make_unique<details::StopwatchPage>(options_, edited_, live());
  stopwatch_ = page.get();
  page_ = std::move(page);
  window_ = Place(*page_, IDD_STOPWATCH_PAGE);
  ASSERT_NE(window_, nullptr);
  Click(window_, IDC_STOPWATCH_START);
  Count(1, 0, 3'000);
  // Leaves room for the ticks at 1 and 2 seconds but ends well before the one at 3, so a slightly
  // late timer still gives "00:00:02".
  PumpFor(2'300);
  EXPECT_EQ(ItemText(window_, IDC_STOPWATCH_ELAPSED), "00:00:02");
  EXPECT_EQ(stopwatch_->State().totals.download, 3'000u);
  ::SendMessageA(window_, WM_COMMAND, MAKEWPARAM(app::kPageCancel, BN_CLICKED), 0);
  EXPECT_TRUE(::IsWindow(window_));
  EXPECT_FALSE(stopwatch_->State().running);
  // More than one timer period, so a stopwatch still running would have moved the display on.
  PumpFor(1'200);
  EXPECT_EQ(ItemText(window_, IDC_STOPWATCH_ELAPSED), "00:00:02");
}

// ---- Both pages after the Filters page deleted a Filter ---------------------------

// The Filters page deletes LAN from the edited list while the page is hidden; the
// page shown again lists the Filters as they stand, and a choice lands on the
// Filter it was made on, also from a list filled before the deletion.
TEST_F(PagesTest, AChoiceFollowsTheFilterItWasMadeOnAfterADeletion) {
  filters::Filter probe = filters::NewFilterTemplate("Probe");
  probe.config.selected_stopwatch = 1;
  probe.SetSelectedDetails(false);
  live().Append(probe);
  edited_.Append(probe);
  for (int i : {0, 1}) edited_[i].config.selected_stopwatch = 0;
  auto stopwatch = std::make_unique<details::StopwatchPage>(options_, edited_, live());
  HWND stopwatch_window = Place(*stopwatch, IDD_STOPWATCH_PAGE);
  auto details_page = std::make_unique<details::DetailsPage>(options_, edited_, live());
  HWND details_window = Place(*details_page, IDD_DETAILS_PAGE);
  ASSERT_NE(stopwatch_window, nullptr);
  ASSERT_NE(details_window, nullptr);
  for (HWND window : {stopwatch_window, details_window}) ::ShowWindow(window, SW_HIDE);
  edited_.Remove(0);

  // A stopwatch tick while hidden reads the list filled before: Probe stays
  // chosen, Internet (now where Probe's row was) does not become so.
  stopwatch->Tick();
  EXPECT_EQ(edited_[0].config.selected_stopwatch, 0);
  EXPECT_EQ(edited_[1].config.selected_stopwatch, 1);

  const std::vector<std::string> after = {"Internet", "Probe"};
  ::ShowWindow(stopwatch_window, SW_SHOW);
  EXPECT_EQ(ListTexts(stopwatch_window, IDC_STOPWATCH_FILTER_LIST), after);
  SelectItems(stopwatch_window, IDC_STOPWATCH_FILTER_LIST, {0});
  EXPECT_EQ(edited_[0].config.selected_stopwatch, 1);
  EXPECT_EQ(edited_[1].config.selected_stopwatch, 0);

  ::ShowWindow(details_window, SW_SHOW);
  EXPECT_EQ(ListTexts(details_window, IDC_DETAILS_FILTER_LIST), after);
  SelectItems(details_window, IDC_DETAILS_FILTER_LIST, {1});
  EXPECT_TRUE(live()[2].SelectedDetails());  // Probe
  EXPECT_FALSE(live()[1].SelectedDetails());
  EXPECT_FALSE(live()[0].SelectedDetails());
  ::DestroyWindow(stopwatch_window);
  ::DestroyWindow(details_window);
}

// ---- Layout of both pages, as built ---------------------------------------------

using testing_support::ExpectCleanLayout;
using testing_support::RectIn;

TEST_F(PagesTest, LayoutOfBothPagesRecordingAndNot) {
  // This test holds its pages in local pointers, so page_ stays null and TearDown leaves them
  // alone. Each window is therefore destroyed here, before its page object goes.
  auto details_page = std::make_unique<details::DetailsPage>(options_, edited_, live());
  HWND details_window = Place(*details_page, IDD_DETAILS_PAGE);
  ASSERT_NE(details_window, nullptr);
  ExpectCleanLayout(details_window);
  // Recording: the indicator in the place of "Clear".
  Click(details_window, IDC_DETAILS_START);
  ExpectCleanLayout(details_window);
  const RECT clear = RectIn(details_window, ::GetDlgItem(details_window, IDC_DETAILS_CLEAR));
  const RECT indicator =
      RectIn(details_window, ::GetDlgItem(details_window, IDC_DETAILS_INDICATOR));
  // A hidden control keeps its position, so the rectangle of "Clear" can be compared while the
  // indicator is shown in its place.
  EXPECT_TRUE(::EqualRect(&clear, &indicator));
  Click(details_window, IDC_DETAILS_START);
  ::DestroyWindow(details_window);

  auto stopwatch_page = std::make_unique<details::StopwatchPage>(options_, edited_, live());
  HWND stopwatch_window = Place(*stopwatch_page, IDD_STOPWATCH_PAGE);
  ASSERT_NE(stopwatch_window, nullptr);
  ExpectCleanLayout(stopwatch_window);
  ::DestroyWindow(stopwatch_window);
}

}  // namespace
