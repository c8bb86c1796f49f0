// The Options page under Wine, over a record and interfaces of the test's own: what
// it shows of the record, what OK stores (octets, interfaces, tray icons), the
// service box's rule, the two calls that leave the program, and the Add
// Interfaces dialog with its dial-up rule.
#include "options/options_page.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/page_messages.h"
#include "base/crc32.h"
#include "framework/application.h"
#include "layout_check.h"
#include "modal_driver.h"
#include "options/options_ids.h"
#include "win_test_support.h"

namespace {

using framework::App;

// strncpy stops one byte short of each field and fills the rest of a shorter text with zeros, so
// the short names used here end in a zero.
capture::Interface MakeInterface(const char* name, const char* title, uint32_t medium) {
  capture::Interface entry;
  std::strncpy(entry.name, name, sizeof(entry.name) - 1);
  std::strncpy(entry.title, title, sizeof(entry.title) - 1);
  entry.medium = medium;
  return entry;
}

std::vector<int> g_shortcut_calls;
std::vector<int> g_service_calls;
int RecordShortcut(bool create) {
  g_shortcut_calls.push_back(create);
  return 0;
}
metrics::MetricsSettings g_metrics_served;
std::vector<metrics::MetricsSettings> g_metrics_applied;
metrics::MetricsSettings ServedMetrics() {
  return g_metrics_served;
}
void RecordMetrics(const metrics::MetricsSettings& settings) {
  g_metrics_applied.push_back(settings);
}

bool RecordService(bool register_it) {
  g_service_calls.push_back(register_it);
  return register_it;
}

// Presses OK in the next top-level window with this caption that shows up in
// this process, and fills it first when asked; for the page's modal dialogs.
class ModalDriver {
 public:
  // A modal dialog keeps the test's thread inside the call that opened it, so a second thread has
  // to look for it, and the driver must be built before that call. It looks up to 500 times, 10 ms
  // apart, and gives up after some five seconds. The fill function runs on this second thread.
  ModalDriver(const char* caption, void (*fill)(HWND)) {
    thread_ = std::thread([this, caption, fill] {
      for (int i = 0; i < 500 && !found_; ++i) {
        HWND window = ::FindWindowA(nullptr, caption);
        if (window && ::IsWindowVisible(window)) {
          if (fill) fill(window);
          // Set before OK is posted: the dialog may close at once, and the test then reads Found()
          // without waiting for this thread.
          found_ = true;
          ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        ::Sleep(10);
      }
    });
  }
  // Waits until the dialog was found or the tries ran out, so no driver outlives its block to
  // answer a later dialog.
  ~ModalDriver() { thread_.join(); }
  bool Found() const { return found_; }

 private:
  std::atomic<bool> found_{false};
  std::thread thread_;
};

class OptionsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing_support::StartApplication(), 0);
    app::RegisterProgramCommands();  // the list control's record; again is harmless
    interfaces_.Append(MakeInterface("\\Device\\NPF_{A}", "eth0", capture::kMedium8023));
    interfaces_.Append(MakeInterface("\\Device\\NPF_{B}", "", capture::kMedium8023));
    interfaces_.Append(MakeInterface("\\Device\\NPF_{C}", "Dial-up", capture::kMediumWan));
    for (const char* name : {"Internet", "LAN", "Web"}) {
      graphs::Graph graph;
      graph.config.name = name;
      graphs_.Append(graph);
    }
    options_.monitored_count = 3;
    options_.monitored_ids = {base::Crc32(interfaces_[1].name), base::Crc32("gone"),
                              base::Crc32(interfaces_[0].name)};
    options_.monitored_modes = {0, 1, 1};
    options_.graph_tray_icon_count = 3;
    options_.graph_tray_icons = {2, 7, 0};
    options_.graph_tray_icon_mode = 1;
    options_.double_click_action = 1;
    options_.local_network_address = {192, 168, 0, 0};
    options_.local_network_mask = {255, 255, 0, 0};
    g_shortcut_calls.clear();
    g_service_calls.clear();
    g_metrics_served = metrics::MetricsSettings();
    g_metrics_served.port = 9999;
    g_metrics_applied.clear();
    parent_ = ::CreateWindowExA(0, "STATIC", "Options page test", WS_POPUP | WS_VISIBLE, 40, 40,
                                520, 600, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    page_ = std::make_unique<options::OptionsPage>(
        options_, graphs_, interfaces_,
        options::SystemCalls{RecordShortcut, RecordService, ServedMetrics, RecordMetrics});
    ASSERT_NE(
        page_->Create(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_OPTIONS_PAGE), parent_),
        nullptr);
    // The host takes the page's size, which grows with the dots per inch, so that
    // a screenshot shows all of it.
    RECT page_rect;
    ::GetWindowRect(page_->Handle(), &page_rect);
    const int width = page_rect.right - page_rect.left, height = page_rect.bottom - page_rect.top;
    ::SetWindowPos(parent_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    ::SetWindowPos(page_->Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::ShowWindow(page_->Handle(), SW_SHOW);
    testing_support::PumpFramework();
  }
  void TearDown() override {
    page_.reset();
    if (parent_) ::DestroyWindow(parent_);
  }

  HWND Page() const { return page_->Handle(); }
  std::string Text(int id) const {
    char text[256] = {};
    ::GetDlgItemTextA(Page(), id, text, sizeof(text));
    return text;
  }
  bool Checked(int id) const { return ::IsDlgButtonChecked(Page(), id) == BST_CHECKED; }
  // Sends only the notification and does not toggle a check box, so callers set the box first with
  // CheckDlgButton. It returns when the page has handled the message, which for a button that
  // opens a dialog means after the dialog has closed.
  void Click(int id) {
    ::SendMessageA(Page(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(Page(), id)));
  }
  void Ok() { ::SendMessageA(Page(), WM_COMMAND, MAKEWPARAM(app::kPageOk, 0), 0); }
  // Reads the names from the list box itself, in the order shown. LB_GETTEXT is given no buffer
  // size, so graph names in these tests must stay below 64 characters.
  std::vector<std::string> TrayNames() const {
    std::vector<std::string> names;
    HWND list = ::GetDlgItem(Page(), IDC_GRAPH_ICONS);
    for (int i = 0; i < ::SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
      char name[64] = {};
      ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name));
      names.push_back(name);
    }
    return names;
  }

  app::Options options_;
  base::GrowableArray<graphs::Graph> graphs_;
  capture::InterfaceList interfaces_;
  HWND parent_ = nullptr;
  std::unique_ptr<options::OptionsPage> page_;
};

