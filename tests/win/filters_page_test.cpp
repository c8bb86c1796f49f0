// The Filters page under Wine, driven as a user drives it: a page made from its
// template inside a stand-in main dialog, over a working copy of Filters. The
// modal editors it opens are worked by a thread timer that fills them in and
// presses their buttons when they appear.
#include "filters/filters_page.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/page_messages.h"
#include "filters/add_filters_dialog.h"
#include "filters/filter_name_dialog.h"
#include "filters/filters_ids.h"
#include "framework/dialog_base.h"
#include "framework/dialog_template.h"
#include "layout_check.h"
#include "modal_driver.h"
#include "win_test_support.h"

namespace {

using namespace filters;
using Octets = std::array<uint8_t, 4>;

// ---- Driving controls -------------------------------------------------------

void Click(HWND dialog, int id) {
  ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// An edit control reports its new text to the dialog with EN_CHANGE, so the page sees this as it
// would see typing.
void SetText(HWND dialog, int id, const char* text) {
  ::SetDlgItemTextA(dialog, id, text);
}

using testing_support::ItemText;
using testing_support::ListTexts;
using testing_support::Notify;

// Selects only the given items of the page's Filter list, as a click would.
void SelectFilters(HWND page, std::initializer_list<int> items) {
  // The list allows several selected items, so the old selection is cleared with index -1 first.
  // The page is told once, at the end, and reads only the finished selection; an empty item list
  // therefore means that nothing is selected.
  HWND list = ::GetDlgItem(page, IDC_FILTER_LIST);
  ::SendMessageA(list, LB_SETSEL, FALSE, -1);
  for (int item : items) ::SendMessageA(list, LB_SETSEL, TRUE, item);
  Notify(page, IDC_FILTER_LIST, LBN_SELCHANGE);
}

// The rule lists hold a single selection, hence LB_SETCURSEL here and not the LB_SETSEL used for
// the Filter list.
void SelectRule(HWND page, int list_id, int item) {
  ::SendDlgItemMessageA(page, list_id, LB_SETCURSEL, item, 0);
  Notify(page, list_id, LBN_SELCHANGE);
}

// Switches a tab control as a click on the tab does: select, then tell the parent.
void ChooseTab(HWND parent, int tabs_id, int tab) {
  // TCM_SETCURSEL moves the tab without any notification, so the parent would go on showing the
  // old tab's contents if the notice below were left out.
  HWND tabs = ::GetDlgItem(parent, tabs_id);
  ::SendMessageA(tabs, TCM_SETCURSEL, tab, 0);
  NMHDR notice{tabs, static_cast<UINT_PTR>(tabs_id), static_cast<UINT>(TCN_SELCHANGE)};
  ::SendMessageA(parent, WM_NOTIFY, tabs_id, reinterpret_cast<LPARAM>(&notice));
}

void ChooseCombo(HWND dialog, int id, int index) {
  ::SendDlgItemMessageA(dialog, id, CB_SETCURSEL, index, 0);
  Notify(dialog, id, CBN_SELCHANGE);
}

// ---- Working modal dialogs --------------------------------------------------

using testing_support::ModalDriver;
using testing_support::Step;

void PressOk(HWND dialog) {
  Click(dialog, IDOK);
}

void PressCancel(HWND dialog) {
  Click(dialog, IDCANCEL);
}

Step NameStep(const char* typed, std::string* suggested = nullptr, bool ok = true,
              const char* screenshot = nullptr) {
  // The step keeps copies of the pointers, not of the texts, so whatever they point to must last
  // until the dialog has been worked. A temporary string's c_str() passed inside the Drive call is
  // good enough, as it lives to the end of that statement.
  return {"Name", [=](HWND dialog) {
            // Noted before anything is typed, since typing replaces the suggestion. With typed
            // null the suggestion stays in the field and is what OK takes.
            if (suggested) *suggested = ItemText(dialog, IDC_NAME_TEXT);
            if (screenshot) {
              testing_support::SaveScreenshot(dialog, screenshot);
              testing_support::ExpectCleanLayout(dialog);
            }
            if (typed) SetText(dialog, IDC_NAME_TEXT, typed);
            ok ? PressOk(dialog) : PressCancel(dialog);
          }};
}

// The program's message box: its text into *text, then OK.
Step MessageStep(std::string* text, const char* screenshot = nullptr) {
  return {"Flowtab", [text, screenshot](HWND box) {
            if (screenshot) testing_support::SaveScreenshot(box, screenshot);
            for (HWND child = ::GetWindow(box, GW_CHILD); child;
                 child = ::GetWindow(child, GW_HWNDNEXT)) {
              char line[512] = {};
              ::GetWindowTextA(child, line, sizeof(line));
              if (std::string(line).size() > text->size()) *text = line;
            }
            Click(box, IDOK);
          }};
}

// Presses OK by a posted click, so that a message box it brings runs after the
// step that pressed it has ended.
void PostOk(HWND dialog) {
  ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// The port editor's page of the given kind.
HWND PortPage(HWND dialog, bool advanced) {
  // Both pages are child dialogs of the editor, so they are found by the dialog class and told
  // apart by one control: only the advanced page has a destination port choice. Null means that no
  // page of that kind exists.
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    char name[16] = {};
    ::GetClassNameA(child, name, sizeof(name));
    if (std::string(name) != "#32770") continue;
    if ((::GetDlgItem(child, IDC_DEST_PORT_ANY) != nullptr) == advanced) return child;
  }
  return nullptr;
}

// ---- The stand-in main dialog -----------------------------------------------

class HostDialog : public framework::DialogBase {};

framework::DialogTemplate HostTemplate() {
  framework::DialogTemplate t(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, 10, 10, 334, 356,
                              "MS Shell Dlg", 8);
  // The list is never visible; it stands for the list of a caller of the Add Filters dialog. It
  // has no sort style, so names stay in the order they were added, which the tests on that dialog
  // compare.
  t.AddControl(9001, 0x0083 /* list box */, "", WS_CHILD | LBS_NOTIFY, 0, 0, 60, 40);
  return t;
}

Filter FilterNamed(const char* name, bool selected = false) {
  Filter filter = NewFilterTemplate(name);
  filter.config.selected_filters = selected ? 1 : 0;
  return filter;
}

// Each test gets a fresh working copy, a host window and a page inside it. The page works directly
// on edited_, so tests can read a user action's effect there at once, but after writing to it
// themselves they must send a refresh for the controls to follow.
class FiltersPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing_support::StartApplication(), 0);
    // The tests rely on this order: index 0 is "LAN" and index 1 is "Internet", the Filter the
    // page shows at first.
    edited_.Append(DefaultLanFilter());       // not selected on the page
    edited_.Append(DefaultInternetFilter());  // selected
    framework::DialogTemplate t = HostTemplate();
    host_window_ = host_.Create(::GetModuleHandleA(nullptr), t.Get(), nullptr);
    ASSERT_NE(host_window_, nullptr);
    ::SetWindowTextA(host_window_, "Filters page test");
    MakePage();
  }
  // The page goes first because its window is a child of the host and would be destroyed along
  // with it.
  void TearDown() override {
    page_.reset();
    host_.End(0);
    testing_support::PumpFramework(1, 0);
  }
  // Also called in the middle of a test, after page_.reset(), to put a second page into the same
  // host.
  void MakePage() {
    page_ = std::make_unique<FiltersPage>(edited_);
    page_window_ = page_->CreatePage(host_window_);
    ASSERT_NE(page_window_, nullptr);
    // The main dialog puts its pages at the tab control's origin.
    ::SetWindowPos(page_window_, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SendMessageA(page_window_, app::kMsgRefreshPages, 0, 0);
  }
  FilterConfig& Config(int index) { return edited_[index].config; }
  // Runs the user's action while the driver works the dialogs it opens.
  void Drive(std::vector<Step> steps, const std::function<void()>& action) {
    // The driver has to exist before the action runs: the click that opens a modal dialog does not
    // return until that dialog has been closed.
    ModalDriver driver(std::move(steps));
    action();
    // Both directions are checked, a dialog that never came and one that was not expected. An
    // empty list of steps thus states that the action opens no dialog at all.
    EXPECT_TRUE(driver.AllDone()) << "a dialog expected did not appear";
    EXPECT_TRUE(driver.Unexpected().empty())
        << "unexpected dialog: " << (driver.Unexpected().empty() ? "" : driver.Unexpected()[0]);
  }

  // Declared before the page so that the Filters are destroyed after it, as the page refers to
  // them.
  base::GrowableArray<Filter> edited_;
  HostDialog host_;
  HWND host_window_ = nullptr;
  std::unique_ptr<FiltersPage> page_;
  HWND page_window_ = nullptr;
};

