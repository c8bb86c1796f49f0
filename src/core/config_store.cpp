#include "core/config_store.h"

#include "core/options_record.h"
#include "platform/platform.h"

namespace core {

void ApplyFirstStartSettings() {
  Options& options = ProgramOptions();
  // The local network starts as this computer's first address; unchanged when the
  // host name does not resolve.
  std::vector<uint32_t> addresses = platform::ResolveHostName(platform::LocalHostName());
  if (!addresses.empty()) {
    for (int i = 0; i < 4; ++i)
      options.local_network_address[i] = static_cast<uint8_t>(addresses[0] >> (8 * i));
  }
}

bool LoadAll() {
  bool options_existed = LoadOptions(ProgramOptions());
  if (!options_existed) ApplyFirstStartSettings();
  return options_existed;
}

void SaveAll() {
  SaveOptions(ProgramOptions());
}

}  // namespace core
