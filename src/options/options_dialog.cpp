#include "options/options_dialog.h"

#include <commctrl.h>

#include <vector>

#include "alerts/alert_list.h"
#include "alerts/alerts_page.h"
#include "alerts/notifications_page.h"
#include "app/alert_actions.h"
#include "app/main_window.h"
#include "app/metrics_endpoint.h"
#include "app/options_record.h"
#include "app/page_messages.h"
#include "base/local_time.h"
#include "capture/capture_thread.h"
#include "capture/interface_list.h"
#include "details/details_page.h"
#include "details/stopwatch_page.h"
#include "filters/filter_matching.h"
#include "filters/filters_page.h"
#include "framework/application.h"
#include "framework/dialog_helpers.h"
#include "framework/framework_records.h"
#include "framework/settings_store.h"
#include "graphs/graph_list.h"
#include "graphs/graph_tray.h"
#include "graphs/graph_window.h"
#include "graphs/graphs_page.h"
#include "options/options_ids.h"
#include "options/options_page.h"
#include "options/service_entry.h"
#include "options/startup_shortcut.h"
#include "statistics/statistics_page.h"

namespace options {
namespace {

metrics::MetricsSettings ServedMetricsSettings() {
  return app::MetricsSettings();
}

struct PageInfo {
  int template_id;
  int text_id;
  int icon_resource;
  const char* help_topic;
};

constexpr PageInfo kPages[kPageCount] = {
    {400, 1040, 108, "Options.htm"}, {401, 1050, 106, "Filters.htm"},
    {402, 1055, 103, "Graphs.htm"},  {403, 1060, 109, "Statistics.htm"},
    {404, 1070, 105, "Details.htm"}, {405, 1080, 102, "Stopwatch.htm"},
    {407, 1090, 111, "Alerts.htm"},  {408, 1100, 112, "Notifications.htm"},
};

constexpr int kStatisticsTab = 3;
constexpr int kDetailsTab = 4;

// Whether the page fills the dialog as it grows (its table or list of lines takes
// the room); the others keep their size.
constexpr bool PageGrows(int tab) {
  return tab == kStatisticsTab || tab == kDetailsTab;
}
constexpr int kCmdHelpKey = 1000;   // F1
constexpr int kCmdAboutKey = 1010;  // Ctrl+F1
constexpr int kProgramIcon = 100;
// The dialog's size and whether it was maximised, in the layout of a framework
// window's settings file.
constexpr char kSizeFile[] = "MainDialog";

OptionsDialog* g_main_dialog = nullptr;

framework::Application& App() {
  return framework::App();
}

std::unique_ptr<framework::DialogPage> MakePage(int tab, WorkingCopy& copy) {
  switch (tab) {
    case 0:
      return std::make_unique<OptionsPage>(
          app::ProgramOptions(), graphs::GraphList(), capture::Interfaces(),
          SystemCalls{SetStartupShortcut, RegisterService, ServedMetricsSettings,
                      app::ApplyMetricsSettings});
    case 1:
      return std::make_unique<filters::FiltersPage>(copy.filters);
    case 2:
      return std::make_unique<graphs::GraphsPage>(copy.graphs, copy.filters);
    case 3:
      return std::make_unique<statistics::StatisticsPage>(copy.filters, filters::LiveFilters(),
                                                          app::ProgramOptions(),
                                                          framework::Settings().UserDirectory());
    case 4:
      return std::make_unique<details::DetailsPage>(app::ProgramOptions(), copy.filters,
                                                    filters::LiveFilters());
    case 5:
      return std::make_unique<details::StopwatchPage>(app::ProgramOptions(), copy.filters,
                                                      filters::LiveFilters());
    case 6:
      return std::make_unique<alerts::AlertsPage>(copy.alerts, copy.notifications, copy.filters);
    case 7:
      return std::make_unique<alerts::NotificationsPage>(copy.notifications,
                                                         app::ProgramNotificationActions());
    default:
      return nullptr;
  }
}

// For each position of the copy, the live position of the record it was copied
// from, or -1 for a record added in the dialog.
template <class Record, class SameRecord>
std::vector<int> CopyOrigins(const base::GrowableArray<Record>& copy,
                             const base::GrowableArray<Record>& live, SameRecord same) {
  std::vector<int> origins(static_cast<size_t>(copy.Count()), -1);
  std::vector<bool> taken(static_cast<size_t>(live.Count()), false);
  for (int i = 0; i < copy.Count(); ++i) {
    for (int j = 0; j < live.Count(); ++j) {
      if (taken[j] || !same(copy[i], live[j])) continue;
      origins[i] = j;
      taken[j] = true;
      break;
    }
  }
  return origins;
}

// The live list becomes the copy's list in the copy's order: a record the copy
// came from keeps its run-time part and takes the configuration, an added one
// comes whole, and a deleted one goes with everything it had counted.
template <class Record, class CopyConfig>
void WriteBackList(const base::GrowableArray<Record>& copy, base::GrowableArray<Record>& live,
                   const std::vector<int>& origins, CopyConfig copy_config) {
  base::GrowableArray<Record> result(live.GrowthStep());
  for (int i = 0; i < copy.Count(); ++i) {
    if (origins[i] < 0) {
      result.Append(copy[i]);
      continue;
    }
    Record record = std::move(live[origins[i]]);
    copy_config(copy[i], record);
    result.Append(std::move(record));
  }
  live = std::move(result);
}

}  // namespace

std::vector<int> WriteBack(const WorkingCopy& copy, base::GrowableArray<filters::Filter>& filters,
                           base::GrowableArray<graphs::Graph>& graphs,
                           base::GrowableArray<alerts::Alert>& alerts,
                           base::GrowableArray<alerts::Notification>& notifications) {
  // An edited Filter shares its counters with the live one it was copied from.
  WriteBackList(copy.filters, filters,
                CopyOrigins(copy.filters, filters,
                            [](const filters::Filter& a, const filters::Filter& b) {
                              return a.shared == b.shared;
                            }),
                [](const filters::Filter& from, filters::Filter& to) { to.config = from.config; });
  std::vector<int> graph_origins = CopyOrigins(
      copy.graphs, graphs,
      [](const graphs::Graph& a, const graphs::Graph& b) { return a.identity == b.identity; });
  WriteBackList(copy.graphs, graphs, graph_origins,
                [](const graphs::Graph& from, graphs::Graph& to) { to.config = from.config; });
  WriteBackList(copy.alerts, alerts,
                CopyOrigins(copy.alerts, alerts,
                            [](const alerts::Alert& a, const alerts::Alert& b) {
                              return a.identity == b.identity;
                            }),
                [](const alerts::Alert& from, alerts::Alert& to) { to.config = from.config; });
  notifications = copy.notifications;
  return graph_origins;
}

void FollowGraphsInTrayIcons(const std::vector<int>& origins, app::Options& options) {
  const int count = options.graph_tray_icon_count < app::kMaxGraphTrayIcons
                        ? options.graph_tray_icon_count
                        : app::kMaxGraphTrayIcons;
  std::array<uint16_t, app::kMaxGraphTrayIcons> icons{};
  uint16_t kept = 0;
  for (int entry = 0; entry < count; ++entry) {
    const int old_index = options.graph_tray_icons[entry];
    for (size_t position = 0; position < origins.size(); ++position) {
      if (origins[position] != old_index) continue;
      icons[kept++] = static_cast<uint16_t>(position);
      break;
    }
  }
  options.graph_tray_icons = icons;
  options.graph_tray_icon_count = kept;
}

OptionsDialog* MainDialog() {
  return g_main_dialog;
}

HWND MainDialogHandle() {
  return g_main_dialog ? g_main_dialog->Handle() : nullptr;
}

bool DetailsPageOpen() {
  return g_main_dialog && g_main_dialog->Page(kDetailsTab) &&
         g_main_dialog->Page(kDetailsTab)->Handle();
}

bool CreateMainDialog() {
  if (g_main_dialog) return true;
  auto dialog = std::make_unique<OptionsDialog>();
  g_main_dialog = dialog.get();
  // A page that cannot be made destroys the dialog inside its initialisation.
  HWND window = dialog->Create(App().Instance(), MAKEINTRESOURCEA(IDD_OPTIONS_DIALOG), nullptr);
  if (!window || !::IsWindow(window) || !dialog->Handle()) {
    g_main_dialog = nullptr;
    return false;
  }
  dialog.release();  // CloseOptionsDialog deletes it
  return true;
}

OptionsDialog::OptionsDialog() = default;

OptionsDialog::~OptionsDialog() {
  if (g_main_dialog == this) g_main_dialog = nullptr;
}

bool OptionsDialog::OnInit() {
  App().PrepareDialog(Handle(), false);
  copy_.filters = filters::LiveFilters();
  copy_.graphs = graphs::GraphList();
  copy_.alerts = alerts::AlertList();
  copy_.notifications = alerts::NotificationList();
  if (!CreateOptionsPages()) {
    for (auto& page : pages_) page.reset();
    ::DestroyWindow(Handle());  // the creation then reports no dialog
    return false;
  }
  return true;
}

bool OptionsDialog::CreateOptionsPages() {
  HINSTANCE instance = App().Instance();
  HICON program_icon = static_cast<HICON>(::LoadImageA(
      instance, MAKEINTRESOURCEA(kProgramIcon), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  if (program_icon) {
    ::SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(program_icon));
    ::SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(program_icon));
  }
  tab_images_.Reset(::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, kPageCount, 1));
  for (const PageInfo& info : kPages) {
    HICON icon = static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(info.icon_resource),
                                                 IMAGE_ICON, 16, 16, LR_SHARED));
    if (tab_images_ && icon) ::ImageList_AddIcon(tab_images_.Get(), icon);
  }
  HWND tabs = Item(IDC_OPTIONS_TABS);
  ::SendMessageA(tabs, WM_SETFONT, reinterpret_cast<WPARAM>(App().Graphics().NormalFont()), TRUE);
  ::SendMessageA(tabs, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(tab_images_.Get()));
  ::SendMessageA(tabs, TCM_SETPADDING, 0, MAKELPARAM(4, 3));

  HWND area = Item(IDC_OPTIONS_PAGE_AREA);
  if (!area) return false;
  RECT place{}, frame{};
  ::GetWindowRect(area, &place);
  ::GetWindowRect(tabs, &frame);
  page_margins_ = {place.left - frame.left, place.top - frame.top, frame.right - place.right,
                   frame.bottom - place.bottom};
  ::DestroyWindow(area);

  for (int tab = 0; tab < kPageCount; ++tab) {
    const char* text = App().Strings().GetText(kPages[tab].text_id, 0);
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<char*>(text ? text : "");
    item.iImage = tab;
    ::SendMessageA(tabs, TCM_INSERTITEMA, tab, reinterpret_cast<LPARAM>(&item));
  }
  layout_.Begin(Handle());
  layout_.Add(tabs, framework::kFollowRight | framework::kFollowBottom);
  for (int id : {IDOK, IDC_OPTIONS_APPLY, IDCANCEL, IDC_OPTIONS_HELP, IDC_OPTIONS_ABOUT})
    layout_.Add(Item(id), framework::kMoveRight);
  layout_.Add(Item(IDC_OPTIONS_QUIT), framework::kMoveRight | framework::kMoveDown);
  FitTabs();
  RECT window{};
  ::GetWindowRect(Handle(), &window);
  minimum_size_ = {window.right - window.left, window.bottom - window.top};

  // Only the page the dialog opens on is made now; the others when first shown.
  const int last = app::ProgramOptions().last_page;
  if (!SelectPage(last < kPageCount ? last : 0)) return false;
  RestoreSize();
  return true;
}