// ---- Filters: list, Add, Copy, Delete, names ----------------------------------

TEST_F(FiltersPageTest, ListShowsTheFiltersAndTheirSelection) {
  // Written past the page, so the list shows the suffix only after the refresh that follows.
  Config(0).enabled = 0;
  ::SendMessageA(page_window_, app::kMsgRefreshPages, 0, 0);
  EXPECT_EQ(ListTexts(page_window_, IDC_FILTER_LIST),
            (std::vector<std::string>{"LAN (disabled)", "Internet"}));
  EXPECT_EQ(page_->SelectedFilter(), 1);
  EXPECT_EQ(::SendDlgItemMessageA(page_window_, IDC_FILTER_LIST, LB_GETSEL, 1, 0), 1);

  // "Enabled" changes the suffix at once.
  Click(page_window_, IDC_FILTER_ENABLED);
  // The Filter was enabled, so one click clears the flag. The change reaches the working copy
  // without OK or Apply.
  EXPECT_EQ(Config(1).enabled, 0);
  EXPECT_EQ(ListTexts(page_window_, IDC_FILTER_LIST)[1], "Internet (disabled)");

  // The selection flags follow the list; the first selected item is shown.
  SelectFilters(page_window_, {0, 1});
  EXPECT_EQ(Config(0).selected_filters, 1);
  EXPECT_EQ(page_->SelectedFilter(), 0);
  // Item 0 is shown now, and it was disabled at the start of this test, so its box is clear.
  EXPECT_FALSE(::SendDlgItemMessageA(page_window_, IDC_FILTER_ENABLED, BM_GETCHECK, 0, 0));

  // Without a selection only the list and its three buttons can be used.
  SelectFilters(page_window_, {});
  EXPECT_EQ(page_->SelectedFilter(), -1);
  EXPECT_EQ(Config(0).selected_filters + Config(1).selected_filters, 0);
  for (int id : {IDC_FILTER_LIST, IDC_FILTER_ADD, IDC_FILTER_COPY, IDC_FILTER_DELETE})
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page_window_, id))) << id;
  for (int id : {IDC_FILTER_ENABLED, IDC_RULE_TABS, IDC_INCLUDE_ADD, IDC_EXCLUDE_REMOVE,
                 IDC_DAY_SUNDAY, IDC_ACTIVE_TO, IDC_TIME_MODE, IDC_YEAR_START})
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page_window_, id))) << id;
  EXPECT_EQ(ListTexts(page_window_, IDC_INCLUDE_LIST).size(), 0u);
  Click(page_window_, IDC_FILTER_DELETE);  // nothing to delete
  EXPECT_EQ(edited_.Count(), 2);

  // The page answers the main dialog's refresh from the working copy.
  edited_.Append(FilterNamed("Extra", true));
  ::SendMessageA(page_window_, app::kMsgRefreshPages, 0, 0);
  EXPECT_EQ(ListTexts(page_window_, IDC_FILTER_LIST).size(), 3u);
  // The selection comes back from the flags in the records: both older Filters were cleared above,
  // which leaves only the new one at index 2.
  EXPECT_EQ(page_->SelectedFilter(), 2);
}

