// The dialog helpers under Wine, on a dialog made from a template in memory: a
// check box on a group's edge becomes the group's caption and follows the
// group's enabling, captions are translated, dialogs are centred over their
// owner and kept on the screen, fields read and write numbers, and the file
// dialogs hand back what the user chose.
#include "framework/dialog_helpers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/application.h"
#include "platform/platform.h"
#include "win_test_support.h"

namespace {

using framework::App;

constexpr int kGroupId = 200;
constexpr int kCheckId = 201;
constexpr int kEditId = 202;
constexpr int kLabelId = 203;
constexpr int kPlainGroupId = 210;
// The id names the owner window to the application rather than a control in a dialog. TearDown
// looks the owner up by it, so tests with and without an owner are cleaned up the same way.
constexpr uint16_t kOwnerId = 720;

// A classic dialog template: dialog units, 8-point font, controls in z-order.
class DialogTemplate {
 public:
  // Writes the header in the order a DLGTEMPLATE is read: style, extended style, control count,
  // position, size, menu, class, title. DS_SETFONT announces a point size and a face name behind
  // the title, so those two entries must stay as long as the style does.
  DialogTemplate(const char* caption, int width, int height) {
    Dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    Dword(0);
    // Kept as an index, here 4 after two double words, because each later push_back may move the
    // vector's storage and leave a pointer dangling.
    count_at_ = words_.size();
    Word(0);  // control count, raised by each control
    Word(0);
    Word(0);
    Word(static_cast<uint16_t>(width));
    Word(static_cast<uint16_t>(height));
    Word(0);  // no menu
    Word(0);  // the standard dialog class
    Text(caption);
    Word(8);
    Text("MS Sans Serif");
  }
  // Appends one item record and raises the count in the header. The order of calls becomes both
  // the z-order and the tab order of the controls, so it matters for controls that overlap.
  void Control(int id, uint16_t class_atom, const char* text, DWORD style, int x, int y, int w,
               int h) {
    // Item records must start on a 4-byte boundary, which is an even number of words. In
    // CreateTestDialog the header takes 34 words, the group 20, the check box 20 and the edit 13,
    // which makes 87, so one zero goes in before the label starts at word 88.
    if (words_.size() % 2) Word(0);
    Dword(WS_CHILD | WS_VISIBLE | style);
    Dword(0);
    for (int value : {x, y, w, h, id}) Word(static_cast<uint16_t>(value));
    // This marker says that the next word is a class atom; without it the reader would take what
    // follows for a class name string.
    Word(0xFFFF);
    Word(class_atom);
    Text(text);
    Word(0);  // no creation data
    ++words_[count_at_];
  }
  // The pointer leads into the vector, so it is good only until the next Control call and while
  // this object lives.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(uint16_t w) { words_.push_back(w); }
  // Low word first, as the double word lies in memory: 0x12345678 is pushed as 0x5678, then
  // 0x1234.
  void Dword(uint32_t d) {
    Word(static_cast<uint16_t>(d));
    Word(static_cast<uint16_t>(d >> 16));
  }
  // Widens each byte to one 16-bit character, which is right for the ASCII texts used here. The
  // cast to unsigned char stops a byte such as 0xE9 from becoming 0xFFE9. An empty text writes the
  // closing zero alone.
  void Text(const char* text) {
    for (const char* p = text; *p; ++p) Word(static_cast<unsigned char>(*p));
    Word(0);
  }
  std::vector<uint16_t> words_;
  size_t count_at_ = 0;
};

constexpr uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82;

// Carries the caller's choice to PreparedProc. It has to be set before the dialog is created,
// because WM_INITDIALOG arrives while the creating call is still running.
bool g_framework_dialog = false;
// Prepares the dialog once, when its controls exist but it is not yet shown. FALSE for
// WM_INITDIALOG tells the system not to set the focus itself, and FALSE for other messages leaves
// them to the default dialog handling.
INT_PTR CALLBACK PreparedProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    App().PrepareDialog(dialog, g_framework_dialog);
    return FALSE;
  }
  return FALSE;
}

