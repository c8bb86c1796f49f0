// The Stopwatch page of the main dialog (template 405): the Filters to measure,
// the elapsed time, Start/Stop and Reset, and the volumes and rates since Start
// in a list of four rows, in the unit of the "Units:" box.
//
// It reads the live Filters' hour counters once a second against their
// snapshots; which Filters count is the edited copy's selection, read at every
// tick. It runs only while the page exists.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "app/options_record.h"
#include "base/growable_array.h"
#include "details/stopwatch.h"
#include "filters/filter_record.h"
#include "framework/dialog_base.h"
#include "framework/list_control.h"

namespace details {

// The system's millisecond tick count, 32 bits, wrapping; tests bring their own.
using TickSource = std::function<uint32_t()>;

class StopwatchPage : public framework::DialogPage {
 public:
  StopwatchPage(app::Options& options, base::GrowableArray<filters::Filter>& edited,
                base::GrowableArray<filters::Filter>& live, TickSource ticks = {});

  bool Store() override;

  // One tick of the one-second timer, as the timer runs it.
  void Tick();
  const StopwatchState& State() const { return state_; }
  const framework::ListControl& Values() const { return values_; }
  // The text of a value cell: row 0 totals, 1 maximum, 2 average, 3 current
  // rates; column 1 download, 2 upload (0 the label).
  std::string CellText(int row, int column) const;

 protected:
  bool OnInit() override;
  void Load() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  void FillFilterList();
  void StoreSelection();
  void StartOrStop();
  void Reset();
  void ShowElapsed(uint32_t elapsed);
  void DrawRow(const DRAWITEMSTRUCT& item) const;
  void EndPage();

  app::Options& options_;
  base::GrowableArray<filters::Filter>& edited_;
  base::GrowableArray<filters::Filter>& live_;
  TickSource ticks_;
  StopwatchState state_;
  framework::ListControl values_;
  HBRUSH white_ = nullptr;
};

}  // namespace details