TEST_F(OptionsPageTest, ShowsTheRecordAndStoresItBackWithoutWhatIsGone) {
  framework::ListControl& rows = page_->InterfaceRows();
  ASSERT_EQ(rows.RowCount(), 2);  // the interface the driver no longer reports has no row
  // Rows follow the order of the record, not of the interface list, and the stored modes 0 and 1
  // become false and true.
  EXPECT_EQ(rows.RowValue(0), options::InterfaceRow(1, false));
  EXPECT_EQ(rows.RowValue(1), options::InterfaceRow(0, true));
  EXPECT_STREQ(options::OptionsPage::InterfaceTitle(interfaces_[1]), "\\Device\\NPF_{B}");
  EXPECT_EQ(TrayNames(), (std::vector<std::string>{"Web", "Internet"}));
  EXPECT_TRUE(Checked(IDC_ICON_MODE_COMPLETE));
  EXPECT_FALSE(Checked(IDC_ICON_MODE_REAL_TIME));
  EXPECT_EQ(::SendDlgItemMessageA(Page(), IDC_DOUBLE_CLICK_ACTION, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Text(IDC_OCTET_1), "192");
  // The third octet has mask 0 in the record, which the page shows as a star instead of the number
  // 0.
  EXPECT_EQ(Text(IDC_OCTET_3), "*");
  testing_support::SaveScreenshot(parent_, "options_page");
  testing_support::ExpectCleanLayout(Page());

  Ok();
  EXPECT_EQ(options_.monitored_count, 2);
  EXPECT_EQ(options_.monitored_ids[0], base::Crc32(interfaces_[1].name));
  EXPECT_EQ(options_.monitored_ids[1], base::Crc32(interfaces_[0].name));
  EXPECT_EQ(options_.monitored_modes[0], 0);
  EXPECT_EQ(options_.monitored_modes[1], 1);
  // The record closes up from three ids to two, and the slot left over is cleared; before OK it
  // held the checksum of interface 0.
  EXPECT_EQ(options_.monitored_ids[2], 0u);
  EXPECT_EQ(options_.graph_tray_icon_count, 2);
  EXPECT_EQ(options_.graph_tray_icons[0], 2);
  EXPECT_EQ(options_.graph_tray_icons[1], 0);
  // Zero is also the index of "Internet", so the count of 2 is what tells that this slot is
  // unused.
  EXPECT_EQ(options_.graph_tray_icons[2], 0);
  EXPECT_EQ(options_.double_click_action, 1);
  EXPECT_EQ(options_.local_network_address, (std::array<uint8_t, 4>{192, 168, 0, 0}));
  EXPECT_EQ(options_.local_network_mask, (std::array<uint8_t, 4>{255, 255, 0, 0}));
  // Nothing that leaves the program changed.
  EXPECT_TRUE(g_shortcut_calls.empty());
  EXPECT_TRUE(g_service_calls.empty());
}

// An octet that cannot be one (300 stored 255 while the box still read 300) keeps
// the octet stored, and the box shows it; "*" and an empty box mean any value.
TEST_F(OptionsPageTest, OctetsAreReadStrictlyAndTheOthersKeepTheStoredOctet) {
  struct Case {
    const char* text;
    uint8_t address;
    uint8_t mask;
    const char* shown;
  } cases[] = {{"10", 10, 255, "10"}, {"300", 10, 255, "10"}, {"12a", 10, 255, "10"},
               {"-5", 10, 255, "10"}, {"*", 0, 0, "*"},       {"0", 0, 255, "0"},
               {"", 0, 0, "*"},       {" 7 ", 7, 255, "7"}};
  for (const Case& c : cases) {
    ::SetDlgItemTextA(Page(), IDC_OCTET_4, c.text);
    Ok();
    EXPECT_EQ(options_.local_network_address[3], c.address) << c.text;
    EXPECT_EQ(options_.local_network_mask[3], c.mask) << c.text;
    EXPECT_EQ(Text(IDC_OCTET_4), c.shown) << c.text;
  }
}

// An octet or a port that cannot be one is refused where it is typed: the box
// shows the value kept, and the message what may be typed.
TEST_F(OptionsPageTest, AnOctetOrPortThatCannotBeOneIsRefusedWhereItIsTyped) {
  struct Case {
    int id;
    const char* typed;
    const char* said;
    const char* shown;
  } cases[] = {{IDC_OCTET_1, "300", "from 0 to 255", "192"},
               {IDC_METRICS_PORT, "70000", "from 1 to 65535", "9999"}};
  for (const Case& c : cases) {
    std::string message;
    testing_support::ModalDriver driver({{"Flowtab", [&](HWND box) {
                                            message = testing_support::BoxMessage(box);
                                            ::SendMessageA(box, WM_COMMAND,
                                                           MAKEWPARAM(IDOK, BN_CLICKED), 0);
                                          }}});
    ::SetDlgItemTextA(Page(), c.id, c.typed);
    ::SendMessageA(Page(), WM_COMMAND, MAKEWPARAM(c.id, EN_KILLFOCUS),
                   reinterpret_cast<LPARAM>(::GetDlgItem(Page(), c.id)));
    EXPECT_TRUE(driver.AllDone()) << c.typed;
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    EXPECT_EQ(Text(c.id), c.shown);
  }
}

TEST_F(OptionsPageTest, RunAsServiceFollowsStartWithWindowsAndOkCallsOut) {
  // This test's installation is per user: the service box stays disabled.
  ::CheckDlgButton(Page(), IDC_START_WITH_WINDOWS, BST_CHECKED);
  Click(IDC_START_WITH_WINDOWS);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Page(), IDC_RUN_AS_SERVICE)));
  Ok();
  EXPECT_TRUE(options_.start_with_windows);
  EXPECT_EQ(g_shortcut_calls, (std::vector<int>{1}));
  EXPECT_TRUE(g_service_calls.empty());
  Ok();  // unchanged: nothing more leaves the program
  EXPECT_EQ(g_shortcut_calls.size(), 1u);

  // Unchecking Start with Windows takes the service box with it.
  ::CheckDlgButton(Page(), IDC_RUN_AS_SERVICE, BST_CHECKED);
  ::CheckDlgButton(Page(), IDC_START_WITH_WINDOWS, BST_UNCHECKED);
  // The service box was checked directly although it is disabled, so this click has something to
  // clear.
  Click(IDC_START_WITH_WINDOWS);
  EXPECT_FALSE(Checked(IDC_RUN_AS_SERVICE));
  Ok();
  EXPECT_EQ(g_shortcut_calls, (std::vector<int>{1, 0}));

  // The service chosen: no shortcut, the entry written, the restart message.
  ::CheckDlgButton(Page(), IDC_START_WITH_WINDOWS, BST_CHECKED);
  ::CheckDlgButton(Page(), IDC_RUN_AS_SERVICE, BST_CHECKED);
  {
    // OK does not return until the message is dismissed, so the driver has to be waiting already.
    ModalDriver restart_message("Flowtab", nullptr);
    Ok();
    EXPECT_TRUE(restart_message.Found());
  }
  // Turning the service on asks for the shortcut to be removed, hence the third entry, 0.
  EXPECT_EQ(g_shortcut_calls, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(g_service_calls, (std::vector<int>{1}));
  EXPECT_TRUE(App().ServiceMode());
  {
    ModalDriver restart_message("Flowtab", nullptr);
    ::CheckDlgButton(Page(), IDC_RUN_AS_SERVICE, BST_UNCHECKED);
    Ok();
  }
  // Start with Windows is still checked, so giving up the service brings the shortcut back: a 1
  // here and a 0 in the service list.
  EXPECT_EQ(g_shortcut_calls, (std::vector<int>{1, 0, 0, 1}));
  EXPECT_EQ(g_service_calls, (std::vector<int>{1, 0}));
  EXPECT_FALSE(App().ServiceMode());
}

