#include "options/options_page.h"

#include <string>

#include "app/page_messages.h"
#include "base/crc32.h"
#include "filters/filter_matching.h"
#include "framework/application.h"
#include "framework/dialog_helpers.h"
#include "framework/palette_entries.h"
#include "options/add_interfaces_dialog.h"
#include "options/add_tray_icon_dialog.h"
#include "options/options_ids.h"

namespace options {
namespace {

// In the order of the address bytes: Load and Store use one index for the control, the address and
// the mask.
constexpr int kOctetIds[4] = {IDC_OCTET_1, IDC_OCTET_2, IDC_OCTET_3, IDC_OCTET_4};
// The operating-system bits of the NT family.
constexpr uint32_t kNtFamilyBits = 0x78;

framework::Application& App() {
  return framework::App();
}

using framework::Text;

std::string OctetText(HWND page, int id) {
  char text[32] = {};
  ::GetDlgItemTextA(page, id, text, sizeof(text));
  std::string typed = text;
  framework::TrimChars(typed, " \t");
  return typed;
}

// An octet box takes a number from 0 to 255, or "*" or nothing for any value.
bool OctetFits(HWND page, int id) {
  const std::string typed = OctetText(page, id);
  return typed.empty() || typed == "*" || framework::DialogIntFits(typed, 0, 255, true);
}

// Palette entries are COLORREF values already.
COLORREF Rgb(framework::Colour colour) {
  return static_cast<COLORREF>(colour);
}

}  // namespace

OptionsPage::OptionsPage(app::Options& options, base::GrowableArray<graphs::Graph>& graphs,
                         capture::InterfaceList& interfaces, SystemCalls calls)
    : options_(options), graphs_(graphs), interfaces_(interfaces), calls_(calls) {}

OptionsPage::~OptionsPage() = default;

// The title when there is one, else the name. AddInterfacesDialog uses the same text to decide
// whether an interface is already listed, so a change here changes that test too.
const char* OptionsPage::InterfaceTitle(const capture::Interface& entry) {
  return entry.title[0] ? entry.title : entry.name;
}

bool OptionsPage::OnInit() {
  App().PrepareDialog(Handle(), false);
  RECT placeholder{};
  // Measured first, because the placeholder is about to be replaced by the list.
  if (HWND area = Item(IDC_INTERFACES_PLACEHOLDER)) ::GetClientRect(area, &placeholder);
  const int width = placeholder.right - placeholder.left;
  if (interface_rows_.ReplacePlaceholder(IDC_INTERFACE_MODE_LIST, Handle(),
                                         IDC_INTERFACES_PLACEHOLDER) == 0) {
    // Two thirds for the title and one third for the mode, less a vertical scroll bar. A
    // placeholder 302 wide gives 2 * 300 / 3 = 200 and 300 / 3 = 100, which leaves 83 with a
    // scroll bar of 17.
    interface_rows_.AddColumn(Text(160, 0), 2 * (width - 2) / 3, framework::kColumnAlignLeft);
    interface_rows_.AddColumn(Text(160, 1), (width - 2) / 3 - ::GetSystemMetrics(SM_CXVSCROLL),
                              framework::kColumnAlignLeft);
  }
  // The order of the entries is the stored value: double_click_action is the index selected here,
  // so Load needs them to be in place.
  HWND actions = Item(IDC_DOUBLE_CLICK_ACTION);
  for (int sub = 0; sub < 2; ++sub)
    ::SendMessageA(actions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(100, sub)));
  return DialogPage::OnInit();
}

// Reads the "start with Windows" check box, not the Options, so the answer follows what the page
// shows at the moment. One of the family bits is enough, but an installation for a single user
// rules the service out.
bool OptionsPage::ServiceAllowed() const {
  return framework::GetDialogItemCheck(Handle(), IDC_START_WITH_WINDOWS) &&
         (App().OsBits() & kNtFamilyBits) != 0 && App().Installation().per_user == 0;
}

