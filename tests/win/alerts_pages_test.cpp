// The Alerts and Notifications pages and the advanced e-mail dialog under Wine,
// driven as a user drives them: each page made from its template in a stand-in
// main dialog, over a working copy. The modal dialogs they open (the name
// dialog, the Filter picker, the e-mail settings, message boxes) are worked by a
// thread timer that finds them by caption, whatever their owner. The e-mail test
// talks to a real SMTP server (aiosmtpd under the system's Python) on loopback.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alerts/alert_editing.h"
#include "alerts/alerts_page.h"
#include "alerts/alerts_page_ids.h"
#include "alerts/email_settings_dialog.h"
#include "alerts/email_settings_ids.h"
#include "alerts/notifications_page.h"
#include "alerts/notifications_page_ids.h"
#include "alerts/smtp_password.h"
#include "app/page_messages.h"
#include "filters/filter_record.h"
#include "filters/filters_ids.h"
#include "framework/application.h"
#include "framework/dialog_base.h"
#include "framework/dialog_template.h"
#include "layout_check.h"
#include "modal_driver.h"
#include "win_test_support.h"

namespace {

using alerts::Alert;
using alerts::Notification;

// ---- Driving controls -------------------------------------------------------

void Click(HWND dialog, int id) {
  ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// A click that opens another modal dialog, from a step: posted, so that the step
// returns and the driver can work the dialog it opens.
void PostClick(HWND dialog, int id) {
  ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Types text as the user does: the edit is marked modified, then the page told.
void Type(HWND dialog, int id, const char* text) {
  HWND edit = ::GetDlgItem(dialog, id);
  ::SetWindowTextA(edit, text);
  ::SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
  ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
}

using testing_support::ItemText;
using testing_support::ListTexts;
using testing_support::Notify;

void SelectItem(HWND page, int list_id, int item) {
  ::SendDlgItemMessageA(page, list_id, LB_SETCURSEL, item, 0);
  Notify(page, list_id, LBN_SELCHANGE);
}

void ChooseCombo(HWND dialog, int id, int index) {
  ::SendDlgItemMessageA(dialog, id, CB_SETCURSEL, index, 0);
  Notify(dialog, id, CBN_SELCHANGE);
}

int ComboSelection(HWND dialog, int id) {
  return static_cast<int>(::SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

bool Enabled(HWND dialog, int id) {
  return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE;
}

// A label without an id, by its text.
bool LabelEnabled(HWND dialog, const char* text) {
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    char shown[128] = {};
    ::GetWindowTextA(child, shown, sizeof(shown));
    if (::GetDlgCtrlID(child) == -1 && std::string(shown) == text)
      return ::IsWindowEnabled(child) != FALSE;
  }
  ADD_FAILURE() << "no label \"" << text << "\"";
  return false;
}

std::vector<uint8_t> AlertImage(const Alert& alert) {
  std::vector<uint8_t> image(alerts::kAlertRecordBytes);
  alerts::EncodeAlert(alert, image.data());
  return image;
}

std::vector<uint8_t> NotificationImage(const Notification& notification) {
  std::vector<uint8_t> image(alerts::kNotificationRecordBytes);
  alerts::EncodeNotification(notification, image.data());
  return image;
}

// ---- Modal dialogs ----------------------------------------------------------

struct Step {
  std::string caption;
  std::function<void(HWND)> act;
};

// Runs the steps, in order, as dialogs with their captions appear on this
// thread, owned or not. A step not reached in 20 seconds ends the dialogs of
// this thread that are not the host's, so a test never hangs.
class ModalDriver {
 public:
  ModalDriver(std::vector<Step> steps, HWND host)
      : steps_(steps.begin(), steps.end()), host_(host) {
    current_ = this;
    started_ = ::GetTickCount();
    timer_ = ::SetTimer(nullptr, 0, 30, Tick);
  }
  ~ModalDriver() {
    ::KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool AllDone() const { return steps_.empty(); }
  bool TimedOut() const { return timed_out_; }

 private:
  struct Search {
    const std::string* caption;
    HWND host;
    HWND found;
  };
  static BOOL CALLBACK Collect(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    char name[16] = {}, caption[128] = {};
    ::GetClassNameA(window, name, sizeof(name));
    ::GetWindowTextA(window, caption, sizeof(caption));
    if (window == search->host || std::string(name) != "#32770" || !::IsWindowVisible(window))
      return TRUE;
    // Looking for a caption: the dialog that can be worked, not an owner that a
    // box of the same caption has disabled.
    if ((!search->caption || *search->caption == caption) && ::IsWindowEnabled(window)) {
      search->found = window;
      return FALSE;
    }
    return TRUE;
  }
  HWND Find(const std::string* caption) const {
    Search search{caption, host_, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ModalDriver* self = current_;
    if (!self || self->busy_) return;
    if (!self->steps_.empty()) {
      HWND dialog = self->Find(&self->steps_.front().caption);
      if (dialog) {
        Step step = self->steps_.front();
        self->steps_.pop_front();
        self->busy_ = true;
        step.act(dialog);
        self->busy_ = false;
        self->started_ = ::GetTickCount();
        return;
      }
    }
    if (::GetTickCount() - self->started_ > 20000) {
      if (HWND stray = self->Find(nullptr)) {
        self->timed_out_ = true;
        ::EndDialog(stray, IDCANCEL);
      }
    }
  }

  static inline ModalDriver* current_ = nullptr;
  std::deque<Step> steps_;
  HWND host_;
  UINT_PTR timer_ = 0;
  DWORD started_ = 0;
  bool busy_ = false;
  bool timed_out_ = false;
};

// Types the name (or keeps the suggestion) and presses OK; the suggestion is
// kept in suggested when given.
Step NameStep(const char* typed, std::string* suggested = nullptr) {
  return {"Name", [=](HWND dialog) {
            if (suggested) *suggested = ItemText(dialog, IDC_NAME_TEXT);
            if (typed) ::SetDlgItemTextA(dialog, IDC_NAME_TEXT, typed);
            Click(dialog, IDOK);
          }};
}

// A framework message box with the caption: its text is kept, OK pressed.
Step MessageStep(const char* caption, std::string* text) {
  return {caption, [=](HWND box) {
            *text = ItemText(box, 1002);
            Click(box, IDOK);
          }};
}

// ---- Layout -----------------------------------------------------------------

using testing_support::ExpectCleanLayout;

// ---- The stand-in main dialog -----------------------------------------------

class HostDialog : public framework::DialogBase {};

constexpr int kPageWidth = 334;
constexpr int kPageHeight = 354;

class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing_support::StartApplication(), 0);
    filters_.Append(filters::DefaultLanFilter());
    filters_.Append(filters::DefaultInternetFilter());
    framework::DialogTemplate t(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, 10, 10,
                                kPageWidth + 14, kPageHeight + 14, "MS Shell Dlg", 8);
    host_window_ = host_.Create(::GetModuleHandleA(nullptr), t.Get(), nullptr);
    ASSERT_NE(host_window_, nullptr);
    ::SetWindowTextA(host_window_, "Alerts pages test");
    ::SetWindowPos(host_window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  }
  void TearDown() override {
    page_.reset();
    host_.End(0);
    testing_support::PumpFramework(1, 0);
  }
  // Puts the page where the main dialog puts its pages, shown.
  void Place(framework::DialogPage& page, const char* template_name) {
    page_window_ = page.Create(::GetModuleHandleA(nullptr), template_name, host_window_);
    ASSERT_NE(page_window_, nullptr);
    RECT origin{7, 7, 0, 0};
    ::MapDialogRect(host_window_, &origin);
    ::SetWindowPos(page_window_, HWND_TOP, origin.left, origin.top, 0, 0,
                   SWP_NOSIZE | SWP_SHOWWINDOW);
  }
  // Runs action and works the dialogs it opens, also those that open later
  // (the e-mail test's box comes when its thread is done).
  void Drive(std::vector<Step> steps, const std::function<void()>& action) {
    ModalDriver driver(std::move(steps), host_window_);
    action();
    for (DWORD start = ::GetTickCount(); !driver.AllDone() && ::GetTickCount() - start < 30000;)
      testing_support::PumpFramework(1, 10);
    EXPECT_TRUE(driver.AllDone()) << "a dialog expected did not appear";
    EXPECT_FALSE(driver.TimedOut()) << "a dialog stayed open";
  }

  base::GrowableArray<filters::Filter> filters_;
  base::GrowableArray<Alert> alerts_;
  base::GrowableArray<Notification> notifications_;
  HostDialog host_;
  HWND host_window_ = nullptr;
  std::unique_ptr<framework::DialogPage> page_;
  HWND page_window_ = nullptr;
};

// ---- Alerts page ------------------------------------------------------------

Notification NotificationNamed(const char* name) {
  Notification notification;
  notification.name = name;
  return notification;
}

class AlertsPageTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    if (HasFatalFailure()) return;
    notifications_.Append(NotificationNamed("Alert Sound"));
    notifications_.Append(NotificationNamed("Mail ops"));

    Alert quota;  // reaches 1.5 GB this month
    quota.config.name = "Quota";
    quota.config.watched_count = 2;
    quota.config.watched[0] = {"Internet", 1};
    quota.config.watched[1] = {"LAN", 0};
    quota.config.reach_amount = 1.5f;
    quota.config.notification_name = "Mail ops";
    quota.config.threshold = alerts::ComputeAlertThreshold(quota.config);
    quota.runtime.fire_state = 1610612736;
    alerts_.Append(quota);

    Alert quiet;  // falls below, disabled, with amounts the page shows rounded
    quiet.config.name = "Quiet line";
    quiet.config.enabled = false;
    quiet.config.direction = alerts::kDirectionBoth;
    quiet.config.condition_kind = alerts::kConditionVolume;
    quiet.config.volume_amount = 0.1f;
    quiet.config.volume_unit = alerts::kAmountMegabytes;
    quiet.config.reach_amount = 1.23456f;
    quiet.config.each_amount = 1073741824.0f;
    quiet.config.window_length = 59;
    quiet.config.window_unit = alerts::kWindowSeconds;
    quiet.config.notification_name = "Alert Sound";
    quiet.config.threshold = alerts::ComputeAlertThreshold(quiet.config);
    quiet.runtime.fire_state = 1;
    quiet.runtime.window_buckets[7] = 99;
    alerts_.Append(quiet);

    Alert each;  // each 10 MB, its notification since deleted
    each.config.name = "Every 10 MB";
    each.config.condition_kind = alerts::kConditionEachTime;
    each.config.each_amount = 10.0f;
    each.config.each_unit = alerts::kAmountMegabytes;
    each.config.reach_scope = alerts::kScopeTotal;
    each.config.notification_name = "Gone";
    each.config.threshold = alerts::ComputeAlertThreshold(each.config);
    alerts_.Append(each);

    page_ = std::make_unique<alerts::AlertsPage>(alerts_, notifications_, filters_);
    Place(*page_, MAKEINTRESOURCEA(IDD_ALERTS_PAGE));
  }
  alerts::AlertsPage& Page() { return static_cast<alerts::AlertsPage&>(*page_); }
  alerts::AlertConfig& Config(int index) { return alerts_[index].config; }
};

TEST_F(AlertsPageTest, ListsTheAlertsAndStoresEachBackUnchangedWhenNothingIsTouched) {
  EXPECT_EQ(ListTexts(page_window_, IDC_ALERT_LIST),
            (std::vector<std::string>{"Quota", "Quiet line (disabled)", "Every 10 MB"}));
  EXPECT_EQ(Page().SelectedAlert(), -1);
  EXPECT_FALSE(Enabled(page_window_, IDC_ALERT_ENABLED));
  EXPECT_FALSE(Enabled(page_window_, IDC_ALERT_NOTIFICATION));
  EXPECT_TRUE(Enabled(page_window_, IDC_ALERT_ADD));
  for (HWND child = ::GetWindow(page_window_, GW_CHILD); child;
       child = ::GetWindow(child, GW_HWNDNEXT))
    if (::GetDlgCtrlID(child) == -1) {
      EXPECT_FALSE(::IsWindowEnabled(child));
    }
  EXPECT_EQ(ListTexts(page_window_, IDC_ALERT_NOTIFICATION, true),
            (std::vector<std::string>{"Alert Sound", "Mail ops"}));

  std::vector<std::vector<uint8_t>> before;
  for (const Alert& alert : alerts_) before.push_back(AlertImage(alert));
  for (int i = 0; i < alerts_.Count(); ++i) SelectItem(page_window_, IDC_ALERT_LIST, i);
  ::SendMessageA(page_window_, WM_COMMAND, MAKEWPARAM(app::kPageOk, BN_CLICKED), 0);
  SelectItem(page_window_, IDC_ALERT_LIST, -1);
  ::SendMessageA(page_window_, app::kMsgRefreshPages, 0, 0);
  ASSERT_EQ(alerts_.Count(), 3);
  for (int i = 0; i < alerts_.Count(); ++i)
    EXPECT_TRUE(AlertImage(alerts_[i]) == before[i]) << alerts_[i].config.name;
  EXPECT_FALSE(Page().Changed());
}

TEST_F(AlertsPageTest, ShowsTheSelectedAlertAndEnablesOnlyItsConditionsControls) {
  SelectItem(page_window_, IDC_ALERT_LIST, 1);
  EXPECT_EQ(Page().SelectedAlert(), 1);
  EXPECT_FALSE(::IsDlgButtonChecked(page_window_, IDC_ALERT_ENABLED));
  EXPECT_TRUE(::IsDlgButtonChecked(page_window_, IDC_ALERT_VOLUME));
  EXPECT_FALSE(::IsDlgButtonChecked(page_window_, IDC_ALERT_REACHES));
  EXPECT_EQ(ItemText(page_window_, IDC_ALERT_VOLUME_AMOUNT), "0.1");
  EXPECT_EQ(ItemText(page_window_, IDC_ALERT_REACH_AMOUNT), "1.235");
  EXPECT_EQ(ItemText(page_window_, IDC_ALERT_EACH_AMOUNT), "1073741824");
  EXPECT_EQ(ItemText(page_window_, IDC_ALERT_WINDOW_LENGTH), "59");
  EXPECT_EQ(ComboSelection(page_window_, IDC_ALERT_DIRECTION), 2);
  EXPECT_EQ(ComboSelection(page_window_, IDC_ALERT_VOLUME_UNIT), 2);
  EXPECT_EQ(ComboSelection(page_window_, IDC_ALERT_WINDOW_UNIT), 0);
  EXPECT_EQ(ComboSelection(page_window_, IDC_ALERT_NOTIFICATION), 0);
  for (int id : {IDC_ALERT_VOLUME_RELATION, IDC_ALERT_VOLUME_AMOUNT, IDC_ALERT_WINDOW_LENGTH,
                 IDC_ALERT_WINDOW_SPIN, IDC_ALERT_WINDOW_UNIT, IDC_ALERT_RESET})
    EXPECT_TRUE(Enabled(page_window_, id)) << id;
  for (int id : {IDC_ALERT_REACH_AMOUNT, IDC_ALERT_REACH_TOTAL, IDC_ALERT_REACH_PERIOD,
                 IDC_ALERT_EACH_AMOUNT, IDC_ALERT_EACH_UNIT})
    EXPECT_FALSE(Enabled(page_window_, id)) << id;
  EXPECT_TRUE(LabelEnabled(page_window_, "during last"));
  EXPECT_FALSE(LabelEnabled(page_window_, "is/are transferred"));
  EXPECT_TRUE(LabelEnabled(page_window_, "Notify when"));

  // "reaches" with "total": the period stays off until "during current".
  Click(page_window_, IDC_ALERT_REACHES);
  EXPECT_TRUE(::IsDlgButtonChecked(page_window_, IDC_ALERT_REACHES));
  EXPECT_FALSE(::IsDlgButtonChecked(page_window_, IDC_ALERT_VOLUME));
  EXPECT_FALSE(Enabled(page_window_, IDC_ALERT_VOLUME_AMOUNT));
  EXPECT_TRUE(Enabled(page_window_, IDC_ALERT_REACH_AMOUNT));
  Click(page_window_, IDC_ALERT_REACH_TOTAL);
  EXPECT_FALSE(Enabled(page_window_, IDC_ALERT_REACH_PERIOD));
  Click(page_window_, IDC_ALERT_REACH_DURING);
  EXPECT_TRUE(Enabled(page_window_, IDC_ALERT_REACH_PERIOD));
  Click(page_window_, IDC_ALERT_EACH_TIME);
  EXPECT_TRUE(Enabled(page_window_, IDC_ALERT_EACH_AMOUNT));
  EXPECT_TRUE(LabelEnabled(page_window_, "is/are transferred"));
  EXPECT_FALSE(LabelEnabled(page_window_, "during last"));
  EXPECT_FALSE(Enabled(page_window_, IDC_ALERT_REACH_PERIOD));

  // The up-down runs from 1 to 59.
  int low = 0, high = 0;
  ::SendDlgItemMessageA(page_window_, IDC_ALERT_WINDOW_SPIN, UDM_GETRANGE32,
                        reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 59);
  EXPECT_EQ(::SendDlgItemMessageA(page_window_, IDC_ALERT_WINDOW_SPIN, UDM_GETPOS32, 0, 0), 59);
}

TEST_F(AlertsPageTest, TypedAmountsAreReadAndTurnedIntoTheThresholdOrKeptWhenUnusable) {
  struct Case {
    const char* typed;
    float amount;
    bool refused;  // kept the amount stored, and shows it again
  };
  const Case cases[] = {{"1,5", 1.5f, false}, {"2", 2.0f, false}, {"1.5", 1.5f, false},
                        {"0", 1.5f, true},    {"", 1.5f, true},   {"5000000000", 1.5f, true}};
  for (const Case& c : cases) {
    SelectItem(page_window_, IDC_ALERT_LIST, 0);
    Type(page_window_, IDC_ALERT_REACH_AMOUNT, c.typed);
    ChooseCombo(page_window_, IDC_ALERT_REACH_UNIT, alerts::kAmountGigabytes);
    Page().Store();
    EXPECT_EQ(Config(0).reach_amount, c.amount) << "\"" << c.typed << "\"";
    EXPECT_EQ(Config(0).threshold, alerts::ComputeAlertThreshold(Config(0))) << c.typed;
    // What is stored is what is shown.
    if (c.refused) {
      EXPECT_EQ(ItemText(page_window_, IDC_ALERT_REACH_AMOUNT), "1.5") << c.typed;
    }
  }
  EXPECT_EQ(Config(0).threshold, 1610612736u);
  EXPECT_TRUE(Config(0).reset_requested);

  // The window length: a length outside 1 to 59, or none, keeps the one stored,
  // and the edit shows it again.
  SelectItem(page_window_, IDC_ALERT_LIST, 1);
  for (auto [typed, length] :
       {std::pair{"12", 12}, {"", 12}, {"75", 12}, {"0", 12}, {"5x", 12}, {"59", 59}}) {
    Type(page_window_, IDC_ALERT_WINDOW_LENGTH, typed);
    Page().Store();
    EXPECT_EQ(Config(1).window_length, length) << "\"" << typed << "\"";
    EXPECT_EQ(ItemText(page_window_, IDC_ALERT_WINDOW_LENGTH), std::to_string(length)) << typed;
  }
  // The volume kind's threshold: 0.1 MB.
  EXPECT_EQ(Config(1).threshold, 104857u);
}

TEST_F(AlertsPageTest, ADefinitionChangeOrResetRequestsAResetAndTheNotificationAloneDoesNot) {
  SelectItem(page_window_, IDC_ALERT_LIST, 0);
  ChooseCombo(page_window_, IDC_ALERT_NOTIFICATION, 0);
  SelectItem(page_window_, IDC_ALERT_LIST, 1);
  EXPECT_EQ(Config(0).notification_name, "Alert Sound");
  EXPECT_FALSE(Config(0).reset_requested);
  EXPECT_EQ(alerts_[0].runtime.fire_state, 1610612736u);
  EXPECT_TRUE(Page().Changed());

  ChooseCombo(page_window_, IDC_ALERT_DIRECTION, alerts::kDirectionUpload);
  SelectItem(page_window_, IDC_ALERT_LIST, 2);
  EXPECT_TRUE(Config(1).reset_requested);
  SelectItem(page_window_, IDC_ALERT_LIST, 1);
  EXPECT_FALSE(Enabled(page_window_, IDC_ALERT_RESET));

  // "Reset" asks for it at once and turns grey; the state is the dialog's to
  // clear when it applies.
  SelectItem(page_window_, IDC_ALERT_LIST, 2);
  EXPECT_TRUE(Enabled(page_window_, IDC_ALERT_RESET));
  Click(page_window_, IDC_ALERT_RESET);
  EXPECT_TRUE(Config(2).reset_requested);
  EXPECT_FALSE(Enabled(page_window_, IDC_ALERT_RESET));

  // The dialog clears the copy's requests after applying them; "Reset" comes back.
  ::SendMessageA(page_window_, WM_COMMAND, MAKEWPARAM(app::kPageApply, BN_CLICKED), 0);
  for (Alert& alert : alerts_) alert.config.reset_requested = false;
  testing_support::PumpFramework(2, 0);
  EXPECT_TRUE(Enabled(page_window_, IDC_ALERT_RESET));
  EXPECT_EQ(Page().SelectedAlert(), 2);
}

TEST_F(AlertsPageTest, AnAlertWhoseNotificationWasDeletedShowsNoneAndKeepsItsName) {
  SelectItem(page_window_, IDC_ALERT_LIST, 2);
  EXPECT_EQ(ComboSelection(page_window_, IDC_ALERT_NOTIFICATION), -1);
  // Its notification goes on the Notifications page while this one is hidden.
  SelectItem(page_window_, IDC_ALERT_LIST, 0);
  ::ShowWindow(page_window_, SW_HIDE);
  notifications_.Remove(1);
  notifications_.Append(NotificationNamed("Pager"));
  ::ShowWindow(page_window_, SW_SHOW);
  EXPECT_EQ(ListTexts(page_window_, IDC_ALERT_NOTIFICATION, true),
            (std::vector<std::string>{"Alert Sound", "Pager"}));
  EXPECT_EQ(ComboSelection(page_window_, IDC_ALERT_NOTIFICATION), -1);
  SelectItem(page_window_, IDC_ALERT_LIST, 2);
  EXPECT_EQ(Config(0).notification_name, "Mail ops");
  EXPECT_FALSE(Config(0).reset_requested);
}

TEST_F(AlertsPageTest, WatchedFiltersComeFromThePickerAndAtMostSixteenAreStored) {
  SelectItem(page_window_, IDC_ALERT_LIST, 2);
  EXPECT_TRUE(ListTexts(page_window_, IDC_ALERT_FILTER_LIST).empty());
  Drive({{"Add Filters",
          [](HWND dialog) {
            EXPECT_EQ(ListTexts(dialog, IDC_FILTER_LIST),
                      (std::vector<std::string>{"LAN", "Internet"}));
            ::SendDlgItemMessageA(dialog, IDC_FILTER_LIST, LB_SETSEL, TRUE, 1);
            Click(dialog, IDOK);
          }}},
        [&] { Click(page_window_, IDC_ALERT_FILTER_ADD); });
  EXPECT_EQ(ListTexts(page_window_, IDC_ALERT_FILTER_LIST), (std::vector<std::string>{"Internet"}));
  SelectItem(page_window_, IDC_ALERT_LIST, 0);
  EXPECT_EQ(Config(2).watched_count, 1);
  EXPECT_EQ(Config(2).watched[0], (alerts::WatchedFilter{"Internet", -1}));
  EXPECT_TRUE(Config(2).reset_requested);

  // "Remove" takes the selected entries; the one left keeps its resolved index.
  ::SendDlgItemMessageA(page_window_, IDC_ALERT_FILTER_LIST, LB_SETSEL, TRUE, 1);
  Click(page_window_, IDC_ALERT_FILTER_REMOVE);
  EXPECT_EQ(ListTexts(page_window_, IDC_ALERT_FILTER_LIST), (std::vector<std::string>{"Internet"}));
  EXPECT_EQ(Config(0).watched_count, 1);
  EXPECT_EQ(Config(0).watched[0], (alerts::WatchedFilter{"Internet", 1}));
  EXPECT_EQ(Config(0).watched[1], alerts::WatchedFilter{});

  for (int i = 0; i < 18; ++i) {
    const std::string name = "Filter " + std::to_string(i);
    ::SendDlgItemMessageA(page_window_, IDC_ALERT_FILTER_LIST, LB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(name.c_str()));
  }
  Page().Store();
  EXPECT_EQ(Config(0).watched_count, 16);
  EXPECT_EQ(Config(0).watched[15].filter_name, "Filter 14");
}

TEST_F(AlertsPageTest, AddAndCopyNameTheNewAlertAndRefuseATakenName) {
  alerts_.Remove(0, alerts_.Count());
  ::SendMessageA(page_window_, app::kMsgRefreshPages, 0, 0);
  std::string suggested;
  Drive({NameStep(nullptr, &suggested)}, [&] { Click(page_window_, IDC_ALERT_ADD); });
  EXPECT_EQ(suggested, "New Alert 1");
  ASSERT_EQ(alerts_.Count(), 1);
  Alert expected;
  expected.config.name = "New Alert 1";
  EXPECT_EQ(alerts_[0], expected);
  EXPECT_EQ(Page().SelectedAlert(), 0);
  EXPECT_TRUE(Enabled(page_window_, IDC_ALERT_ENABLED));

  Click(page_window_, IDC_ALERT_VOLUME);
  Drive({NameStep("Copied", &suggested)}, [&] { Click(page_window_, IDC_ALERT_COPY); });
  EXPECT_EQ(suggested, "New Alert 2");
  ASSERT_EQ(alerts_.Count(), 2);
  EXPECT_EQ(Config(1).condition_kind, alerts::kConditionVolume);
  EXPECT_EQ(alerts_[1].runtime.fire_state, 1u);  // falls below: armed
  EXPECT_FALSE(Config(1).reset_requested);
  EXPECT_EQ(ListTexts(page_window_, IDC_ALERT_LIST),
            (std::vector<std::string>{"New Alert 1", "Copied"}));

  std::string message;
  Drive(testing_support::RefusedEntrySteps<Step>("Name", IDC_NAME_TEXT, "new alert 1", "Flowtab",
                                                 &message),
        [&] { Click(page_window_, IDC_ALERT_ADD); });
  EXPECT_NE(message.find("is already in use"), std::string::npos) << message;
  EXPECT_EQ(alerts_.Count(), 2);

  // "Enabled" shows at once in the list; "Delete" leaves no selection.
  Click(page_window_, IDC_ALERT_ENABLED);
  EXPECT_EQ(ListTexts(page_window_, IDC_ALERT_LIST)[1], "Copied (disabled)");
  Click(page_window_, IDC_ALERT_DELETE);
  EXPECT_EQ(ListTexts(page_window_, IDC_ALERT_LIST), (std::vector<std::string>{"New Alert 1"}));
  EXPECT_EQ(Page().SelectedAlert(), -1);
  EXPECT_FALSE(Enabled(page_window_, IDC_ALERT_ENABLED));
}

// An amount of 0 (a threshold of 0 bytes, which would fire every second) is
// refused where it is typed; the edit shows the stored amount again.
TEST_F(AlertsPageTest, AnAmountTheAlertCannotUseIsRefusedWhereItIsTyped) {
  SelectItem(page_window_, IDC_ALERT_LIST, 0);
  const std::string shown = ItemText(page_window_, IDC_ALERT_REACH_AMOUNT);
  for (const char* typed : {"0", "5000000000"}) {
    std::string message;
    Drive({{"Flowtab",
            [&](HWND box) {
              message = testing_support::BoxMessage(box);
              Click(box, IDOK);
            }}},
          [&] {
            ::SetDlgItemTextA(page_window_, IDC_ALERT_REACH_AMOUNT, typed);
            ::SendDlgItemMessageA(page_window_, IDC_ALERT_REACH_AMOUNT, EM_SETMODIFY, TRUE, 0);
            Notify(page_window_, IDC_ALERT_REACH_AMOUNT, EN_KILLFOCUS);
          });
    EXPECT_NE(message.find("at least one byte"), std::string::npos) << typed << ": " << message;
    EXPECT_EQ(ItemText(page_window_, IDC_ALERT_REACH_AMOUNT), shown) << typed;
  }
  ::SetFocus(::GetDlgItem(page_window_, IDC_ALERT_LIST));
  ::SendMessageA(page_window_, WM_COMMAND, MAKEWPARAM(app::kPageApply, 0), 0);
  EXPECT_EQ(Config(0).reach_amount, 1.5f);
  EXPECT_GT(Config(0).threshold, 0u);
}

// A window of 75 seconds became 59 in silence; now leaving the edit says what
// may be typed and shows the stored length again.
TEST_F(AlertsPageTest, AWindowLengthOutsideItsRangeIsRefusedWhereItIsTyped) {
  SelectItem(page_window_, IDC_ALERT_LIST, 1);
  const std::string shown = ItemText(page_window_, IDC_ALERT_WINDOW_LENGTH);
  std::string message;
  Drive({{"Flowtab",
          [&](HWND box) {
            message = testing_support::BoxMessage(box);
            Click(box, IDOK);
          }}},
        [&] {
          ::SetDlgItemTextA(page_window_, IDC_ALERT_WINDOW_LENGTH, "75");
          Notify(page_window_, IDC_ALERT_WINDOW_LENGTH, EN_KILLFOCUS);
        });
  EXPECT_NE(message.find("from 1 to 59"), std::string::npos) << message;
  EXPECT_EQ(ItemText(page_window_, IDC_ALERT_WINDOW_LENGTH), shown);
  ::SendMessageA(page_window_, WM_COMMAND, MAKEWPARAM(app::kPageApply, 0), 0);
  EXPECT_EQ(std::to_string(Config(1).window_length), shown);
}

TEST_F(AlertsPageTest, LayoutIsCleanAndAScreenshotShowsIt) {
  SelectItem(page_window_, IDC_ALERT_LIST, 0);
  ExpectCleanLayout(page_window_);
  testing_support::PumpFramework();
  EXPECT_FALSE(testing_support::SaveScreenshot(host_window_, "alerts_page").empty());
}

// ---- Notifications page -----------------------------------------------------

struct Recorded {
  std::vector<std::string> sounds;
  std::vector<std::pair<std::string, std::string>> programs;
  std::vector<alerts::AlertFiring> popups;
};

class NotificationsPageTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    if (HasFatalFailure()) return;
    Notification sound = alerts::DefaultNotification();
    notifications_.Append(sound);

    Notification mail;
    mail.name = "Mail ops";
    mail.enabled = false;
    mail.run_program = true;
    mail.program_path = "C:\\tools\\notify.exe";
    mail.program_parameters = "--loud";
    mail.display_message = true;
    mail.message_text = "Quota reached";
    mail.send_email = true;
    mail.email_to = "ops@example.org";
    mail.smtp_server = "127.0.0.1:1";
    mail.email_subject = "Traffic";
    mail.smtp_authentication = true;
    mail.smtp_login = "alerts@example.org";
    EXPECT_TRUE(alerts::SetSmtpPassword(mail, "s3cret pass"));
    mail.clear_statistics = true;
    notifications_.Append(mail);

    alerts::NotificationActions actions;
    actions.play_sound = [this](const std::string& file) { recorded_.sounds.push_back(file); };
    actions.run_program = [this](const std::string& path, const std::string& parameters) {
      recorded_.programs.emplace_back(path, parameters);
    };
    actions.show_popup = [this](const alerts::AlertFiring& firing) {
      recorded_.popups.push_back(firing);
    };
    page_ = std::make_unique<alerts::NotificationsPage>(notifications_, actions);
    Place(*page_, MAKEINTRESOURCEA(IDD_NOTIFICATIONS_PAGE));
  }
  alerts::NotificationsPage& Page() { return static_cast<alerts::NotificationsPage&>(*page_); }