TEST_F(FiltersPageTest, AddCancelledStillUsesUpTheNumberAndCopyMakesANewTrafficClass) {
  EXPECT_EQ(page_->NextNameNumber(), 3);
  std::string suggested;
  Drive({NameStep(nullptr, &suggested, false, "filters_name")},
        [&] { Click(page_window_, IDC_FILTER_ADD); });
  EXPECT_EQ(suggested, "New Filter 3");
  EXPECT_EQ(edited_.Count(), 2);
  EXPECT_EQ(page_->NextNameNumber(), 4);

  // Copy the selected "Internet", which has counted and has a rule of its own.
  Filter& internet = edited_[1];
  internet.config.source_include.Add(MakeRangeRule({10, 0, 0, 1}, {10, 0, 0, 9}));
  internet.config.active_days[0] = 0;
  internet.config.week_start_day = 6;
  internet.shared->hour_counter.Store({500, 700});
  internet.stopwatch_snapshot = {1, 2};
  internet.period_totals[0] = {3, 4};
  ::SendMessageA(page_window_, app::kMsgRefreshPages, 0, 0);
  Drive({NameStep(nullptr, &suggested)}, [&] { Click(page_window_, IDC_FILTER_COPY); });
  EXPECT_EQ(suggested, "New Filter 4");
  ASSERT_EQ(edited_.Count(), 3);
  const Filter& copy = edited_[2];
  EXPECT_EQ(copy.config.name, "New Filter 4");
  FilterConfig renamed = copy.config;
  renamed.name = "Internet";
  renamed.selected_filters = 0;  // only the copy is selected now
  EXPECT_EQ(renamed, edited_[1].config) << "rules and settings identical";
  EXPECT_EQ(copy.HourCounter(), base::TrafficCounter{});
  EXPECT_EQ(copy.stopwatch_snapshot, base::TrafficCounter{});
  EXPECT_EQ(copy.period_totals[0], base::TrafficCounter{});
  EXPECT_NE(copy.shared, edited_[1].shared) << "counters of its own";
  EXPECT_EQ(edited_[1].HourCounter(), (base::TrafficCounter{500, 700}));
  EXPECT_EQ(page_->NextNameNumber(), 5);

  // Add starts from the template.
  Drive({NameStep("Web")}, [&] { Click(page_window_, IDC_FILTER_ADD); });
  ASSERT_EQ(edited_.Count(), 4);
  EXPECT_EQ(edited_[3].config.name, "Web");
  FilterConfig expected = NewFilterTemplate("Web").config;
  EXPECT_EQ(edited_[3].config, expected);

  // Delete removes the shown Filter and leaves nothing selected.
  SelectFilters(page_window_, {3});
  Click(page_window_, IDC_FILTER_DELETE);
  EXPECT_EQ(edited_.Count(), 3);
  EXPECT_EQ(page_->SelectedFilter(), -1);
  EXPECT_EQ(::SendDlgItemMessageA(page_window_, IDC_FILTER_LIST, LB_GETSELCOUNT, 0, 0), 0);
}

TEST_F(FiltersPageTest, NamesAreCleanedAndEmptyNamesAddNothing) {
  struct Case {
    const char* typed;
    const char* added;  // null: nothing is added
  } cases[] = {
      {"a:b*c?d\"e<f>g|h/i\\j", "a_b_c_d_e_f_g_h_i_j"}, {"", nullptr},  // an empty name cancels
  };
  int number = page_->NextNameNumber();
  for (const Case& c : cases) {
    const int before = edited_.Count();
    Drive({NameStep(c.typed)}, [&] { Click(page_window_, IDC_FILTER_ADD); });
    EXPECT_EQ(page_->NextNameNumber(), ++number) << c.typed;
    if (!c.added) {
      EXPECT_EQ(edited_.Count(), before) << c.typed;
      continue;
    }
    ASSERT_EQ(edited_.Count(), before + 1) << c.typed;
    EXPECT_EQ(edited_[before].config.name, c.added);
  }
}

// A name no file can have, one whose files would not fit the data folder and
// one already taken are each refused with a message saying why, and the name
// dialog stays for another try; the longest name that fits is taken.
TEST_F(FiltersPageTest, NamesThatCannotBeSavedOrAreTakenAreRefusedWithAReason) {
  const int longest = FilterNameDialog::LongestName();
  ASSERT_GT(longest, 8);
  ASSERT_LT(longest, 259);  // the test's data folder leaves less than a whole path
  struct Case {
    std::string typed;
    std::string said;
  } cases[] = {
      {"NUL", "cannot be used as a name"},
      {"lan", "\"lan\" is already in use"},  // "LAN" exists: names differ in more than case
      {std::string(longest + 1, 'x'), "at most " + std::to_string(longest) + " characters long"},
  };
  for (const Case& c : cases) {
    const int before = edited_.Count();
    std::string message;
    Drive(testing_support::RefusedEntrySteps("Name", IDC_NAME_TEXT, c.typed, "Flowtab", &message),
          [&] { Click(page_window_, IDC_FILTER_ADD); });
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    EXPECT_EQ(edited_.Count(), before) << c.typed;
  }
  Drive({NameStep(std::string(longest, 'x').c_str())},
        [&] { Click(page_window_, IDC_FILTER_ADD); });
  EXPECT_EQ(edited_[edited_.Count() - 1].config.name, std::string(longest, 'x'));
}

// Following the README's first steps: Add... "Web" while Internet is selected;
// only Web is selected afterwards and its controls are the ones shown.
TEST_F(FiltersPageTest, AfterAddOrCopyOnlyTheNewFilterIsSelectedAndShown) {
  Config(1).active_days[0] = 0;  // Internet: not on Sundays
  SelectFilters(page_window_, {0, 1});
  for (int copy : {0, 1}) {
    Drive({NameStep(copy ? "Web copy" : "Web")},
          [&] { Click(page_window_, copy ? IDC_FILTER_COPY : IDC_FILTER_ADD); });
    const int added = edited_.Count() - 1;
    EXPECT_EQ(page_->SelectedFilter(), added) << copy;
    EXPECT_EQ(::SendDlgItemMessageA(page_window_, IDC_FILTER_LIST, LB_GETSELCOUNT, 0, 0), 1);
    EXPECT_EQ(::SendDlgItemMessageA(page_window_, IDC_FILTER_LIST, LB_GETSEL, added, 0), 1);
    for (int i = 0; i < added; ++i) EXPECT_EQ(Config(i).selected_filters, 0) << i;
    // The controls show the new Filter, and an edit goes to it only.
    const bool sunday = ::IsDlgButtonChecked(page_window_, IDC_DAY_SUNDAY) == BST_CHECKED;
    EXPECT_EQ(sunday, Config(added).active_days[0] != 0) << copy;
    std::vector<uint8_t> others;
    for (int i = 0; i < added; ++i) others.push_back(Config(i).active_days[0]);
    Click(page_window_, IDC_DAY_SUNDAY);
    Click(page_window_, IDC_FILTER_ENABLED);  // stores the controls
    EXPECT_EQ(Config(added).active_days[0] != 0, !sunday) << copy;
    for (int i = 0; i < added; ++i) EXPECT_EQ(Config(i).active_days[0], others[i]) << i;
  }
}

// ---- Rule lists ---------------------------------------------------------------

