#include "graphs/graph_style_dialog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <string>

#include "framework/application.h"
#include "framework/dialog_helpers.h"
#include "graphs/graph_edit_rules.h"
#include "graphs/graph_style_ids.h"

namespace graphs {
namespace {

using framework::App;

constexpr char kManual[] = "Flowtab.chm";
constexpr char kHelpPage[] = "Graphs.htm";
constexpr char kSwatchProperty[] = "FlowtabSwatch";
constexpr char kSwatchProcProperty[] = "FlowtabSwatchProc";

constexpr int kGridStyleTexts = 130;
constexpr int kGridLayoutTexts = 131;
constexpr int kMovementTexts = 132;
constexpr int kTextPositionTexts = 133;
constexpr int kLabelPositionTexts = 134;
constexpr int kPercentTexts = 135;  // "Off", "10%" ... "100%"
constexpr int kIntervalTexts = 190;

// The swatch of each colour slot, in the record's colour order.
constexpr int kSwatchIds[kGraphColourCount] = {
    IDC_STYLE_DOWNLOAD_COLOR, IDC_STYLE_UPLOAD_COLOR,    IDC_STYLE_BOTH_COLOR,
    IDC_STYLE_HGRID_COLOR,    IDC_STYLE_VGRID_COLOR,     IDC_STYLE_BACKGROUND_COLOR,
    IDC_STYLE_TEXT_COLOR,     IDC_STYLE_TEXT_BACKGROUND, IDC_STYLE_TRAY_BACKGROUND,
    IDC_STYLE_TRAY_FRAME,
};

// Shared by every swatch while the program runs; not saved.
COLORREF g_custom_colours[16] = {};

using framework::Text;

void AddTexts(HWND dialog, int control, int text_id, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string text = Text(text_id, i, "");
    ::SendDlgItemMessageA(dialog, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

int ReadField(HWND dialog, int id, const GraphNumberField& field) {
  return framework::GetDialogItemInt(dialog, id, field.minimum, field.maximum, field.strict);
}

template <typename T>
void ReadSelection(HWND dialog, int id, T& value) {
  const LRESULT index = ::SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
  if (index != CB_ERR) value = static_cast<T>(index);
}

void Select(HWND dialog, int id, int index) {
  ::SendDlgItemMessageA(dialog, id, CB_SETCURSEL, index, 0);
}

uint32_t* SlotOf(HWND swatch) {
  return static_cast<uint32_t*>(::GetPropA(swatch, kSwatchProperty));
}

// Opens the system colour chooser on the swatch's slot; on OK the slot takes
// the colour, the swatch repaints and tells its dialog.
void ChooseSwatchColour(HWND swatch) {
  uint32_t* slot = SlotOf(swatch);
  if (!slot) return;
  CHOOSECOLORA choose{};
  choose.lStructSize = sizeof(choose);
  choose.hwndOwner = ::GetParent(swatch);
  choose.rgbResult = *slot;
  choose.lpCustColors = g_custom_colours;
  choose.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
  if (!::ChooseColorA(&choose)) return;
  *slot = choose.rgbResult;
  ::InvalidateRect(swatch, nullptr, TRUE);
  ::SendMessageA(::GetParent(swatch), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(swatch), 0),
                 reinterpret_cast<LPARAM>(swatch));
}

LRESULT CALLBACK SwatchProc(HWND swatch, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto previous = reinterpret_cast<WNDPROC>(::GetPropA(swatch, kSwatchProcProperty));
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(swatch, &ps);
      RECT client;
      ::GetClientRect(swatch, &client);
      const uint32_t* slot = SlotOf(swatch);
      const COLORREF colour =
          ::IsWindowEnabled(swatch) && slot ? *slot : ::GetSysColor(COLOR_BTNFACE);
      ::SetBkColor(dc, colour);
      ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
      if (::GetFocus() == swatch) {
        ::InflateRect(&client, -2, -2);
        ::DrawFocusRect(dc, &client);
      }
      ::EndPaint(swatch, &ps);
      return 0;
    }
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ::InvalidateRect(swatch, nullptr, TRUE);
      break;
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      ChooseSwatchColour(swatch);
      return 0;
    case WM_KEYUP:
      // The keyboard's way to the chooser, once Tab has reached the swatch.
      if (wparam == VK_SPACE) {
        ChooseSwatchColour(swatch);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      ::SetWindowLongPtrA(swatch, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      ::RemovePropA(swatch, kSwatchProperty);
      ::RemovePropA(swatch, kSwatchProcProperty);
      break;
    default:
      break;
  }
  return previous ? ::CallWindowProcA(previous, swatch, message, wparam, lparam)
                  : ::DefWindowProcA(swatch, message, wparam, lparam);
}

void BindSwatch(HWND swatch, uint32_t* slot) {
  if (!swatch) return;
  ::SetPropA(swatch, kSwatchProperty, slot);
  const LONG_PTR previous =
      ::SetWindowLongPtrA(swatch, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SwatchProc));
  ::SetPropA(swatch, kSwatchProcProperty, reinterpret_cast<HANDLE>(previous));
}

struct FontListing {
  HWND list;
};

int CALLBACK AddTrueTypeFont(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data) {
  if (!(type & TRUETYPE_FONTTYPE)) return 1;
  const auto* described = reinterpret_cast<const ENUMLOGFONTEXA*>(font);
  const char* full = reinterpret_cast<const char*>(described->elfFullName);
  const char* name = full[0] ? full : font->lfFaceName;
  HWND list = reinterpret_cast<FontListing*>(data)->list;
  if (::SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(name)) == CB_ERR)
    ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  return 1;
}

uint32_t* ColourSlot(GraphConfig& c, int index) {
  uint32_t* const slots[kGraphColourCount] = {
      &c.download_color,        &c.upload_color,     &c.both_color, &c.h_grid_color,
      &c.v_grid_color,          &c.background_color, &c.text_color, &c.text_background_color,
      &c.tray_background_color, &c.tray_frame_color,
  };
  return slots[index];
}

}  // namespace