// Makes a modeless dialog and returns null when creation fails. The caller owns the window; the
// tests keep it in dialog_ so that TearDown destroys it even after a failed assertion.
HWND CreateTestDialog(HWND owner, bool framework_dialog) {
  DialogTemplate t("Helpers", 170, 120);
  // The check box lies over the group's top edge; it comes after the group, as
  // a group's controls do, so that it is drawn over the group's frame.
  t.Control(kGroupId, kButton, "Options", BS_GROUPBOX, 8, 8, 150, 50);
  // Reaches from y 4 to 14 in dialog units, so the group's top edge at 8 runs through it; that
  // overlap is the case under test.
  t.Control(kCheckId, kButton, "Enabled", BS_AUTOCHECKBOX | WS_TABSTOP, 14, 4, 50, 10);
  t.Control(kEditId, kEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 16, 24, 60, 12);
  t.Control(kLabelId, kStatic, "Value:", SS_LEFT, 80, 26, 40, 8);
  t.Control(kPlainGroupId, kButton, "Plain", BS_GROUPBOX, 8, 64, 150, 30);
  t.Control(IDOK, kButton, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 8, 100, 50, 14);
  t.Control(IDCANCEL, kButton, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 64, 100, 50, 14);
  g_framework_dialog = framework_dialog;
  HWND dialog = ::CreateDialogIndirectParamA(App().Instance(), t.Get(), owner, PreparedProc, 0);
  if (dialog) ::ShowWindow(dialog, SW_SHOW);
  App().PumpMessages();
  return dialog;
}

std::string Text(HWND window) {
  char text[512] = {};
  ::GetWindowTextA(window, text, sizeof(text));
  return text;
}

// A null result means the control uses the system font, since WM_GETFONT answers with null in that
// case.
HFONT FontOf(HWND dialog, int id) {
  return reinterpret_cast<HFONT>(::SendDlgItemMessageA(dialog, id, WM_GETFONT, 0, 0));
}

// Works out how many blanks should stand before a group's caption to clear a check square of the
// given side. A blank's width is taken as the difference between two measured strings: if "A A" is
// 19 wide and "AA" is 16, a blank is 3.
int Blanks(HFONT font, int side) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ previous = ::SelectObject(dc, font);
  SIZE spaced{}, tight{};
  ::GetTextExtentPoint32A(dc, "A A", 3, &spaced);
  ::GetTextExtentPoint32A(dc, "AA", 2, &tight);
  ::SelectObject(dc, previous);
  ::ReleaseDC(nullptr, dc);
  return framework::CaptionBlankCount(side, spaced.cx - tight.cx);
}

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return framework::FrameworkWindowProc(window, message, wparam, lparam);
}

// Starts the application once for the whole suite, while every test makes its own dialog and,
// where needed, an owner.
class DialogHelpersTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(testing_support::StartApplication(), 0); }
  void TearDown() override {
    // The dialog goes before its owner, because destroying an owner takes its owned windows along
    // and dialog_ would then name a dead window.
    if (dialog_) ::DestroyWindow(dialog_);
    if (App().FindWindowById(kOwnerId)) App().DestroyFrameworkWindow(kOwnerId);
    // The language is application-wide state, so a test that switched to German would otherwise
    // change the captions in later tests.
    App().Strings().SetLanguage(base::kLanguageEnglish);
  }
  // Only one owner can be looked up under the shared id, so a test that wants a second one
  // destroys the first beforehand.
  HWND MakeOwner(int x, int y, uint32_t flags) {
    EXPECT_GE(App().CreateFrameworkWindow(kOwnerId, PlainProc, "Owner", 100, flags, x, y, 400, 300),
              0);
    framework::FrameworkWindow* owner = App().FindWindowById(kOwnerId);
    owner->Show(SW_SHOW);
    return owner->handle;
  }
  HWND dialog_ = nullptr;
};

