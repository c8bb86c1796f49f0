// Feeds argument lists to the program's command-line reader. Checks what the
// reading promises without reading it a second way: a replay file is the
// argument right after a "/replay" (in any case) and never empty; "/paced"
// counts only beside a file and only when some argument other than the file is
// "/paced"; without a "/replay" there is no file; arguments that are neither
// switch change nothing, before or after the rest; the switches' case changes
// nothing.
//
// Input: the arguments, separated by 0x01 bytes.

#include <cctype>
#include <string>
#include <vector>

#include "base/program_arguments.h"
#include "fuzz_support.h"

namespace {

using base::ProgramArguments;
using base::ReadProgramArguments;
using fuzz::Check;

bool IsSwitch(const std::string& argument, const char* name) {
  if (argument.size() != std::char_traits<char>::length(name)) return false;
  for (size_t i = 0; i < argument.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(argument[i])) != name[i]) return false;
  return true;
}

bool Same(const ProgramArguments& a, const ProgramArguments& b) {
  return a.replay_file == b.replay_file && a.paced == b.paced;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 1)
      arguments.emplace_back();
    else
      arguments.back() += static_cast<char>(data[i]);
  }
  const ProgramArguments read = ReadProgramArguments(arguments);

  size_t file_index = arguments.size();
  if (!read.replay_file.empty()) {
    for (size_t i = 0; i + 1 < arguments.size() && file_index == arguments.size(); ++i)
      if (IsSwitch(arguments[i], "/replay") && arguments[i + 1] == read.replay_file)
        file_index = i + 1;
    Check(file_index < arguments.size());
  }
  bool any_replay = false;
  for (const std::string& argument : arguments) any_replay |= IsSwitch(argument, "/replay");
  if (!any_replay) Check(read.replay_file.empty());
  if (read.paced) {
    Check(!read.replay_file.empty());
    bool other_paced = false;
    for (size_t i = 0; i < arguments.size(); ++i)
      other_paced |= i != file_index && IsSwitch(arguments[i], "/paced");
    Check(other_paced);
  }

  // Another argument first changes nothing; one at the end neither, unless it
  // becomes the file of a "/replay" that had none.
  std::vector<std::string> padded = arguments;
  padded.insert(padded.begin(), "Flowtab");
  Check(Same(ReadProgramArguments(padded), read));
  padded.push_back("quiet");
  const ProgramArguments longer = ReadProgramArguments(padded);
  if (read.replay_file.empty() && IsSwitch(arguments.back(), "/replay"))
    Check(longer.replay_file == "quiet");
  else
    Check(Same(longer, read));

  // Upper-cased switches read the same; every other argument is kept as it is.
  std::vector<std::string> shouted = arguments;
  for (std::string& argument : shouted) {
    if (!IsSwitch(argument, "/replay") && !IsSwitch(argument, "/paced")) continue;
    for (char& c : argument) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const ProgramArguments loud = ReadProgramArguments(shouted);
  Check(loud.paced == read.paced && loud.replay_file.empty() == read.replay_file.empty());
  return 0;
}