  Recorded recorded_;
};

TEST_F(NotificationsPageTest, ListsTheNotificationsAndStoresEachBackUnchangedWhenUntouched) {
  EXPECT_EQ(ListTexts(page_window_, IDC_NOTIFICATION_LIST),
            (std::vector<std::string>{"Alert Sound", "Mail ops (disabled)"}));
  // Nothing selected: everything but the list and its buttons is off, the
  // labels and hints of the mail rows too.
  EXPECT_FALSE(Enabled(page_window_, IDC_NOTIFY_PLAY_SOUND));
  EXPECT_FALSE(Enabled(page_window_, IDC_NOTIFY_EMAIL_TO));
  for (HWND child = ::GetWindow(page_window_, GW_CHILD); child;
       child = ::GetWindow(child, GW_HWNDNEXT))
    if (::GetDlgCtrlID(child) == -1) {
      EXPECT_FALSE(::IsWindowEnabled(child));
    }
  std::vector<std::vector<uint8_t>> before;
  for (const Notification& notification : notifications_)
    before.push_back(NotificationImage(notification));
  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 0);
  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 1);
  ::SendMessageA(page_window_, WM_COMMAND, MAKEWPARAM(app::kPageApply, BN_CLICKED), 0);
  SelectItem(page_window_, IDC_NOTIFICATION_LIST, -1);
  for (int i = 0; i < notifications_.Count(); ++i)
    EXPECT_TRUE(NotificationImage(notifications_[i]) == before[i]) << notifications_[i].name;
  EXPECT_FALSE(Page().Changed());
}