void OptionsPage::Load() {
  HWND page = Handle();
  interface_rows_.Clear();
  for (int i = 0; i < options_.monitored_count && i < app::kMaxMonitoredInterfaces; ++i) {
    for (int k = 0; k < interfaces_.Count(); ++k) {
      if (base::Crc32(interfaces_[k].name) != options_.monitored_ids[i]) continue;
      interface_rows_.AddRow(InterfaceRow(k, options_.monitored_modes[i] != 0));
      break;
    }
  }
  framework::SetDialogItemCheck(page, IDC_START_WITH_WINDOWS, options_.start_with_windows);
  ::EnableWindow(Item(IDC_RUN_AS_SERVICE), ServiceAllowed());
  framework::SetDialogItemCheck(page, IDC_RUN_AS_SERVICE, App().ServiceMode());
  framework::SetDialogItemCheck(page, IDC_SHOW_TRAY_ICON, options_.show_tray_icon);
  ::SendMessageA(Item(IDC_DOUBLE_CLICK_ACTION), CB_SETCURSEL, options_.double_click_action, 0);

  ShowTrayIcons();
  framework::SetDialogItemCheck(page, IDC_ICON_MODE_REAL_TIME, options_.graph_tray_icon_mode == 0);
  framework::SetDialogItemCheck(page, IDC_ICON_MODE_COMPLETE, options_.graph_tray_icon_mode == 1);
  for (int i = 0; i < 4; ++i) ShowOctet(i);

  const metrics::MetricsSettings served =
      calls_.metrics_settings ? calls_.metrics_settings() : metrics::MetricsSettings();
  framework::SetDialogItemCheck(page, IDC_SERVE_METRICS, served.enabled);
  framework::SetDialogItemInt(page, IDC_METRICS_PORT, served.port);
  const bool network = served.scope == metrics::MetricsScope::kNetwork;
  framework::SetDialogItemCheck(page, IDC_METRICS_THIS_COMPUTER, !network);
  framework::SetDialogItemCheck(page, IDC_METRICS_NETWORK, network);
  // Shown, in clear, so that the user can copy it into the scrape configuration.
  metrics_token_state_ = metrics::ReadAccessToken(served, metrics_token_);
  metrics_token_made_ = false;
  ShowToken();
  EnableMetricsControls();
}

void OptionsPage::ShowTrayIcons() {
  HWND icons = Item(IDC_GRAPH_ICONS);
  ::SendMessageA(icons, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < options_.graph_tray_icon_count && i < app::kMaxGraphTrayIcons; ++i) {
    const int graph = options_.graph_tray_icons[i];
    if (graph < graphs_.Count())
      ::SendMessageA(icons, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(graphs_[graph].config.name.c_str()));
  }
}

void OptionsPage::SwitchSelectedInterfaceModes() {
  HWND list = interface_rows_.List();
  if (!list) return;
  // A dial-up adapter is watched for all traffic only with Ctrl held, as in
  // "Add Interfaces".
  const bool ctrl = framework::IsKeyDown(VK_CONTROL);
  for (int row = 0; row < interface_rows_.RowCount(); ++row) {
    if (!interface_rows_.IsSelected(row)) continue;
    const uint32_t value = interface_rows_.RowValue(row);
    const int index = InterfaceIndexOf(value);
    if (index >= interfaces_.Count()) continue;
    bool all = (value & kAllTrafficBit) == 0;
    if (all && interfaces_[index].IsWan() && !ctrl) all = false;
    ::SendMessageA(list, LB_SETITEMDATA, row, InterfaceRow(index, all));
  }
  interface_rows_.Repaint();
}

void OptionsPage::EnableMetricsControls() {
  const bool serve = framework::GetDialogItemCheck(Handle(), IDC_SERVE_METRICS);
  const bool network = framework::GetDialogItemCheck(Handle(), IDC_METRICS_NETWORK);
  for (int id : {IDC_METRICS_PORT_LABEL, IDC_METRICS_PORT, IDC_METRICS_WHO_LABEL,
                 IDC_METRICS_THIS_COMPUTER, IDC_METRICS_NETWORK})
    ::EnableWindow(Item(id), serve);
  for (int id : {IDC_METRICS_TOKEN_LABEL, IDC_METRICS_TOKEN, IDC_METRICS_NEW_TOKEN})
    ::EnableWindow(Item(id), serve && network);
}

void OptionsPage::ShowToken() {
  const bool unreadable =
      !metrics_token_made_ && metrics_token_state_ == metrics::TokenState::kUnreadable;
  ::SetDlgItemTextA(Handle(), IDC_METRICS_TOKEN,
                    unreadable ? Text(520, 0) : metrics_token_.c_str());
}

void OptionsPage::MakeToken() {
  metrics_token_ = metrics::MakeAccessToken();
  metrics_token_made_ = true;
  ShowToken();
}