TEST_F(DialogHelpersTest, CheckBoxOnAGroupEdgeBecomesItsCaption) {
  dialog_ = CreateTestDialog(nullptr, false);
  ASSERT_NE(dialog_, nullptr);
  HWND check = ::GetDlgItem(dialog_, kCheckId);
  RECT square;
  ::GetWindowRect(check, &square);
  int side = square.bottom - square.top;
  EXPECT_EQ(square.right - square.left, side);
  EXPECT_EQ(Text(check), "");

  HFONT bold = App().Graphics().BoldFont(), normal = App().Graphics().NormalFont();
  int bold_blanks = Blanks(bold, side), normal_blanks = Blanks(normal, side);
  EXPECT_EQ(Text(::GetDlgItem(dialog_, kGroupId)), std::string(bold_blanks, ' ') + "Enabled ");
  EXPECT_EQ(FontOf(dialog_, kGroupId), bold);
  EXPECT_EQ(FontOf(dialog_, kPlainGroupId), bold);  // every group caption is bold
  // With a blank after it, for a screen that draws the last letter wider.
  EXPECT_EQ(Text(::GetDlgItem(dialog_, kPlainGroupId)), "Plain ");
  EXPECT_EQ(FontOf(dialog_, IDOK), bold);  // the default button too
  EXPECT_NE(FontOf(dialog_, IDCANCEL), bold);
  EXPECT_NE(FontOf(dialog_, kCheckId), bold);
  EXPECT_FALSE(testing_support::SaveScreenshot(dialog_, "dialog_group_enabled").empty());

  const int group[] = {kGroupId, kCheckId, kEditId, kLabelId, 0};
  framework::EnableDialogGroup(false, dialog_, group);
  EXPECT_EQ(FontOf(dialog_, kGroupId), normal);
  EXPECT_EQ(Text(::GetDlgItem(dialog_, kGroupId)), std::string(normal_blanks, ' ') + "Enabled ");
  EXPECT_EQ(Text(check), "");  // the square stays clear
  for (int id : group) {
    if (id) {
      EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog_, id))) << id;
    }
  }
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog_, kPlainGroupId)));
  EXPECT_FALSE(testing_support::SaveScreenshot(dialog_, "dialog_group_disabled").empty());

  framework::EnableDialogGroup(true, dialog_, group);
  EXPECT_EQ(FontOf(dialog_, kGroupId), bold);
  EXPECT_EQ(Text(::GetDlgItem(dialog_, kGroupId)), std::string(bold_blanks, ' ') + "Enabled ");
  EXPECT_TRUE(::IsWindowEnabled(check));

  // A group already in the asked state is left alone.
  ::SetDlgItemTextA(dialog_, kGroupId, " Changed");
  framework::EnableDialogGroup(true, dialog_, group);
  EXPECT_EQ(Text(::GetDlgItem(dialog_, kGroupId)), " Changed");

  framework::EnableDialogItems(false, dialog_, kEditId, IDOK, 0, IDCANCEL);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog_, kEditId)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog_, IDOK)));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog_, IDCANCEL)));  // after the end of the list
}

TEST_F(DialogHelpersTest, CaptionsFollowTheLanguage) {
  // Captions are chosen while the dialog is being prepared, so the language has to be set before
  // the dialog is created.
  App().Strings().SetLanguage(base::kLanguageGerman);
  dialog_ = CreateTestDialog(nullptr, true);
  EXPECT_EQ(Text(::GetDlgItem(dialog_, IDCANCEL)), "Abbrechen");
  EXPECT_EQ(Text(::GetDlgItem(dialog_, kLabelId)), "Value:");  // no text for its id
  ::DestroyWindow(dialog_);
  // The program's own dialogs use the program's control texts, which has none.
  dialog_ = CreateTestDialog(nullptr, false);
  // The language is still German here; only the flag given to PrepareDialog differs from the first
  // dialog.
  EXPECT_EQ(Text(::GetDlgItem(dialog_, IDCANCEL)), "Cancel");
}