TEST_F(NotificationsPageTest, EachActionsControlsFollowItsCheckBox) {
  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 0);
  EXPECT_EQ(ItemText(page_window_, IDC_NOTIFY_SOUND_FILE), "Alert");
  EXPECT_TRUE(Enabled(page_window_, IDC_NOTIFY_SOUND_TEST));
  for (int id : {IDC_NOTIFY_PROGRAM_PATH, IDC_NOTIFY_PROGRAM_TEST, IDC_NOTIFY_MESSAGE_TEXT,
                 IDC_NOTIFY_EMAIL_TEST, IDC_NOTIFY_EMAIL_ADVANCED, IDC_NOTIFY_EMAIL_TO,
                 IDC_NOTIFY_SMTP_SERVER})
    EXPECT_FALSE(Enabled(page_window_, id)) << id;
  Click(page_window_, IDC_NOTIFY_PLAY_SOUND);
  Click(page_window_, IDC_NOTIFY_SEND_EMAIL);
  EXPECT_FALSE(Enabled(page_window_, IDC_NOTIFY_SOUND_BROWSE));
  EXPECT_TRUE(Enabled(page_window_, IDC_NOTIFY_SMTP_SERVER));
  EXPECT_TRUE(Enabled(page_window_, IDC_NOTIFY_EMAIL_ADVANCED));
  EXPECT_TRUE(Enabled(page_window_, IDC_NOTIFY_CLEAR_STATISTICS));
  Click(page_window_, IDC_NOTIFICATION_ENABLED);
  EXPECT_EQ(ListTexts(page_window_, IDC_NOTIFICATION_LIST)[0], "Alert Sound (disabled)");
  EXPECT_FALSE(notifications_[0].play_sound);
  EXPECT_TRUE(notifications_[0].send_email);
}