COLORREF SwatchColour(HWND swatch) {
  const uint32_t* slot = swatch ? SlotOf(swatch) : nullptr;
  return slot ? *slot : CLR_INVALID;
}

INT_PTR GraphStyleDialog::Run(HWND owner) {
  SetHelp(kManual, kHelpPage, IDC_STYLE_HELP);
  return RunModal(App().Instance(), MAKEINTRESOURCEA(IDD_GRAPH_STYLE), owner);
}

bool GraphStyleDialog::OnInit() {
  HWND dialog = Handle();
  App().PrepareDialog(dialog, false);
  framework::CentreWindow(dialog, nullptr);
  for (int i = 0; i < kGraphColourCount; ++i) {
    colours_[i] = *ColourSlot(graph_.config, i);
    BindSwatch(Item(kSwatchIds[i]), &colours_[i]);
  }
  FillLists();
  // Layered windows, which transparency needs, came with Windows 2000.
  const bool layered = App().OsBits() >= 16;
  ::EnableWindow(Item(IDC_STYLE_TRANSPARENCY_LABEL), layered);
  ::EnableWindow(Item(IDC_STYLE_TRANSPARENCY), layered);
  ::SendDlgItemMessageA(dialog, IDC_STYLE_FONT_SIZE_SPIN, UDM_SETRANGE32, kFontSizeField.minimum,
                        kFontSizeField.maximum);
  FillFonts();
  Show();
  return true;
}

void GraphStyleDialog::FillLists() {
  HWND dialog = Handle();
  AddTexts(dialog, IDC_STYLE_TEXT, kTextPositionTexts, 3);
  AddTexts(dialog, IDC_STYLE_SMOOTHING, kPercentTexts, 11);
  AddTexts(dialog, IDC_STYLE_MAXIMUM, kLabelPositionTexts, 5);
  AddTexts(dialog, IDC_STYLE_TRANSPARENCY, kPercentTexts, 10);
  AddTexts(dialog, IDC_STYLE_HGRID_STEP, kPercentTexts, 10);
  AddTexts(dialog, IDC_STYLE_HGRID_STYLE, kGridStyleTexts, 3);
  AddTexts(dialog, IDC_STYLE_HGRID_LAYOUT, kGridLayoutTexts, 2);
  AddTexts(dialog, IDC_STYLE_VGRID_INTERVAL, kIntervalTexts, 4);
  AddTexts(dialog, IDC_STYLE_VGRID_STYLE, kGridStyleTexts, 3);
  AddTexts(dialog, IDC_STYLE_VGRID_LAYOUT, kGridLayoutTexts, 2);
  AddTexts(dialog, IDC_STYLE_VGRID_MOVEMENT, kMovementTexts, 2);
}

