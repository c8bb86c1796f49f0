// The "Name" dialog that names a new Filter, graph, alert or notification, or
// renames one. The name also names the record's files in the data folder.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "base/text_compare.h"
#include "framework/dialog_base.h"

namespace filters {

class FilterNameDialog : public framework::DialogBase {
 public:
  // taken says whether another record of the list already has a name (compared
  // without case, as the files are); the name itself is what the user typed.
  using NameTaken = std::function<bool(const std::string& name)>;

  explicit FilterNameDialog(std::string& name, NameTaken taken = {})
      : name_(name), taken_(std::move(taken)) {}
  // IDOK with the cleaned name in the string given; IDCANCEL (the name unchanged)
  // when cancelled or when the name typed is empty; -1 on failure. A name that
  // cannot be a file's, one whose files would not fit the data folder and one
  // already taken are refused with a message, and the dialog stays.
  INT_PTR Run(HWND owner);

  // The most characters a name may have in the program's data folder.
  static int LongestName();

 protected:
  bool OnInit() override;
  bool OnCommand(int id, int code, HWND control) override;

 private:
  std::string& name_;
  NameTaken taken_;
};

// Asks for a new name for entry self of a list of count entries, name_of(i)
// giving entry i's name: one another entry has is refused, as in the dialog.
// True with the new name in name; false when cancelled or left as it was.
template <typename NameOf>
bool AskForNewName(HWND owner, int count, int self, NameOf name_of, std::string& name) {
  name = name_of(self);
  const auto taken = [count, self, &name_of](const std::string& typed) {
    for (int i = 0; i < count; ++i)
      if (i != self && base::SameTextIgnoringCase(name_of(i), typed)) return true;
    return false;
  };
  return FilterNameDialog(name, taken).Run(owner) == IDOK && name != name_of(self);
}

}  // namespace filters