bool OptionsDialog::MakePageWindow(int tab) {
  if (pages_[tab]) return pages_[tab]->Handle() != nullptr;
  // A page takes the focus as it is made; the keys stay where they were (on the
  // tabs, when a tab was chosen with them).
  HWND focus = ::GetFocus();
  pages_[tab] = MakePage(tab, copy_);
  if (!pages_[tab] ||
      !pages_[tab]->Create(App().Instance(), MAKEINTRESOURCEA(kPages[tab].template_id), Handle())) {
    pages_[tab].reset();
    if (focus && ::IsWindow(focus)) ::SetFocus(focus);
    return false;
  }
  if (focus && ::IsWindow(focus)) ::SetFocus(focus);
  HWND page = pages_[tab]->Handle();
  // Right after the tabs in the z-order, so that Tab goes from the tabs through
  // the page before it reaches the dialog's buttons.
  ::SetWindowPos(page, Item(IDC_OPTIONS_TABS), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!PageGrows(tab)) {
    page_layouts_[tab].Begin(page);
    for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      page_layouts_[tab].Add(child, framework::kMoveHalfRight);
  }
  PlacePage(tab);
  return true;
}

void OptionsDialog::FitTabs() {
  HWND tabs = Item(IDC_OPTIONS_TABS);
  RECT last{}, client{};
  if (!::SendMessageA(tabs, TCM_GETITEMRECT, kPageCount - 1, reinterpret_cast<LPARAM>(&last)))
    return;
  ::GetClientRect(tabs, &client);
  // A few pixels of the strip beyond the last tab, as the tab control keeps.
  const int missing = last.right + 4 - client.right;
  if (missing <= 0) return;
  RECT window{};
  ::GetWindowRect(Handle(), &window);
  ::SetWindowPos(Handle(), nullptr, 0, 0, window.right - window.left + missing,
                 window.bottom - window.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  framework::CentreWindow(Handle(), nullptr);
}

RECT OptionsDialog::PageArea() const {
  RECT frame = {};
  ::GetWindowRect(Item(IDC_OPTIONS_TABS), &frame);
  ::MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&frame), 2);
  return {frame.left + page_margins_.left, frame.top + page_margins_.top,
          frame.right - page_margins_.right, frame.bottom - page_margins_.bottom};
}