TEST_F(FiltersPageTest, IncludeListTakesSixteenRulesAndRemovalShiftsAndZeroes) {
  // The tab decides which pair of rule lists the page shows and edits: 0 is source addresses, 1
  // destination addresses, 2 protocols and 3 ports.
  ChooseTab(page_window_, IDC_RULE_TABS, 0);
  FilterConfig& config = Config(1);
  // Fills the list up to 15 directly, which leaves exactly one free slot for the editor to take.
  while (config.source_include.count < kMaxRules - 1)
    config.source_include.Add(MakeAddressRule(kAddressThisComputer));
  ::SendMessageA(page_window_, app::kMsgRefreshPages, 0, 0);

  // The 16th rule is added through the editor; a 17th opens nothing.
  Drive({{"Address Definition",
          [](HWND d) {
            Click(d, IDC_ADDRESS_LOCAL);
            PressOk(d);
          }}},
        [&] { Click(page_window_, IDC_INCLUDE_ADD); });
  EXPECT_EQ(config.source_include.count, kMaxRules);
  EXPECT_EQ(config.source_include.rules[15].kind, kAddressLocalNetwork);
  // No steps are given, so the test fails if the editor opens for a 17th rule.
  Drive({}, [&] { Click(page_window_, IDC_INCLUDE_ADD); });
  EXPECT_EQ(config.source_include.count, kMaxRules);
  EXPECT_EQ(ListTexts(page_window_, IDC_INCLUDE_LIST).size(), 16u);

  // Three rules; the first goes.
  const AddressRule a = MakeRangeRule({10, 0, 0, 1}, {10, 0, 0, 2});
  const AddressRule b = MakeHostOrMaskRule("192.168.*.*");
  const AddressRule c = MakeMacRule({1, 2, 3, 4, 5, 6});
  // Emptied first so that the slots used below are known: a, b and c take 0, 1 and 2.
  config.destination_exclude = {};
  for (const AddressRule& rule : {a, b, c}) config.destination_exclude.Add(rule);
  ChooseTab(page_window_, IDC_RULE_TABS, 1);
  EXPECT_EQ(ListTexts(page_window_, IDC_EXCLUDE_LIST),
            (std::vector<std::string>{"10.0.0.1 TO 10.0.0.2", "192.168.*.*", "01-02-03-04-05-06"}));
  Click(page_window_, IDC_EXCLUDE_REMOVE);  // no rule selected: nothing happens
  EXPECT_EQ(config.destination_exclude.count, 3);
  SelectRule(page_window_, IDC_EXCLUDE_LIST, 0);
  Click(page_window_, IDC_EXCLUDE_REMOVE);
  EXPECT_EQ(config.destination_exclude.count, 2);
  // The rules behind the removed one move up a slot: b from 1 to 0 and c from 2 to 1. The slot
  // left over at the end must be blank, not a second c.
  EXPECT_EQ(config.destination_exclude.rules[0], b);
  EXPECT_EQ(config.destination_exclude.rules[1], c);
  EXPECT_EQ(config.destination_exclude.rules[2], AddressRule{});
  // The encoded record is checked too, because it has room for every slot whatever the count says;
  // a leftover rule behind the count would be written out with it.
  uint8_t image[kFilterRecordBytes];
  EncodeFilter(edited_[1], image);
  // Two whole rules lie before the third slot, hence the start of the list plus 2 * kRuleBytes.
  const int third_slot = 3794 + 2 * kRuleBytes;  // destination exclude rules, slot 3
  EXPECT_EQ(std::vector<uint8_t>(image + third_slot, image + third_slot + kRuleBytes),
            std::vector<uint8_t>(kRuleBytes, 0));
  EXPECT_EQ(ListTexts(page_window_, IDC_EXCLUDE_LIST),
            (std::vector<std::string>{"192.168.*.*", "01-02-03-04-05-06"}));
}

// The chosen tab belongs to the class, not to one page, so it outlives the page that is destroyed
// here and the next page opens on it.
TEST_F(FiltersPageTest, TheRuleTabIsKeptForPagesMadeLater) {
  ChooseTab(page_window_, IDC_RULE_TABS, 2);
  EXPECT_EQ(FiltersPage::SelectedTab(), 2);
  EXPECT_EQ(ListTexts(page_window_, IDC_INCLUDE_LIST), std::vector<std::string>{"ALL"});
  page_.reset();
  MakePage();
  EXPECT_EQ(::SendDlgItemMessageA(page_window_, IDC_RULE_TABS, TCM_GETCURSEL, 0, 0), 2);
  // Put back to the first tab, since the remembered one would carry over into later tests as well.
  ChooseTab(page_window_, IDC_RULE_TABS, 0);
}

// ---- The editors --------------------------------------------------------------

TEST_F(FiltersPageTest, AddressEditorReadsRangesHostsAndMacAddresses) {
  ChooseTab(page_window_, IDC_RULE_TABS, 0);
  FilterConfig& config = Config(1);
  Drive({{"Address Definition",
          [](HWND d) {
            // An edit is usable only while its own choice is checked.
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d, IDC_RANGE_FIRST)));
            Click(d, IDC_ADDRESS_RANGE);
            EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(d, IDC_RANGE_FIRST)));
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d, IDC_HOST_TEXT)));
            SetText(d, IDC_RANGE_FIRST, "  10.0.0.1 ");
            SetText(d, IDC_RANGE_LAST, "\"10.0.0.9\"");
            testing_support::SaveScreenshot(d, "filters_address_rule");
            testing_support::ExpectCleanLayout(d);
            PressOk(d);
          }}},
        [&] { Click(page_window_, IDC_INCLUDE_ADD); });
  ASSERT_EQ(config.source_include.count, 2);
  AddressRule& rule = config.source_include.rules[1];
  EXPECT_EQ(rule, MakeRangeRule({10, 0, 0, 1}, {10, 0, 0, 9}));
  EXPECT_EQ(ListTexts(page_window_, IDC_INCLUDE_LIST)[1], "10.0.0.1 TO 10.0.0.9");

  // A double-click opens the rule as it is; Cancel leaves it so.
  std::string shown_first;
  Drive({{"Address Definition",
          [&](HWND d) {
            shown_first = ItemText(d, IDC_RANGE_FIRST);
            EXPECT_EQ(::SendDlgItemMessageA(d, IDC_ADDRESS_RANGE, BM_GETCHECK, 0, 0), BST_CHECKED);
            Click(d, IDC_ADDRESS_ALL);
            PressCancel(d);
          }}},
        [&] {
          SelectRule(page_window_, IDC_INCLUDE_LIST, 1);
          Notify(page_window_, IDC_INCLUDE_LIST, LBN_DBLCLK);
        });
  EXPECT_EQ(shown_first, "10.0.0.1");
  EXPECT_EQ(rule.kind, kAddressRange);

  // A MAC address: an empty or unreadable field is refused with a message, and the
  // editor stays until every field holds a byte.
  std::vector<std::string> mac_messages;
  const auto refused = [&](HWND box) {
    mac_messages.push_back(testing_support::BoxMessage(box));
    PressOk(box);
  };
  const int mac_ids[6] = {IDC_MAC_1, IDC_MAC_2, IDC_MAC_3, IDC_MAC_4, IDC_MAC_5, IDC_MAC_6};
  Drive({{"Address Definition",
          [&](HWND d) {
            Click(d, IDC_ADDRESS_MAC);
            const char* fields[6] = {"0a", "1B", "", "zz", "ff", "7"};
            for (int i = 0; i < 6; ++i) SetText(d, mac_ids[i], fields[i]);
            ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          }},
         {"Flowtab", refused},
         {"Address Definition",
          [&](HWND d) {
            SetText(d, IDC_MAC_3, "00");
            ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          }},
         {"Flowtab", refused},
         {"Address Definition",
          [&](HWND d) {
            EXPECT_EQ(ItemText(d, IDC_MAC_3), "00");  // the editor kept what was typed
            SetText(d, IDC_MAC_4, "c");
            PressOk(d);
          }}},
        [&] {
          SelectRule(page_window_, IDC_INCLUDE_LIST, 1);
          Notify(page_window_, IDC_INCLUDE_LIST, LBN_DBLCLK);
        });
  ASSERT_EQ(mac_messages.size(), 2u);
  for (const std::string& message : mac_messages)
    EXPECT_NE(message.find("hexadecimal number from 00 to FF"), std::string::npos) << message;
  EXPECT_EQ(rule.kind, kAddressMac);
  EXPECT_EQ(rule.first, (Octets{0x0A, 0x1B, 0x00, 0x0C}));
  EXPECT_EQ(rule.second, (Octets{0xFF, 0x07, 0xFF, 0xFF}));
  EXPECT_EQ(ListTexts(page_window_, IDC_INCLUDE_LIST)[1], "0A-1B-00-0C-FF-07");

  // A mask with blanks: cleaned, then its address and mask derived at once.
  Drive({{"Address Definition",
          [](HWND d) {
            EXPECT_EQ(ItemText(d, IDC_MAC_5), "FF");
            Click(d, IDC_ADDRESS_HOST);
            SetText(d, IDC_HOST_TEXT, " 192.168.*.* ");
            PressOk(d);
          }}},
        [&] {
          SelectRule(page_window_, IDC_INCLUDE_LIST, 1);
          Notify(page_window_, IDC_INCLUDE_LIST, LBN_DBLCLK);
        });
  EXPECT_EQ(rule.kind, kAddressHostOrMask);
  EXPECT_EQ(rule.text, "192.168.*.*");
  EXPECT_EQ(rule.first, (Octets{192, 168, 0, 0}));
  EXPECT_EQ(rule.second, (Octets{255, 255, 0, 0}));
}

