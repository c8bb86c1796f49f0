#include "framework/window_menu.h"

#include <commdlg.h>

#include <iterator>

#include "framework/application.h"

namespace framework {
namespace {

// Children of the menu's popups, each ending with kEndOfList.
constexpr uint16_t kCaptionChildren[] = {kCmdCaptionNormal, kCmdCaptionSmall, kCmdCaptionNone,
                                         kEndOfList};
constexpr uint16_t kColourChildren[] = {kCmdSchemeNone, kCmdSchemeDefault, kCmdSchemeCustom,
                                        kEndOfList};
constexpr uint16_t kCustomColourChildren[] = {kCmdCustomBackground, kCmdCustomFocus, kCmdCustomText,
                                              kEndOfList};
constexpr uint16_t kLockChildren[] = {kCmdLockBars, kCmdLockBarSizes, kCmdLockWindow, kEndOfList};

// The custom-scheme row opens its colours and is itself a choice: the popup's
// style keeps it clickable.
constexpr uint32_t kClickablePopupStyle = 0x01000003;

void SetLockLevel(FrameworkWindow& window, uint32_t level) {
  window.flags &= ~(kWindowLockBars | kWindowLockBarSizes | kWindowLockWindow);
  if (level >= 1) window.flags |= kWindowLockBars;
  if (level >= 2) window.flags |= kWindowLockBarSizes;
  if (level >= 3) window.flags |= kWindowLockWindow;
}

}  // namespace

int CustomColourIndex(uint16_t command) {
  switch (command) {
    case kCmdCustomBackground:
      return 0;
    case kCmdCustomFocus:
      return 2;
    case kCmdCustomText:
      return 3;
    default:
      return -1;
  }
}

int WindowMenu::Register(Application& app) {
  struct ImageSpec {
    uint16_t id;
    uint32_t flags;
  };
  const ImageSpec images[] = {{kCmdAlwaysOnTop, 0},
                              {kCmdShowOnTaskbar, 0},
                              {kMenuCaption, 0},
                              {kMenuColour, 0},
                              {kCmdCustomBackground, kImageColourSwatch},
                              {kCmdCustomFocus, kImageColourSwatch},
                              {kCmdCustomText, kImageColourSwatch},
                              {kMenuLock, 0}};
  bool made[std::size(images)] = {};
  for (size_t i = 0; i < std::size(images); ++i) {
    made[i] = app.AddImage(images[i].id, -1, images[i].flags) == 0;
    // A built-in image whose icon cannot be made leaves its command without one.
    if (!made[i] && images[i].flags == kImageColourSwatch) return kErrorCommandImage;
  }
  auto image_of = [&](uint16_t id) -> uint16_t {
    for (size_t i = 0; i < std::size(images); ++i)
      if (images[i].id == id && made[i]) return id;
    return kNoImage;
  };
  struct CommandSpec {
    uint16_t id;
    uint16_t kind;
    uint32_t style;
    const uint16_t* children;
  };
  const CommandSpec commands[] = {
      {kWindowMenuId, kPopup, kStyleEnabled, nullptr},
      {kCmdAlwaysOnTop, kCommand, kStyleEnabled, nullptr},
      {kCmdShowOnTaskbar, kCommand, kStyleEnabled, nullptr},
      {kMenuCaption, kPopup, kStyleEnabled, kCaptionChildren},
      {kCmdCaptionNormal, kCommand, kStyleEnabled, nullptr},
      {kCmdCaptionSmall, kCommand, kStyleEnabled, nullptr},
      {kCmdCaptionNone, kCommand, kStyleEnabled, nullptr},
      {kMenuColour, kPopup, kStyleEnabled, kColourChildren},
      {kCmdSchemeNone, kCommand, kStyleEnabled, nullptr},
      {kCmdSchemeDefault, kCommand, kStyleEnabled, nullptr},
      {kCmdSchemeCustom, kPopup, kClickablePopupStyle, kCustomColourChildren},
      {kCmdCustomBackground, kCommand, kStyleEnabled, nullptr},
      {kCmdCustomFocus, kCommand, kStyleEnabled, nullptr},
      {kCmdCustomText, kCommand, kStyleEnabled, nullptr},
      {kMenuLock, kPopup, kStyleEnabled, kLockChildren},
      {kCmdLockBars, kCommand, kStyleEnabled, nullptr},
      {kCmdLockBarSizes, kCommand, kStyleEnabled, nullptr},
      {kCmdLockWindow, kCommand, kStyleEnabled, nullptr},
  };
  // Each command's text has the command's id in the framework's text table.
  for (const CommandSpec& c : commands)
    if (app.AddCommand(c.id, c.kind, c.style, image_of(c.id), c.id, 0, c.children) < 0)
      return kErrorCommand;
  return 0;
}

const uint16_t* WindowMenu::Build(FrameworkWindow& window) {
  Application& app = App();
  CommandTable& commands = app.Commands();
  int n = 0;
  rows_[n++] = kCmdAlwaysOnTop;
  rows_[n++] = kCmdShowOnTaskbar;
  rows_[n++] = kMenuCaption;
  if (app.Graphics().HasGradientFill()) rows_[n++] = kMenuColour;
  rows_[n++] = kMenuLock;
  rows_[n] = kEndOfList;

  const uint32_t flags = window.flags;
  commands.Check(kCmdAlwaysOnTop, (flags & kWindowAlwaysOnTop) != 0);
  commands.Check(kCmdShowOnTaskbar, (flags & kWindowOnTaskbar) != 0);
  const bool no_caption = (flags & kWindowNoCaption) != 0;
  const bool small = !no_caption && (flags & kWindowSmallCaption) != 0;
  commands.Check(kCmdCaptionNormal, !no_caption && !small);
  commands.Check(kCmdCaptionSmall, small);
  commands.Check(kCmdCaptionNone, no_caption);
  const uint8_t scheme = app.Record().colour_scheme;
  for (uint8_t s = 0; s < 3; ++s)
    commands.Check(static_cast<uint16_t>(kCmdSchemeNone + s), scheme == s);
  const int lock = LockLevelOf(flags);
  for (int level = 1; level <= 3; ++level)
    commands.Check(static_cast<uint16_t>(kMenuLock + level), lock == level);
  // No window of this program has bars, so their locks have nothing to lock.
  commands.Enable(kCmdLockBars, false);
  commands.Enable(kCmdLockBarSizes, false);
  return rows_;
}

void WindowMenu::ChooseCustomColour(FrameworkWindow& window, int colour_index) {
  Application& app = App();
  custom_colours_[0] = ::GetSysColor(COLOR_ACTIVECAPTION);
  custom_colours_[1] = ::GetSysColor(COLOR_INACTIVECAPTION);
  custom_colours_[2] = 0x55ADFF;
  custom_colours_[3] = ::GetSysColor(COLOR_MENUTEXT);
  CHOOSECOLORA choose{};
  choose.lStructSize = sizeof(choose);
  choose.hwndOwner = window.handle;
  choose.rgbResult = app.Record().colours[colour_index];
  choose.lpCustColors = custom_colours_;
  choose.Flags = CC_FULLOPEN | CC_ANYCOLOR | CC_RGBINIT;
  app.EnterModal();
  BOOL chosen = ::ChooseColorA(&choose);
  app.LeaveModal();
  if (!chosen) return;
  app.Record().colours[colour_index] = choose.rgbResult;
  app.SetColourScheme(kSchemeCustom);
}

bool WindowMenu::Run(FrameworkWindow& window, uint16_t command) {
  switch (command) {
    case kCmdAlwaysOnTop:
      window.flags ^= kWindowAlwaysOnTop;
      ::SetWindowPos(window.handle,
                     (window.flags & kWindowAlwaysOnTop) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0,
                     0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return true;
    case kCmdShowOnTaskbar:
      window.flags ^= kWindowOnTaskbar;
      window.Restyle();
      return true;
    case kCmdCaptionNormal:
      window.flags &= ~(kWindowSmallCaption | kWindowNoCaption);
      window.Restyle();
      return true;
    case kCmdCaptionSmall:
      window.flags = (window.flags | kWindowSmallCaption) & ~kWindowNoCaption;
      window.Restyle();
      return true;
    case kCmdCaptionNone:
      window.flags = (window.flags | kWindowNoCaption) & ~kWindowSmallCaption;
      window.Restyle();
      return true;
    case kCmdSchemeNone:
    case kCmdSchemeDefault:
    case kCmdSchemeCustom:
      App().SetColourScheme(static_cast<uint8_t>(command - kCmdSchemeNone));
      return true;
    case kCmdCustomBackground:
    case kCmdCustomFocus:
    case kCmdCustomText:
      ChooseCustomColour(window, CustomColourIndex(command));
      return true;
    case kCmdLockBars:
    case kCmdLockBarSizes:
    case kCmdLockWindow: {
      uint32_t level = command - static_cast<uint32_t>(kMenuLock);
      SetLockLevel(window, static_cast<uint32_t>(LockLevelOf(window.flags)) == level ? 0 : level);
      window.Relayout();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace framework
