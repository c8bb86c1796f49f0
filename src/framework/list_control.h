// The framework's list control: a column header above an owner-drawn,
// multi-selection list box, both inside one item window. Column edges can be
// dragged, a click on a header moves the sort arrow, columns wider than the
// control scroll horizontally, and the owner hears about clicks and selection
// through the framework's command message (code in the high 16 bits of the first
// parameter, control id in the low 16 bits):
//   kListHeaderClicked (column), kListChanged, kListDoubleClicked (position in
//   the list), kListRightReleased (position on the screen).
// The owner also gets WM_DRAWITEM for every row (answer 1 when it drew the row;
// a dialog answers through DWLP_MSGRESULT) and WM_COMPAREITEM when rows are
// added (it compares two row values by the sort column and direction). Both
// carry the control id as CtlID.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <vector>

#include "base/growable_array.h"
#include "framework/list_rules.h"
#include "framework/window_object.h"
#include "platform/win32/win32_handle.h"

namespace framework {

// The control's item window is bound to the object as it is made.
class ListControl : public WindowObject {
 public:
  ListControl() = default;
  ~ListControl() override { Destroy(); }

  // Creates the control in the dialog with the placeholder's rectangle, at the
  // placeholder's place in the z-order and tab order (XP and later), and
  // destroys the placeholder. 0; kUnknownCommand for an id without a command
  // record; kErrorWindow when the placeholder is missing or a window cannot be
  // made.
  int ReplacePlaceholder(uint16_t command_id, HWND dialog, int placeholder_id);
  // The same in any owner window, at a rectangle of its client area.
  int Create(uint16_t command_id, HWND owner, const RECT& rect);
  // Destroys the windows and forgets the columns; the object can be created again.
  void Destroy();

  // Alignment kColumnAlignLeft, kColumnAlignRight or kColumnAlignCentre. 0, or
  // kErrorColumn when the caption is missing or the header refuses the column.
  int AddColumn(const char* caption, int width, int alignment);
  // A new caption for an existing column (its width, alignment and arrow stay).
  void SetCaption(int column, const char* caption);
  // A row whose item data is the program's value; the row index or -1.
  int AddRow(uint32_t value);
  void Clear();
  // The arrow in that column's header (none for kNoSortColumn) and none in the
  // previously sorted one. Header clicks sort only once a sort column is set.
  void SetSort(int column, int direction);
  void SetFixedColumns(bool fixed) { fixed_columns_ = fixed; }
  // From now on the columns keep their share of the control's width when it grows
  // (StretchedColumnWidths), in the proportions they have now; a column edge the
  // user drags sets new ones.
  void StretchColumns();
  // Before the control is made: rows without values of their own, for long
  // tables the owner draws from its own data. The list then never sorts, a row's
  // value is its index, and SetRowCount replaces AddRow.
  void SetOwnerData(bool owner_data) { owner_data_ = owner_data; }
  bool OwnerData() const { return owner_data_; }
  // With owner data: the list holds count rows (0 to count - 1); false when the
  // list refuses them.
  bool SetRowCount(int count);

  int RowCount() const;
  int SelectedCount() const;
  bool IsSelected(int row) const;
  void SetSelected(int row, bool selected);  // row -1: every row
  uint32_t RowValue(int row) const;
  // The number of rows left, or -1.
  int DeleteRow(int row);
  int TopRow() const;
  void SetTopRow(int row);
  void Repaint();

  int ColumnCount() const { return columns_.Count(); }
  const ListColumn& Column(int index) const { return columns_[index]; }
  int TotalWidth() const { return total_width_; }
  int ScrollPosition() const { return scroll_position_; }
  int RowHeight() const { return row_height_; }
  int HeaderHeight() const { return header_height_; }
  int SortColumn() const { return sort_column_; }
  int SortDirection() const { return sort_direction_; }
  uint32_t Options() const { return options_; }
  uint16_t Id() const { return id_; }
  HWND Window() const { return window_; }
  HWND Owner() const { return owner_; }
  HWND Header() const { return header_; }
  HWND List() const { return list_; }

 private:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnListMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool OnHeaderNotify(const NMHDR& notice, LRESULT& result);
  void OnRightButtonUp(LPARAM lparam);
  void DrawDefaultRow(const DRAWITEMSTRUCT& item) const;
  void PaintBorder() const;
  void Layout();
  void Scroll(int request);
  void ReadColumnWidth(int column);
  void TakeStretchBase();
  void StretchToWidth();
  void ShowArrow(int column, bool shown);
  bool MakeSortArrows();
  int OwnerLockLevel() const;
  void Notify(uint16_t code, LPARAM parameter) const;
  void Forget();

  HWND window_ = nullptr;
  uint16_t id_ = 0;
  HWND owner_ = nullptr;
  uint32_t options_ = 0;
  HWND header_ = nullptr;
  platform::ScopedImageList arrows_;
  HWND list_ = nullptr;
  WNDPROC list_procedure_ = nullptr;
  base::GrowableArray<ListColumn> columns_;
  int sort_column_ = kNoSortColumn;
  int sort_direction_ = kSortNone;
  int row_height_ = 0;
  int header_height_ = 0;
  int total_width_ = 0;
  int scroll_position_ = 0;
  bool fixed_columns_ = false;
  bool owner_data_ = false;
  bool laying_out_ = false;
  bool stretching_ = false;
  bool setting_widths_ = false;
  std::vector<int> stretch_widths_;
  int stretch_base_ = 0;
};

}  // namespace framework