bool OptionsPage::Store() {
  HWND page = Handle();
  const bool old_start = options_.start_with_windows;
  const bool old_service = App().ServiceMode();

  options_.start_with_windows = framework::GetDialogItemCheck(page, IDC_START_WITH_WINDOWS);
  bool service = framework::GetDialogItemCheck(page, IDC_RUN_AS_SERVICE);
  options_.show_tray_icon = framework::GetDialogItemCheck(page, IDC_SHOW_TRAY_ICON);
  const LRESULT action = ::SendMessageA(Item(IDC_DOUBLE_CLICK_ACTION), CB_GETCURSEL, 0, 0);
  options_.double_click_action = static_cast<uint16_t>(action < 0 ? 0 : action);

  // Tray icons by name, each the first graph with exactly that name; names that
  // no graph has any more drop out.
  options_.graph_tray_icons.fill(0);
  options_.graph_tray_icon_count = 0;
  HWND icons = Item(IDC_GRAPH_ICONS);
  const int names = static_cast<int>(::SendMessageA(icons, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < names && options_.graph_tray_icon_count < app::kMaxGraphTrayIcons; ++i) {
    char name[512] = {};
    if (::SendMessageA(icons, LB_GETTEXTLEN, i, 0) >= static_cast<LRESULT>(sizeof(name))) continue;
    ::SendMessageA(icons, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name));
    for (int g = 0; g < graphs_.Count(); ++g) {
      if (graphs_[g].config.name != name) continue;
      options_.graph_tray_icons[options_.graph_tray_icon_count++] = static_cast<uint16_t>(g);
      break;
    }
  }
  options_.graph_tray_icon_mode =
      framework::GetDialogItemCheck(page, IDC_ICON_MODE_COMPLETE) ? 1 : 0;

  // Each octet a number from 0 to 255, or "*" (or nothing) for any value; anything
  // else keeps the octet stored, which its box shows again.
  for (int i = 0; i < 4; ++i) {
    if (!OctetFits(page, kOctetIds[i])) continue;
    const int value = framework::ParseDialogInt(OctetText(page, kOctetIds[i]), 0, 255, true);
    const bool number = framework::LastInputError() == framework::kInputOk;
    options_.local_network_address[i] = number ? static_cast<uint8_t>(value) : 0;
    options_.local_network_mask[i] = number ? 255 : 0;  // "*" for an empty box, "10" for "010"
  }
  for (int i = 0; i < 4; ++i) ShowOctet(i);  // "*" for an empty box, "10" for "010"
  filters::SetLocalNetwork(options_.local_network_address.data(),
                           options_.local_network_mask.data());

  const int rows = interface_rows_.RowCount();
  options_.monitored_count = 0;
  options_.monitored_ids.fill(0);
  options_.monitored_modes.fill(0);
  for (int row = 0; row < rows && options_.monitored_count < app::kMaxMonitoredInterfaces; ++row) {
    const uint32_t value = interface_rows_.RowValue(row);
    const int index = InterfaceIndexOf(value);
    if (index >= interfaces_.Count()) continue;
    options_.monitored_ids[options_.monitored_count] = base::Crc32(interfaces_[index].name);
    options_.monitored_modes[options_.monitored_count] = (value & kAllTrafficBit) ? 1 : 0;
    ++options_.monitored_count;
  }

  if (calls_.apply_metrics_settings) {
    metrics::MetricsSettings settings =
        calls_.metrics_settings ? calls_.metrics_settings() : metrics::MetricsSettings();
    settings.enabled = framework::GetDialogItemCheck(page, IDC_SERVE_METRICS);
    // As with the octets: a port from 1 to 65535 is taken, anything else keeps the
    // port before; the box then shows the port taken.
    if (framework::DialogItemIntFits(page, IDC_METRICS_PORT, 1, 65535, true))
      settings.port = static_cast<uint16_t>(
          framework::GetDialogItemInt(page, IDC_METRICS_PORT, 1, 65535, true));
    framework::SetDialogItemInt(page, IDC_METRICS_PORT, settings.port);
    settings.scope = framework::GetDialogItemCheck(page, IDC_METRICS_NETWORK)
                         ? metrics::MetricsScope::kNetwork
                         : metrics::MetricsScope::kThisComputer;
    // A token left as it was keeps its stored form, also one that cannot be read
    // here (another user's): only a new one replaces it.
    if (metrics_token_made_ && metrics::SetAccessToken(settings, metrics_token_)) {
      metrics_token_state_ = metrics::TokenState::kReadable;
      metrics_token_made_ = false;
    }
    calls_.apply_metrics_settings(settings);
  }

  if (options_.start_with_windows != old_start || service != old_service) {
    // A service starts the program itself, so the shortcut is only for the other case.
    if (calls_.set_startup_shortcut)
      calls_.set_startup_shortcut(options_.start_with_windows && !service);
    if (service != old_service) {
      service = calls_.register_service && calls_.register_service(service);
      App().SetServiceMode(service);
      framework::SetDialogItemCheck(page, IDC_RUN_AS_SERVICE, service);
      App().ShowMessage(page, App().ProductName(), Text(3030, 0), 0x12);
    }
  }
  return true;
}

