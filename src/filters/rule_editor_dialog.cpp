#include "filters/rule_editor_dialog.h"

#include <commctrl.h>

#include <cstdio>
#include <vector>

#include "filters/filter_matching.h"
#include "filters/filters_ids.h"
#include "filters/rule_text.h"
#include "framework/application.h"
#include "framework/dialog_helpers.h"

namespace filters {

namespace {

constexpr int kPortTabTexts = 200;  // "Simple", "Advanced"

// An address editor button, the rule kind it stands for and its edits.
struct AddressChoice {
  int button;
  uint8_t kind;
  std::vector<int> edits;
};

const std::vector<AddressChoice>& AddressChoices() {
  static const std::vector<AddressChoice> choices = {
      {IDC_ADDRESS_ALL, kAddressAll, {}},
      {IDC_ADDRESS_THIS, kAddressThisComputer, {}},
      {IDC_ADDRESS_LOCAL, kAddressLocalNetwork, {}},
      {IDC_ADDRESS_RANGE, kAddressRange, {IDC_RANGE_FIRST, IDC_RANGE_LAST}},
      {IDC_ADDRESS_HOST, kAddressHostOrMask, {IDC_HOST_TEXT}},
      {IDC_ADDRESS_MAC,
       kAddressMac,
       {IDC_MAC_1, IDC_MAC_2, IDC_MAC_3, IDC_MAC_4, IDC_MAC_5, IDC_MAC_6}},
  };
  return choices;
}

// A group of radio buttons, each with the controls it enables.
struct RadioChoice {
  int button;
  std::vector<int> controls;
};

// Checks button alone among choices and enables only its controls.
void ChooseRadio(HWND dialog, const std::vector<RadioChoice>& choices, int button) {
  for (const RadioChoice& choice : choices) {
    framework::SetDialogItemCheck(dialog, choice.button, choice.button == button);
    for (int id : choice.controls)
      ::EnableWindow(::GetDlgItem(dialog, id), choice.button == button);
  }
}

bool IsChoiceButton(const std::vector<RadioChoice>& choices, int id) {
  for (const RadioChoice& choice : choices)
    if (choice.button == id) return true;
  return false;
}

void FillCombo(HWND dialog, int id, std::initializer_list<const char*> items, int limit) {
  for (const char* item : items)
    ::SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  ::SendDlgItemMessageA(dialog, id, CB_LIMITTEXT, limit, 0);
}

void LimitText(HWND dialog, int id, int limit) {
  ::SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, limit, 0);
}

constexpr int kRangeChars = 31;  // a number reader never needs more

// Says what is allowed, puts the focus on the edit with its text selected, and
// returns false, so that the dialog stays for a correction.
bool Refuse(HWND dialog, int control, const char* text) {
  framework::Application& app = framework::App();
  app.ShowMessage(dialog, app.ProductName(), "%s", 0x30, control, text);
  return false;
}

// A range's two edits: each a number from 1 to 65535, the first not above the last.
bool CheckRange(HWND dialog, int first_id, int last_id, const char* what) {
  const std::string first = DialogItemText(dialog, first_id, kRangeChars);
  const std::string last = DialogItemText(dialog, last_id, kRangeChars);
  char text[160];
  std::snprintf(text, sizeof(text), "%s must be a whole number from 1 to 65535.", what);
  if (!RangeNumberFits(first)) return Refuse(dialog, first_id, text);
  if (!RangeNumberFits(last)) return Refuse(dialog, last_id, text);
  if (ReadRangeNumber(first) > ReadRangeNumber(last))
    return Refuse(dialog, last_id, "The end of a range may not lie before its start.");
  return true;
}

// The controls of one side of a port page.
struct PortSide {
  int any, this_port, choice, range, first, last;
  std::vector<RadioChoice> Choices() const {
    return {{any, {}}, {this_port, {choice}}, {range, {first, last}}};
  }
};
constexpr PortSide kSourceSide = {IDC_PORT_ANY,   IDC_PORT_THIS,  IDC_PORT_CHOICE,
                                  IDC_PORT_RANGE, IDC_PORT_FIRST, IDC_PORT_LAST};
constexpr PortSide kDestinationSide = {IDC_DEST_PORT_ANY,    IDC_DEST_PORT_THIS,
                                       IDC_DEST_PORT_CHOICE, IDC_DEST_PORT_RANGE,
                                       IDC_DEST_PORT_FIRST,  IDC_DEST_PORT_LAST};

void FillPortSide(HWND page, const PortSide& side, uint8_t kind, const std::string& text,
                  uint32_t first, uint32_t last) {
  FillCombo(page, side.choice,
            {"FTP (21)", "SSH (22)", "SMTP (25)", "HTTP (80)", "POP3 (110)", "NNTP (119)",
             "NS (137)", "IMAP (143)", "HTTPS (443)", "HTTP-ALT (8080)", "ICQ (5190)"},
            kChoiceTextChars);
  LimitText(page, side.first, kRangeChars);
  LimitText(page, side.last, kRangeChars);
  int button = side.any;
  if (kind == kPortThis) {
    button = side.this_port;
    ::SetDlgItemTextA(page, side.choice, text.c_str());
  } else if (kind == kPortRange) {
    button = side.range;
    framework::SetDialogItemTextF(page, side.first, "%u", static_cast<unsigned>(first));
    framework::SetDialogItemTextF(page, side.last, "%u", static_cast<unsigned>(last));
  }
  ChooseRadio(page, side.Choices(), button);
}

// One side's choice: its kind, text and numbers.
struct PortPart {
  uint8_t kind = kPortAny;
  std::string text;
  uint32_t first = 0;
  uint32_t last = 0;
};

PortPart ReadPortSide(HWND page, const PortSide& side) {
  PortPart part;
  if (framework::GetDialogItemCheck(page, side.this_port)) {
    NumberedChoice choice = ReadPortChoice(DialogItemText(page, side.choice, kChoiceTextChars));
    part.kind = kPortThis;
    part.text = choice.text;
    part.first = choice.number;
  } else if (framework::GetDialogItemCheck(page, side.range)) {
    part.kind = kPortRange;
    part.first = ReadRangeNumber(DialogItemText(page, side.first, kRangeChars));
    part.last = ReadRangeNumber(DialogItemText(page, side.last, kRangeChars));
  }
  return part;
}

}  // namespace

