#include "framework/list_control.h"

#include <windowsx.h>

#include <cstring>
#include <vector>

#include "framework/application.h"
#include "framework/window_class.h"
#include "platform/win32/win32_handle.h"

namespace framework {
namespace {

constexpr char kItemClass[] = "TovAppUIItem";
// Not 1, which is IDOK: a search of a dialog's windows by id (a test driving it
// from outside) would find a list's header before the dialog's OK button.
constexpr int kHeaderId = 32001;
constexpr uint16_t kSampleText = 0xF003;
constexpr uint32_t kOsXpOrLater = 32;

// The class may already be registered for the rows of the menus, which share it.
bool RegisterItemClass(HINSTANCE instance) {
  return RegisterWindowClassOnce(instance, kItemClass, WindowObject::BoundProc, IDC_ARROW);
}

// The stock font stands in while the graphics resources have no font; a stock object needs no
// deleting.
HFONT NormalFont() {
  HFONT font = App().Graphics().NormalFont();
  return font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// The font must be selected before measuring, or the result would be for the DC's default font. If
// measuring fails, the zeroed size gives a height of 0.
int SampleTextHeight(HFONT font) {
  const char* sample = App().Strings().GetText(kSampleText, 0);
  if (!sample || !*sample) sample = "Ag";
  platform::ScopedWindowDc dc(nullptr);
  platform::ScopedSelection selected(dc.Get(), font);
  SIZE size{};
  ::GetTextExtentPoint32A(dc.Get(), sample, static_cast<int>(std::strlen(sample)), &size);
  return size.cy;
}

int HeaderAlignment(int alignment) {
  switch (alignment) {
    case kColumnAlignRight:
      return HDF_RIGHT;
    case kColumnAlignCentre:
      return HDF_CENTER;
    default:
      return HDF_LEFT;
  }
}

}  // namespace

// Creates the list where a placeholder control of the dialog stands. The placeholder is destroyed
// only after Create has succeeded, so on an error the dialog keeps it.
int ListControl::ReplacePlaceholder(uint16_t command_id, HWND dialog, int placeholder_id) {
  HWND placeholder = ::GetDlgItem(dialog, placeholder_id);
  if (!placeholder) return kErrorWindow;
  // The rectangle comes in screen coordinates, but a child window is placed in the client
  // coordinates of its parent, so both corners are converted.
  RECT rect;
  ::GetWindowRect(placeholder, &rect);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  int result = Create(command_id, dialog, rect);
  if (result != 0) return result;
  // Dialog navigation follows the z-order, so this also takes the tab position.
  if (App().OsBits() >= kOsXpOrLater)
    ::SetWindowPos(window_, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ::DestroyWindow(placeholder);
  return 0;
}

// Any earlier window goes first, with its columns and sort state, so columns must be added again
// after each call. Returns 0, kUnknownCommand when the id has no command record, or kErrorWindow
// when the class or a window cannot be made.
int ListControl::Create(uint16_t command_id, HWND owner, const RECT& rect) {
  Destroy();
  const CommandRecord* command = App().Commands().Find(command_id);
  if (!command) return kUnknownCommand;
  id_ = command_id;
  owner_ = owner;
  options_ = command->style;
  HINSTANCE instance = App().Instance() ? App().Instance() : ::GetModuleHandleA(nullptr);
  if (!RegisterItemClass(instance)) return kErrorWindow;

  HFONT font = NormalFont();
  // The row height must be known before the list box is made: a fixed-height owner-drawn list asks
  // for it with WM_MEASUREITEM during its creation, and OnMessage answers from this field.
  row_height_ = RowHeightOf(SampleTextHeight(font));
  header_height_ = HeaderHeightOf(row_height_);

  DWORD style = WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_CLIPCHILDREN;
  if (options_ & kListBorder) style |= WS_BORDER;
  // WS_EX_CONTROLPARENT lets dialog navigation step into the host and reach the list box, which is
  // the window that takes the tab stop.
  window_ = CreateBoundWindow(WS_EX_CONTROLPARENT, kItemClass, "", style, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, owner,
                              reinterpret_cast<HMENU>(static_cast<uintptr_t>(id_)), instance);
  if (!window_) return kErrorWindow;

  header_ = ::CreateWindowExA(
      0, WC_HEADERA, "",
      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | HDS_BUTTONS | HDS_FULLDRAG, 0, 0,
      0, 0, window_, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kHeaderId)), instance, nullptr);
  if (!header_) {
    // Destroying the host also takes any child already made, so no half-built control stays
    // behind.
    Destroy();
    return kErrorWindow;
  }
  ::SendMessageA(header_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // Failing to make the arrows is not an error: the header then simply has no image list. The
  // images stay owned by arrows_, as a header does not delete its list.
  if (MakeSortArrows())
    ::SendMessageA(header_, HDM_SETIMAGELIST, HDSIL_NORMAL,
                   reinterpret_cast<LPARAM>(arrows_.Get()));

  // The list carries the control's id, so the owner's draw and compare requests
  // name the control.
  DWORD list_style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL |
                     LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT | LBS_EXTENDEDSEL;
  // A list without data keeps no rows, only their count, and cannot sort.
  list_style |= owner_data_ ? LBS_NODATA : LBS_SORT;
  if (options_ & kListTabStop) list_style |= WS_TABSTOP;
  list_ =
      ::CreateWindowExA(0, "LISTBOX", "", list_style, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<uintptr_t>(id_)), instance, nullptr);
  if (!list_) {
    Destroy();
    return kErrorWindow;
  }
  ::SendMessageA(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ::SetWindowLongPtrA(list_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // ListProc finds its object through the window's user data, so that is set before the procedure
  // is replaced. The former procedure is kept, because OnListMessage passes most messages on to
  // it.
  list_procedure_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
  // The children were made with no size, and WM_SIZE did nothing while one of them was missing, so
  // this call gives them their first position.
  Layout();
  return 0;
}

// DestroyWindow brings WM_NCDESTROY to the host, which already calls Forget. The second call does
// no harm and also clears the state when there was no window.
void ListControl::Destroy() {
  if (window_) ::DestroyWindow(window_);
  Forget();
}

// Drops what belongs to the windows but leaves the id, owner and options alone. When called from
// WM_NCDESTROY the header is already gone, so the image list is no longer in use.
void ListControl::Forget() {
  arrows_.Reset();
  window_ = header_ = list_ = nullptr;
  list_procedure_ = nullptr;
  columns_.Clear();
  sort_column_ = kNoSortColumn;
  sort_direction_ = kSortNone;
  total_width_ = scroll_position_ = 0;
}

// Draws the two arrow images pixel by pixel, each twice as wide as high, into a colour bitmap and
// a mask. Succeeds only if both images were added, so the header never gets a list with one
// missing.
bool ListControl::MakeSortArrows() {
  int height = SortArrowHeight(row_height_);
  int width = 2 * height;
  arrows_.Reset(ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 2, 0));
  if (!arrows_) return false;
  Colour colour = App().Graphics().Entry(kPaletteShadow);
  platform::ScopedWindowDc screen(nullptr);
  for (int image = 0; image < 2; ++image) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    platform::ScopedBitmap picture(
        ::CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // The mask's rows are whole 16-bit words; a set bit is transparent.
    int mask_stride = (width + 15) / 16 * 2;
    // The mask starts fully transparent and arrow pixels are cut out of it below. With a height of
    // 9 the width is 18, and a row takes (18 + 15) / 16 * 2 = 4 bytes.
    std::vector<uint8_t> mask(static_cast<size_t>(mask_stride) * height, 0xFF);
    if (picture && bits) {
      auto* pixels = static_cast<uint32_t*>(bits);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // For an arrow pixel, red and blue change places and alpha is set: colour 0x00112233 is
          // stored as 0xFF332211.
          bool on = SortArrowPixel(image, height, x, y);
          // DIB pixels are 0xAARRGGBB; the colour is 0x00BBGGRR.
          pixels[y * width + x] = on ? 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) |
                                           ((colour >> 16) & 0xFF)
                                     : 0;
          // The leftmost pixel is the highest bit of its byte: x = 10 clears bit 0x20 in the
          // second byte of the row.
          if (on) mask[y * mask_stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
        }
    }
    platform::ScopedBitmap mask_bitmap(::CreateBitmap(width, height, 1, 1, mask.data()));
    // The list copies both bitmaps.
    if (picture && mask_bitmap) ImageList_Add(arrows_.Get(), picture.Get(), mask_bitmap.Get());
  }
  // A bitmap that could not be made was skipped above, so failures show up here as a count below
  // 2.
  return ImageList_GetImageCount(arrows_.Get()) == 2;
}

// Adds the column to the header and to columns_, which must keep the same order because one index
// serves both. If either refuses it, the header item is removed again and kErrorColumn is
// returned.
int ListControl::AddColumn(const char* caption, int width, int alignment) {
  if (!caption || !header_) return kErrorColumn;
  ListColumn column;
  SetColumnCaption(column, caption);
  column.width = width;
  HDITEMA item{};
  item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
  item.pszText = column.caption;
  item.cxy = width;
  item.fmt = HDF_STRING | HeaderAlignment(alignment);
  int position = columns_.Count();
  LRESULT index =
      ::SendMessageA(header_, HDM_INSERTITEMA, position, reinterpret_cast<LPARAM>(&item));
  // The header puts an item at its end when the wanted position is past it, so another index means
  // the two no longer match.
  if (index != position) {
    if (index >= 0) ::SendMessageA(header_, HDM_DELETEITEM, index, 0);
    return kErrorColumn;
  }
  if (columns_.Append(column) < 0) {
    ::SendMessageA(header_, HDM_DELETEITEM, index, 0);
    return kErrorColumn;
  }
  // A sort column set before its column existed gets its arrow now.
  if (position == sort_column_) ShowArrow(position, true);
  Layout();
  return 0;
}

// The list box holds no strings, so the value itself is stored as the row's data. In a sorted list
// the owner's comparisons choose the place, so the returned index need not be the last. Returns -1
// on failure.
int ListControl::AddRow(uint32_t value) {
  if (!list_) return -1;
  LRESULT index = ::SendMessageA(list_, LB_ADDSTRING, 0, static_cast<LPARAM>(value));
  if (index < 0) {
    index = ::SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("0"));
    if (index < 0) return -1;
    ::SendMessageA(list_, LB_SETITEMDATA, index, static_cast<LPARAM>(value));
  }
  return static_cast<int>(index);
}