TEST_F(FiltersPageTest, AddressEditorTakesIpv6TextAndRefusesWhatIsNoAddress) {
  ChooseTab(page_window_, IDC_RULE_TABS, 0);
  FilterConfig& config = Config(1);
  const int before = config.source_include.count;
  std::string message;
  // Text that is neither a name nor an address: said so, and the editor stays.
  Drive({{"Address Definition",
          [](HWND d) {
            Click(d, IDC_ADDRESS_HOST);
            SetText(d, IDC_HOST_TEXT, "2001:db8::g/48");
            ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          }},
         {"Flowtab",
          [&](HWND box) {
            for (HWND child = ::GetWindow(box, GW_CHILD); child;
                 child = ::GetWindow(child, GW_HWNDNEXT)) {
              char text[512] = {};
              ::GetWindowTextA(child, text, sizeof(text));
              if (std::string(text).find("2001:db8::g/48") != std::string::npos) message = text;
            }
            PressOk(box);
          }},
         {"Address Definition",
          [](HWND d) {
            EXPECT_EQ(ItemText(d, IDC_HOST_TEXT), "2001:db8::g/48");
            SetText(d, IDC_HOST_TEXT, " 2001:DB8:aa::/48 ");
            PressOk(d);
          }}},
        [&] { Click(page_window_, IDC_INCLUDE_ADD); });
  ASSERT_EQ(config.source_include.count, before + 1);
  const AddressRule& rule = config.source_include.rules[before];
  EXPECT_NE(message.find("neither a host name nor an IP address"), std::string::npos) << message;
  EXPECT_EQ(rule.kind, kAddressHostOrMask);
  EXPECT_EQ(rule.text, "2001:DB8:aa::/48");
  // The image an older reader takes for a name that does not resolve.
  EXPECT_EQ(rule.first, (Octets{0, 0, 0, 0}));
  EXPECT_EQ(rule.second, (Octets{255, 255, 255, 255}));
  EXPECT_EQ(ListTexts(page_window_, IDC_INCLUDE_LIST)[before], "2001:DB8:aa::/48");
}

TEST_F(FiltersPageTest, ProtocolEditorReadsTheChoiceAndTheRange) {
  ChooseTab(page_window_, IDC_RULE_TABS, 2);
  FilterConfig& config = Config(1);
  Drive({{"Protocol Definition",
          [](HWND d) {
            Click(d, IDC_PROTOCOL_THIS);
            ChooseCombo(d, IDC_PROTOCOL_CHOICE, 3);  // "UDP (17)"
            testing_support::SaveScreenshot(d, "filters_protocol_rule");
            testing_support::ExpectCleanLayout(d);
            PressOk(d);
          }}},
        [&] { Click(page_window_, IDC_EXCLUDE_ADD); });
  ASSERT_EQ(config.protocol_exclude.count, 1);
  EXPECT_EQ(config.protocol_exclude.rules[0], MakeProtocolRule(kProtocolThis, 17, 0, "UDP (17)"));

  // Numbers outside 1 to 65535, a reversed range and a protocol without a number
  // are refused with a message, and the editor stays for a correction.
  std::string messages[4];
  const auto typed = [](const char* first, const char* last) {
    return Step{"Protocol Definition", [=](HWND d) {
                  Click(d, IDC_PROTOCOL_RANGE);
                  SetText(d, IDC_PROTOCOL_FIRST, first);
                  SetText(d, IDC_PROTOCOL_LAST, last);
                  PostOk(d);
                }};
  };
  Drive({{"Protocol Definition",
          [](HWND d) {
            EXPECT_EQ(ItemText(d, IDC_PROTOCOL_CHOICE), "UDP (17)");
            SetText(d, IDC_PROTOCOL_CHOICE, "");
            PostOk(d);
          }},
         MessageStep(&messages[0]),
         typed("0", "10"),
         MessageStep(&messages[1]),
         typed("1", "70000"),
         MessageStep(&messages[2]),
         typed("50", "6"),
         MessageStep(&messages[3]),
         typed("6", "65535")},
        [&] {
          SelectRule(page_window_, IDC_EXCLUDE_LIST, 0);
          Notify(page_window_, IDC_EXCLUDE_LIST, LBN_DBLCLK);
        });
  EXPECT_NE(messages[0].find("a protocol is a number from 0 to 255"), std::string::npos)
      << messages[0];
  for (int i : {1, 2})
    EXPECT_NE(messages[i].find("from 1 to 65535"), std::string::npos) << messages[i];
  EXPECT_NE(messages[3].find("may not lie before its start"), std::string::npos) << messages[3];
  EXPECT_EQ(config.protocol_exclude.rules[0], MakeProtocolRule(kProtocolRange, 6, 65535));
  EXPECT_EQ(ListTexts(page_window_, IDC_EXCLUDE_LIST)[0], "6 TO 65535");
}