std::string DialogItemText(HWND dialog, int id, int max_chars) {
  std::string text(static_cast<size_t>(max_chars) + 1, '\0');
  int length = ::GetDlgItemTextA(dialog, id, text.data(), max_chars + 1);
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

// ---- HelpedDialog -----------------------------------------------------------

INT_PTR HelpedDialog::Run(int template_id, HWND owner) {
  return RunModal(framework::App().Instance(), MAKEINTRESOURCEA(template_id), owner);
}

bool HelpedDialog::OnInit() {
  framework::App().PrepareDialog(Handle(), false);
  return true;
}

bool HelpedDialog::OnCommand(int id, int code, HWND control) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDOK:
      if (Accept()) End(IDOK);
      return true;
    case IDCANCEL:
      End(IDCANCEL);
      return true;
    default:
      return DialogBase::OnCommand(id, code, control);
  }
}

// ---- AddressRuleDialog ------------------------------------------------------

INT_PTR AddressRuleDialog::Run(HWND owner) {
  return HelpedDialog::Run(IDD_ADDRESS_RULE, owner);
}

bool AddressRuleDialog::OnInit() {
  HelpedDialog::OnInit();
  HWND dialog = Handle();
  LimitText(dialog, IDC_RANGE_FIRST, kRangeChars);
  LimitText(dialog, IDC_RANGE_LAST, kRangeChars);
  LimitText(dialog, IDC_HOST_TEXT, kAddressTextBytes - 1);
  for (int id : AddressChoices().back().edits) LimitText(dialog, id, 2);
  int button = IDC_ADDRESS_ALL;
  for (const AddressChoice& choice : AddressChoices())
    if (choice.kind == rule_.kind) button = choice.button;
  switch (rule_.kind) {
    case kAddressRange:
      ::SetDlgItemTextA(dialog, IDC_RANGE_FIRST, FormatIpAddress(rule_.first).c_str());
      ::SetDlgItemTextA(dialog, IDC_RANGE_LAST, FormatIpAddress(rule_.second).c_str());
      break;
    case kAddressHostOrMask:
      ::SetDlgItemTextA(dialog, IDC_HOST_TEXT, rule_.text.c_str());
      break;
    case kAddressMac: {
      const uint8_t mac[6] = {rule_.first[0], rule_.first[1],  rule_.first[2],
                              rule_.first[3], rule_.second[0], rule_.second[1]};
      const std::vector<int>& edits = AddressChoices().back().edits;
      for (int i = 0; i < 6; ++i) framework::SetDialogItemTextF(dialog, edits[i], "%02X", mac[i]);
      break;
    }
    default:
      break;
  }
  Choose(button);
  return true;
}