TEST_F(NotificationsPageTest, TheTestsRunTheActionsWithWhatThePageShows) {
  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 1);
  Type(page_window_, IDC_NOTIFY_PROGRAM_PARAMETERS, "--quiet");
  Click(page_window_, IDC_NOTIFY_PROGRAM_TEST);
  ASSERT_EQ(recorded_.programs.size(), 1u);
  EXPECT_EQ(recorded_.programs[0],
            (std::pair<std::string, std::string>{"C:\\tools\\notify.exe", "--quiet"}));
  EXPECT_EQ(notifications_[1].program_parameters, "--quiet");

  Type(page_window_, IDC_NOTIFY_MESSAGE_TEXT, "Look!");
  Click(page_window_, IDC_NOTIFY_MESSAGE_TEST);
  ASSERT_EQ(recorded_.popups.size(), 1u);
  const alerts::AlertFiring& firing = recorded_.popups[0];
  EXPECT_EQ(firing.notification.message_text, "Look!");
  EXPECT_EQ(firing.notification.name, "Mail ops");
  EXPECT_EQ(firing.time, 0);
  EXPECT_EQ(firing.value, 0u);
  std::vector<uint8_t> zeros(alerts::kAlertRecordBytes, 0);
  EXPECT_TRUE(AlertImage(firing.alert) == zeros);

  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 0);
  Type(page_window_, IDC_NOTIFY_SOUND_FILE, "C:\\sounds\\ding.wav");
  Click(page_window_, IDC_NOTIFY_SOUND_TEST);
  EXPECT_EQ(recorded_.sounds, (std::vector<std::string>{"C:\\sounds\\ding.wav"}));
}

