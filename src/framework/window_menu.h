// The window menu every framework window opens from its caption: its command ids,
// its commands and images in the command table, the rows it shows for a window's
// state, and what its commands do to the window.
#pragma once

#include <windows.h>

#include <cstdint>

namespace framework {

class Application;
class FrameworkWindow;

// The menu itself, a popup whose rows the window supplies as it opens.
inline constexpr uint16_t kWindowMenuId = 0xF105;

inline constexpr uint16_t kCmdAlwaysOnTop = 0xF110;
inline constexpr uint16_t kCmdShowOnTaskbar = 0xF111;

inline constexpr uint16_t kMenuCaption = 0xF120;
inline constexpr uint16_t kCmdCaptionNormal = 0xF121;
inline constexpr uint16_t kCmdCaptionSmall = 0xF122;
inline constexpr uint16_t kCmdCaptionNone = 0xF123;

// The colour schemes' rows follow the scheme numbers: scheme n is kCmdSchemeNone + n.
inline constexpr uint16_t kMenuColour = 0xF130;
inline constexpr uint16_t kCmdSchemeNone = 0xF131;
inline constexpr uint16_t kCmdSchemeDefault = 0xF132;
// Both a row that chooses the custom scheme and the popup of its colours.
inline constexpr uint16_t kCmdSchemeCustom = 0xF133;
inline constexpr uint16_t kCmdCustomBackground = 0xF134;
inline constexpr uint16_t kCmdCustomFocus = 0xF135;
inline constexpr uint16_t kCmdCustomText = 0xF136;

// The lock levels' rows follow the levels: level n is kMenuLock + n.
inline constexpr uint16_t kMenuLock = 0xF140;
inline constexpr uint16_t kCmdLockBars = 0xF141;
inline constexpr uint16_t kCmdLockBarSizes = 0xF142;
inline constexpr uint16_t kCmdLockWindow = 0xF143;

// The application record's colour that a custom-colour row chooses, -1 for any
// other command.
int CustomColourIndex(uint16_t command);

// The window menu's state for the run: the rows of the menu opening now and the
// colour chooser's custom colours. The application owns the one of the program.
class WindowMenu {
 public:
  // Registers the menu's images and commands with app: 0, or kErrorCommandImage
  // or kErrorCommand.
  static int Register(Application& app);

  // The rows of window's menu for its state now (ending with kEndOfList), with
  // the check marks and enabled states of the commands set; valid until the next
  // call.
  const uint16_t* Build(FrameworkWindow& window);

  // Runs a window-menu command on window; false for any other command.
  bool Run(FrameworkWindow& window, uint16_t command);

 private:
  void ChooseCustomColour(FrameworkWindow& window, int colour_index);

  uint16_t rows_[8] = {};
  // The colour dialog's custom colours, kept from one opening to the next.
  COLORREF custom_colours_[16] = {};
};

}  // namespace framework