// LB_SETCOUNT works only on a list made with LBS_NODATA. Create picks that style from owner_data_,
// so the flag has to be set before Create.
bool ListControl::SetRowCount(int count) {
  if (!list_ || !owner_data_ || count < 0) return false;
  return ::SendMessageA(list_, LB_SETCOUNT, count, 0) >= 0;
}

void ListControl::Clear() {
  if (list_) ::SendMessageA(list_, LB_RESETCONTENT, 0, 0);
}

void ListControl::SetCaption(int column, const char* caption) {
  if (!caption || column < 0 || column >= columns_.Count()) return;
  SetColumnCaption(columns_[column], caption);
  HDITEMA item{};
  item.mask = HDI_TEXT;
  item.pszText = columns_[column].caption;
  if (header_) ::SendMessageA(header_, HDM_SETITEMA, column, reinterpret_cast<LPARAM>(&item));
}

// Records the sort and moves the arrow, but does not reorder rows. The direction is stored before
// ShowArrow, which picks the image from it. A column that does not exist yet is remembered, and
// AddColumn shows its arrow later.
void ListControl::SetSort(int column, int direction) {
  if (sort_column_ != column) ShowArrow(sort_column_, false);
  sort_column_ = column;
  sort_direction_ = direction;
  ShowArrow(column, true);
}

