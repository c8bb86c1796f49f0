#include "base/string_table.h"

#include <atomic>

#include "base/binary_search.h"
#include "base/framework_texts.h"

namespace base {
namespace {

const char* const kLanguageNames[kLanguageCount] = {"English", "Deutsch"};

bool ValidLanguage(int language) {
  return language >= 0 && language < kLanguageCount;
}

bool ValidLookup(int id, int sub) {
  return id >= 0 && id < kTableEndId && sub >= 0 && sub < kSubIndexCount;
}

template <typename Record>
Record* Find(Record* records, int count, int id) {
  if (records == nullptr) return nullptr;
  int index =
      BinarySearch(count, static_cast<uint16_t>(id), [records](int i) { return records[i].id; });
  return index < 0 ? nullptr : &records[index];
}

// Worker threads read slots while the user-interface thread may replace one, so
// a slot is read and written as one indivisible pointer.
const char* LoadSlot(const char*& slot) {
  return std::atomic_ref<const char*>(slot).load(std::memory_order_acquire);
}

void StoreSlot(const char*& slot, const char* text) {
  std::atomic_ref<const char*>(slot).store(text, std::memory_order_release);
}

}  // namespace

StringTable::StringTable() {
  for (int language = 0; language < kLanguageCount; ++language) {
    framework_texts_[language].records = FrameworkTextTable(language);
    framework_texts_[language].count = PrepareTable(framework_texts_[language].records);
    framework_controls_[language].records = FrameworkControlTextTable(language);
    framework_controls_[language].count = PrepareTable(framework_controls_[language].records);
  }
}

const char* StringTable::LanguageName(int language) const {
  return ValidLanguage(language) ? kLanguageNames[language] : nullptr;
}

void StringTable::SetLanguage(int language) {
  language_ = ValidLanguage(language) ? language : kLanguageEnglish;
}

int StringTable::RegisterTables(int language, TextRecord* texts, ControlTextRecord* control_texts) {
  if (!ValidLanguage(language)) return kErrorBadLanguage;
  if (texts == nullptr) texts = program_texts_[kLanguageEnglish].records;
  Table<TextRecord>& text_slot = program_texts_[language];
  if (text_slot.records == nullptr) {
    text_slot.records = texts;
    text_slot.count = PrepareTable(texts);
  }
  Table<ControlTextRecord>& control_slot = program_controls_[language];
  if (control_slot.records == nullptr) {
    control_slot.records = control_texts;
    control_slot.count = PrepareTable(control_texts);
  }
  return 0;
}

const char* StringTable::GetText(int id, int sub) const {
  if (!ValidLookup(id, sub)) return nullptr;
  const Table<TextRecord>* table;
  if (id < kFirstFrameworkTextId) {
    table = &program_texts_[language_];
    if (table->records == nullptr) table = &program_texts_[kLanguageEnglish];
  } else {
    table = &framework_texts_[language_];
  }
  TextRecord* record = Find(table->records, table->count, id);
  return record == nullptr ? nullptr : LoadSlot(record->texts[sub]);
}

void StringTable::SetText(int id, int sub, const char* text) {
  // Framework texts are never changed, whatever the program's table holds.
  if (!ValidLookup(id, sub) || id >= kFirstFrameworkTextId) return;
  const Table<TextRecord>& table = program_texts_[language_];
  TextRecord* record = Find(table.records, table.count, id);
  if (record != nullptr) StoreSlot(record->texts[sub], text);
}

const char* StringTable::GetControlText(int control_id, bool framework) const {
  if (control_id < 0 || control_id >= kTableEndId) return nullptr;
  const Table<ControlTextRecord>& table =
      framework ? framework_controls_[language_] : program_controls_[language_];
  ControlTextRecord* record = Find(table.records, table.count, control_id);
  return record == nullptr ? nullptr : record->text;
}

StringTable& Strings() {
  static StringTable table;
  return table;
}

}  // namespace base
