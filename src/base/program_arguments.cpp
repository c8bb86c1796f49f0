#include "base/program_arguments.h"

#include "base/text_compare.h"

namespace base {

ProgramArguments ReadProgramArguments(const std::vector<std::string>& arguments) {
  ProgramArguments read;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (SameTextIgnoringCase(arguments[i], "/paced")) read.paced = true;
    if (!SameTextIgnoringCase(arguments[i], "/replay") || i + 1 >= arguments.size() ||
        !read.replay_file.empty())
      continue;
    read.replay_file = arguments[i + 1];
    ++i;  // the file name is no switch
  }
  // Live capture has no pace to keep.
  if (read.replay_file.empty()) read.paced = false;
  return read;
}

}  // namespace base
