// Texts are Windows-1252; the German letters are written as escapes, each
// followed by a new literal so that a following letter is not read as a hex digit.
#include "base/framework_texts.h"

namespace base {
namespace {

TextRecord english_texts[] = {
    {0xF002, {"*", nullptr, "Displays additional items", "Additional Items"}},
    {0xF003, {"Ag"}},
    {0xF014,
     {"Could not display the manual \"%s\".\nPlease make sure that a viewer for this file type "
      "is installed on your system."}},
    {0xF105, {""}},
    {0xF110, {"Always on Top", nullptr, "Keeps the window on top of all others"}},
    {0xF111, {"Show on Taskbar", nullptr, "Shows the window on the Taskbar"}},
    {0xF120, {"Caption", nullptr, "Caption menu"}},
    {0xF121, {"Normal", nullptr, "Normal size window caption"}},
    {0xF122, {"Small", nullptr, "Small window caption"}},
    {0xF123, {"No Caption", nullptr, "No window caption"}},
    {0xF130, {"Color", nullptr, "Color menu"}},
    {0xF131, {"None", nullptr, "No color scheme"}},
    {0xF132, {"Default", nullptr, "Default color scheme"}},
    {0xF133, {"Custom", nullptr, "Custom color scheme"}},
    {0xF134, {"Background", nullptr, "Sets the background color"}},
    {0xF135, {"Focus", nullptr, "Sets the focus color"}},
    {0xF136, {"Text", nullptr, "Sets the text color"}},
    {0xF140, {"Lock", nullptr, "Lock menu"}},
    {0xF141, {"Bars", nullptr, "Locks all toolbars"}},
    {0xF142, {"Bar Sizes", nullptr, "Locks the positions of the toolbars"}},
    {0xF143, {"Window", nullptr, "Locks the size and position of the window"}},
    {kTableEndId, {}},
};

TextRecord german_texts[] = {
    {0xF002,
     {"*", nullptr,
      "Zeigt zus"
      "\xE4"
      "tzliche Elemente",
      "Zus"
      "\xE4"
      "tzliche Elemente"}},
    {0xF003, {"Ag"}},
    {0xF014,
     {"Das Handbuch \"%s\" konnte nicht ge"
      "\xF6"
      "ffnet werden.\nBitte "
      "\xFC"
      "berpr"
      "\xFC"
      "fen Sie, ob ein Programm zur Betrachtung solcher Dateitypen auf Ihrem System installiert "
      "ist."}},
    {0xF105, {""}},
    {0xF110, {"Immer im Vordergrund"}},
    {0xF111, {"Auf Taskleiste zeigen"}},
    {0xF120, {"Titelleiste"}},
    {0xF121, {"Normal"}},
    {0xF122, {"Klein"}},
    {0xF123, {"Keine"}},
    {0xF130, {"Farbe"}},
    {0xF131, {"Keine"}},
    {0xF132, {"Standard"}},
    {0xF133, {"Benutzerdefiniert"}},
    {0xF134, {"Hintergrund"}},
    {0xF135, {"Fokus"}},
    {0xF136, {"Text"}},
    {0xF140, {"Fixieren"}},
    {0xF141, {"Toolbars"}},
    {0xF142,
     {"Gr"
      "\xF6"
      "\xDF"
      "en"}},
    {0xF143, {"Fenster"}},
    {kTableEndId, {}},
};

// Standard button ids: 1 OK, 2 Cancel, 6 Yes, 7 No, 9 Help. Sorted at start.
ControlTextRecord german_controls[] = {
    {1, "OK"}, {2, "Abbrechen"}, {9, "Hilfe"}, {6, "Ja"}, {7, "Nein"}, {kTableEndId, nullptr},
};

}  // namespace

TextRecord* FrameworkTextTable(int language) {
  if (language == kLanguageEnglish) return english_texts;
  if (language == kLanguageGerman) return german_texts;
  return nullptr;
}

ControlTextRecord* FrameworkControlTextTable(int language) {
  return language == kLanguageGerman ? german_controls : nullptr;
}

}  // namespace base
