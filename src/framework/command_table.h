// The command table that the framework's menus are drawn from, kept in ascending
// id order, and the accelerator entries that shortcuts add.
#pragma once

#include <cstdint>

#include "base/growable_array.h"

namespace framework {

enum CommandKind : uint16_t { kCommand = 1, kPopup = 3, kSeparator = 4 };

inline constexpr uint32_t kStyleAlwaysSet = 0x00000001;
inline constexpr uint32_t kStyleEnabled = 0x00000002;
inline constexpr uint32_t kStyleOpened = 0x00000010;
inline constexpr uint32_t kStyleHot = 0x00020000;
inline constexpr uint32_t kStylePressed = 0x00040000;
inline constexpr uint32_t kStyleChecked = 0x00080000;
inline constexpr uint32_t kStylePopupCommand = 0x01000000;
inline constexpr uint32_t kStyleArrowPressed = 0x02000000;
inline constexpr uint32_t kStyleBold = 0x04000000;

inline constexpr uint16_t kNoImage = 0xFFFF;
inline constexpr uint16_t kNoText = 0xFFFF;
inline constexpr uint16_t kEndOfList = 0xFFFF;
inline constexpr uint16_t kSeparatorItem = 0xF000;

// Shortcut argument of AddCommand: the virtual key plus these modifier bits.
inline constexpr uint32_t kShortcutShift = 0x10000;
inline constexpr uint32_t kShortcutControl = 0x20000;
inline constexpr uint32_t kShortcutAlt = 0x40000;

// Accelerator key flags (as in an ACCEL entry).
inline constexpr uint8_t kAccelVirtualKey = 0x01;
inline constexpr uint8_t kAccelShift = 0x04;
inline constexpr uint8_t kAccelControl = 0x08;
inline constexpr uint8_t kAccelAlt = 0x10;

inline constexpr int kUnknownCommand = 7;

struct CommandRecord {
  uint16_t id = 0;
  uint16_t kind = kCommand;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t style = 0;
  uint16_t image_id = kNoImage;
  uint16_t text_id = kNoText;
  const uint16_t* children = nullptr;  // ends with kEndOfList; null: owner supplies
};

struct AcceleratorEntry {
  uint8_t key_flags = 0;
  uint16_t virtual_key = 0;
  uint16_t command_id = 0;
};

class CommandTable {
 public:
  // Inserts in id order; a shortcut adds an accelerator entry. Index or -1 (also
  // when the id is taken).
  int Add(uint16_t id, uint16_t kind, uint32_t style, uint16_t image_id, uint16_t text_id,
          uint32_t shortcut, const uint16_t* children, uint32_t value1 = 0, uint32_t value2 = 0);
  int IndexOf(uint16_t id) const;
  const CommandRecord* Find(uint16_t id) const;
  // 0, or kUnknownCommand.
  int Get(uint16_t id, CommandRecord& out) const;
  int Set(uint16_t id, const CommandRecord& record);
  int Check(uint16_t id, bool checked);
  int Enable(uint16_t id, bool enabled);
  int Count() const { return commands_.Count(); }
  const CommandRecord& At(int index) const { return commands_[index]; }
  const base::GrowableArray<AcceleratorEntry>& Accelerators() const { return accelerators_; }
  void Clear();

 private:
  base::GrowableArray<CommandRecord> commands_;
  base::GrowableArray<AcceleratorEntry> accelerators_;
};

}  // namespace framework
