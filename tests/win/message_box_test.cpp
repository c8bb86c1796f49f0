// The framework message box under Wine: answers from keys, clicks, Escape and the
// close box; its text, buttons and size; German captions; the modal count and
// the busy windows that cover the framework windows while it is open; boxes of
// worker threads.
#include "framework/message_box.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/application.h"
#include "win_test_support.h"

namespace {

using framework::App;

constexpr uint16_t kWindowId = 710;
constexpr int kButtonId = 100;
constexpr int kEditId = 101;
constexpr char kQuestion[] = "Are you sure you want to quit the program?";

// One step runs per timer tick while the box is open; the last one must close it.
using Step = std::function<void(HWND box)>;

struct Driver {
  std::vector<Step> steps;
  size_t next = 0;
  DWORD last_tick = 0;
  DWORD pause_ms = 0;  // before the next step
  bool timed_out = false;
};
Driver* g_driver = nullptr;

// Called from a step: the next one waits that long.
void PauseAfterThisStep(DWORD ms) {
  g_driver->pause_ms = ms;
}

HWND FindBox() {
  HWND box = ::FindWindowA("#32770", "Flowtab");
  if (!box || ::GetWindowThreadProcessId(box, nullptr) != ::GetCurrentThreadId()) return nullptr;
  return ::IsWindowVisible(box) ? box : nullptr;
}

void CALLBACK DriveBox(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = FindBox();
  if (!box || !g_driver) return;
  if (g_driver->next < g_driver->steps.size()) {
    if (::GetTickCount() - g_driver->last_tick < g_driver->pause_ms) return;
    g_driver->pause_ms = 0;
    g_driver->steps[g_driver->next++](box);
    g_driver->last_tick = ::GetTickCount();
  } else if (::GetTickCount() - g_driver->last_tick > 5000) {
    // The steps did not close the box: end it rather than hang the run.
    g_driver->timed_out = true;
    ::EndDialog(box, 99);
  }
}

// Opens a box with show and runs the steps on it; returns show's answer.
int Drive(const std::function<int()>& show, std::vector<Step> steps) {
  Driver driver;
  driver.steps = std::move(steps);
  g_driver = &driver;
  UINT_PTR timer = ::SetTimer(nullptr, 0, 40, DriveBox);
  int answer = show();
  ::KillTimer(nullptr, timer);
  g_driver = nullptr;
  EXPECT_EQ(driver.next, driver.steps.size()) << "the box closed before every step ran";
  EXPECT_FALSE(driver.timed_out) << "the box stayed open";
  return answer;
}

void PostKey(HWND box, WPARAM key) {
  HWND focus = ::GetFocus();
  ::PostMessageA(::IsChild(box, focus) ? focus : box, WM_KEYDOWN, key, 1);
}

void PostClick(HWND box, int id) {
  HWND button = ::GetDlgItem(box, id);
  RECT r;
  ::GetClientRect(button, &r);
  LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
  ::PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, centre);
  ::PostMessageA(button, WM_LBUTTONUP, 0, centre);
}

std::string Text(HWND window) {
  char text[2048] = {};
  ::GetWindowTextA(window, text, sizeof(text));
  return text;
}

RECT RectIn(HWND box, int id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(box, id), &r);
  ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool Visible(HWND box, int id) {
  HWND control = ::GetDlgItem(box, id);
  return control && ::IsWindowVisible(control);
}

// A framework window with a button and an edit field; counts the button's clicks.
int g_clicks = 0;
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && LOWORD(wparam) == kButtonId && HIWORD(wparam) == BN_CLICKED) {
    ++g_clicks;
    return 0;
  }
  return framework::FrameworkWindowProc(window, message, wparam, lparam);
}

class MessageBoxTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(testing_support::StartApplication(), 0); }

  void SetUp() override {
    App().Strings().SetLanguage(base::kLanguageEnglish);
    ASSERT_GE(
        App().CreateFrameworkWindow(kWindowId, CountingProc, "Owner", 100, 0, 20, 20, 600, 400), 0);
    window_ = App().FindWindowById(kWindowId);
    ASSERT_NE(window_, nullptr);
    button_ = ::CreateWindowExA(0, "BUTTON", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10,
                                90, 25, window_->handle,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)),
                                App().Instance(), nullptr);
    edit_ = ::CreateWindowExA(
        0, "EDIT", "abc", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 50, 90, 22, window_->handle,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), App().Instance(), nullptr);
    window_->Show(SW_SHOW);
    ::SetForegroundWindow(window_->handle);
    App().PumpMessages();
    g_clicks = 0;
  }
  void TearDown() override {
    App().DestroyFrameworkWindow(kWindowId);
    App().Strings().SetLanguage(base::kLanguageEnglish);
  }

  framework::FrameworkWindow* window_ = nullptr;
  HWND button_ = nullptr;
  HWND edit_ = nullptr;
};

TEST_F(MessageBoxTest, QuitQuestionDefaultsToCancelAndCoversTheWindows) {
  HWND busy = nullptr;
  int answer = Drive(
      [] { return App().ShowMessage(nullptr, App().ProductName(), kQuestion, 0x428); },
      {[&](HWND box) {
         EXPECT_EQ(App().Modal(), 1);
         busy = window_->busy;
         ASSERT_NE(busy, nullptr);
         char name[16] = {};
         ::GetClassNameA(busy, name, sizeof(name));
         EXPECT_STREQ(name, "TovBusy");
         EXPECT_EQ(Text(busy), "TOVBUSY");
         EXPECT_TRUE(::IsWindowVisible(busy));
         ::SendMessageA(busy, WM_SETCURSOR, reinterpret_cast<WPARAM>(busy),
                        MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
         EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_WAIT));
         RECT covered, client;
         ::GetClientRect(busy, &covered);
         ::GetClientRect(window_->handle, &client);
         EXPECT_EQ(covered.right, client.right);
         EXPECT_EQ(covered.bottom, client.bottom);
         // The busy window is what lies over the window's own controls.
         EXPECT_EQ(::ChildWindowFromPointEx(window_->handle, POINT{20, 20}, CWP_SKIPINVISIBLE),
                   busy);

         EXPECT_EQ(Text(::GetDlgItem(box, 1002)), kQuestion);
         EXPECT_EQ(::GetDlgItem(box, 1003), nullptr);  // one line: no second text
         EXPECT_TRUE(Visible(box, 1) && Visible(box, 2));
         EXPECT_FALSE(Visible(box, 6) || Visible(box, 7));
         HWND cancel = ::GetDlgItem(box, 2);
         EXPECT_EQ(::GetFocus(), cancel);
         EXPECT_EQ(::GetWindowLongA(cancel, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
         EXPECT_EQ(::GetWindowLongA(::GetDlgItem(box, 1), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
         EXPECT_EQ(LOWORD(::SendMessageA(box, DM_GETDEFID, 0, 0)), 2);
         EXPECT_EQ(::SendDlgItemMessageA(box, 1000, STM_GETICON, 0, 0),
                   reinterpret_cast<LRESULT>(::LoadIconA(nullptr, IDI_QUESTION)));
         RECT icon = RectIn(box, 1000), text = RectIn(box, 1002);
         // Centred on the icon's height (as the template has it: the icon may
         // size its control anew).
         EXPECT_LE(std::abs((icon.top + icon.bottom) - (text.top + text.bottom)), 4);
         std::string shot = testing_support::SaveScreenshot(box, "message_box_quit");
         EXPECT_FALSE(shot.empty());
       },
       [](HWND box) { PostKey(box, VK_RETURN); }});
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(App().Modal(), 0);
  EXPECT_EQ(window_->busy, nullptr);
  EXPECT_FALSE(::IsWindow(busy));
}

TEST_F(MessageBoxTest, ClickingOkAnswersOk) {
  int answer =
      Drive([] { return App().ShowMessage(nullptr, App().ProductName(), kQuestion, 0x428); },
            {[](HWND box) { PostClick(box, 1); }});
  EXPECT_EQ(answer, IDOK);
}

TEST_F(MessageBoxTest, EscapeAndTheCloseBoxAnswerCancelForEveryButtonSet) {
  for (uint32_t style : {0x14u, 0x20u, 0x40u, 0x1048u, 0x88u}) {
    SCOPED_TRACE(testing::Message() << std::hex << style);
    auto show = [style] { return App().ShowMessage(nullptr, "Flowtab", "Leave?", style); };
    EXPECT_EQ(Drive(show, {[](HWND box) { PostKey(box, VK_ESCAPE); }}), IDCANCEL);
    EXPECT_EQ(Drive(show, {[](HWND box) { ::PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0); }}),
              IDCANCEL);
  }
  // Enter presses the default of each set.
  struct Case {
    uint32_t style;
    int answer;
  } defaults[] = {{0x14, IDOK}, {0x40, IDYES}, {0x1048, IDNO}, {0x88, IDYES}, {0x488, IDCANCEL}};
  for (const Case& c : defaults) {
    auto show = [&c] { return App().ShowMessage(nullptr, "Flowtab", "Go on?", c.style); };
    EXPECT_EQ(Drive(show, {[](HWND box) { PostKey(box, VK_RETURN); }}), c.answer)
        << std::hex << c.style;
  }
}

TEST_F(MessageBoxTest, TextDecidesTheLayout) {
  // Two lines: one block centred on the icon's height.
  Drive([] { return App().ShowMessage(nullptr, "Flowtab", "First line\nSecond line", 0x12); },
        {[](HWND box) {
          EXPECT_EQ(Text(::GetDlgItem(box, 1003)), "Second line");
          RECT icon = RectIn(box, 1000), first = RectIn(box, 1002), second = RectIn(box, 1003);
          EXPECT_EQ(second.top, first.bottom);
          EXPECT_LE(std::abs((icon.top + icon.bottom) - (first.top + second.bottom)), 4);
          PostKey(box, VK_RETURN);
        }});

  // Five lines: line 1 alone, lines 2 to 5 with their line feeds; the buttons
  // move below the text, the box grows.
  Drive(
      [] {
        return App().ShowMessage(nullptr, "Flowtab", "Could not send the mail.\na\nbb\n\nlast",
                                 0x111);
      },
      {[](HWND box) {
        EXPECT_EQ(Text(::GetDlgItem(box, 1002)), "Could not send the mail.");
        EXPECT_EQ(Text(::GetDlgItem(box, 1003)), "a\nbb\n\nlast");
        RECT rest = RectIn(box, 1003), ok = RectIn(box, 1);
        EXPECT_GE(ok.top, rest.bottom);
        RECT client;
        ::GetClientRect(box, &client);
        EXPECT_LE(ok.bottom, client.bottom);
        // The first line is bold.
        EXPECT_EQ(::SendDlgItemMessageA(box, 1002, WM_GETFONT, 0, 0),
                  reinterpret_cast<LRESULT>(App().Graphics().BoldFont()));
        EXPECT_FALSE(testing_support::SaveScreenshot(box, "message_box_five_lines").empty());
        PostKey(box, VK_RETURN);
      }});

  // A short text with three buttons is widened to hold them, side by side.
  Drive([] { return App().ShowMessage(nullptr, "Flowtab", "Save?", 0x88); }, {[](HWND box) {
          RECT client, yes = RectIn(box, 6), no = RectIn(box, 7), cancel = RectIn(box, 2);
          ::GetClientRect(box, &client);
          EXPECT_GE(yes.left, 0);
          EXPECT_LT(yes.right, no.left);
          EXPECT_LT(no.right, cancel.left);
          EXPECT_LE(cancel.right, client.right);
          EXPECT_FALSE(Visible(box, 1));
          PostKey(box, VK_RETURN);
        }});

  // A long first line widens the box beyond its template.
  std::string long_line(150, 'w');
  int narrow = 0, wide = 0;
  for (const std::string& text : {std::string("Short"), long_line}) {
    Drive([&text] { return App().ShowMessage(nullptr, "Flowtab", text.c_str(), 0x14); },
          {[&](HWND box) {
            RECT r, line = RectIn(box, 1002), client;
            ::GetWindowRect(box, &r);
            ::GetClientRect(box, &client);
            EXPECT_LE(line.right, client.right);
            (text == long_line ? wide : narrow) = r.right - r.left;
            PostKey(box, VK_RETURN);
          }});
  }
  EXPECT_GT(wide, narrow + 300);
}

TEST_F(MessageBoxTest, FormatsItsTextAndCutsIt) {
  Drive([] { return App().ShowMessage(nullptr, "Flowtab", "%d of %s failed", 0x11, 0, 3, "five"); },
        {[](HWND box) {
          EXPECT_EQ(Text(::GetDlgItem(box, 1002)), "3 of five failed");
          PostKey(box, VK_RETURN);
        }});
  // The plain form shows a text with a per cent sign as it is.
  Drive([] { return App().ShowMessage(nullptr, "Flowtab", "100% %s %d", 0x14); }, {[](HWND box) {
          EXPECT_EQ(Text(::GetDlgItem(box, 1002)), "100% %s %d");
          PostKey(box, VK_RETURN);
        }});
  std::string huge(3000, 'x');
  Drive([&huge] { return App().ShowMessage(nullptr, "Flowtab", "%s", 0x14, 0, huge.c_str()); },
        {[](HWND box) {
          EXPECT_EQ(Text(::GetDlgItem(box, 1002)).size(), 1023u);
          PostKey(box, VK_RETURN);
        }});
}

TEST_F(MessageBoxTest, GermanButtonCaptions) {
  App().Strings().SetLanguage(base::kLanguageGerman);
  Drive([] { return App().ShowMessage(nullptr, "Flowtab", "Speichern?", 0x88); }, {[](HWND box) {
          EXPECT_EQ(Text(::GetDlgItem(box, 6)), "Ja");
          EXPECT_EQ(Text(::GetDlgItem(box, 7)), "Nein");
          EXPECT_EQ(Text(::GetDlgItem(box, 2)), "Abbrechen");
          EXPECT_FALSE(testing_support::SaveScreenshot(box, "message_box_german").empty());
          PostKey(box, VK_ESCAPE);
        }});
  Drive([] { return App().ShowMessage(nullptr, "Flowtab", "Beenden?", 0x428); }, {[](HWND box) {
          EXPECT_EQ(Text(::GetDlgItem(box, 1)), "OK");
          EXPECT_EQ(Text(::GetDlgItem(box, 2)), "Abbrechen");
          PostKey(box, VK_ESCAPE);
        }});
}

TEST_F(MessageBoxTest, OwnerIsCentredUnderAndGetsTheFocusBack) {
  int answer = Drive(
      [this] {
        return App().ShowMessage(window_->handle, "Flowtab", "The value %s is too large.", 0x11,
                                 kEditId, "abc");
      },
      {[this](HWND box) {
        EXPECT_EQ(::GetParent(box), window_->handle);
        EXPECT_FALSE(::IsWindowEnabled(window_->handle));  // modal to its owner
        RECT owner, r;
        ::GetWindowRect(window_->handle, &owner);
        ::GetWindowRect(box, &r);
        EXPECT_LE(std::abs((owner.left + owner.right) - (r.left + r.right)), 1);
        EXPECT_LE(std::abs((owner.top + owner.bottom) - (r.top + r.bottom)), 1);
        PostClick(box, 1);
      }});
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(::GetFocus(), edit_);
  DWORD start = 0, end = 0;
  ::SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 3u);  // ready for retyping
}

void Click(int x, int y) {
  INPUT input[3] = {};
  for (INPUT& i : input) i.type = INPUT_MOUSE;
  int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
  input[0].mi.dx = (x * 65536 + width / 2) / width;
  input[0].mi.dy = (y * 65536 + height / 2) / height;
  input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(3, input, sizeof(INPUT));
}

POINT ButtonCentre(HWND button) {
  RECT r;
  ::GetWindowRect(button, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST_F(MessageBoxTest, ClicksIntoBusyWindowsDoNothing) {
  // The box's owner is disabled while it is open; the other windows of the
  // program are held back by their busy windows alone.
  constexpr uint16_t kOwnerId = 711;
  ASSERT_GE(
      App().CreateFrameworkWindow(kOwnerId, CountingProc, "Other", 100, 0, 650, 450, 300, 200), 0);
  framework::FrameworkWindow* owner = App().FindWindowById(kOwnerId);
  owner->Show(SW_SHOW);
  POINT at = ButtonCentre(button_);
  Drive([owner] { return App().ShowMessage(owner->handle, "Flowtab", "Busy", 0x14); },
        {[&](HWND box) {
           RECT r;
           ::GetWindowRect(box, &r);
           ASSERT_FALSE(::PtInRect(&r, at));
           EXPECT_TRUE(::IsWindowEnabled(window_->handle));
           EXPECT_EQ(::WindowFromPoint(at), window_->busy);
           Click(at.x, at.y);
           PauseAfterThisStep(300);  // the click is handled meanwhile
         },
         [&](HWND box) {
           EXPECT_EQ(g_clicks, 0);
           EXPECT_NE(owner->busy, nullptr);
           ::EndDialog(box, IDOK);
         }});
  App().DestroyFrameworkWindow(kOwnerId);
  // Without the box the same click reaches the button.
  Click(at.x, at.y);
  for (DWORD start = ::GetTickCount(); g_clicks == 0 && ::GetTickCount() - start < 3000;) {
    App().PumpMessages();
    ::Sleep(10);
  }
  EXPECT_EQ(g_clicks, 1);
}

TEST_F(MessageBoxTest, ABoxOverAnotherModalDialogLeavesThatDialogsBusyWindows) {
  App().SetBusy(true);  // as a framework dialog does while it is open
  HWND busy = window_->busy;
  ASSERT_NE(busy, nullptr);
  Drive([] { return App().ShowMessage(nullptr, "Flowtab", "Refused.", 0x11); }, {[](HWND box) {
          EXPECT_EQ(App().Modal(), 2);
          PostKey(box, VK_RETURN);
        }});
  EXPECT_EQ(App().Modal(), 1);
  EXPECT_EQ(window_->busy, busy);
  EXPECT_TRUE(::IsWindowVisible(busy));
  App().SetBusy(false);
  EXPECT_EQ(App().Modal(), 0);
  EXPECT_EQ(window_->busy, nullptr);
}

// A box shown from a thread of its own, as the notification thread shows its
// reports; its caption tells it from the boxes of this thread.
class WorkerBox {
 public:
  WorkerBox(const char* caption, HWND owner) : caption_(caption) {
    thread_ = std::thread([this, owner] {
      thread_id_ = ::GetCurrentThreadId();
      answer_ = App().ShowMessage(owner, caption_, "Mail sent to %s.", 0x14, 0, "ann");
    });
  }
  ~WorkerBox() {
    Close();
    thread_.join();
  }

  // The box once it shows, or null after a while; this thread's windows are
  // kept answering meanwhile.
  HWND Wait() {
    HWND box = nullptr;
    for (DWORD start = ::GetTickCount(); !box && ::GetTickCount() - start < 10000;) {
      App().PumpMessages();
      box = Find();
      ::Sleep(10);
    }
    return box;
  }
  // Closes the box with OK and returns the answer the worker got (0: none yet).
  // Messages sent to this thread meanwhile are answered, posted ones wait: this
  // may run inside a step of a box of this thread.
  int Close() {
    MSG message;
    for (DWORD start = ::GetTickCount(); answer_ == 0 && ::GetTickCount() - start < 10000;) {
      if (HWND box = Find()) ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      ::Sleep(10);
    }
    return answer_;
  }
  DWORD ThreadId() const { return thread_id_; }

 private:
  HWND Find() const {
    HWND box = ::FindWindowA("#32770", caption_);
    if (!box || !::IsWindowVisible(box) || thread_id_ == 0 ||
        ::GetWindowThreadProcessId(box, nullptr) != thread_id_)
      return nullptr;
    return box;
  }

  const char* caption_;
  std::atomic<DWORD> thread_id_{0};
  std::atomic<int> answer_{0};
  std::thread thread_;
};

TEST_F(MessageBoxTest, AWorkerThreadsBoxRunsOnThatThread) {
  // A notification thread reports this way. Its box stands alone: no window of
  // another thread owns it, so none is disabled or shown from the worker, and
  // only the modal count tells the program.
  WorkerBox worker("Flowtab", nullptr);
  HWND box = worker.Wait();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(::GetWindowThreadProcessId(box, nullptr), worker.ThreadId());
  EXPECT_EQ(::GetParent(box), nullptr);
  EXPECT_TRUE(::IsWindowEnabled(window_->handle));
  EXPECT_EQ(App().Modal(), 1);
  EXPECT_EQ(window_->busy, nullptr);
  char text[64] = {};
  ::GetDlgItemTextA(box, 1002, text, sizeof(text));
  EXPECT_STREQ(text, "Mail sent to ann.");
  EXPECT_EQ(worker.Close(), IDOK);
  EXPECT_EQ(App().Modal(), 0);
}

TEST_F(MessageBoxTest, AWorkerNeverTakesAWindowOfThisThreadAsOwner) {
  WorkerBox worker("Mail", window_->handle);
  HWND box = worker.Wait();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(::GetWindow(box, GW_OWNER), nullptr);
  EXPECT_TRUE(::IsWindowEnabled(window_->handle));
  EXPECT_EQ(worker.Close(), IDOK);
}

TEST_F(MessageBoxTest, OverlappingBoxesKeepTheProgramModalUntilTheLastCloses) {
  for (bool worker_first : {true, false}) {
    SCOPED_TRACE(worker_first ? "the worker's box closes first" : "this thread's box closes first");
    WorkerBox worker("Mail", nullptr);
    ASSERT_NE(worker.Wait(), nullptr);
    EXPECT_EQ(App().Modal(), 1);
    int worker_answer = 0;
    int answer =
        Drive([] { return App().ShowMessage(nullptr, "Flowtab", "Leave?", 0x14); }, {[&](HWND box) {
                EXPECT_EQ(App().Modal(), 2);
                if (!worker_first) {
                  PostKey(box, VK_RETURN);
                  return;
                }
                worker_answer = worker.Close();
                EXPECT_EQ(App().Modal(), 1);
                // This box still holds the program's windows back.
                EXPECT_NE(window_->busy, nullptr);
                PostKey(box, VK_RETURN);
              }});
    EXPECT_EQ(answer, IDOK);
    if (worker_first) {
      EXPECT_EQ(worker_answer, IDOK);
      EXPECT_EQ(App().Modal(), 0);
    } else {
      EXPECT_EQ(App().Modal(), 1);
      EXPECT_EQ(window_->busy, nullptr);
      EXPECT_EQ(worker.Close(), IDOK);
      EXPECT_EQ(App().Modal(), 0);
    }
  }
}

TEST_F(MessageBoxTest, TwoWorkersBoxesCountOnceEach) {
  WorkerBox first("Mail", nullptr);
  ASSERT_NE(first.Wait(), nullptr);
  WorkerBox second("Alert", nullptr);
  ASSERT_NE(second.Wait(), nullptr);
  EXPECT_EQ(App().Modal(), 2);
  EXPECT_EQ(first.Close(), IDOK);
  EXPECT_EQ(App().Modal(), 1);
  EXPECT_EQ(second.Close(), IDOK);
  EXPECT_EQ(App().Modal(), 0);
}

}  // namespace