TEST_F(FiltersPageTest, PortEditorReadsTypedAndChosenPortsOnBothTabs) {
  ChooseTab(page_window_, IDC_RULE_TABS, 3);
  FilterConfig& config = Config(1);
  struct Case {
    const char* typed;  // null: the list's "HTTPS (443)" is chosen
    uint32_t port;
    const char* text;
  } cases[] = {{"8080", 8080, "8080"}, {nullptr, 443, "HTTPS (443)"}};
  for (const Case& c : cases) {
    Drive({{"Port Definition",
            [&](HWND d) {
              HWND simple = PortPage(d, false);
              ASSERT_NE(simple, nullptr);
              EXPECT_TRUE(::IsWindowVisible(simple));
              Click(simple, IDC_PORT_THIS);
              if (c.typed) {
                SetText(simple, IDC_PORT_CHOICE, c.typed);
              } else {
                ::SendDlgItemMessageA(simple, IDC_PORT_CHOICE, CB_SELECTSTRING, -1,
                                      reinterpret_cast<LPARAM>("HTTPS (443)"));
                testing_support::SaveScreenshot(d, "filters_port_rule_simple");
                testing_support::ExpectCleanLayout(d);
              }
              PressOk(d);
            }}},
          [&] { Click(page_window_, IDC_INCLUDE_ADD); });
    const PortRule& rule = config.port_include.rules[config.port_include.count - 1];
    EXPECT_EQ(rule, MakeSimplePortRule(kPortThis, c.port, 0, c.text)) << c.text;
  }
  EXPECT_EQ(config.port_include.count, 3);

  // Advanced: a source range and a destination port, in the 16-bit halves.
  std::string port_messages[2];
  Drive({{"Port Definition",
          [](HWND d) {
            ChooseTab(d, IDC_PORT_TABS, 1);
            HWND advanced = PortPage(d, true);
            ASSERT_NE(advanced, nullptr);
            EXPECT_TRUE(::IsWindowVisible(advanced));
            EXPECT_FALSE(::IsWindowVisible(PortPage(d, false)));
            Click(advanced, IDC_PORT_RANGE);
            SetText(advanced, IDC_PORT_FIRST, "1024");
            SetText(advanced, IDC_PORT_LAST, "99999");
            Click(advanced, IDC_DEST_PORT_THIS);
            SetText(advanced, IDC_DEST_PORT_CHOICE, "70000");
            testing_support::SaveScreenshot(d, "filters_port_rule_advanced");
            testing_support::ExpectCleanLayout(d);
            PostOk(d);
          }},
         MessageStep(&port_messages[0], "filters_port_refused"),
         {"Port Definition",
          [](HWND d) {
            SetText(PortPage(d, true), IDC_PORT_LAST, "65535");
            PostOk(d);
          }},
         MessageStep(&port_messages[1]),
         {"Port Definition",
          [](HWND d) {
            SetText(PortPage(d, true), IDC_DEST_PORT_CHOICE, "HTTP (80)");
            PressOk(d);
          }}},
        [&] { Click(page_window_, IDC_EXCLUDE_ADD); });
  // 99999 and 70000 are no ports: each refused, and only what was shown is stored.
  EXPECT_NE(port_messages[0].find("from 1 to 65535"), std::string::npos) << port_messages[0];
  EXPECT_NE(port_messages[1].find("a port is a number from 0 to 65535"), std::string::npos)
      << port_messages[1];
  ASSERT_EQ(config.port_exclude.count, 1);
  const PortRule& rule = config.port_exclude.rules[0];
  PortRule expected = MakeAdvancedPortRule(kPortRange, 1024, 65535, kPortThis, 80, 0);
  expected.destination_text = "HTTP (80)";
  EXPECT_EQ(rule, expected);
  EXPECT_EQ(ListTexts(page_window_, IDC_EXCLUDE_LIST)[0], "S: 1024 TO 65535, D: HTTP (80)");

  // An Advanced rule reopens on its tab with both sides filled.
  Drive({{"Port Definition",
          [](HWND d) {
            EXPECT_EQ(::SendDlgItemMessageA(d, IDC_PORT_TABS, TCM_GETCURSEL, 0, 0), 1);
            HWND advanced = PortPage(d, true);
            EXPECT_EQ(ItemText(advanced, IDC_PORT_LAST), "65535");
            EXPECT_EQ(ItemText(advanced, IDC_DEST_PORT_CHOICE), "HTTP (80)");
            PressCancel(d);
          }}},
        [&] {
          SelectRule(page_window_, IDC_EXCLUDE_LIST, 0);
          Notify(page_window_, IDC_EXCLUDE_LIST, LBN_DBLCLK);
        });
  EXPECT_EQ(config.port_exclude.rules[0], expected);
}

// ---- Schedule and periods -----------------------------------------------------