void OptionsDialog::PlacePage(int tab) const {
  HWND page = pages_[tab] ? pages_[tab]->Handle() : nullptr;
  if (!page) return;
  const RECT area = PageArea();
  ::SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  page_layouts_[tab].Apply();
}

void OptionsDialog::RestoreSize() {
  uint8_t image[framework::kWindowRecordBytes] = {};
  if (framework::Settings().Read(kSizeFile, -1, image, sizeof(image)) != sizeof(image)) return;
  const framework::WindowRecord saved = framework::DecodeWindowRecord(image);
  RECT window{};
  ::GetWindowRect(Handle(), &window);
  const RECT monitor = framework::GetMonitorRect(window.left, window.top);
  const auto fit = [](int wanted, int least, int most) {
    if (wanted > most) wanted = most;
    return wanted < least ? least : wanted;
  };
  const int width = fit(saved.width, minimum_size_.cx, monitor.right - monitor.left);
  const int height = fit(saved.height, minimum_size_.cy, monitor.bottom - monitor.top);
  ::SetWindowPos(Handle(), nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  framework::CentreWindow(Handle(), nullptr);
  if (saved.flags & framework::kWindowMaximised) ::ShowWindow(Handle(), SW_MAXIMIZE);
}

void OptionsDialog::RememberSize() const {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!Handle() || !::GetWindowPlacement(Handle(), &placement)) return;
  const RECT& normal = placement.rcNormalPosition;
  framework::WindowRecord record;
  record.left = static_cast<int16_t>(normal.left);
  record.top = static_cast<int16_t>(normal.top);
  record.width = static_cast<uint16_t>(normal.right - normal.left);
  record.height = static_cast<uint16_t>(normal.bottom - normal.top);
  record.flags = placement.showCmd == SW_SHOWMAXIMIZED ? framework::kWindowMaximised : 0;
  uint8_t image[framework::kWindowRecordBytes] = {};
  framework::EncodeWindowRecord(record, image);
  framework::Settings().Write(kSizeFile, -1, image, sizeof(image));
}

