#include "framework/dialog_template.h"

namespace framework {
namespace {

constexpr size_t kCountWord = 8;  // after version, signature, help id, extended style, style

}  // namespace

DialogTemplate::DialogTemplate(DWORD style, int x, int y, int width, int height,
                               const char* font_face, int font_points) {
  Word(1);       // version
  Word(0xFFFF);  // extended template
  Dword(0);      // help id
  Dword(0);      // extended style
  Dword(style);
  Word(0);  // controls, counted as they are added
  Short(x);
  Short(y);
  Short(width);
  Short(height);
  Word(0);  // no menu
  Word(0);  // the standard dialog class
  Word(0);  // no caption: the dialog sets its own
  if (style & DS_SETFONT) {
    Word(static_cast<uint16_t>(font_points));
    Word(FW_NORMAL);
    Word(static_cast<uint16_t>(DEFAULT_CHARSET << 8));  // not italic; character set
    Text(font_face ? font_face : "");
  }
}

void DialogTemplate::AddControl(int id, WORD class_atom, const char* text, DWORD style, int x,
                                int y, int width, int height) {
  // Every control starts on a double word.
  if (words_.size() % 2) Word(0);
  Dword(0);  // help id
  Dword(0);  // extended style
  Dword(style);
  Short(x);
  Short(y);
  Short(width);
  Short(height);
  Dword(static_cast<uint32_t>(id));
  Word(0xFFFF);
  Word(class_atom);
  Text(text ? text : "");
  Word(0);  // no creation data
  ++words_[kCountWord];
}

void DialogTemplate::Dword(uint32_t value) {
  Word(static_cast<uint16_t>(value & 0xFFFF));
  Word(static_cast<uint16_t>(value >> 16));
}

void DialogTemplate::Text(const char* text) {
  for (const char* p = text; *p; ++p) Word(static_cast<unsigned char>(*p));
  Word(0);
}

}  // namespace framework