TEST_F(FiltersPageTest, OkAndApplyStoreTheScheduleAndCancelStoresNothing) {
  HWND p = page_window_;
  EXPECT_EQ(ItemText(p, IDC_ACTIVE_FROM), "00:00");
  EXPECT_EQ(ItemText(p, IDC_ACTIVE_TO), "23:59");
  SelectFilters(p, {0});
  SelectFilters(p, {1});
  EXPECT_FALSE(page_->Changed()) << "showing a Filter is no edit";
  // A time that cannot be one is refused where it is typed: the edit shows the
  // stored time again and a message says what may be typed.
  for (const char* typed : {"25:70", "-1"}) {
    std::string message;
    Drive({MessageStep(&message)}, [&] {
      SetText(p, IDC_ACTIVE_FROM, typed);
      Notify(p, IDC_ACTIVE_FROM, EN_KILLFOCUS);
    });
    EXPECT_NE(message.find("an hour from 0 to 23"), std::string::npos) << message;
    EXPECT_EQ(ItemText(p, IDC_ACTIVE_FROM), "00:00") << typed;
  }
  EXPECT_TRUE(page_->Changed());
  // The box gave the edit the focus back; it is left now, holding a good time.
  ::SetFocus(::GetDlgItem(p, IDC_DAY_MONDAY));
  SetText(p, IDC_ACTIVE_FROM, "24");  // never left by the focus: storing keeps 00:00
  SetText(p, IDC_ACTIVE_TO, "7");
  Click(p, IDC_DAY_SUNDAY);
  Click(p, IDC_DAY_SATURDAY);
  ChooseCombo(p, IDC_TIME_MODE, 1);
  ChooseCombo(p, IDC_DAY_START, 6);
  ChooseCombo(p, IDC_WEEK_START, 6);
  ChooseCombo(p, IDC_MONTH_START, 14);
  ChooseCombo(p, IDC_YEAR_START, 3);
  testing_support::SaveScreenshot(host_window_, "filters_page");

  ::SendMessageA(p, WM_COMMAND, app::kPageCancel, 0);
  EXPECT_TRUE(::IsWindow(p)) << "the page is never ended by the dialog's buttons";
  EXPECT_EQ(Config(1).active_to, 1439);

  ::SendMessageA(p, WM_COMMAND, app::kPageApply, 0);
  const FilterConfig& c = Config(1);
  EXPECT_EQ(c.active_from, 0);
  EXPECT_EQ(ItemText(p, IDC_ACTIVE_FROM), "00:00");
  EXPECT_EQ(c.active_to, 7 * 60 + 59);
  EXPECT_EQ(c.active_days, (std::array<uint8_t, 7>{0, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(c.time_mode, kTimeExclude);
  EXPECT_EQ(c.day_start_hour, 6);
  EXPECT_EQ(c.week_start_day, 6);
  EXPECT_EQ(c.month_start_day, 15);
  EXPECT_EQ(c.year_start_month, 4);

  SetText(p, IDC_ACTIVE_FROM, "8:30");
  ::SendMessageA(p, WM_COMMAND, app::kPageOk, 0);
  EXPECT_TRUE(::IsWindow(p));
  EXPECT_EQ(Config(1).active_from, 8 * 60 + 30);

  // Switching to another Filter stores the one left first.
  SetText(p, IDC_ACTIVE_FROM, "9");
  SelectFilters(p, {0});
  EXPECT_EQ(Config(1).active_from, 9 * 60);
  EXPECT_EQ(ItemText(p, IDC_ACTIVE_FROM), "00:00");

  // The period boxes hold the locale's day and month names.
  char monday[80] = {}, april[80] = {};
  ::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1, monday, sizeof(monday));
  ::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME4, april, sizeof(april));
  char text[80] = {};
  ::SendDlgItemMessageA(p, IDC_WEEK_START, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, monday);
  ::SendDlgItemMessageA(p, IDC_YEAR_START, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, april);
}

// ---- The picker -----------------------------------------------------------------

TEST_F(FiltersPageTest, AddFiltersListsOnlyNamesTheCallerLacks) {
  // This name differs from "LAN" only in case. The page's Add would refuse it, so it is appended
  // directly to see how the picker compares names.
  edited_.Append(FilterNamed("lan"));
  HWND caller = ::GetDlgItem(host_window_, 9001);
  ::SendMessageA(caller, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("LAN"));
  std::vector<std::string> offered;
  {
    // The block ends this driver's life before the second one is made, so two drivers never wait
    // for the same caption.
    ModalDriver driver({{"Add Filters", [&](HWND d) {
                           offered = ListTexts(d, IDC_FILTER_LIST);
                           ::SendDlgItemMessageA(d, IDC_FILTER_LIST, LB_SETSEL, TRUE, 0);
                           ::SendDlgItemMessageA(d, IDC_FILTER_LIST, LB_SETSEL, TRUE, 1);
                           testing_support::SaveScreenshot(d, "filters_add_filters");
                           testing_support::ExpectCleanLayout(d);
                           PressOk(d);
                         }}});
    EXPECT_EQ(AddFiltersDialog(edited_, caller).Run(host_window_), IDOK);
    EXPECT_TRUE(driver.AllDone());
    EXPECT_EQ(offered, (std::vector<std::string>{"Internet", "lan"}));  // exact compare
    // The chosen names are added behind what the caller already had, in the order in which they
    // were offered.
    EXPECT_EQ(ListTexts(host_window_, 9001), (std::vector<std::string>{"LAN", "Internet", "lan"}));
  }

  // Everything is there now: nothing is offered, and Cancel adds nothing.
  ModalDriver again({{"Add Filters", [&](HWND d) {
                        offered = ListTexts(d, IDC_FILTER_LIST);
                        PressCancel(d);
                      }}});
  EXPECT_EQ(AddFiltersDialog(edited_, caller).Run(host_window_), IDCANCEL);
  EXPECT_TRUE(offered.empty());
  EXPECT_EQ(ListTexts(host_window_, 9001).size(), 3u);
}

// A double-click must do the work of OK: no button is pressed, yet the dialog ends with IDOK. The
// caller's list is empty here, so both Filters are offered and item 1 is "Internet".
TEST_F(FiltersPageTest, AddFiltersTakesADoubleClickedName) {
  HWND caller = ::GetDlgItem(host_window_, 9001);
  ModalDriver driver({{"Add Filters", [&](HWND d) {
                         ::SendDlgItemMessageA(d, IDC_FILTER_LIST, LB_SETSEL, TRUE, 1);
                         Notify(d, IDC_FILTER_LIST, LBN_DBLCLK);
                       }}});
  EXPECT_EQ(AddFiltersDialog(edited_, caller).Run(host_window_), IDOK);
  EXPECT_EQ(ListTexts(host_window_, 9001), std::vector<std::string>{"Internet"});
}

// ---- Help -----------------------------------------------------------------------

// A batch file registered as the manual's viewer writes down what it was given.
class EditorHelpTest : public FiltersPageTest {
 protected:
  static constexpr const char* kTypeKey = "Software\\Classes\\.chm";
  static constexpr const char* kProgKey = "Software\\Classes\\FlowtabFiltersTest.Manual";

  // Creates the key if it is missing and writes its unnamed default value. The length counts the
  // closing zero, as a REG_SZ value requires.
  static bool SetKeyText(const std::string& path, const std::string& value) {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
      return false;
    bool set =
        ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return set;
  }
  void SetUp() override {
    FiltersPageTest::SetUp();
    char type[256] = {};
    LONG length = sizeof(type);
    // The earlier file association is remembered for TearDown. If there is none, saved_type_ stays
    // empty, and that later means the key is to be removed.
    if (::RegQueryValueA(HKEY_LOCAL_MACHINE, kTypeKey, type, &length) == ERROR_SUCCESS)
      saved_type_ = type;
    record_ = folder_.Child("arguments.txt");
    // The batch file writes its arguments to the record file. The leading @ keeps the command
    // itself from being printed.
    std::ofstream(folder_.Native("viewer.bat")) << "@echo %*> \"" << record_ << "\"\r\n";
    ASSERT_TRUE(SetKeyText(kTypeKey, "FlowtabFiltersTest.Manual"));
    // The quotes around %1 keep a manual path with blanks in one argument. They also reach the
    // record, which is why the expected pages below end in a quotation mark.
    ASSERT_TRUE(SetKeyText(std::string(kProgKey) + "\\shell\\open\\command",
                           "\"" + folder_.Child("viewer.bat") + "\" \"%1\""));
    // The manual the program looks for beside itself.
    const std::string installed = framework::App().Installation().installation_directory;
    ::CreateDirectoryA("C:\\Program Files", nullptr);
    ::CreateDirectoryA(installed.c_str(), nullptr);
    // A placeholder is enough, because the registered viewer only notes its arguments and never
    // opens the manual.
    manual_ = installed + "\\Flowtab.chm";
    std::ofstream(manual_) << "manual";
  }
  void TearDown() override {
    ::DeleteFileA(manual_.c_str());
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kProgKey);
    // With an association remembered, its text is written back; without one the whole key goes, so
    // the registry does not keep pointing at a viewer that is deleted with its folder.
    if (saved_type_.empty())
      ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTypeKey);
    else
      SetKeyText(kTypeKey, saved_type_);
    FiltersPageTest::TearDown();
  }
  // What the viewer was last given, waited for; empty when it never ran. Keys
  // still on their way are handled meanwhile.
  std::string ViewerArguments() {
    // Polls every 50 ms for up to 10 seconds. The unsigned difference stays right even when the
    // tick count wraps around to 0.
    for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < 10000; ::Sleep(50)) {
      MSG message;
      // Only keyboard messages are taken out, so an F1 pressed by an earlier step gets handled
      // here while timers and everything else wait in the queue.
      while (::PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
      }
      std::ifstream in(record_);
      std::stringstream text;
      text << in.rdbuf();
      std::string arguments = text.str();
      // The file may be seen while it is still being written; the line break comes last, so its
      // presence means that the arguments are complete.
      if (arguments.find('\n') != std::string::npos) {
        // Closed first, as Windows does not delete a file held open this way. The deletion makes
        // sure that the next call waits for a new record and does not find this one.
        in.close();
        ::DeleteFileA(record_.c_str());
        // Cuts the line end and the blank that echo leaves before the redirection, but keeps the
        // closing quotation mark.
        return arguments.substr(0, arguments.find_last_not_of(" \r\n") + 1);
      }
    }
    return "";
  }
  // A step that presses F1 on the keyboard; the next step finds what the viewer
  // got once the key was handled.
  static Step PressF1(const char* caption) {
    // SendInput delivers to the foreground window's thread, so the dialog is brought to the front
    // first. Only the second entry carries the key-up flag, which makes the pair one press and one
    // release.
    return {caption, [](HWND dialog) {
              ::SetForegroundWindow(dialog);
              INPUT keys[2] = {};
              for (INPUT& key : keys) {
                key.type = INPUT_KEYBOARD;
                key.ki.wVk = VK_F1;
              }
              keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
              ::SendInput(2, keys, sizeof(INPUT));
            }};
  }
  // Meant to follow PressF1 on the same dialog: that step leaves the dialog open, and this one
  // waits for the viewer and then closes it. The two are separate because the key is handled only
  // after the pressing step has sent it.
  Step NoteViewerThenCancel(const char* caption, std::string* arguments) {
    return {caption, [this, arguments](HWND dialog) {
              *arguments = ViewerArguments();
              PressCancel(dialog);
            }};
  }

  testing_support::TempDirectory folder_;
  std::string record_;
  std::string manual_;
  std::string saved_type_;
};

