// Extended dialog templates built in memory, for dialogs that are not
// resources of the program (the framework's message box).
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace framework {

// Predefined control classes, by atom.
inline constexpr WORD kButtonClassAtom = 0x0080;
inline constexpr WORD kEditClassAtom = 0x0081;
inline constexpr WORD kStaticClassAtom = 0x0082;

class DialogTemplate {
 public:
  // A dialog without caption, menu or class of its own; positions and sizes in
  // dialog units. The font is set when style has DS_SETFONT.
  DialogTemplate(DWORD style, int x, int y, int width, int height, const char* font_face,
                 int font_points);
  void AddControl(int id, WORD class_atom, const char* text, DWORD style, int x, int y, int width,
                  int height);
  // Valid until the next control is added.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(uint16_t value) { words_.push_back(value); }
  void Dword(uint32_t value);
  void Short(int value) { Word(static_cast<uint16_t>(static_cast<int16_t>(value))); }
  void Text(const char* text);

  // Storage from the allocator is aligned for any type, so double words line up.
  std::vector<uint16_t> words_;
};

}  // namespace framework