// Index -1 selects every row of the list box. Called from the driver's thread, so the messages are
// handled by the dialog's own loop.
void SelectAllAndAllTraffic(HWND dialog) {
  ::SendDlgItemMessageA(dialog, IDC_NEW_INTERFACES, LB_SETSEL, TRUE, -1);
  ::CheckRadioButton(dialog, IDC_ONLY_LOCAL_TRAFFIC, IDC_ALL_TRAFFIC, IDC_ALL_TRAFFIC);
}

TEST_F(OptionsPageTest, AddInterfacesListsOnlyNewOnesAndDialUpNeedsCtrl) {
  // Adds the two new interfaces with all traffic, Ctrl held or not; true when the
  // rows hold what that asks for (from the dial-up one on, all traffic needs Ctrl).
  const auto add_all = [this](bool ctrl) {
    // Only "Dial-up" and the nameless interface are not on the page yet.
    page_->InterfaceRows().Clear();
    page_->InterfaceRows().AddRow(options::InterfaceRow(0, false));
    {
      ModalDriver add("Add Interfaces", ctrl ? [](HWND dialog) {
        if (::SendDlgItemMessageA(dialog, IDC_NEW_INTERFACES, LB_GETCOUNT, 0, 0) == 2)
          SelectAllAndAllTraffic(dialog);
        // Held from here, with the dialog in front, until the OK is read.
        ::keybd_event(VK_CONTROL, 0, 0, 0);
      } : [](HWND dialog) {
        if (::SendDlgItemMessageA(dialog, IDC_NEW_INTERFACES, LB_GETCOUNT, 0, 0) == 2)
          SelectAllAndAllTraffic(dialog);
        testing_support::SaveScreenshot(dialog, "options_add_interfaces");
        testing_support::ExpectCleanLayout(dialog);
      });
      Click(IDC_ADD_INTERFACE);
      EXPECT_TRUE(add.Found());
    }
    if (ctrl) ::keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    framework::ListControl& rows = page_->InterfaceRows();
    if (rows.RowCount() != 3) return false;
    // Rows come in the dialog's sorted order.
    bool after_dial_up = false, as_asked = true;
    for (int row = 1; row < 3; ++row) {
      const int index = options::InterfaceIndexOf(rows.RowValue(row));
      after_dial_up = after_dial_up || index == 2;
      as_asked &= rows.RowValue(row) == options::InterfaceRow(index, !after_dial_up || ctrl);
    }
    return as_asked && options::InterfaceIndexOf(rows.RowValue(1)) !=
                           options::InterfaceIndexOf(rows.RowValue(2));
  };
  EXPECT_TRUE(add_all(false));
  testing_support::SaveScreenshot(parent_, "options_page_interfaces");
  // Wine takes the keyboard's state from the X server again when a window gets
  // the X focus, and the X server knows nothing of a Ctrl held by keybd_event:
  // when that comes between the press and the OK the dialog saw no Ctrl. So a
  // try that saw none is made again; one that never sees it fails.
  bool held = false;
  for (int attempt = 0; attempt < 3 && !held; ++attempt) held = add_all(true);
  EXPECT_TRUE(held);
}