void GraphStyleDialog::FillFonts() {
  HDC screen = ::GetDC(nullptr);
  LOGFONTA wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  FontListing listing{Item(IDC_STYLE_FONT_FACE)};
  ::EnumFontFamiliesExA(screen, &wanted, AddTrueTypeFont, reinterpret_cast<LPARAM>(&listing), 0);
  ::ReleaseDC(nullptr, screen);
}

void GraphStyleDialog::Show() {
  HWND dialog = Handle();
  const GraphConfig& c = graph_.config;
  Select(dialog, IDC_STYLE_TEXT, c.text_position);
  Select(dialog, IDC_STYLE_MAXIMUM, c.max_label_position);
  Select(dialog, IDC_STYLE_TRANSPARENCY, TransparencyEntry(c.transparency));
  Select(dialog, IDC_STYLE_SMOOTHING, c.smoothing);
  ::SetDlgItemTextA(dialog, IDC_STYLE_HGRID_STEP,
                    HGridStepText(c.h_grid_step, Text(kPercentTexts, 0, "Off")).c_str());
  Select(dialog, IDC_STYLE_HGRID_STYLE, c.h_grid_style);
  Select(dialog, IDC_STYLE_HGRID_LAYOUT, c.h_grid_layout);
  ::SetDlgItemTextA(dialog, IDC_STYLE_VGRID_INTERVAL,
                    VGridIntervalText(c.v_grid_interval, Text(kIntervalTexts, 0, "Off")).c_str());
  Select(dialog, IDC_STYLE_VGRID_STYLE, c.v_grid_style);
  Select(dialog, IDC_STYLE_VGRID_LAYOUT, c.v_grid_layout);
  Select(dialog, IDC_STYLE_VGRID_MOVEMENT, c.v_grid_movement);
  ::SendDlgItemMessageA(
      dialog, IDC_STYLE_FONT_FACE, CB_SETCURSEL,
      ::SendDlgItemMessageA(dialog, IDC_STYLE_FONT_FACE, CB_FINDSTRINGEXACT,
                            static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(c.font_face.c_str())),
      0);
  framework::SetDialogItemInt(dialog, IDC_STYLE_FONT_SIZE, c.font_size);
}

void GraphStyleDialog::Read(GraphConfig& c) const {
  HWND dialog = Handle();
  ReadSelection(dialog, IDC_STYLE_TEXT, c.text_position);
  ReadSelection(dialog, IDC_STYLE_MAXIMUM, c.max_label_position);
  ReadSelection(dialog, IDC_STYLE_SMOOTHING, c.smoothing);
  ReadSelection(dialog, IDC_STYLE_HGRID_STYLE, c.h_grid_style);
  ReadSelection(dialog, IDC_STYLE_HGRID_LAYOUT, c.h_grid_layout);
  ReadSelection(dialog, IDC_STYLE_VGRID_STYLE, c.v_grid_style);
  ReadSelection(dialog, IDC_STYLE_VGRID_LAYOUT, c.v_grid_layout);
  ReadSelection(dialog, IDC_STYLE_VGRID_MOVEMENT, c.v_grid_movement);
  const LRESULT transparency =
      ::SendDlgItemMessageA(dialog, IDC_STYLE_TRANSPARENCY, CB_GETCURSEL, 0, 0);
  if (transparency != CB_ERR)
    c.transparency = TransparencyFromEntry(static_cast<int>(transparency));
  c.h_grid_step = static_cast<int16_t>(ReadField(dialog, IDC_STYLE_HGRID_STEP, kHGridStepField));
  c.v_grid_interval = ReadField(dialog, IDC_STYLE_VGRID_INTERVAL, kVGridIntervalField);
  // A stored face that is no longer installed shows no entry and is kept.
  const LRESULT face = ::SendDlgItemMessageA(dialog, IDC_STYLE_FONT_FACE, CB_GETCURSEL, 0, 0);
  if (face != CB_ERR) {
    const LRESULT length =
        ::SendDlgItemMessageA(dialog, IDC_STYLE_FONT_FACE, CB_GETLBTEXTLEN, face, 0);
    if (length > 0) {
      std::string name(static_cast<size_t>(length) + 1, '\0');
      ::SendDlgItemMessageA(dialog, IDC_STYLE_FONT_FACE, CB_GETLBTEXT, face,
                            reinterpret_cast<LPARAM>(name.data()));
      name.resize(static_cast<size_t>(length));
      c.font_face = name;
    }
  }
  c.font_size = static_cast<int16_t>(ReadField(dialog, IDC_STYLE_FONT_SIZE, kFontSizeField));
  for (int i = 0; i < kGraphColourCount; ++i) *ColourSlot(c, i) = colours_[i];
}

