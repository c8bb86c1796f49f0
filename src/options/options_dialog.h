// The main dialog: eight pages in a tab control over a working copy of the
// Filters, graphs, alerts and notifications; OK and Apply write the copy back,
// restart monitoring, refresh the windows and tray icons and save everything.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <vector>

#include "alerts/alert_record.h"
#include "alerts/notification_record.h"
#include "app/options_record.h"
#include "base/growable_array.h"
#include "filters/filter_record.h"
#include "framework/dialog_base.h"
#include "framework/dialog_helpers.h"
#include "graphs/graph_record.h"
#include "platform/win32/win32_handle.h"

namespace options {

inline constexpr int kPageCount = 8;

// What the object pages edit; nothing reaches the live lists before OK or Apply.
struct WorkingCopy {
  base::GrowableArray<filters::Filter> filters;
  base::GrowableArray<graphs::Graph> graphs;
  base::GrowableArray<alerts::Alert> alerts;
  base::GrowableArray<alerts::Notification> notifications;
};

// The copy back over the live lists, record by record: the live list takes the
// copy's records in the copy's order; a record copied from a live one keeps that
// one's run-time part (a Filter's counters, a graph's history and layout, an
// alert's state) and takes the configuration; an added record comes whole; a
// deleted one is gone with its run-time part. Returns, for each graph of the
// copy, the live index it had before, or -1 for a new graph.
std::vector<int> WriteBack(const WorkingCopy& copy, base::GrowableArray<filters::Filter>& filters,
                           base::GrowableArray<graphs::Graph>& graphs,
                           base::GrowableArray<alerts::Alert>& alerts,
                           base::GrowableArray<alerts::Notification>& notifications);

// The graph tray icon list after a write-back that moved graphs (origins as
// WriteBack gives them): each icon follows its graph, a deleted graph's icon goes.
void FollowGraphsInTrayIcons(const std::vector<int>& origins, app::Options& options);

class OptionsDialog : public framework::DialogBase {
 public:
  OptionsDialog();
  ~OptionsDialog() override;

  WorkingCopy& Copy() { return copy_; }
  // The tab showing; selecting shows that page only and remembers it in the
  // Options. A page is made when it is first shown; false when it could not be
  // (the page shown before stays).
  int CurrentPage() const;
  bool SelectPage(int page);
  // The next or previous tab, round the end (Ctrl+Tab, Ctrl+Shift+Tab).
  void TurnPage(int step);
  // A page once it has been shown, else null.
  framework::DialogPage* Page(int index) { return pages_[index].get(); }
  // OK (and close) or Apply.
  void ApplyOptions(bool close);
  // Cancel and OK end here: pages, dialog and copy go.
  void CloseOptionsDialog();

 protected:
  bool OnInit() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnNotify(int id, const NMHDR& notice, LRESULT& result) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  bool CreateOptionsPages();
  bool MakePageWindow(int tab);
  // Widens the dialog until every tab shows in one row.
  void FitTabs();
  // The pages' area inside the tab control, in dialog coordinates.
  RECT PageArea() const;
  // Every page fills the area: one that grows with the dialog lays itself out,
  // the controls of the others stay as they are, centred across it.
  void PlacePage(int tab) const;
  void RestoreSize();
  void RememberSize() const;
  void SendToPages(UINT message, WPARAM wparam, LPARAM lparam);

  WorkingCopy copy_;
  std::array<std::unique_ptr<framework::DialogPage>, kPageCount> pages_;
  platform::ScopedImageList tab_images_;
  framework::AnchoredLayout layout_;
  // A page that keeps its size still fills the area, its controls centred in it.
  std::array<framework::AnchoredLayout, kPageCount> page_layouts_;
  // The placeholder's margins inside the tab control, in pixels.
  RECT page_margins_{};
  // The smallest the dialog may become: the size it opened with, all tabs shown.
  SIZE minimum_size_{};
};

// The main dialog while it is open, else null (and no handle).
OptionsDialog* MainDialog();
HWND MainDialogHandle();
// Creates the main dialog, modeless and without owner; false when it or the page
// it opens on could not be made (nothing is left over then).
bool CreateMainDialog();
// Whether the main dialog is open with its Details page made (that page then
// hears what the details log has to tell).
bool DetailsPageOpen();

}  // namespace options