int OptionsDialog::CurrentPage() const {
  const LRESULT tab = ::SendMessageA(Item(IDC_OPTIONS_TABS), TCM_GETCURSEL, 0, 0);
  return tab >= 0 && tab < kPageCount ? static_cast<int>(tab) : 0;
}

bool OptionsDialog::SelectPage(int page) {
  if (page < 0 || page >= kPageCount) return false;
  HWND tabs = Item(IDC_OPTIONS_TABS);
  if (!MakePageWindow(page)) {
    // The tab goes back to the page that is still showing.
    for (int tab = 0; tab < kPageCount; ++tab)
      if (pages_[tab] && ::IsWindowVisible(pages_[tab]->Handle()))
        ::SendMessageA(tabs, TCM_SETCURSEL, tab, 0);
    return false;
  }
  ::SendMessageA(tabs, TCM_SETCURSEL, page, 0);
  app::ProgramOptions().last_page = static_cast<uint16_t>(page);
  for (int tab = 0; tab < kPageCount; ++tab)
    if (pages_[tab] && pages_[tab]->Handle())
      ::ShowWindow(pages_[tab]->Handle(), tab == page ? SW_SHOW : SW_HIDE);
  return true;
}

void OptionsDialog::TurnPage(int step) {
  const int page = (CurrentPage() + step + kPageCount) % kPageCount;
  // The focus goes to the tabs, as a click on one would leave it, rather than
  // stay in a page that is hidden now.
  HWND focus = ::GetFocus();
  const bool in_page = focus && focus != Item(IDC_OPTIONS_TABS) && ::IsChild(Handle(), focus) &&
                       ::GetParent(focus) != Handle();
  if (SelectPage(page) && in_page) ::SetFocus(Item(IDC_OPTIONS_TABS));
}

void OptionsDialog::SendToPages(UINT message, WPARAM wparam, LPARAM lparam) {
  for (auto& page : pages_)
    if (page && page->Handle()) ::SendMessageA(page->Handle(), message, wparam, lparam);
}

