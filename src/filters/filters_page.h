// The Filters page of the main dialog: the list of the edited Filters with Add,
// Copy and Delete, and the selected Filter's rules, schedule and statistics
// periods. It works on the main dialog's working copy of the Filters only.
#pragma once

#include <windows.h>

#include "base/growable_array.h"
#include "filters/filter_record.h"
#include "framework/dialog_base.h"

namespace filters {

// Fills a list box with the Filters as every page lists them: each name, with
// " (disabled)" after one that is off, the Filter's identity (its shared counters)
// as item data, and selected where chosen says so.
void FillFilterListBox(HWND list, const base::GrowableArray<Filter>& filters,
                       bool (*chosen)(const Filter&));
// The index in filters of the Filter a row of such a list box stands for, or -1
// when that Filter is no longer in the list: a row filled before an Add or a
// Delete still means the Filter it was filled from.
int ListedFilterIndex(HWND list, int row, const base::GrowableArray<Filter>& filters);

class FiltersPage : public framework::DialogPage {
 public:
  explicit FiltersPage(base::GrowableArray<Filter>& edited) : edited_(edited) {}

  // Creates the page (template 401) as a modeless child of the main dialog.
  HWND CreatePage(HWND parent);

  // Reads the controls into the selected Filter; always succeeds.
  bool Store() override;

  // The selected Filter's index in the edited list, -1 for none.
  int SelectedFilter() const { return selected_; }
  // The number the next default name ("New Filter N") gets.
  int NextNameNumber() const { return next_number_; }
  // The rule tab shown: 0 source, 1 destination, 2 protocol, 3 port. Kept while
  // the program runs, for every Filters page made in that time.
  static int SelectedTab() { return selected_tab_; }

 protected:
  bool OnInit() override;
  void Load() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnNotify(int id, const NMHDR& notice, LRESULT& result) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  bool HasSelection() const { return selected_ >= 0 && selected_ < edited_.Count(); }
  void StoreControls();
  // Refuses a typed active time that cannot be read, saying what may be typed.
  void CheckTypedTime(int id);
  void RebuildList();
  void SelectionChanged();
  void ShowSelected();
  void FillRuleLists();
  void AddOrCopy(bool copy);
  void DeleteSelected();
  // The selected Filter under a new name; the graphs and alerts that show or
  // watch it follow.
  void RenameSelected();
  void AddRule(bool include);
  void EditRule(bool include);
  void RemoveRule(bool include);

  base::GrowableArray<Filter>& edited_;
  int selected_ = -1;
  int next_number_ = 1;
  bool showing_ = false;  // while ShowSelected fills the controls
  bool checking_time_ = false;
  static int selected_tab_;
};

}  // namespace filters