// "Browse..." of the program row fills the edit that last had the focus.
TEST_F(NotificationsPageTest, ProgramBrowseFillsTheEditThatLastHadTheFocus) {
  testing_support::TempDirectory folder;
  const std::string chosen = folder.Child("tool.exe");
  std::ofstream(chosen) << "MZ";
  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 1);
  auto open_step = [&chosen](HWND dialog) {
    // The file name box of the open dialog.
    ::SetDlgItemTextA(dialog, 0x47c, chosen.c_str());
    Click(dialog, IDOK);
  };
  Notify(page_window_, IDC_NOTIFY_PROGRAM_PARAMETERS, EN_SETFOCUS);
  Drive({{"Open", open_step}}, [&] { Click(page_window_, IDC_NOTIFY_PROGRAM_BROWSE); });
  EXPECT_EQ(notifications_[1].program_parameters, chosen);
  EXPECT_EQ(ItemText(page_window_, IDC_NOTIFY_PROGRAM_PARAMETERS), chosen);
  EXPECT_EQ(notifications_[1].program_path, "C:\\tools\\notify.exe");

  Notify(page_window_, IDC_NOTIFY_PROGRAM_PATH, EN_SETFOCUS);
  Drive({{"Open", open_step}}, [&] { Click(page_window_, IDC_NOTIFY_PROGRAM_BROWSE); });
  EXPECT_EQ(notifications_[1].program_path, chosen);
  EXPECT_EQ(ItemText(page_window_, IDC_NOTIFY_PROGRAM_PATH), chosen);
}

