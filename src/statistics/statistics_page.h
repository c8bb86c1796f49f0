// The Statistics page of the main dialog: the Filters whose statistics to show,
// one tab per kind of period above the table of periods (rebuilt from the
// statistics files each time), the totals of the selected rows, the unit of the
// volumes, and Refresh, Reset, Export and Import. Names and selection come from
// the main dialog's working copy of the Filters; the numbers from the files.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/options_record.h"
#include "base/growable_array.h"
#include "filters/filter_record.h"
#include "framework/dialog_base.h"
#include "framework/dialog_helpers.h"
#include "framework/list_control.h"
#include "statistics/period_table.h"
#include "statistics/statistics_page_rules.h"

namespace statistics {

class StatisticsPage : public framework::DialogPage {
 public:
  // edited: the main dialog's copy; live: the live Filters, whose hour counters
  // the saves write into the statistics files in directory; options: the record
  // the unit box writes at once.
  StatisticsPage(base::GrowableArray<filters::Filter>& edited,
                 base::GrowableArray<filters::Filter>& live, app::Options& options,
                 std::string directory);
  ~StatisticsPage() override;

  // Nothing to read back: the selection and the unit are stored as they change.
  bool Store() override { return true; }

  // The tab shown, kHourly to kYearly; Daily when the program starts, and kept
  // for every Statistics page made while it runs.
  static int CurrentKind() { return current_kind_; }

  const PeriodTable& Table() const { return table_; }
  // The table row shown at each position of the list, in the sort the header
  // shows (by period, oldest first, until a header is clicked).
  const std::vector<int>& RowOrder() const { return order_; }
  framework::ListControl& Rows() { return rows_; }
  // The three texts of the totals line: download, upload, sum.
  const VolumeTexts& TotalsTexts() const { return totals_texts_; }

 protected:
  bool OnInit() override;
  void Load() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnNotify(int id, const NMHDR& notice, LRESULT& result) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  void FillFilterList();
  void FilterSelectionChanged();
  void Refresh();  // save the running hour, rebuild and fill
  void Rebuild();
  // The copy's Filters under the names their files have: a Filter renamed in the
  // dialog keeps its statistics file's name until the dialog applies the rename.
  base::GrowableArray<filters::Filter> UnderFileNames() const;
  void FillTable();
  void UpdateTotals();
  void Reset();
  void Export();
  void Import();
  void DrawRow(const DRAWITEMSTRUCT& item) const;
  // A click on a column header: the rows in its order, the same periods selected.
  void SortRows();
  // The table rows of the selected positions.
  std::vector<int> SelectedTableRows() const;
  // The volume columns name the unit they show in, unless it is Adaptive.
  void ShowUnitInCaptions();
  void DrawTotals(const DRAWITEMSTRUCT& item) const;

  base::GrowableArray<filters::Filter>& edited_;
  base::GrowableArray<filters::Filter>& live_;
  app::Options& options_;
  std::string directory_;
  framework::ListControl rows_;
  // The table takes what the page gains when the main dialog grows.
  framework::AnchoredLayout layout_;
  PeriodTable table_;
  std::vector<int> order_;
  VolumeTexts totals_texts_;
  static int current_kind_;
};

}  // namespace statistics
