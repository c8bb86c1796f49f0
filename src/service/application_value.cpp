#include "service/application_value.h"

namespace service {

std::optional<std::string> ExpandEnvironmentText(const std::string& text,
                                                 const EnvironmentLookup& lookup) {
  std::string result;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('%', at);
    if (open == std::string::npos) {
      result.append(text, at, std::string::npos);
      break;
    }
    result.append(text, at, open - at);
    const size_t close = text.find('%', open + 1);
    if (close == std::string::npos) {
      result.append(text, open, std::string::npos);
      break;
    }
    const std::string name = text.substr(open + 1, close - open - 1);
    const std::optional<std::string> value = name.empty() ? std::nullopt : lookup(name);
    if (value) {
      result += *value;
      at = close + 1;
    } else {
      // The closing '%' may open the next name ("%unset%PATH%"), so it is read again.
      result.append(text, open, close - open);
      at = close;
    }
    if (result.size() > kLongestExpansion) return std::nullopt;
  }
  if (result.size() > kLongestExpansion) return std::nullopt;
  return result;
}

bool IsStartablePath(const std::string& path) {
  if (path.size() < 4 || path.size() > kLongestApplicationPath) return false;
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == '"') return false;
  if (path.back() == '\\') return false;
  const char drive = path[0];
  const bool on_drive = ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) &&
                        path[1] == ':' && path[2] == '\\';
  if (on_drive) return path.find(':', 2) == std::string::npos;
  // "\\server\share\file": a server name and a share, then the file.
  if (path[0] != '\\' || path[1] != '\\') return false;
  const size_t server_end = path.find('\\', 2);
  if (server_end == std::string::npos || server_end == 2) return false;
  const std::string server = path.substr(2, server_end - 2);
  if (server == "." || server == "?") return false;
  const size_t share_end = path.find('\\', server_end + 1);
  return share_end != std::string::npos && share_end > server_end + 1 &&
         path.find(':') == std::string::npos;
}

std::optional<std::string> ApplicationPathFromValue(uint32_t type, const uint8_t* bytes,
                                                    size_t size, const EnvironmentLookup& lookup) {
  if (type != kRegistryText && type != kRegistryExpandedText) return std::nullopt;
  std::string text;
  for (size_t i = 0; i < size && bytes[i] != 0; ++i) text.push_back(static_cast<char>(bytes[i]));
  if (type == kRegistryExpandedText) {
    std::optional<std::string> expanded = ExpandEnvironmentText(text, lookup);
    if (!expanded) return std::nullopt;
    text = std::move(*expanded);
  }
  if (!IsStartablePath(text)) return std::nullopt;
  return text;
}

}  // namespace service