void AddressRuleDialog::Choose(int button) {
  std::vector<RadioChoice> choices;
  for (const AddressChoice& choice : AddressChoices())
    choices.push_back({choice.button, choice.edits});
  ChooseRadio(Handle(), choices, button);
}

bool AddressRuleDialog::OnCommand(int id, int code, HWND control) {
  for (const AddressChoice& choice : AddressChoices()) {
    if (choice.button == id && code == BN_CLICKED) {
      Choose(id);
      return true;
    }
  }
  return HelpedDialog::OnCommand(id, code, control);
}

bool AddressRuleDialog::Accept() {
  HWND dialog = Handle();
  AddressRule rule;
  rule.second = {0xFF, 0xFF, 0xFF, 0xFF};
  for (const AddressChoice& choice : AddressChoices())
    if (framework::GetDialogItemCheck(dialog, choice.button)) rule.kind = choice.kind;
  switch (rule.kind) {
    case kAddressRange: {
      const char* octets = "Each of the four numbers of an IP address is from 0 to 255.";
      for (int id : {IDC_RANGE_FIRST, IDC_RANGE_LAST})
        if (!IpAddressFits(DialogItemText(dialog, id, kRangeChars)))
          return Refuse(dialog, id, octets);
      rule.first = ReadIpAddress(DialogItemText(dialog, IDC_RANGE_FIRST, kRangeChars));
      rule.second = ReadIpAddress(DialogItemText(dialog, IDC_RANGE_LAST, kRangeChars));
      // Compared as the numbers they are, most significant byte first.
      if (rule.first > rule.second)
        return Refuse(dialog, IDC_RANGE_LAST,
                      "The last address of a range may not lie before its first.");
      break;
    }
    case kAddressHostOrMask:
      rule.text = CleanHostOrMaskText(DialogItemText(dialog, IDC_HOST_TEXT, kAddressTextBytes - 1));
      if (!IsValidHostOrMaskText(rule.text)) {
        framework::Application& app = framework::App();
        app.ShowMessage(dialog, app.ProductName(),
                        "\"%s\" is neither a host name nor an IP address or mask.\nType a name "
                        "(server.example.com), an IPv4 mask (192.168.*.*), an IPv6 address "
                        "(2001:db8::1) or an IPv6 prefix (2001:db8:aa::/48).",
                        0x30, IDC_HOST_TEXT, rule.text.c_str());
        return false;
      }
      PrepareAddressRule(rule);
      break;
    case kAddressMac: {
      const std::vector<int>& edits = AddressChoices().back().edits;
      uint8_t mac[6];
      for (int i = 0; i < 6; ++i) {
        const std::string typed = DialogItemText(dialog, edits[i], kRangeChars);
        if (!MacByteFits(typed))
          return Refuse(dialog, edits[i],
                        "Each of the six parts of a MAC address is a hexadecimal number from "
                        "00 to FF, such as 00-1A-2B-3C-4D-5E.");
        mac[i] = ReadMacByte(typed);
      }
      rule.first = {mac[0], mac[1], mac[2], mac[3]};
      rule.second[0] = mac[4];
      rule.second[1] = mac[5];
      break;
    }
    default:
      break;
  }
  rule_ = rule;
  return true;
}

// ---- ProtocolRuleDialog -----------------------------------------------------

namespace {

const std::vector<RadioChoice>& ProtocolChoices() {
  static const std::vector<RadioChoice> choices = {
      {IDC_PROTOCOL_ALL, {}},
      {IDC_PROTOCOL_THIS, {IDC_PROTOCOL_CHOICE}},
      {IDC_PROTOCOL_RANGE, {IDC_PROTOCOL_FIRST, IDC_PROTOCOL_LAST}},
  };
  return choices;
}

}  // namespace

INT_PTR ProtocolRuleDialog::Run(HWND owner) {
  return HelpedDialog::Run(IDD_PROTOCOL_RULE, owner);
}