void OptionsPage::ShowOctet(int octet) {
  const int id = kOctetIds[octet];
  if (options_.local_network_mask[octet] == 255)
    framework::SetDialogItemInt(Handle(), id, options_.local_network_address[octet]);
  else
    ::SetDlgItemTextA(Handle(), id, "*");
}

void OptionsPage::CheckTypedOctet(int id) {
  if (refusing_ || OctetFits(Handle(), id)) return;
  for (int i = 0; i < 4; ++i)
    if (kOctetIds[i] == id) ShowOctet(i);
  refusing_ = true;  // the box takes the focus from the field once more
  framework::RefuseTypedValue(Handle(), id,
                              "Each number of the local network's address is from 0 to 255; "
                              "* means any value (0 to 255).");
  refusing_ = false;
}

void OptionsPage::CheckTypedPort() {
  if (refusing_ || framework::DialogItemIntFits(Handle(), IDC_METRICS_PORT, 1, 65535, true)) return;
  const metrics::MetricsSettings served =
      calls_.metrics_settings ? calls_.metrics_settings() : metrics::MetricsSettings();
  framework::SetDialogItemInt(Handle(), IDC_METRICS_PORT, served.port);
  refusing_ = true;  // the box takes the focus from the field once more
  framework::RefuseTypedValue(Handle(), IDC_METRICS_PORT, "A port is a number from 1 to 65535.");
  refusing_ = false;
}

// Goes from the last row up, since deleting a row moves those below it: with rows 1 and 2
// selected, deleting 1 first would turn row 2 into row 1 and the loop would step over it.
void OptionsPage::RemoveSelectedInterfaces() {
  for (int row = interface_rows_.RowCount() - 1; row >= 0; --row)
    if (interface_rows_.IsSelected(row)) interface_rows_.DeleteRow(row);
}

// From the end for the same reason as above.
void OptionsPage::RemoveSelectedTrayIcons() {
  HWND icons = Item(IDC_GRAPH_ICONS);
  for (int i = static_cast<int>(::SendMessageA(icons, LB_GETCOUNT, 0, 0)) - 1; i >= 0; --i)
    if (::SendMessageA(icons, LB_GETSEL, i, 0) > 0) ::SendMessageA(icons, LB_DELETESTRING, i, 0);
}

bool OptionsPage::OnCommand(int id, int code, HWND /*control*/) {
  switch (id) {
    case app::kPageOk:
      Store();
      return true;
    case app::kPageApply:
      Store();
      // Once the dialog has written the graphs back, the tray icon list shows
      // what the record now holds: a deleted graph's name goes, a renamed one's
      // changes.
      ::PostMessageA(Handle(), app::kMsgRefreshPages, 0, 0);
      return true;
    case app::kPageCancel:
      return true;
    case IDC_START_WITH_WINDOWS:
      if (code == BN_CLICKED) {
        const bool allowed = ServiceAllowed();
        if (!framework::GetDialogItemCheck(Handle(), IDC_START_WITH_WINDOWS))
          framework::SetDialogItemCheck(Handle(), IDC_RUN_AS_SERVICE, false);
        ::EnableWindow(Item(IDC_RUN_AS_SERVICE), allowed);
      }
      return true;
    case IDC_ADD_INTERFACE: {
      AddInterfacesDialog dialog(*this);
      dialog.RunModal(App().Instance(), MAKEINTRESOURCEA(IDD_ADD_INTERFACES), Handle());
      return true;
    }
    case IDC_REMOVE_INTERFACE:
      RemoveSelectedInterfaces();
      return true;
    case IDC_METRICS_PORT:
      if (code == EN_KILLFOCUS) CheckTypedPort();
      return true;
    case IDC_OCTET_1:
    case IDC_OCTET_2:
    case IDC_OCTET_3:
    case IDC_OCTET_4:
      if (code == EN_KILLFOCUS) CheckTypedOctet(id);
      return true;
    case IDC_ADD_GRAPH_ICON: {
      AddTrayIconDialog dialog(*this);
      dialog.RunModal(App().Instance(), MAKEINTRESOURCEA(IDD_ADD_TRAY_ICON), Handle());
      return true;
    }
    case IDC_REMOVE_GRAPH_ICON:
      RemoveSelectedTrayIcons();
      return true;
    case IDC_SERVE_METRICS:
    case IDC_METRICS_THIS_COMPUTER:
    case IDC_METRICS_NETWORK:
      if (code == BN_CLICKED) {
        // The network is open only with a token, so choosing it makes one.
        if (framework::GetDialogItemCheck(Handle(), IDC_METRICS_NETWORK) &&
            !metrics::IsTokenText(metrics_token_))
          MakeToken();
        EnableMetricsControls();
      }
      return true;
    case IDC_METRICS_NEW_TOKEN:
      if (code == BN_CLICKED) MakeToken();
      return true;
    default:
      return false;
  }
}