// A row's monitoring mode changes in place with a double-click, not only by
// removing the interface and adding it again; a dial-up adapter takes all traffic
// only with Ctrl held, as in "Add Interfaces".
TEST_F(OptionsPageTest, ADoubleClickSwitchesTheModeOfTheRowInPlace) {
  framework::ListControl& rows = page_->InterfaceRows();
  ASSERT_EQ(rows.RowCount(), 2);
  ASSERT_GE(rows.AddRow(options::InterfaceRow(2, false)), 0);  // the dial-up adapter
  HWND list = rows.List();
  const auto double_click = [&](int row) {
    RECT rect{};
    ::SendMessageA(list, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
    const LPARAM point = MAKELPARAM(rect.left + 5, (rect.top + rect.bottom) / 2);
    ::SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    ::SendMessageA(list, WM_LBUTTONUP, 0, point);
    ::SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    ::SendMessageA(list, WM_LBUTTONUP, 0, point);
  };
  double_click(0);
  EXPECT_EQ(rows.RowValue(0), options::InterfaceRow(1, true));
  EXPECT_EQ(rows.RowValue(1), options::InterfaceRow(0, true));  // only the row clicked
  double_click(1);
  EXPECT_EQ(rows.RowValue(1), options::InterfaceRow(0, false));
  double_click(2);
  EXPECT_EQ(rows.RowValue(2), options::InterfaceRow(2, false));
  testing_support::SaveScreenshot(parent_, "options_page_mode_switched");
  Ok();
  // In place: the order stays, the modes are the new ones.
  ASSERT_EQ(options_.monitored_count, 3);
  EXPECT_EQ(options_.monitored_ids[0], base::Crc32(interfaces_[1].name));
  EXPECT_EQ(options_.monitored_modes[0], 1);
  EXPECT_EQ(options_.monitored_ids[1], base::Crc32(interfaces_[0].name));
  EXPECT_EQ(options_.monitored_modes[1], 0);
  EXPECT_EQ(options_.monitored_modes[2], 0);
}

TEST_F(OptionsPageTest, AddTrayIconOffersTheOtherGraphsAndRemoveTakesSelected) {
  {
    // "Web" and "Internet" are on the page already, so selecting every row picks just "LAN", which
    // lands at the end.
    ModalDriver add("Add Tray Icon", [](HWND dialog) {
      ::SendDlgItemMessageA(dialog, IDC_NEW_TRAY_ICONS, LB_SETSEL, TRUE, -1);
      testing_support::SaveScreenshot(dialog, "options_add_tray_icon");
      testing_support::ExpectCleanLayout(dialog);
    });
    Click(IDC_ADD_GRAPH_ICON);
    EXPECT_TRUE(add.Found());
  }
  EXPECT_EQ(TrayNames(), (std::vector<std::string>{"Web", "Internet", "LAN"}));
  ::SendDlgItemMessageA(Page(), IDC_GRAPH_ICONS, LB_SETSEL, TRUE, 0);
  ::SendDlgItemMessageA(Page(), IDC_GRAPH_ICONS, LB_SETSEL, TRUE, 2);
  // Rows 0 and 2 are selected with one between them, so a removal that lost count as the rows
  // moved up would leave the wrong name.
  Click(IDC_REMOVE_GRAPH_ICON);
  EXPECT_EQ(TrayNames(), (std::vector<std::string>{"Internet"}));
}

}  // namespace