bool GraphStyleDialog::CheckNumbers() const {
  HWND dialog = Handle();
  // The grid boxes' first entry ("Off") stands for 0, as the reader takes it.
  const auto is_off = [dialog](int id) {
    char typed[64] = {}, off[64] = {};
    ::GetDlgItemTextA(dialog, id, typed, sizeof(typed));
    if (::SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, 0, 0) >=
        static_cast<LRESULT>(sizeof(off)))
      return false;
    ::SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(off));
    return off[0] && std::string(typed) == off;
  };
  struct Number {
    int id;
    GraphNumberField field;
    bool may_be_off;
    const char* allowed;
  };
  const Number numbers[] = {
      {IDC_STYLE_HGRID_STEP, kHGridStepField, true,
       "The position of the horizontal grid lines is Off or a percentage from 0 to 99."},
      {IDC_STYLE_VGRID_INTERVAL, kVGridIntervalField, true,
       "The interval of the vertical grid lines is Off or a number of seconds from 0 to 86400."},
      {IDC_STYLE_FONT_SIZE, kFontSizeField, false, "The font size is a number from 1 to 100."},
  };
  for (const Number& number : numbers) {
    if (number.may_be_off && is_off(number.id)) continue;
    if (framework::DialogItemIntFits(dialog, number.id, number.field.minimum, number.field.maximum,
                                     number.field.strict))
      continue;
    framework::RefuseTypedValue(dialog, number.id, number.allowed);
    return false;
  }
  return true;
}

void GraphStyleDialog::DrawPreview(const DRAWITEMSTRUCT& item) {
  const RECT area = item.rcItem;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return;
  // The graph as it would look with the dialog's settings: its own history and
  // scale, drawn by the graph windows' painter.
  Graph preview = graph_;
  Read(preview.config);
  LayoutGraph(preview, width, height, preview_fonts_);
  HDC surface = preview_surface_.Prepare(item.hDC, width, height);
  HDC dc = surface ? surface : item.hDC;
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, 0, 0, width, height);
  // The window's client area shows through around the bands; here that is the
  // dialog's face.
  ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
  const RECT whole{0, 0, width, height};
  ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &whole, nullptr, 0, nullptr);
  PaintGraph(dc, preview, preview_fonts_, whole, std::nullopt);
  ::RestoreDC(dc, saved);
  if (surface) preview_surface_.CopyTo(item.hDC, whole);
}

bool GraphStyleDialog::OnCommand(int id, int code, HWND) {
  switch (id) {
    case IDOK:
      if (!CheckNumbers()) return true;  // the dialog stays for a correction
      Read(graph_.config);
      End(IDOK);
      return true;
    case IDCANCEL:
      End(IDCANCEL);
      return true;
    default:
      break;
  }
  // Every other change shows in the preview; it paints after the notification,
  // when an edited list's text has followed its selection.
  if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE || code == EN_CHANGE || code == 0) {
    ::InvalidateRect(Item(IDC_STYLE_PREVIEW), nullptr, FALSE);
    return true;
  }
  return false;
}

bool GraphStyleDialog::OnMessage(UINT message, WPARAM, LPARAM lparam, LRESULT& result) {
  if (message == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    if (item->CtlID != IDC_STYLE_PREVIEW) return false;
    DrawPreview(*item);
    result = TRUE;
    return true;
  }
  return false;
}

}  // namespace graphs
