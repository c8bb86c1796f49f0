// Every text the program shows, looked up by a numeric id and a sub-index. Ids
// below 0xF000 are the program's (registered at start), ids from 0xF000 up are the
// framework's own, carried in English and German. The tables are static arrays
// that live for the whole run; the string table never copies or frees a text.
#pragma once

#include <cstdint>

namespace base {

inline constexpr uint16_t kTableEndId = 0xFFFF;  // ends every table, names no text
inline constexpr uint16_t kFirstFrameworkTextId = 0xF000;
inline constexpr int kSubIndexCount = 16;
inline constexpr int kLanguageCount = 2;
inline constexpr int kLanguageEnglish = 0;
inline constexpr int kLanguageGerman = 1;
// RegisterTables' result for a language other than English or German.
inline constexpr int kErrorBadLanguage = 6;

// One record of a text table. Commands use sub-index 0 for the caption, 1 for the
// shortcut key text, 2 for the description and 3 for the tool tip; other records
// list their items from sub-index 0 upwards. An absent slot is null.
struct TextRecord {
  uint16_t id;
  const char* texts[kSubIndexCount];
};

// One record of a control-text table: the caption for a dialog control.
struct ControlTextRecord {
  uint16_t id;
  const char* text;
};

// Counts the records before the kTableEndId terminator (0 for a null table) and
// sorts them in place by ascending id. Runs once on every table before it is
// searched. The exchange sort is plenty for tables of a few dozen records.
template <typename Record>
int PrepareTable(Record* table) {
  if (table == nullptr) return 0;
  int count = 0;
  while (table[count].id != kTableEndId) ++count;
  for (int i = 0; i < count; ++i) {
    for (int k = i + 1; k < count; ++k) {
      if (table[i].id > table[k].id) {
        Record swapped = table[i];
        table[i] = table[k];
        table[k] = swapped;
      }
    }
  }
  return count;
}

class StringTable {
 public:
  // Installs and sorts the framework's tables; the program's are still missing.
  StringTable();
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // "English" for 0, "Deutsch" for 1, null otherwise.
  const char* LanguageName(int language) const;

  // The language is fixed at start; anything but English (0) or German (1)
  // becomes English.
  void SetLanguage(int language);
  int Language() const { return language_; }

  // Hands the program's tables for one language over. A null texts stands for the
  // table already registered for English. A slot that is already filled keeps its
  // table. Returns 0, or kErrorBadLanguage (nothing changes then).
  int RegisterTables(int language, TextRecord* texts, ControlTextRecord* control_texts);

  // The text, or null for an unknown id, kTableEndId, a sub-index outside 0-15, a
  // missing table or an empty slot. Program ids fall back to the English table
  // when the current language has none; framework ids do not.
  const char* GetText(int id, int sub) const;

  // Replaces one slot of the current language's program table. The text must stay
  // valid for the rest of the run. Framework ids and unknown ids change nothing.
  // User-interface thread only.
  void SetText(int id, int sub, const char* text);

  // The caption for a dialog control in the current language, from the
  // framework's control texts (framework true) or the program's; null when there
  // is none.
  const char* GetControlText(int control_id, bool framework) const;

 private:
  template <typename Record>
  struct Table {
    Record* records = nullptr;
    // Kept per language: tables of different lengths must never be searched over
    // one another's count.
    int count = 0;
  };

  int language_ = kLanguageEnglish;
  Table<TextRecord> program_texts_[kLanguageCount];
  Table<ControlTextRecord> program_controls_[kLanguageCount];
  Table<TextRecord> framework_texts_[kLanguageCount];
  Table<ControlTextRecord> framework_controls_[kLanguageCount];
};

// The program's one string table, owned for the whole run.
StringTable& Strings();

}  // namespace base