bool ProtocolRuleDialog::OnInit() {
  HelpedDialog::OnInit();
  HWND dialog = Handle();
  FillCombo(dialog, IDC_PROTOCOL_CHOICE,
            {"ICMP (1)", "IGMP (2)", "TCP (6)", "UDP (17)", "RAW (255)"}, kChoiceTextChars);
  LimitText(dialog, IDC_PROTOCOL_FIRST, kRangeChars);
  LimitText(dialog, IDC_PROTOCOL_LAST, kRangeChars);
  int button = IDC_PROTOCOL_ALL;
  if (rule_.kind == kProtocolThis) {
    button = IDC_PROTOCOL_THIS;
    ::SetDlgItemTextA(dialog, IDC_PROTOCOL_CHOICE, rule_.text.c_str());
  } else if (rule_.kind == kProtocolRange) {
    button = IDC_PROTOCOL_RANGE;
    framework::SetDialogItemTextF(dialog, IDC_PROTOCOL_FIRST, "%u",
                                  static_cast<unsigned>(rule_.first));
    framework::SetDialogItemTextF(dialog, IDC_PROTOCOL_LAST, "%u",
                                  static_cast<unsigned>(rule_.last));
  }
  Choose(button);
  return true;
}

void ProtocolRuleDialog::Choose(int button) {
  ChooseRadio(Handle(), ProtocolChoices(), button);
}

bool ProtocolRuleDialog::OnCommand(int id, int code, HWND control) {
  if (code == BN_CLICKED && IsChoiceButton(ProtocolChoices(), id)) {
    Choose(id);
    return true;
  }
  return HelpedDialog::OnCommand(id, code, control);
}

bool ProtocolRuleDialog::Accept() {
  HWND dialog = Handle();
  if (framework::GetDialogItemCheck(dialog, IDC_PROTOCOL_THIS) &&
      !ChoiceNumberFits(DialogItemText(dialog, IDC_PROTOCOL_CHOICE, kChoiceTextChars), 255))
    return Refuse(dialog, IDC_PROTOCOL_CHOICE,
                  "Choose a protocol or type its number: a protocol is a number from 0 to 255.");
  if (framework::GetDialogItemCheck(dialog, IDC_PROTOCOL_RANGE) &&
      !CheckRange(dialog, IDC_PROTOCOL_FIRST, IDC_PROTOCOL_LAST, "A protocol of a range"))
    return false;
  if (framework::GetDialogItemCheck(dialog, IDC_PROTOCOL_THIS)) {
    NumberedChoice choice =
        ReadNumberedChoice(DialogItemText(dialog, IDC_PROTOCOL_CHOICE, kChoiceTextChars));
    rule_ = MakeProtocolRule(kProtocolThis, choice.number, 0, choice.text);
  } else if (framework::GetDialogItemCheck(dialog, IDC_PROTOCOL_RANGE)) {
    rule_ = MakeProtocolRule(
        kProtocolRange, ReadRangeNumber(DialogItemText(dialog, IDC_PROTOCOL_FIRST, kRangeChars)),
        ReadRangeNumber(DialogItemText(dialog, IDC_PROTOCOL_LAST, kRangeChars)));
  } else {
    rule_ = MakeProtocolRule(kProtocolAll);
  }
  return true;
}

// ---- Port editor ------------------------------------------------------------

bool PortPartPage::OnInit() {
  HWND page = Handle();
  if (!advanced_) {
    // A rule stored Advanced shows its source port here.
    const bool stored_advanced = IsAdvanced(rule_);
    FillPortSide(page, kSourceSide, SimpleKind(rule_), rule_.source_text,
                 stored_advanced ? SourceFirst(rule_) : rule_.first,
                 stored_advanced ? SourceLast(rule_) : rule_.last);
  } else {
    FillPortSide(page, kSourceSide, SourceKind(rule_), rule_.source_text, SourceFirst(rule_),
                 SourceLast(rule_));
    FillPortSide(page, kDestinationSide, DestinationKind(rule_), rule_.destination_text,
                 DestinationFirst(rule_), DestinationLast(rule_));
  }
  return false;  // the focus stays with the dialog that holds the page
}

bool PortPartPage::OnCommand(int id, int code, HWND) {
  if (code != BN_CLICKED) return false;
  for (const PortSide* side : {&kSourceSide, &kDestinationSide}) {
    if (side == &kDestinationSide && !advanced_) break;
    if (IsChoiceButton(side->Choices(), id)) {
      ChooseRadio(Handle(), side->Choices(), id);
      return true;
    }
  }
  return false;
}

