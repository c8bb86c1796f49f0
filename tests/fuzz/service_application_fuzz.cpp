// Feeds the service entry's "Application" value to the reader that turns it into
// the program the service starts, REG_EXPAND_SZ expansion included. Checks: only
// the two string types give a path; whatever comes out is a startable full path;
// REG_SZ text is taken as it stands up to its first zero; text without a '%', or
// with no variable set, expands to itself; expansion never passes its limit.
//
// Input: the type's number (one byte), the environment as NAME=VALUE lines up to an
// empty line, then the value's bytes.

#include <map>
#include <string>

#include "fuzz_support.h"
#include "service/application_value.h"

namespace {

using fuzz::Check;

std::string Upper(const std::string& text) {
  std::string upper;
  for (char c : text) upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
  return upper;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint32_t type = input.Byte() % 8;
  std::map<std::string, std::string> environment;
  for (std::string line = input.Line(512); !line.empty(); line = input.Line(512)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos)
      environment[Upper(line.substr(0, equals))] = line.substr(equals + 1);
  }
  const service::EnvironmentLookup lookup =
      [&](const std::string& name) -> std::optional<std::string> {
    auto found = environment.find(Upper(name));
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
  const service::EnvironmentLookup nothing_set = [](const std::string&) {
    return std::optional<std::string>();
  };

  const std::optional<std::string> path =
      service::ApplicationPathFromValue(type, input.Rest(), input.RestSize(), lookup);
  std::string text;
  for (size_t i = 0; i < input.RestSize() && input.Rest()[i] != 0; ++i)
    text.push_back(static_cast<char>(input.Rest()[i]));

  if (type != service::kRegistryText && type != service::kRegistryExpandedText) Check(!path);
  if (path) Check(service::IsStartablePath(*path));
  if (type == service::kRegistryText)
    Check(path ==
          (service::IsStartablePath(text) ? std::optional<std::string>(text) : std::nullopt));

  const std::optional<std::string> expanded = service::ExpandEnvironmentText(text, lookup);
  if (expanded) Check(expanded->size() <= service::kLongestExpansion);
  if (text.find('%') == std::string::npos) Check(expanded == text);
  Check(service::ExpandEnvironmentText(text, nothing_set) == text);
  if (type == service::kRegistryExpandedText && expanded)
    Check(path == (service::IsStartablePath(*expanded) ? expanded : std::nullopt));
  return 0;
}
