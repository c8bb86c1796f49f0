// Word that a page renamed a record in the main dialog's working copy. Graphs and
// alerts refer to Filters, and alerts to notifications, by name; the page that
// renames knows only its own list, so the program's top, which knows who refers
// to whom, sets the notice once and follows the rename in the other lists.
#pragma once

#include <string>

namespace base {

enum class RenamedKind { kFilter, kGraph, kAlert, kNotification };

using RenameNotice = void (*)(RenamedKind kind, const std::string& old_name,
                              const std::string& new_name);

inline RenameNotice& RenameNoticeHook() {
  static RenameNotice notice = nullptr;
  return notice;
}

inline void NoticeRename(RenamedKind kind, const std::string& old_name,
                         const std::string& new_name) {
  if (RenameNoticeHook()) RenameNoticeHook()(kind, old_name, new_name);
}

}  // namespace base