TEST_F(OptionsPageTest, MetricsGroupMakesATokenForTheNetworkAndStoresOnOk) {
  // Off: only the box itself can be used.
  EXPECT_FALSE(Checked(IDC_SERVE_METRICS));
  EXPECT_EQ(Text(IDC_METRICS_PORT), "9999");
  EXPECT_TRUE(Checked(IDC_METRICS_THIS_COMPUTER));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Page(), IDC_METRICS_PORT)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Page(), IDC_METRICS_NEW_TOKEN)));

  ::CheckDlgButton(Page(), IDC_SERVE_METRICS, BST_CHECKED);
  Click(IDC_SERVE_METRICS);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(Page(), IDC_METRICS_PORT)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Page(), IDC_METRICS_TOKEN)));
  EXPECT_EQ(Text(IDC_METRICS_TOKEN), "");

  // The network needs a token: choosing it shows a new one.
  ::CheckRadioButton(Page(), IDC_METRICS_THIS_COMPUTER, IDC_METRICS_NETWORK, IDC_METRICS_NETWORK);
  Click(IDC_METRICS_NETWORK);
  const std::string token = Text(IDC_METRICS_TOKEN);
  EXPECT_TRUE(metrics::IsTokenText(token)) << token;
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(Page(), IDC_METRICS_NEW_TOKEN)));
  Click(IDC_METRICS_NEW_TOKEN);
  const std::string renewed = Text(IDC_METRICS_TOKEN);
  EXPECT_TRUE(metrics::IsTokenText(renewed));
  EXPECT_NE(renewed, token);
  EXPECT_TRUE(g_metrics_applied.empty());  // nothing happens before OK

  ::SetDlgItemTextA(Page(), IDC_METRICS_PORT, "70000");
  Ok();
  ASSERT_EQ(g_metrics_applied.size(), 1u);
  const metrics::MetricsSettings& stored = g_metrics_applied[0];
  EXPECT_TRUE(stored.enabled);
  EXPECT_EQ(stored.scope, metrics::MetricsScope::kNetwork);
  EXPECT_EQ(stored.port, 9999);  // no port: the one before stays, and shows
  EXPECT_EQ(Text(IDC_METRICS_PORT), "9999");
  // Stored protected, and turned back to the token shown.
  EXPECT_EQ(stored.stored_token.find(renewed), std::string::npos);
  std::string clear;
  EXPECT_EQ(metrics::ReadAccessToken(stored, clear), metrics::TokenState::kReadable);
  EXPECT_EQ(clear, renewed);

  // Not a number: the port before stays.
  ::SetDlgItemTextA(Page(), IDC_METRICS_PORT, "80a");
  Ok();
  ASSERT_EQ(g_metrics_applied.size(), 2u);
  EXPECT_EQ(g_metrics_applied[1].port, 9999);
  EXPECT_EQ(Text(IDC_METRICS_PORT), "9999");
}