void ListControl::ShowArrow(int column, bool shown) {
  if (!header_ || column < 0 || column >= columns_.Count()) return;
  HDITEMA item{};
  item.mask = HDI_FORMAT;
  if (!::SendMessageA(header_, HDM_GETITEMA, column, reinterpret_cast<LPARAM>(&item))) return;
  // Only the image bits change. The format was read from the header first, so the column's
  // alignment survives.
  item.fmt &= ~(HDF_IMAGE | HDF_BITMAP_ON_RIGHT);
  item.fmt |= HDF_STRING;
  if (shown) {
    item.fmt |= HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
    item.mask |= HDI_IMAGE;
    item.iImage = SortArrowImage(sort_direction_);
  }
  ::SendMessageA(header_, HDM_SETITEMA, column, reinterpret_cast<LPARAM>(&item));
}

int ListControl::RowCount() const {
  return list_ ? static_cast<int>(::SendMessageA(list_, LB_GETCOUNT, 0, 0)) : 0;
}

int ListControl::SelectedCount() const {
  if (!list_) return 0;
  LRESULT count = ::SendMessageA(list_, LB_GETSELCOUNT, 0, 0);
  return count < 0 ? 0 : static_cast<int>(count);
}

// LB_GETSEL answers a negative error for a row that does not exist, which counts as not selected
// here.
bool ListControl::IsSelected(int row) const {
  return list_ && ::SendMessageA(list_, LB_GETSEL, row, 0) > 0;
}

