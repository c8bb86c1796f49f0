// The dialog base under Wine, on a dialog made from a template in memory: the
// object is bound before its OnInit runs, commands and notifications reach it,
// a modal dialog ends with what the object gives, and a page's own filling of
// its controls does not count as an edit.
#include "framework/dialog_base.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/dialog_template.h"

namespace {

using framework::DialogBase;

constexpr int kEditId = 101;
constexpr int kButtonId = 102;
constexpr UINT kPing = 0x1234;  // a notification code only the page knows

framework::DialogTemplate NameTemplate() {
  framework::DialogTemplate t(WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 160, 60, "MS Sans Serif",
                              8);
  t.AddControl(kEditId, framework::kEditClassAtom, "",
               WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8, 8, 100, 14);
  t.AddControl(kButtonId, framework::kButtonClassAtom, "Press",
               WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 8, 30, 50, 14);
  return t;
}

struct NameRecord {
  std::string name;
};

std::string ItemText(HWND dialog, int id) {
  char text[64] = {};
  ::GetDlgItemTextA(dialog, id, text, sizeof(text));
  return text;
}

class NamePage : public framework::DialogPage {
 public:
  explicit NamePage(NameRecord& record) : record_(record) {}

  bool Store() override {
    std::string text = ItemText(Handle(), kEditId);
    if (text.empty()) return false;
    record_.name = text;
    return true;
  }

  int inits = 0;
  HWND handle_at_init = nullptr;
  DialogBase* bound_at_init = nullptr;
  int changes_while_loading = 0;
  int clicks = 0;

 protected:
  void Load() override { ::SetDlgItemTextA(Handle(), kEditId, record_.name.c_str()); }
  bool OnInit() override {
    ++inits;
    handle_at_init = Handle();
    bound_at_init = FromHandle(Handle());
    return DialogPage::OnInit();
  }
  bool OnCommand(int id, int code, HWND control) override {
    if (id == kEditId && code == EN_CHANGE) {
      if (Loading()) ++changes_while_loading;
      MarkChanged();
      return true;
    }
    if (id == kButtonId && code == BN_CLICKED) {
      ++clicks;
      return true;
    }
    return DialogPage::OnCommand(id, code, control);
  }
  bool OnNotify(int id, const NMHDR& notice, LRESULT& result) override {
    if (id != kEditId || notice.code != kPing) return false;
    result = 42;
    return true;
  }

 private:
  NameRecord& record_;
};

TEST(DialogBase, APageIsBoundFilledAndReadBack) {
  NameRecord record{"ann"};
  NamePage page(record);
  framework::DialogTemplate dialog_template = NameTemplate();
  HWND dialog = page.Create(::GetModuleHandleA(nullptr), dialog_template.Get(), nullptr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(page.inits, 1);
  EXPECT_EQ(page.handle_at_init, dialog);
  EXPECT_EQ(page.bound_at_init, &page);
  EXPECT_EQ(DialogBase::FromHandle(dialog), &page);

  // Filling the field made it notify, yet nothing counts as changed.
  EXPECT_EQ(ItemText(dialog, kEditId), "ann");
  EXPECT_GE(page.changes_while_loading, 1);
  EXPECT_FALSE(page.Changed());

  // Typing does.
  HWND edit = page.Item(kEditId);
  ::SendMessageA(edit, EM_SETSEL, 3, 3);
  ::SendMessageA(edit, WM_CHAR, 'e', 1);
  EXPECT_TRUE(page.Changed());
  ASSERT_TRUE(page.Store());
  EXPECT_EQ(record.name, "anne");

  // A reload shows the record as it is now and starts unchanged again.
  record.name = "bob";
  page.Reload();
  EXPECT_EQ(ItemText(dialog, kEditId), "bob");
  EXPECT_FALSE(page.Changed());
  ::SetDlgItemTextA(dialog, kEditId, "");
  EXPECT_FALSE(page.Store());  // refused: the record keeps its name
  EXPECT_EQ(record.name, "bob");

  // Commands and notifications reach the object, with its answers.
  ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(page.Item(kButtonId)));
  EXPECT_EQ(page.clicks, 1);
  NMHDR notice{edit, kEditId, kPing};
  EXPECT_EQ(::SendMessageA(dialog, WM_NOTIFY, kEditId, reinterpret_cast<LPARAM>(&notice)), 42);
  notice.code = kPing + 1;
  EXPECT_EQ(::SendMessageA(dialog, WM_NOTIFY, kEditId, reinterpret_cast<LPARAM>(&notice)), 0);

  page.End(0);  // modeless: destroyed, and the object lets go
  EXPECT_FALSE(::IsWindow(dialog));
  EXPECT_EQ(page.Handle(), nullptr);
}

// Ends itself as soon as it runs, through the command it posts in OnInit.
class SelfEndingDialog : public DialogBase {
 public:
  explicit SelfEndingDialog(int command) : command_(command) {}

 protected:
  bool OnInit() override {
    ::PostMessageA(Handle(), WM_COMMAND, MAKEWPARAM(command_, BN_CLICKED), 0);
    return true;
  }
  bool OnCommand(int id, int code, HWND control) override {
    if (id == kButtonId) {
      End(7);
      return true;
    }
    return DialogBase::OnCommand(id, code, control);
  }

 private:
  int command_;
};

TEST(DialogBase, AModalDialogEndsWithWhatItsObjectGives) {
  framework::DialogTemplate dialog_template = NameTemplate();
  struct Case {
    int command;
    INT_PTR result;
  } cases[] = {{kButtonId, 7}, {IDOK, IDOK}, {IDCANCEL, IDCANCEL}};
  for (const Case& c : cases) {
    SelfEndingDialog dialog(c.command);
    EXPECT_EQ(dialog.RunModal(::GetModuleHandleA(nullptr), dialog_template.Get(), nullptr),
              c.result)
        << c.command;
    EXPECT_EQ(dialog.Handle(), nullptr);
  }
}

}  // namespace