TEST_F(NotificationsPageTest, AddStartsFromTheTemplateWithTheAlertSubject) {
  std::string suggested;
  Drive({NameStep(nullptr, &suggested)}, [&] { Click(page_window_, IDC_NOTIFICATION_ADD); });
  EXPECT_EQ(suggested, "New Notification 3");
  ASSERT_EQ(notifications_.Count(), 3);
  Notification expected;
  expected.name = "New Notification 3";
  expected.email_subject = "Flowtab Alert";
  EXPECT_EQ(notifications_[2], expected);
  EXPECT_EQ(Page().SelectedNotification(), 2);

  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 1);
  std::string message;
  Drive(testing_support::RefusedEntrySteps<Step>("Name", IDC_NAME_TEXT, "mail OPS", "Flowtab",
                                                 &message),
        [&] { Click(page_window_, IDC_NOTIFICATION_COPY); });
  EXPECT_NE(message.find("is already in use"), std::string::npos) << message;
  EXPECT_EQ(notifications_.Count(), 3);
  Drive({NameStep("Pager")}, [&] { Click(page_window_, IDC_NOTIFICATION_COPY); });
  ASSERT_EQ(notifications_.Count(), 4);
  EXPECT_EQ(notifications_[3].smtp_password_field, notifications_[1].smtp_password_field);
  Click(page_window_, IDC_NOTIFICATION_DELETE);
  EXPECT_EQ(notifications_.Count(), 3);
  EXPECT_EQ(Page().SelectedNotification(), -1);
}

TEST_F(NotificationsPageTest, LayoutIsCleanAndAScreenshotShowsIt) {
  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 1);
  ExpectCleanLayout(page_window_);
  testing_support::PumpFramework();
  EXPECT_FALSE(testing_support::SaveScreenshot(host_window_, "notifications_page").empty());
}

// ---- The advanced e-mail settings -------------------------------------------