TEST_F(DialogHelpersTest, DialogsOpenCentredOverTheirOwnerOnItsMonitor) {
  // The expected rectangle is the primary screen's size with its corner at 0,0, so this test needs
  // a display with a single monitor.
  RECT monitor = framework::GetMonitorRect(10, 10);
  EXPECT_EQ(monitor.left, 0);
  EXPECT_EQ(monitor.top, 0);
  EXPECT_EQ(monitor.right, ::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(monitor.bottom, ::GetSystemMetrics(SM_CYSCREEN));
  RECT distant = framework::GetMonitorRect(-5000, 9000);  // one monitor holds every point
  EXPECT_TRUE(::EqualRect(&distant, &monitor));

  HWND owner = MakeOwner(100, 100, 0);
  dialog_ = CreateTestDialog(owner, false);
  RECT o, d;
  ::GetWindowRect(owner, &o);
  ::GetWindowRect(dialog_, &d);
  // Compares the sums of opposite edges, which are twice the centres, so nothing is halved. An
  // owner from 100 to 500 gives 600, and a dialog 281 wide at 159 to 440 gives 599: the difference
  // of 1 is the half pixel that an odd width cannot avoid.
  EXPECT_LE(std::abs((o.left + o.right) - (d.left + d.right)), 1);
  EXPECT_LE(std::abs((o.top + o.bottom) - (d.top + d.bottom)), 1);
  EXPECT_FALSE(::GetWindowLongA(dialog_, GWL_EXSTYLE) & WS_EX_TOPMOST);

  // A rectangle is moved, the window stays.
  RECT r{0, 0, 100, 50};
  framework::CentreWindow(dialog_, &r);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 50);
  EXPECT_LE(std::abs((o.left + o.right) - (r.left + r.right)), 1);
  RECT unmoved;
  ::GetWindowRect(dialog_, &unmoved);
  EXPECT_TRUE(::EqualRect(&unmoved, &d));

  // An owner partly off the screen: the dialog stays on the monitor.
  ::SetWindowPos(owner, nullptr, monitor.right - 150, monitor.bottom - 100, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // With no rectangle given, the window itself is moved. The 400 by 300 owner now has its centre
  // 50 pixels beyond the right and the bottom edge, so a truly centred dialog would stick out; it
  // must end flush with both edges instead.
  framework::CentreWindow(dialog_, nullptr);
  ::GetWindowRect(dialog_, &d);
  EXPECT_EQ(d.right, monitor.right);
  EXPECT_EQ(d.bottom, monitor.bottom);
  ::DestroyWindow(dialog_);
  App().DestroyFrameworkWindow(kOwnerId);

  // A topmost owner makes its dialogs topmost.
  owner = MakeOwner(100, 100, framework::kWindowAlwaysOnTop);
  ASSERT_TRUE(::GetWindowLongA(owner, GWL_EXSTYLE) & WS_EX_TOPMOST);
  dialog_ = CreateTestDialog(owner, false);
  EXPECT_TRUE(::GetWindowLongA(dialog_, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(framework::KeepTopmostWithOwner(dialog_));
}

TEST_F(DialogHelpersTest, FieldsReadAndWriteNumbersAndChecks) {
  dialog_ = CreateTestDialog(nullptr, false);
  struct Case {
    const char* text;
    bool strict;
    int value;
    int error;
  } ints[] = {{"12 ", true, -1, framework::kInputTrailing},
              {"12 ", false, 12, framework::kInputOk},
              {"", false, -1, framework::kInputEmpty},
              {"250", true, 99, framework::kInputOk}};
  for (const Case& c : ints) {
    ::SetDlgItemTextA(dialog_, kEditId, c.text);
    // The bounds are -1 and 99. An empty field, or trailing text in strict mode, yields the lower
    // bound together with an error, while 250 is cut to 99 and still counts as good input.
    EXPECT_EQ(framework::GetDialogItemInt(dialog_, kEditId, -1, 99, c.strict), c.value) << c.text;
    EXPECT_EQ(framework::LastInputError(), c.error) << c.text;
  }
  framework::SetDialogItemInt(dialog_, kEditId, -7);
  EXPECT_EQ(Text(::GetDlgItem(dialog_, kEditId)), "-7");

  // The user's own separator is asked for, so the expected text is right whether the locale writes
  // 2.5 or 2,5. Reading, checked further down, takes both forms in any locale.
  std::string separator = platform::UserNumberFormat().decimal_separator;
  framework::SetDialogItemFloat(dialog_, kEditId, 2.5);
  EXPECT_EQ(Text(::GetDlgItem(dialog_, kEditId)), "2" + separator + "5");
  framework::SetDialogItemFloat(dialog_, kEditId, 0.0);
  EXPECT_EQ(Text(::GetDlgItem(dialog_, kEditId)), "0");
  framework::SetDialogItemFloat(dialog_, kEditId, 3.0);
  EXPECT_EQ(Text(::GetDlgItem(dialog_, kEditId)), "3");
  for (const char* text : {"1.5", "1,5"}) {
    ::SetDlgItemTextA(dialog_, kEditId, text);
    EXPECT_DOUBLE_EQ(framework::GetDialogItemFloat(dialog_, kEditId, 0, 10, true), 1.5) << text;
    EXPECT_EQ(framework::LastInputError(), framework::kInputOk);
  }

  framework::SetDialogItemCheck(dialog_, kCheckId, true);
  EXPECT_TRUE(framework::GetDialogItemCheck(dialog_, kCheckId));
  EXPECT_EQ(::IsDlgButtonChecked(dialog_, kCheckId), BST_CHECKED);
  framework::SetDialogItemCheck(dialog_, kCheckId, false);
  EXPECT_FALSE(framework::GetDialogItemCheck(dialog_, kCheckId));

  framework::SetDialogItemTextF(dialog_, kLabelId, "%s %d%%", "rate", 40);
  EXPECT_EQ(Text(::GetDlgItem(dialog_, kLabelId)), "rate 40%");

  ::SetDlgItemTextA(dialog_, kEditId, "hello");
  framework::FocusDialogItem(dialog_, kEditId);
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog_, kEditId));
  // The start values are deliberately not a possible answer, so the call must have written both.
  // "hello" has five characters, and a selection from 0 to 5 covers the whole field.
  DWORD start = 1, end = 0;
  ::SendDlgItemMessageA(dialog_, kEditId, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 5u);
  framework::FocusDialogItem(dialog_, 999);  // no such control: nothing happens
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog_, kEditId));
}

