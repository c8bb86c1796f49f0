#include "app/save_warning.h"

#include <cstdio>

namespace app {

bool SaveWarning::ShouldTell(const base::SaveFailures& failed) {
  if (!failed.Any()) {
    told_ = false;
    return false;
  }
  if (told_) return false;
  told_ = true;
  return true;
}

std::string SaveFailedMessage(const base::StringTable& strings, const base::SaveFailures& failed) {
  const std::string& path = failed.first_path;
  const size_t cut = path.find_last_of('\\');
  const std::string folder = cut == std::string::npos ? path : path.substr(0, cut);
  // The reasons follow the message in the order of platform::FileFailure, from
  // kDiskFull on; anything else reads as kOther.
  int reason = static_cast<int>(failed.first_reason);
  if (reason < static_cast<int>(platform::FileFailure::kDiskFull) ||
      reason > static_cast<int>(platform::FileFailure::kIsFolder))
    reason = static_cast<int>(platform::FileFailure::kOther);
  const char* format = strings.GetText(kSaveFailedText, 0);
  const char* because = strings.GetText(kSaveFailedText, reason);
  if (!format || !because) return {};
  // A folder in a file's place is named: it is that one the user must move.
  char named[600];
  if (failed.first_reason == platform::FileFailure::kIsFolder) {
    const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
    std::snprintf(named, sizeof named, because, file.c_str());
    because = named;
  }
  char text[1024];
  std::snprintf(text, sizeof text, format, folder.c_str(), because);
  return text;
}

}  // namespace app
