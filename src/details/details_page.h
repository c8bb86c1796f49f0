// The Details page of the main dialog (template 404): the Filters whose packets
// are recorded, where the lines go (the page's list, a log file), starting and
// stopping, the blinking "Recording" indicator, and the last 512 lines.
//
// The lines come from the capture threads through the details log's queue; the
// page takes them ten times a second. Settings live in the Options record; the
// Filter selection goes into the edited copy and, at once, into the live Filter
// of the same name, so recording follows it before Apply.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "app/options_record.h"
#include "base/growable_array.h"
#include "filters/filter_record.h"
#include "framework/dialog_base.h"
#include "framework/dialog_helpers.h"

namespace details {

// Asks the user for a log file, starting from the current one; empty when
// cancelled. The page's default is the framework's save dialog.
using LogFileChooser = std::function<std::string(HWND page, const std::string& current)>;

class DetailsPage : public framework::DialogPage {
 public:
  DetailsPage(app::Options& options, base::GrowableArray<filters::Filter>& edited,
              base::GrowableArray<filters::Filter>& live, LogFileChooser chooser = {});
  ~DetailsPage() override;

  bool Store() override;

  // Takes the lines waiting for the list now (the timer does it ten times a second).
  void DrainLines();
  int LineCount() const { return line_count_; }
  // The indicator's colour now (0x00BBGGRR).
  COLORREF IndicatorColour() const { return indicator_colour_; }

 protected:
  bool OnInit() override;
  void Load() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  void FillFilterList();
  void StoreSelection();
  void StoreChecks();
  bool ChooseFile();
  void StartOrStop();
  void Clear();
  void ShowRecordingState();
  void Blink();
  void ShowStatus();
  // The log file the lines go to (or that none is chosen), when it changed.
  void ShowLogPath();
  void CheckLogFile();
  void EndPage();
  void DrawIndicator(const DRAWITEMSTRUCT& item) const;

  app::Options& options_;
  base::GrowableArray<filters::Filter>& edited_;
  base::GrowableArray<filters::Filter>& live_;
  LogFileChooser chooser_;
  int line_count_ = 0;
  // The list of lines takes what the page gains when the main dialog grows.
  framework::AnchoredLayout layout_;
  COLORREF indicator_colour_ = RGB(255, 0, 0);
  int blink_count_ = 1;
  bool log_failed_ = false;
  std::string failed_path_;
  std::optional<std::string> shown_path_;
  uint64_t shown_dropped_ = ~uint64_t{0};
};

}  // namespace details
