// The Graphs page of the main dialog: the list of the edited graphs with Add,
// Copy and Delete, and the current graph's Filters, activity, scale, units,
// update interval, style and automatic showing and hiding. It works on the main
// dialog's working copy of the graphs only.
#pragma once

#include <windows.h>

#include "base/growable_array.h"
#include "filters/filter_record.h"
#include "framework/dialog_base.h"
#include "graphs/graph_record.h"

namespace graphs {

class GraphsPage : public framework::DialogPage {
 public:
  // graphs and filters are the working copy's; the Filters are those the
  // "Add Filters" picker offers.
  GraphsPage(base::GrowableArray<Graph>& graphs,
             const base::GrowableArray<filters::Filter>& filters)
      : graphs_(graphs), filters_(filters) {}

  // Reads the controls into the current graph; always succeeds.
  bool Store() override;

  // The current graph's index in the edited list, -1 for none.
  int CurrentGraph() const { return current_; }
  // The number the next default name ("New Graph N") gets.
  int NextNameNumber() const { return next_number_; }

 protected:
  bool OnInit() override;
  void Load() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  bool HasCurrent() const { return current_ >= 0 && current_ < graphs_.Count(); }
  void FillGraphList();
  void SelectionChanged();
  void LoadGraph();
  void StoreGraph();
  void UpdateEnabling();
  // A typed number shown again as stored, and one refused with what is allowed.
  void ShowStoredNumber(int id);
  void CheckTypedNumber(int id);
  void AddOrCopy(bool copy);
  void DeleteCurrent();
  void RenameCurrent();
  void AddFilters();
  void RemoveFilters();
  void OpenStyle();

  base::GrowableArray<Graph>& graphs_;
  const base::GrowableArray<filters::Filter>& filters_;
  int current_ = -1;
  int next_number_ = 1;
  bool showing_ = false;   // while LoadGraph fills the controls
  bool refusing_ = false;  // while a typed number's refusal is shown
};

}  // namespace graphs