TEST_F(NotificationsPageTest, AdvancedSettingsNeverShowThePasswordAndKeepItWhenUntouched) {
  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 1);
  const auto stored = notifications_[1].smtp_password_field;
  Drive({{"Advanced SMTP Server Options",
          [](HWND dialog) {
            EXPECT_EQ(ItemText(dialog, IDC_EMAIL_SUBJECT), "Traffic");
            EXPECT_EQ(ItemText(dialog, IDC_EMAIL_FROM), "");
            EXPECT_EQ(ItemText(dialog, IDC_SMTP_LOGIN), "alerts@example.org");
            EXPECT_TRUE(::IsDlgButtonChecked(dialog, IDC_SMTP_AUTHENTICATION));
            const std::string shown = ItemText(dialog, IDC_SMTP_PASSWORD);
            EXPECT_FALSE(shown.empty());
            EXPECT_EQ(shown.find("s3cret"), std::string::npos);
            EXPECT_TRUE(::GetWindowLongA(::GetDlgItem(dialog, IDC_SMTP_PASSWORD), GWL_STYLE) &
                        ES_PASSWORD);
            ExpectCleanLayout(dialog);
            EXPECT_FALSE(testing_support::SaveScreenshot(dialog, "email_settings_dialog").empty());
            Type(dialog, IDC_EMAIL_FROM, "flowtab@example.org");
            Click(dialog, IDOK);
          }}},
        [&] { Click(page_window_, IDC_NOTIFY_EMAIL_ADVANCED); });
  EXPECT_EQ(notifications_[1].email_from, "flowtab@example.org");
  EXPECT_EQ(notifications_[1].smtp_password_field, stored);
  EXPECT_EQ(alerts::SmtpPasswordOf(notifications_[1]), "s3cret pass");

  // A new password is stored protected; "Cancel" keeps everything; unchecking
  // authentication turns the login rows off.
  Drive({{"Advanced SMTP Server Options",
          [](HWND dialog) {
            Type(dialog, IDC_SMTP_PASSWORD, "other pass");
            Click(dialog, IDOK);
          }},
         {"Advanced SMTP Server Options",
          [](HWND dialog) {
            Click(dialog, IDC_SMTP_AUTHENTICATION);
            EXPECT_FALSE(Enabled(dialog, IDC_SMTP_LOGIN));
            EXPECT_FALSE(Enabled(dialog, IDC_SMTP_PASSWORD));
            Type(dialog, IDC_EMAIL_SUBJECT, "dropped");
            Click(dialog, IDCANCEL);
          }}},
        [&] {
          Click(page_window_, IDC_NOTIFY_EMAIL_ADVANCED);
          Click(page_window_, IDC_NOTIFY_EMAIL_ADVANCED);
        });
  EXPECT_EQ(alerts::SmtpPasswordOf(notifications_[1]), "other pass");
  EXPECT_FALSE(alerts::HoldsClearPassword(notifications_[1]));
  EXPECT_EQ(notifications_[1].email_subject, "Traffic");
  EXPECT_TRUE(notifications_[1].smtp_authentication);
}

// A password too long for its protected form is refused with a message and the
// dialog stays open; nothing of it lands in the record.
TEST_F(NotificationsPageTest, APasswordThatCannotBeProtectedIsRefused) {
  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 1);
  const auto stored = notifications_[1].smtp_password_field;
  const std::string long_password(200, 'p');
  std::string message;
  Drive({{"Advanced SMTP Server Options",
          [&](HWND dialog) {
            Type(dialog, IDC_SMTP_PASSWORD, long_password.c_str());
            PostClick(dialog, IDOK);
          }},
         MessageStep("Advanced SMTP Server Options", &message),
         {"Advanced SMTP Server Options", [](HWND dialog) { Click(dialog, IDCANCEL); }}},
        [&] { Click(page_window_, IDC_NOTIFY_EMAIL_ADVANCED); });
  EXPECT_EQ(message,
            "The password cannot be stored protected on this system (it may be too long), so it "
            "was not saved.");
  EXPECT_EQ(notifications_[1].smtp_password_field, stored);
}

// ---- The e-mail test against a real server ----------------------------------