// Row -1 stands for all rows, which the callers below use to select or clear the whole list.
void ListControl::SetSelected(int row, bool selected) {
  if (list_) ::SendMessageA(list_, LB_SETSEL, selected ? TRUE : FALSE, row);
}

// In a list without data the row number is its own value, and a number out of range gives 0.
uint32_t ListControl::RowValue(int row) const {
  if (owner_data_) return row >= 0 && row < RowCount() ? static_cast<uint32_t>(row) : 0;
  return list_ ? static_cast<uint32_t>(::SendMessageA(list_, LB_GETITEMDATA, row, 0)) : 0;
}

// Returns how many rows are left, or -1. Later rows move up by one, so deleting several by index
// should go from the bottom.
int ListControl::DeleteRow(int row) {
  if (!list_) return -1;
  LRESULT left = ::SendMessageA(list_, LB_DELETESTRING, row, 0);
  return left < 0 ? -1 : static_cast<int>(left);
}

int ListControl::TopRow() const {
  return list_ ? static_cast<int>(::SendMessageA(list_, LB_GETTOPINDEX, 0, 0)) : 0;
}

void ListControl::SetTopRow(int row) {
  if (list_) ::SendMessageA(list_, LB_SETTOPINDEX, row, 0);
}

void ListControl::Repaint() {
  if (list_) ::InvalidateRect(list_, nullptr, TRUE);
}

void ListControl::Layout() {
  // Changing the scroll bar can resize the client area and send WM_SIZE, which calls Layout again;
  // the flag stops that nested call.
  if (!window_ || !header_ || !list_ || laying_out_) return;
  laying_out_ = true;
  total_width_ = LayoutColumns(columns_);
  RECT client;
  ::GetClientRect(window_, &client);
  scroll_position_ = ClampScrollPosition(scroll_position_, total_width_, client.right);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // The range includes its end. A total width of 500 gives 0 to 499, and with a page of 300 the
  // last position is 499 - 300 + 1 = 200.
  info.nMax = total_width_ > 0 ? total_width_ - 1 : 0;
  info.nPage = static_cast<UINT>(client.right);
  info.nPos = scroll_position_;
  ::SetScrollInfo(window_, SB_HORZ, &info, TRUE);
  // Showing or hiding the scroll bar changes the client height.
  ::GetClientRect(window_, &client);
  ListLayout layout = ComputeListLayout(client.right, client.bottom, header_height_, total_width_,
                                        scroll_position_);
  // The layout was computed for the final client size and may settle on another position, so the
  // field takes it over.
  scroll_position_ = layout.position;
  ::SetWindowPos(header_, nullptr, layout.header.x, layout.header.y, layout.header.width,
                 layout.header.height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(list_, nullptr, layout.list.x, layout.list.y, layout.list.width,
                 layout.list.height, SWP_NOZORDER | SWP_NOACTIVATE);
  laying_out_ = false;
}

// The thumb position is read with GetScrollInfo because the message itself carries only 16 bits of
// it.
void ListControl::Scroll(int request) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_TRACKPOS;
  ::GetScrollInfo(window_, SB_HORZ, &info);
  // For example, with a position of 80 and a list client width of 380 the page is 300. A vertical
  // scroll bar is already left out of that width.
  RECT client, list_client;
  ::GetClientRect(window_, &client);
  ::GetClientRect(list_, &list_client);
  // The list reaches past the left edge by the position; a page is what shows.
  int page = list_client.right - scroll_position_;
  scroll_position_ =
      ScrollTarget(request, scroll_position_, page, info.nTrackPos, total_width_, client.right);
  Layout();
}

// Copies a width the header has already changed into columns_, since Layout works from there.
void ListControl::ReadColumnWidth(int column) {
  if (column < 0 || column >= columns_.Count()) return;
  HDITEMA item{};
  item.mask = HDI_WIDTH;
  if (::SendMessageA(header_, HDM_GETITEMA, column, reinterpret_cast<LPARAM>(&item)))
    columns_[column].width = item.cxy;
}

void ListControl::StretchColumns() {
  stretching_ = true;
  TakeStretchBase();
}

void ListControl::TakeStretchBase() {
  RECT client{};
  if (window_) ::GetClientRect(window_, &client);
  stretch_base_ = client.right;
  stretch_widths_.clear();
  for (const ListColumn& column : columns_) stretch_widths_.push_back(column.width);
}

