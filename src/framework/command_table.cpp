/*
 * Stores command records sorted by id, which the binary search behind every lookup by id depends
 * on. Adding a command may also append an accelerator that refers to it by id; later changes to
 * the record leave that accelerator as it is.
 */
#include "framework/command_table.h"

#include "base/binary_search.h"

namespace framework {

int CommandTable::IndexOf(uint16_t id) const {
  return base::BinarySearch(commands_.Count(), id, [this](int i) { return commands_[i].id; });
}

// The pointer leads into the table's own storage, so don't keep it across an Add or Clear.
const CommandRecord* CommandTable::Find(uint16_t id) const {
  int index = IndexOf(id);
  return index < 0 ? nullptr : &commands_[index];
}

int CommandTable::Add(uint16_t id, uint16_t kind, uint32_t style, uint16_t image_id,
                      uint16_t text_id, uint32_t shortcut, const uint16_t* children,
                      uint32_t value1, uint32_t value2) {
  if (IndexOf(id) >= 0) return -1;
  CommandRecord record;
  record.id = id;
  record.kind = kind;
  record.value1 = value1;
  record.value2 = value2;
  record.style = style | kStyleAlwaysSet;
  record.image_id = image_id;
  record.text_id = text_id;
  record.children = children;
  // Stops at the first larger id: adding 15 to 10 and 20 gives position 1.
  int position = 0;
  while (position < commands_.Count() && commands_[position].id < id) ++position;
  int index = commands_.Insert(position, record);
  if (index < 0) return -1;
  if (shortcut != 0) {
    AcceleratorEntry entry;
    // Shortcut 0x20053 gives flags 0x09 (virtual key and Control) and key 0x53.
    entry.key_flags = kAccelVirtualKey;
    if (shortcut & kShortcutShift) entry.key_flags |= kAccelShift;
    if (shortcut & kShortcutControl) entry.key_flags |= kAccelControl;
    if (shortcut & kShortcutAlt) entry.key_flags |= kAccelAlt;
    entry.virtual_key = static_cast<uint16_t>(shortcut & 0xFFFF);
    entry.command_id = id;
    if (accelerators_.Append(entry) < 0) {
      // Takes the new record out again, so a failed Add leaves neither half behind.
      commands_.Remove(index);
      return -1;
    }
  }
  return index;
}

int CommandTable::Get(uint16_t id, CommandRecord& out) const {
  const CommandRecord* record = Find(id);
  if (!record) return kUnknownCommand;
  out = *record;
  return 0;
}

int CommandTable::Set(uint16_t id, const CommandRecord& record) {
  int index = IndexOf(id);
  if (index < 0) return kUnknownCommand;
  commands_[index] = record;
  // The caller's record may carry another id; keeping the old one preserves the sort order.
  commands_[index].id = id;
  return 0;
}

int CommandTable::Check(uint16_t id, bool checked) {
  int index = IndexOf(id);
  if (index < 0) return kUnknownCommand;
  if (checked)
    commands_[index].style |= kStyleChecked;
  else
    commands_[index].style &= ~kStyleChecked;
  return 0;
}

int CommandTable::Enable(uint16_t id, bool enabled) {
  int index = IndexOf(id);
  if (index < 0) return kUnknownCommand;
  if (enabled)
    commands_[index].style |= kStyleEnabled;
  else
    commands_[index].style &= ~(kStyleEnabled | kStyleHot | kStylePressed);
  // Hot and pressed go too, and enabling the command again does not bring them back.
  return 0;
}

void CommandTable::Clear() {
  commands_.Clear();
  accelerators_.Clear();
}

}  // namespace framework