// aiosmtpd under the system's Python, on a loopback port of its choosing (or at
// host), in a directory of /tmp that both sides see (Wine's drive Z: is the Unix
// root).
class LoopbackSmtpServer {
 public:
  explicit LoopbackSmtpServer(const std::string& host = "127.0.0.1") {
    unix_dir_ = "/tmp/flowtab-smtp-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(::GetTickCount());
    ::CreateDirectoryA(WindowsPath(unix_dir_).c_str(), nullptr);
    std::string script = __FILE__;
    script = script.substr(0, script.find_last_of("/\\") + 1) + "smtp_test_server.py";
    std::string command = "python3 " + script + " " + unix_dir_ + " " + host;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    started_ = ::CreateProcessA("Z:\\usr\\bin\\python3", command.data(), nullptr, nullptr, FALSE, 0,
                                nullptr, nullptr, &startup, &process) != FALSE;
    if (!started_) return;
    if (process.hThread) ::CloseHandle(process.hThread);
    if (process.hProcess) ::CloseHandle(process.hProcess);
    for (int wait = 0; wait < 300 && port_ == 0; ++wait) {
      std::ifstream file(WindowsPath(unix_dir_ + "/port"));
      if (!(file >> port_)) port_ = 0;
      if (port_ == 0) ::Sleep(50);
    }
  }
  ~LoopbackSmtpServer() {
    // The server ends by itself once it sees this file.
    std::ofstream(WindowsPath(unix_dir_ + "/stop")) << "stop";
  }
  int Port() const { return port_; }
  std::string Mail(int number) const {
    std::ifstream file(WindowsPath(unix_dir_ + "/mail-" + std::to_string(number)),
                       std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  std::string Logins() const {
    std::ifstream file(WindowsPath(unix_dir_ + "/logins"), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  static std::string WindowsPath(std::string unix_path) {
    for (char& c : unix_path)
      if (c == '/') c = '\\';
    return "Z:" + unix_path;
  }
  std::string unix_dir_;
  bool started_ = false;
  int port_ = 0;
};

// A loopback port nobody listens on: bound, then let go.
int ClosedPort() {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  int length = sizeof(address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::closesocket(s);
  return ::ntohs(address.sin_port);
}

TEST_F(NotificationsPageTest, TheEmailTestSendsThroughTheServerAndReportsTheOutcome) {
  WSADATA wsa;
  ASSERT_EQ(::WSAStartup(MAKEWORD(1, 1), &wsa), 0);
  LoopbackSmtpServer server;
  ASSERT_NE(server.Port(), 0) << "aiosmtpd did not start under /usr/bin/python3";

  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 1);
  Type(page_window_, IDC_NOTIFY_SMTP_SERVER,
       ("127.0.0.1:" + std::to_string(server.Port())).c_str());
  std::string message;
  Drive({MessageStep("Send Email", &message)}, [&] { Click(page_window_, IDC_NOTIFY_EMAIL_TEST); });
  EXPECT_EQ(message, "Email sent successfully!");
  const std::string mail = server.Mail(1);
  EXPECT_EQ(mail.rfind("ops@example.org\nops@example.org\n", 0), 0u) << mail;
  EXPECT_NE(mail.find("\r\nSubject: Traffic\r\n"), std::string::npos) << mail;
  EXPECT_NE(mail.find("Alert:\t\r\n"), std::string::npos) << mail;
  // The protected password went out as typed, never stored in clear.
  EXPECT_EQ(server.Logins(), "LOGIN alerts@example.org s3cret pass\n");

  Type(page_window_, IDC_NOTIFY_SMTP_SERVER, ("127.0.0.1:" + std::to_string(ClosedPort())).c_str());
  Drive({MessageStep("Send Email", &message)}, [&] { Click(page_window_, IDC_NOTIFY_EMAIL_TEST); });
  EXPECT_EQ(message, "Can't connect to SMTP server.");

  Type(page_window_, IDC_NOTIFY_SMTP_SERVER, "127.0.0.1:port");
  Drive({MessageStep("Send Email", &message)}, [&] { Click(page_window_, IDC_NOTIFY_EMAIL_TEST); });
  EXPECT_EQ(message,
            "The SMTP server must be a host name or address, optionally followed by a colon and "
            "a port from 1 to 65535 (for example mail.example.org:587).");
  ::WSACleanup();
}

// Run by the test win_mail_elsewhere in a network namespace of its own, where
// FLOWTAB_TEST_OTHER_ADDRESS is an address of this computer that is not a
// loopback one: the server there offers AUTH in clear, so the Test sends no
// password and says why; without a login the mail goes.
TEST_F(NotificationsPageTest, TheEmailTestTellsOfNoEncryptionForThePassword) {
  const char* other = std::getenv("FLOWTAB_TEST_OTHER_ADDRESS");
  if (!other || !*other) GTEST_SKIP() << "needs a namespace with another address";
  WSADATA wsa;
  ASSERT_EQ(::WSAStartup(MAKEWORD(1, 1), &wsa), 0);
  LoopbackSmtpServer server(other);
  ASSERT_NE(server.Port(), 0) << "aiosmtpd did not start at " << other;
  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 1);
  Type(page_window_, IDC_NOTIFY_SMTP_SERVER,
       (std::string(other) + ":" + std::to_string(server.Port())).c_str());
  std::string message;
  Drive({MessageStep("Send Email", &message)}, [&] { Click(page_window_, IDC_NOTIFY_EMAIL_TEST); });
  EXPECT_EQ(message, "The SMTP server offers no encryption, so the password was not sent.");
  EXPECT_EQ(server.Logins(), "");
  EXPECT_EQ(server.Mail(1), "");

  notifications_[1].smtp_authentication = false;
  Drive({MessageStep("Send Email", &message)}, [&] { Click(page_window_, IDC_NOTIFY_EMAIL_TEST); });
  EXPECT_EQ(message, "Email sent successfully!");
  EXPECT_EQ(server.Mail(1).rfind("ops@example.org\nops@example.org\n", 0), 0u);
  ::WSACleanup();
}

// A server on a loopback port that greets with "220 " and then one byte a
// second, never ending the line: the silence limit never runs out.
class TricklingServer {
 public:
  TricklingServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener_, 1);
    int length = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ::ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TricklingServer() {
    stop_ = true;
    ::closesocket(listener_);
    thread_.join();
  }
  int Port() const { return port_; }
  // Whether the client closed its side (or the connection broke).
  bool ClientGone() const { return client_gone_; }

 private:
  void Serve() {
    SOCKET connection = ::accept(listener_, nullptr, nullptr);
    if (connection == INVALID_SOCKET) return;
    ::send(connection, "220 ", 4, 0);
    while (!stop_ && !client_gone_) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(connection, &readable);
      timeval second{1, 0};
      if (::select(0, &readable, nullptr, nullptr, &second) > 0) {
        char block[512];
        if (::recv(connection, block, sizeof(block), 0) <= 0) client_gone_ = true;
      } else if (::send(connection, "x", 1, 0) != 1) {
        client_gone_ = true;
      }
    }
    ::closesocket(connection);
  }
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> client_gone_{false};
};

bool SendEmailBoxOpen() {
  return ::FindWindowA("#32770", "Send Email") != nullptr;
}

TEST_F(NotificationsPageTest, TheEmailTestRunsBesideThePageAndEndsAtTheWholeMailDeadline) {
  WSADATA wsa;
  ASSERT_EQ(::WSAStartup(MAKEWORD(1, 1), &wsa), 0);
  TricklingServer server;
  // The deadline is the page's to set: four seconds here, two minutes in the program.
  mail::MailLimits limits;
  limits.silence_ms = 3000;
  limits.whole_ms = 4000;
  page_ = std::make_unique<alerts::NotificationsPage>(notifications_, alerts::NotificationActions{},
                                                      limits);
  Place(*page_, MAKEINTRESOURCEA(IDD_NOTIFICATIONS_PAGE));
  SelectItem(page_window_, IDC_NOTIFICATION_LIST, 1);
  Type(page_window_, IDC_NOTIFY_SMTP_SERVER,
       ("127.0.0.1:" + std::to_string(server.Port())).c_str());

  std::string message;
  DWORD clicked = 0, returned = 0;
  bool sending_shown = false, page_answered = false, foreign_post_ignored = false;
  Drive({MessageStep("Send Email", &message)}, [&] {
    clicked = ::GetTickCount();
    Click(page_window_, IDC_NOTIFY_EMAIL_TEST);
    returned = ::GetTickCount();
    sending_shown = ItemText(page_window_, IDC_NOTIFY_EMAIL_TEST) == "Sending..." &&
                    !Enabled(page_window_, IDC_NOTIFY_EMAIL_TEST);
    // The page goes on: another notification is shown, and back again.
    SelectItem(page_window_, IDC_NOTIFICATION_LIST, 0);
    page_answered = ItemText(page_window_, IDC_NOTIFY_SOUND_FILE) == "Alert";
    SelectItem(page_window_, IDC_NOTIFICATION_LIST, 1);
    // Another program posting the page's wake-up finds no outcome.
    ::PostMessageA(page_window_, alerts::kMsgMailTestDone, 0, 0);
    testing_support::PumpFramework(3, 10);
    foreign_post_ignored = Page().MailTestRunning() && !SendEmailBoxOpen();
  });
  EXPECT_LT(returned - clicked, 1000u) << "the click waited for the mail";
  EXPECT_TRUE(sending_shown);
  EXPECT_TRUE(page_answered);
  EXPECT_TRUE(foreign_post_ignored);
  EXPECT_EQ(message, "The SMTP server did not finish the email within 2 minutes.");
  EXPECT_GE(::GetTickCount() - clicked, 3900u);
  EXPECT_EQ(ItemText(page_window_, IDC_NOTIFY_EMAIL_TEST), "Test");
  EXPECT_TRUE(Enabled(page_window_, IDC_NOTIFY_EMAIL_TEST));
  EXPECT_FALSE(Page().MailTestRunning());
  ::WSACleanup();
}

TEST_F(NotificationsPageTest, ClosingThePageWhileTheEmailTestRunsCancelsIt) {
  WSADATA wsa;
  ASSERT_EQ(::WSAStartup(MAKEWORD(1, 1), &wsa), 0);
  {
    TricklingServer server;
    SelectItem(page_window_, IDC_NOTIFICATION_LIST, 1);
    Type(page_window_, IDC_NOTIFY_SMTP_SERVER,
         ("127.0.0.1:" + std::to_string(server.Port())).c_str());
    Click(page_window_, IDC_NOTIFY_EMAIL_TEST);
    ASSERT_TRUE(Page().MailTestRunning());
    testing_support::PumpFramework(5, 20);  // the thread connects
    page_.reset();
    // The thread gives up at its next wait and closes the connection, long
    // before the silence limit or the deadline.
    const DWORD start = ::GetTickCount();
    while (!server.ClientGone() && ::GetTickCount() - start < 10000)
      testing_support::PumpFramework(1, 20);
    EXPECT_TRUE(server.ClientGone());
    EXPECT_LT(::GetTickCount() - start, 5000u);
    testing_support::PumpFramework(10, 20);
    EXPECT_FALSE(SendEmailBoxOpen()) << "a box for a page that is gone";
  }
  ::WSACleanup();
}

}  // namespace