// A stored token that this user cannot turn back (another user's, or damaged) is
// not shown, and stays as it is through OK until New Token replaces it.
TEST_F(OptionsPageTest, UnreadableTokenIsKeptUntilANewOneIsMade) {
  metrics::MetricsSettings readable;
  ASSERT_TRUE(metrics::SetAccessToken(readable, metrics::MakeAccessToken()));
  std::string damaged = readable.stored_token;
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
  g_metrics_served.enabled = true;
  g_metrics_served.scope = metrics::MetricsScope::kNetwork;
  g_metrics_served.stored_token = damaged;
  page_->Reload();
  testing_support::PumpFramework();

  EXPECT_TRUE(Checked(IDC_METRICS_NETWORK));
  EXPECT_EQ(Text(IDC_METRICS_TOKEN), "(cannot be read here: make a new token)");
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(Page(), IDC_METRICS_NEW_TOKEN)));
  Ok();
  ASSERT_EQ(g_metrics_applied.size(), 1u);
  EXPECT_EQ(g_metrics_applied[0].stored_token, damaged);
  std::string clear;
  EXPECT_EQ(metrics::ServeModeOf(g_metrics_applied[0], clear),
            metrics::ServeMode::kNetworkWithoutToken);

  Click(IDC_METRICS_NEW_TOKEN);
  const std::string token = Text(IDC_METRICS_TOKEN);
  ASSERT_TRUE(metrics::IsTokenText(token)) << token;
  Ok();
  ASSERT_EQ(g_metrics_applied.size(), 2u);
  EXPECT_EQ(metrics::ServeModeOf(g_metrics_applied[1], clear), metrics::ServeMode::kNetwork);
  EXPECT_EQ(clear, token);
}
