// Telling the user that saving fails: once, not at every save.
#pragma once

#include <string>

#include "base/raw_file.h"
#include "base/string_table.h"

namespace app {

inline constexpr int kSaveFailedText = 3050;

// The first failed save is told; further failures are not, until a save has
// succeeded again, after which a new failure is told once more.
class SaveWarning {
 public:
  // The outcome of one save; true when this one's failure is to be told.
  bool ShouldTell(const base::SaveFailures& failed);

 private:
  bool told_ = false;
};

// The message for failed from text kSaveFailedText: the folder of the first file
// that could not be written and the reason, in the program's words.
std::string SaveFailedMessage(const base::StringTable& strings, const base::SaveFailures& failed);

}  // namespace app