// Paints one row in full: background, the two texts, then the focus frame on top. A row whose
// index is past the end of the interfaces gets background and frame but no text.
void OptionsPage::DrawInterfaceRow(const DRAWITEMSTRUCT& item) const {
  if (item.itemID == static_cast<UINT>(-1)) return;  // an empty list draws nothing
  const framework::GraphicsResources& graphics = App().Graphics();
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  HDC dc = item.hDC;
  RECT row = item.rcItem;
  HBRUSH background = ::CreateSolidBrush(
      Rgb(graphics.Entry(selected ? framework::kPaletteSelection : framework::kPaletteWindow)));
  ::FillRect(dc, &row, background);
  ::DeleteObject(background);
  const uint32_t value = static_cast<uint32_t>(item.itemData);
  const int index = InterfaceIndexOf(value);
  if (index < interfaces_.Count()) {
    HGDIOBJ old_font = ::SelectObject(dc, graphics.NormalFont());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, Rgb(graphics.Entry(selected ? framework::kPaletteSelectionText
                                                   : framework::kPaletteListText)));
    // Widths come from the columns as they are now, and a missing column counts as 0. With widths
    // 200 and 83, the title runs from 3 to 200 and the mode from 203 to 283, measured from the
    // row's left edge; longer text ends in an ellipsis.
    const int first_width = interface_rows_.ColumnCount() > 0 ? interface_rows_.Column(0).width : 0;
    const int second_width =
        interface_rows_.ColumnCount() > 1 ? interface_rows_.Column(1).width : 0;
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | DT_LEFT;
    RECT left{row.left + 3, row.top, row.left + first_width, row.bottom};
    ::DrawTextA(dc, InterfaceTitle(interfaces_[index]), -1, &left, format);
    RECT right{row.left + first_width + 3, row.top, row.left + first_width + second_width,
               row.bottom};
    ::DrawTextA(dc, Text(160, (value & kAllTrafficBit) ? 2 : 3), -1, &right, format);
    ::SelectObject(dc, old_font);
  }
  if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &row);
}

bool OptionsPage::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (message == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    if (!item || item->CtlID != IDC_INTERFACE_MODE_LIST) return false;
    DrawInterfaceRow(*item);
    result = 1;
    return true;
  }
  if (message == WM_COMPAREITEM) {
    // Rows stay in the order they were added: a new row follows every other.
    const auto* compare = reinterpret_cast<const COMPAREITEMSTRUCT*>(lparam);
    if (!compare || compare->CtlID != IDC_INTERFACE_MODE_LIST) return false;
    result = compare->itemID1 == static_cast<UINT>(-1) ? 1 : -1;
    return true;
  }
  if (message == framework::kMsgCommand && LOWORD(wparam) == IDC_INTERFACE_MODE_LIST &&
      HIWORD(wparam) == framework::kListDoubleClicked) {
    // A row's mode changes in place: local traffic becomes all traffic and back.
    SwitchSelectedInterfaceModes();
    result = 0;
    return true;
  }
  if (message == app::kMsgRefreshPages) {
    // Sent when the dialog opens, and after Apply: the record and the live graphs
    // agree then.
    ShowTrayIcons();
    result = 0;
    return true;
  }
  return false;
}

}  // namespace options
