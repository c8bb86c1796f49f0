// The program's command line, after the system has split it into arguments.
#pragma once

#include <string>
#include <vector>

namespace base {

struct ProgramArguments {
  std::string replay_file;  // "/replay <file>": count a recorded capture
  bool paced = false;       // "/paced": at the pace it was recorded
};

// Reads the arguments that follow the program's own name. Switches compare
// without regard to case. The first "/replay" followed by a non-empty argument
// names the file; that argument is never read as a switch, even one called
// "/paced". "/paced" anywhere else counts only with a file. Anything else is
// ignored.
ProgramArguments ReadProgramArguments(const std::vector<std::string>& arguments);

}  // namespace base