void PortPartPage::Read(PortRule& rule) const {
  const PortPart source = ReadPortSide(Handle(), kSourceSide);
  rule.source_text = source.text;
  if (!advanced_) {
    rule.flags = source.kind;
    rule.first = source.first;
    rule.last = source.last;
    return;
  }
  const PortPart destination = ReadPortSide(Handle(), kDestinationSide);
  rule = MakeAdvancedPortRule(source.kind, static_cast<uint16_t>(source.first),
                              static_cast<uint16_t>(source.last), destination.kind,
                              static_cast<uint16_t>(destination.first),
                              static_cast<uint16_t>(destination.last));
  rule.source_text = source.text;
  rule.destination_text = destination.text;
}

bool PortPartPage::Check() const {
  HWND page = Handle();
  for (const PortSide* side : {&kSourceSide, &kDestinationSide}) {
    if (side == &kDestinationSide && !advanced_) break;
    if (framework::GetDialogItemCheck(page, side->this_port) &&
        !ChoiceNumberFits(DialogItemText(page, side->choice, kChoiceTextChars), 65535))
      return Refuse(page, side->choice,
                    "Choose a port or type its number: a port is a number from 0 to 65535.");
    if (framework::GetDialogItemCheck(page, side->range) &&
        !CheckRange(page, side->first, side->last, "A port of a range"))
      return false;
  }
  return true;
}

PortRuleDialog::PortRuleDialog(PortRule& rule) : HelpedDialog("Filters.htm"), rule_(rule) {
  pages_[0] = std::make_unique<PortPartPage>(rule_, false);
  pages_[1] = std::make_unique<PortPartPage>(rule_, true);
}

PortRuleDialog::~PortRuleDialog() = default;

INT_PTR PortRuleDialog::Run(HWND owner) {
  return HelpedDialog::Run(IDD_PORT_RULE, owner);
}

HWND PortRuleDialog::PageHandle(bool advanced) const {
  return pages_[advanced ? 1 : 0]->Handle();
}

bool PortRuleDialog::OnInit() {
  HWND dialog = Handle();
  HWND tabs = Item(IDC_PORT_TABS);
  ::SendMessageA(tabs, WM_SETFONT, ::SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
  for (int tab = 0; tab < 2; ++tab) {
    const char* text = framework::App().Strings().GetText(kPortTabTexts, tab);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(text ? text : (tab == 0 ? "Simple" : "Advanced"));
    ::SendMessageA(tabs, TCM_INSERTITEMA, tab, reinterpret_cast<LPARAM>(&item));
  }
  // The pages fill the tab control's display area.
  RECT area;
  ::GetWindowRect(tabs, &area);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
  ::SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  const int templates[2] = {IDD_PORT_SIMPLE, IDD_PORT_ADVANCED};
  for (int i = 0; i < 2; ++i) {
    HWND page =
        pages_[i]->Create(framework::App().Instance(), MAKEINTRESOURCEA(templates[i]), dialog);
    if (!page) continue;
    // Preparing a dialog centres it, so the page is placed afterwards.
    framework::App().PrepareDialog(page, false);
    ::SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_NOACTIVATE);
  }
  const int tab = IsAdvanced(rule_) ? 1 : 0;
  ::SendMessageA(tabs, TCM_SETCURSEL, tab, 0);
  ShowPage(tab);
  HelpedDialog::OnInit();
  ::SetFocus(tabs);
  return false;
}

void PortRuleDialog::ShowPage(int tab) {
  for (int i = 0; i < 2; ++i)
    if (pages_[i]->Handle()) ::ShowWindow(pages_[i]->Handle(), i == tab ? SW_SHOW : SW_HIDE);
}

bool PortRuleDialog::OnNotify(int id, const NMHDR& notice, LRESULT& result) {
  if (id != IDC_PORT_TABS || notice.code != TCN_SELCHANGE) return false;
  ShowPage(static_cast<int>(::SendMessageA(Item(IDC_PORT_TABS), TCM_GETCURSEL, 0, 0)));
  result = 0;
  return true;
}

bool PortRuleDialog::Accept() {
  const bool advanced = ::SendMessageA(Item(IDC_PORT_TABS), TCM_GETCURSEL, 0, 0) == 1;
  PortRule rule;
  PortPartPage& page = *pages_[advanced ? 1 : 0];
  if (page.Handle()) {
    if (!page.Check()) return false;
    page.Read(rule);
  }
  rule_ = rule;
  return true;
}

}  // namespace filters