TEST_F(EditorHelpTest, HelpAndF1OpenTheManualAtTheirPages) {
  // Keeps what follows "::/", the separator between a help file and a page in it, so
  // "Flowtab.chm::/Filters.htm" gives "Filters.htm". Without a separator the whole text is
  // returned, and the failed comparison shows what the viewer received.
  auto page_of = [](const std::string& arguments) {
    size_t at = arguments.find("::/");
    return at == std::string::npos ? arguments : arguments.substr(at + 3);
  };
  struct Case {
    int tab;
    const char* caption;
  } cases[] = {{0, "Address Definition"}, {2, "Protocol Definition"}, {3, "Port Definition"}};
  for (const Case& c : cases) {
    ChooseTab(page_window_, IDC_RULE_TABS, c.tab);
    std::string by_button, by_key;
    // One dialog is worked by three steps: its Help button, then F1, then waiting and Cancel. The
    // first step already takes away its own record, so by_key can only come from the key.
    Drive({{c.caption,
            [&](HWND d) {
              Click(d, IDC_RULE_HELP);
              by_button = ViewerArguments();
            }},
           PressF1(c.caption),
           NoteViewerThenCancel(c.caption, &by_key)},
          [&] { Click(page_window_, IDC_INCLUDE_ADD); });
    EXPECT_EQ(page_of(by_button), "Filters.htm\"") << c.caption << ": " << by_button;
    EXPECT_EQ(page_of(by_key), "Filters.htm\"") << c.caption << " F1: " << by_key;
  }
  // The tab is remembered beyond this page, so the first one is restored for the tests that
  // follow.
  ChooseTab(page_window_, IDC_RULE_TABS, 0);

  // The name dialog has no Help button; F1 opens the page's topic.
  std::string by_key;
  Drive({PressF1("Name"), NoteViewerThenCancel("Name", &by_key)},
        [&] { Click(page_window_, IDC_FILTER_ADD); });
  EXPECT_EQ(page_of(by_key), "Filters.htm\"") << "name F1: " << by_key;

  HWND caller = ::GetDlgItem(host_window_, 9001);
  std::string picker;
  ModalDriver driver({{"Add Filters", [&](HWND d) {
                         Click(d, IDC_RULE_HELP);
                         picker = ViewerArguments();
                         PressCancel(d);
                       }}});
  AddFiltersDialog(edited_, caller).Run(host_window_);
  // The picker opens the page on graphs, unlike the editors and the name dialog, which all lead to
  // the one on Filters.
  EXPECT_EQ(page_of(picker), "Graphs.htm\"") << picker;
}

}  // namespace
