// The entries of the drawing palette, named for what draws with them. The
// numbers are the entries' places in the palette and never change. "Spare"
// entries are computed with the others but nothing in this program draws with
// them.
#pragma once

namespace framework {

enum PaletteEntry : int {
  kPaletteFace = 0,             // the scheme's face colour (button face without a scheme)
  kPaletteLightEdge = 1,        // light edges; the light end of disabled icons
  kPaletteMenuLightBorder = 2,  // light border of popup menus
  // The dark border of popup menus, disabled text, the dark end of disabled
  // icons, the frames of graph windows and of list controls.
  kPaletteShadow = 3,
  kPaletteText = 4,    // text of menus
  kPaletteWindow = 5,  // window background: rows of list controls
  kPaletteSpare6 = 6,  // 6 to 9 stay 0
  kPaletteSpare7 = 7,
  kPaletteSpare8 = 8,
  kPaletteSpare9 = 9,
  // The frame of a window without caption: four bands of four shades, the
  // outermost ring first; light for the top and left edges, dark for the bottom
  // and right ones.
  kPaletteActiveFrameLight = 10,    // 10 to 13
  kPaletteActiveFrameDark = 14,     // 14 to 17
  kPaletteInactiveFrameLight = 18,  // 18 to 21
  kPaletteInactiveFrameDark = 22,   // 22 to 25
  kPaletteDeepShadow = 26,          // spare: darker than the shadow
  kPaletteBrightEdge = 27,          // spare: lighter than the light edge
  kPaletteSpareLight28 = 28,        // spare copies of the light edges
  kPaletteSpareShadow29 = 29,       // spare copies of the shadow
  kPaletteSpareFace30 = 30,         // spare copy of the face
  kPaletteSpareShadow31 = 31,
  kPaletteSpareLight32 = 32,
  kPaletteLabelBandStart = 33,   // the label band of graph windows, a gradient from here
  kPaletteLabelBandEnd = 34,     // to here
  kPaletteGraphSeparator = 35,   // separator line of graph windows
  kPaletteMenuColumnStart = 36,  // the image column of popup menus, a gradient from here
  kPaletteMenuColumnEnd = 37,    // to here
  kPaletteMenuBackground = 38,   // background of popup menus
  kPaletteSpareLight39 = 39,
  kPaletteSpareShadow40 = 40,
  kPaletteHotTop = 41,         // hot rows: a vertical gradient from top
  kPaletteHotBottom = 42,      // to bottom
  kPalettePressedTop = 43,     // pressed and checked rows: a vertical gradient from top
  kPalettePressedBottom = 44,  // to bottom
  kPaletteRowFrame = 45,       // frame of hot, pressed and checked rows
  kPaletteSelection = 46,      // background of selected list rows (the system highlight)
  kPaletteSpareWindow47 = 47,  // spare copy of the window background
  kPaletteSelectionText = 48,  // text of selected list rows
  kPaletteListText = 49,       // text of list rows (the system menu text)
  kPaletteButtonFace = 50,
  kPaletteButtonLight = 51,  // light edge of buttons
  kPaletteButtonDark = 52,   // dark edge of buttons
};

inline constexpr int kPaletteFrameShades = 4;  // shades in each band of the frame

}  // namespace framework