void OptionsDialog::ApplyOptions(bool close) {
  framework::Application& program = App();
  app::Options& options = app::ProgramOptions();
  const bool old_show = options.show_tray_icon;
  const uint16_t old_icon_count = options.graph_tray_icon_count;
  const auto old_icons = options.graph_tray_icons;

  SendToPages(WM_COMMAND, MAKEWPARAM(close ? app::kPageOk : app::kPageApply, 0), 0);

  base::GrowableArray<graphs::Graph>& graph_list = graphs::GraphList();
  const int old_graph_count = graph_list.Count();
  const std::vector<int> graph_origins = WriteBack(copy_, filters::LiveFilters(), graph_list,
                                                   alerts::AlertList(), alerts::NotificationList());
  FollowGraphsInTrayIcons(graph_origins, options);
  for (graphs::Graph& graph : graph_list) graph.runtime.last_tick = 0;
  for (alerts::Alert& alert : alerts::AlertList())
    if (alert.config.reset_requested) alerts::ResetAlertState(alert, true);
  // The copy is the live configuration now; a reset asked for is done.
  for (alerts::Alert& alert : copy_.alerts) alert.config.reset_requested = false;

  if (options.show_tray_icon != old_show || options.graph_tray_icon_count != old_icon_count ||
      options.graph_tray_icons != old_icons) {
    program.SetTrayIcon(app::kMainWindowId, -1, nullptr);
    // A graph deleted at the end of the list may have had an icon too.
    const int icon_windows =
        graph_list.Count() > old_graph_count ? graph_list.Count() : old_graph_count;
    for (int i = 0; i < icon_windows; ++i)
      program.SetTrayIcon(static_cast<uint16_t>(i), -1, nullptr);
    graphs::ForgetShownTrayIcons();
  }
  graphs::UpdateGraphTrayIcons();
  if (options.show_tray_icon)
    app::AddMainTrayIcon();
  else
    program.SetTrayIcon(app::kMainWindowId, -1, nullptr);

  filters::RebuildActiveFilters(base::TimeSnapshot());
  alerts::ResolveWatchedFilters();
  capture::StartMonitoring(app::MonitoredFromOptions(options));
  graphs::RefreshGraphWindows();
  // Refreshing raises the visible graphs; after Apply the dialog stays in front
  // of them (one that is always on top stays above it all the same).
  if (!close)
    ::SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  app::SaveEverything();
  if (close) CloseOptionsDialog();
}

void OptionsDialog::CloseOptionsDialog() {
  if (pages_[CurrentPage()]) RememberSize();
  for (auto& page : pages_) {
    if (page && page->Handle()) ::DestroyWindow(page->Handle());
    page.reset();
  }
  if (g_main_dialog == this) g_main_dialog = nullptr;
  if (Handle()) ::DestroyWindow(Handle());
  tab_images_.Reset();
  delete this;
}

bool OptionsDialog::OnCommand(int id, int /*code*/, HWND /*control*/) {
  switch (id) {
    case IDOK:
      ApplyOptions(true);
      return true;
    case IDC_OPTIONS_APPLY:
      ApplyOptions(false);
      return true;
    case IDCANCEL:
      SendToPages(WM_COMMAND, MAKEWPARAM(app::kPageCancel, 0), 0);
      CloseOptionsDialog();
      return true;
    case IDC_OPTIONS_HELP:
    case kCmdHelpKey:
      App().ShowHelp("Flowtab.chm", kPages[CurrentPage()].help_topic);
      return true;
    case IDC_OPTIONS_ABOUT:
    case kCmdAboutKey:
      app::ShowAbout(Handle());
      return true;
    case IDC_OPTIONS_QUIT:
      app::QuitProgram();
      return true;
    default:
      // The other shortcuts (the pages' Ctrl keys) mean nothing here.
      return true;
  }
}

bool OptionsDialog::OnNotify(int id, const NMHDR& notice, LRESULT& result) {
  if (id != IDC_OPTIONS_TABS || notice.code != TCN_SELCHANGE) return false;
  SelectPage(CurrentPage());
  result = 0;
  return true;
}

bool OptionsDialog::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case app::kMsgRefreshPages:
      SendToPages(message, wparam, lparam);
      result = 0;
      return true;
    case WM_TIMER:  // the main window's tick; nothing to do here
      result = 0;
      return true;
    case framework::kMsgTurnPage:
      TurnPage(static_cast<int>(wparam) < 0 ? -1 : 1);
      result = 1;
      return true;
    case WM_SIZE:
      if (wparam == SIZE_MINIMIZED) return false;
      layout_.Apply();
      for (int tab = 0; tab < kPageCount; ++tab) PlacePage(tab);
      return false;
    case WM_GETMINMAXINFO:
      if (minimum_size_.cx <= 0) return false;
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {minimum_size_.cx, minimum_size_.cy};
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace options