void ListControl::StretchToWidth() {
  if (!window_ || !header_ || stretch_widths_.size() != static_cast<size_t>(columns_.Count()))
    return;
  RECT client{};
  ::GetClientRect(window_, &client);
  const std::vector<int> widths =
      StretchedColumnWidths(stretch_widths_, stretch_base_, client.right);
  setting_widths_ = true;
  for (int column = 0; column < columns_.Count(); ++column) {
    if (columns_[column].width == widths[column]) continue;
    columns_[column].width = widths[column];
    HDITEMA item{};
    item.mask = HDI_WIDTH;
    item.cxy = widths[column];
    ::SendMessageA(header_, HDM_SETITEMA, column, reinterpret_cast<LPARAM>(&item));
  }
  setting_widths_ = false;
}

int ListControl::OwnerLockLevel() const {
  FrameworkWindow* owner = App().FindWindowByHandle(owner_);
  return owner ? LockLevelOf(owner->flags) : 0;
}

// The message is sent, not posted, so the owner has dealt with it before the caller goes on. What
// the parameter holds depends on the code: a column, a point or 0.
void ListControl::Notify(uint16_t code, LPARAM parameter) const {
  if (owner_)
    ::SendMessageA(owner_, kMsgCommand, static_cast<WPARAM>(ListNotification(code, id_)),
                   parameter);
}

bool ListControl::OnHeaderNotify(const NMHDR& notice, LRESULT& result) {
  const auto& header = reinterpret_cast<const NMHEADERA&>(notice);
  result = 0;
  switch (notice.code) {
    case HDN_BEGINTRACKA:
    case HDN_BEGINTRACKW:
      result = ColumnDragAllowed(fixed_columns_, OwnerLockLevel()) ? FALSE : TRUE;
      return true;
    case HDN_ITEMCHANGEDA:
    case HDN_ITEMCHANGEDW:
      ReadColumnWidth(header.iItem);
      if (stretching_ && !setting_widths_) TakeStretchBase();
      Layout();
      Repaint();
      return true;
    case HDN_ITEMCLICKA:
    case HDN_ITEMCLICKW: {
      SortChange change =
          SortAfterHeaderClick(header.iItem, sort_column_, sort_direction_, OwnerLockLevel());
      if (!change.accepted) return true;
      SetSort(change.column, change.direction);
      Notify(kListHeaderClicked, change.column);
      Repaint();
      return true;
    }
    default:
      return false;
  }
}

// Fills the background and marks the focus, without any text. An item id of -1 means the list is
// empty and only its focus is being drawn.
void ListControl::DrawDefaultRow(const DRAWITEMSTRUCT& item) const {
  if (item.itemID == static_cast<UINT>(-1)) return;
  const GraphicsResources& graphics = App().Graphics();
  bool selected = (item.itemState & ODS_SELECTED) != 0;
  platform::ScopedBrush brush(
      ::CreateSolidBrush(graphics.Entry(selected ? kPaletteSelection : kPaletteWindow)));
  ::FillRect(item.hDC, &item.rcItem, brush.Get());
  if (item.itemState & ODS_FOCUS) ::DrawFocusRect(item.hDC, &item.rcItem);
}

void ListControl::PaintBorder() const {
  platform::ScopedWindowDc dc(window_, platform::ScopedWindowDc::Area::kWholeWindow);
  // A whole-window DC has its origin at the window's corner, so the screen rectangle is moved to
  // 0, 0.
  RECT rect;
  ::GetWindowRect(window_, &rect);
  ::OffsetRect(&rect, -rect.left, -rect.top);
  platform::ScopedBrush brush(::CreateSolidBrush(App().Graphics().Entry(kPaletteShadow)));
  ::FrameRect(dc.Get(), &rect, brush.Get());
}