TEST_F(DialogHelpersTest, CursorAndKeys) {
  dialog_ = CreateTestDialog(nullptr, false);
  HWND ok = ::GetDlgItem(dialog_, IDOK);
  RECT r;
  ::GetWindowRect(ok, &r);
  ::SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_TRUE(framework::IsCursorOver(ok));
  // The point lies inside the dialog's rectangle as well, yet the answer is false: what counts is
  // the window directly under the cursor, here the button.
  EXPECT_FALSE(framework::IsCursorOver(dialog_));

  // Keys go to the foreground window's thread.
  ::SetForegroundWindow(dialog_);
  App().PumpMessages();
  INPUT key{};
  key.type = INPUT_KEYBOARD;
  key.ki.wVk = VK_SHIFT;
  ::SendInput(1, &key, sizeof(key));
  EXPECT_TRUE(framework::IsKeyDown(VK_SHIFT));
  // The release is needed for more than the next check: Shift would otherwise stay down for
  // whatever runs afterwards.
  key.ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(1, &key, sizeof(key));
  EXPECT_FALSE(framework::IsKeyDown(VK_SHIFT));
}

// The file dialog runs its own loop; a timer of this thread answers it.
std::function<void(HWND)> g_file_dialog_action;
// Runs on each timer tick inside the file dialog's own message loop and searches this thread's
// top-level windows for that dialog.
void CALLBACK AnswerFileDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND found = nullptr;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM out) -> BOOL {
        char name[16] = {};
        ::GetClassNameA(window, name, sizeof(name));
        // Every standard dialog has the class #32770, so the name alone is not enough. Only a file
        // dialog answers the folder path request with a length above 0.
        if (std::string(name) == "#32770" && ::IsWindowVisible(window) &&
            ::SendMessageA(window, CDM_GETFOLDERPATH, 0, 0) > 0) {
          *reinterpret_cast<HWND*>(out) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  // The dialog is not up yet. The timer is left running, so the next tick tries again.
  if (!found) return;
  ::KillTimer(nullptr, timer);
  // The timer is already stopped here, so the action runs once even if it lets further messages
  // through.
  g_file_dialog_action(found);
}

// Shows a file dialog and has the action answer it. The action travels in a global because a timer
// callback gets no pointer of the caller's.
const char* RunFileDialog(const std::function<const char*()>& show,
                          std::function<void(HWND)> action) {
  g_file_dialog_action = std::move(action);
  // Set before the dialog is shown, since show() returns only after the dialog has closed.
  UINT_PTR timer = ::SetTimer(nullptr, 0, 100, AnswerFileDialog);
  const char* chosen = show();
  ::KillTimer(nullptr, timer);
  return chosen;
}

std::string FileNameField(HWND file_dialog) {
  char file_name[MAX_PATH] = {};
  ::SendMessageA(file_dialog, CDM_GETSPEC, sizeof(file_name), reinterpret_cast<LPARAM>(file_name));
  return file_name;
}

TEST_F(DialogHelpersTest, FileDialogsHandBackTheChoice) {
  testing_support::TempDirectory folder;
  // Pairs of label and pattern, each closed by a zero. It must be an array, as a std::string built
  // from the literal would stop at the first zero; the literal's own terminator supplies the
  // second zero that ends the list.
  const char filters[] = "CSV files (*.csv)\0*.csv\0All files\0*.*\0";
  char directory[MAX_PATH] = {};
  std::snprintf(directory, sizeof(directory), "%s\\", folder.Path().c_str());

  // The suggestion loses what a file name may not hold; the save dialog adds
  // the filter's extension and the directory is remembered.
  std::string shown;
  // Starts at a value that is no filter's index, so the 0 expected later must have been written by
  // the call.
  int index = -1;
  const char* chosen = RunFileDialog(
      [&] { return framework::ShowFileDialog(true, filters, 0, &index, directory, "export a:b"); },
      [&](HWND dialog) {
        // Read before the dialog is told to close, as the field is gone afterwards. The command is
        // posted so that this callback can return before the dialog ends.
        shown = FileNameField(dialog);
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
      });
  EXPECT_EQ(shown, "export a_b");
  ASSERT_NE(chosen, nullptr);
  EXPECT_STRCASEEQ(chosen, folder.Child("export a_b.csv").c_str());
  EXPECT_EQ(index, 0);
  EXPECT_STRCASEEQ(directory, (folder.Path() + "\\").c_str());

  // Cancel gives nothing back and leaves the directory.
  chosen = RunFileDialog(
      [&] { return framework::ShowFileDialog(true, filters, 0, &index, directory, "x"); },
      [](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(chosen, nullptr);
  EXPECT_STRCASEEQ(directory, (folder.Path() + "\\").c_str());

  // Open takes an existing file, here with the second filter chosen.
  std::ofstream(folder.Native("data.txt")) << "x";
  index = -1;
  chosen = RunFileDialog(
      [&] { return framework::ShowFileDialog(false, filters, 1, &index, directory, "data.txt"); },
      [](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDOK, 0); });
  ASSERT_NE(chosen, nullptr);
  EXPECT_STRCASEEQ(chosen, folder.Child("data.txt").c_str());
  EXPECT_EQ(index, 1);
}

}  // namespace