void ListControl::OnRightButtonUp(LPARAM lparam) {
  ::SetFocus(list_);
  POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  LRESULT hit = ::SendMessageA(list_, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
  // The high word is set when the point lies below the last row or outside.
  bool over_row = RowCount() > 0 && HIWORD(hit) == 0;
  int row = LOWORD(hit);
  switch (RightClickSelection(over_row, over_row && IsSelected(row))) {
    case RightClickAction::kKeepSelection:
      break;
    case RightClickAction::kSelectOnlyRow:
      // Clearing everything first leaves the clicked row as the only one selected; the caret
      // follows, so keyboard moves start there.
      SetSelected(-1, false);
      SetSelected(row, true);
      ::SendMessageA(list_, LB_SETCARETINDEX, row, FALSE);
      break;
    case RightClickAction::kDeselectAll:
      SetSelected(-1, false);
      break;
  }
  ::ClientToScreen(list_, &point);
  // The owner gets the point in screen coordinates, after the selection has been settled.
  Notify(kListRightReleased, MAKELPARAM(point.x, point.y));
}

LRESULT ListControl::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Until the window is made, and for a window this object has let go, the
  // default handling.
  if (window != window_) return ::DefWindowProcA(window, message, wparam, lparam);
  return OnMessage(message, wparam, lparam);
}

LRESULT ListControl::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND window = window_;
  switch (message) {
    case WM_SIZE:
      if (stretching_) StretchToWidth();
      Layout();
      return 0;
    case WM_HSCROLL:
      if (lparam == 0) Scroll(LOWORD(wparam));
      return 0;
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = static_cast<UINT>(row_height_);
      return TRUE;
    case WM_DRAWITEM: {
      LRESULT answer = owner_ ? ::SendMessageA(owner_, WM_DRAWITEM, wparam, lparam) : 0;
      if (answer != 1) DrawDefaultRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    }
    case WM_COMPAREITEM:
      return owner_ ? ::SendMessageA(owner_, WM_COMPAREITEM, wparam, lparam) : 0;
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lparam) == list_ &&
          (HIWORD(wparam) == LBN_SELCHANGE || HIWORD(wparam) == LBN_SELCANCEL))
        Notify(kListChanged, 0);
      return 0;
    case WM_NOTIFY: {
      const auto* notice = reinterpret_cast<const NMHDR*>(lparam);
      LRESULT result = 0;
      if (notice && notice->hwndFrom == header_ && OnHeaderNotify(*notice, result)) return result;
      break;
    }
    case WM_SETFOCUS:
      if (list_) ::SetFocus(list_);
      return 0;
    case WM_NCPAINT: {
      LRESULT result = ::DefWindowProcA(window, message, wparam, lparam);
      if (options_ & kListBorder) PaintBorder();
      return result;
    }
    case WM_ERASEBKGND:
      return 1;  // the header and the list cover the client area
    case WM_NCDESTROY:
      Forget();
      break;
    default:
      break;
  }
  return ::DefWindowProcA(window, message, wparam, lparam);
}

// Messages that arrive before the old procedure is stored, or after it is cleared, get the default
// handling.
LRESULT CALLBACK ListControl::ListProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<ListControl*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!self || self->list_ != window || !self->list_procedure_)
    return ::DefWindowProcA(window, message, wparam, lparam);
  return self->OnListMessage(message, wparam, lparam);
}

LRESULT ListControl::OnListMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND list = list_;
  // Taken before the switch, as WM_NCDESTROY clears the field and the message must still reach the
  // list box's own procedure.
  WNDPROC original = list_procedure_;
  switch (message) {
    case WM_KEYDOWN:
      if (wparam == 'A' && ::GetKeyState(VK_CONTROL) < 0) {
        SetSelected(-1, true);
        Notify(kListChanged, 0);
        return 0;
      }
      if (wparam == VK_LEFT || wparam == VK_RIGHT) {
        RECT client;
        ::GetClientRect(window_, &client);
        // The arrow keys scroll only when the columns do not fit; otherwise the list box gets them
        // as usual.
        if (NeedsHorizontalScroll(total_width_, client.right)) {
          ::SendMessageA(window_, WM_HSCROLL, wparam == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT, 0);
          return 0;
        }
      }
      break;
    case WM_RBUTTONUP:
      OnRightButtonUp(lparam);
      return 0;
    case WM_LBUTTONDBLCLK: {
      // The list box acts first, so the selection is up to date when the owner hears of the double
      // click.
      LRESULT result = ::CallWindowProcA(original, list, message, wparam, lparam);
      Notify(kListDoubleClicked, lparam);
      return result;
    }
    case WM_NCDESTROY:
      ::SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      ::SetWindowLongPtrA(list, GWLP_USERDATA, 0);
      list_procedure_ = nullptr;
      break;
    default:
      break;
  }
  return ::CallWindowProcA(original, list, message, wparam, lparam);
}

}  // namespace framework
