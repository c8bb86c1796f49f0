// Feeds one settings file (Options.dcf, App0.dcf, Win<id>.dcf, Service.dcf or
// Running.dcf) to the settings store and the record's loader. Checks: the file
// fills the record's first bytes and the defaults keep the rest; the decoded
// record round-trips through its codec; what the program derives from it stays
// in range (the monitored interfaces, the palette of the colour scheme).
//
// Input: one byte choosing the file, one of flags, then the file's bytes.

#include <cstring>

#include "app/options_record.h"
#include "base/volume_format.h"
#include "framework/framework_records.h"
#include "framework/palette.h"
#include "framework/settings_store.h"
#include "fuzz_support.h"

namespace {

using fuzz::Check;
namespace fs = std::filesystem;

fs::path& Directory() {
  static fs::path directory;
  return directory;
}

// The bytes of the record's image that the file did not reach are the defaults'.
void CheckDefaultsKept(const uint8_t* image, const uint8_t* defaults, size_t record_bytes,
                       size_t file_bytes) {
  for (size_t i = file_bytes; i < record_bytes; ++i) Check(image[i] == defaults[i]);
}

void FuzzOptions(size_t file_bytes) {
  app::Options options;
  uint8_t defaults[app::kOptionsRecordBytes];
  app::EncodeOptions(options, defaults);
  const bool existed = app::LoadOptions(options);
  Check(existed == (file_bytes > 0));
  uint8_t image[app::kOptionsRecordBytes];
  app::EncodeOptions(options, image);
  CheckDefaultsKept(image, defaults, sizeof(image), file_bytes);
  Check(app::DecodeOptions(image) == options);
  const capture::MonitoredInterfaces monitored = app::MonitoredFromOptions(options);
  Check(monitored.count >= 0 && monitored.count <= app::kMaxMonitoredInterfaces);
  // The pages show volumes in the units the file names.
  for (int unit : {int{options.statistics_unit}, int{options.stopwatch_unit}})
    Check(!base::FormatVolume(uint64_t{1} << 41, unit, true, false).empty());
}

void FuzzApp(size_t file_bytes, uint8_t flags) {
  const framework::AppRecord defaults;
  uint8_t image[framework::kAppRecordBytes];
  framework::EncodeAppRecord(defaults, image);
  uint8_t before[framework::kAppRecordBytes];
  std::memcpy(before, image, sizeof(image));
  const int64_t got = framework::Settings().Read("App", 0, image, sizeof(image));
  Check(got == static_cast<int64_t>(std::min<size_t>(file_bytes, sizeof(image))));
  CheckDefaultsKept(image, before, sizeof(image), file_bytes);
  const framework::AppRecord record = framework::DecodeAppRecord(image);
  uint8_t again[framework::kAppRecordBytes];
  framework::EncodeAppRecord(record, again);
  Check(std::memcmp(again, image, sizeof(image)) == 0);

  // The scheme and colours as the start-up turns them into the palette.
  const uint8_t scheme = framework::ResolveScheme(record.colour_scheme, flags & 1);
  Check(scheme <= framework::kSchemeCustom);
  framework::SystemColours system;
  system.themed = flags & 1;
  system.gradient_captions = flags & 2;
  system.has_gradient_fill = flags & 4;
  system.active_caption = record.colours[1];
  system.button_face = record.language;
  framework::PaletteInputs inputs;
  inputs.scheme = scheme;
  inputs.custom_background = record.colours[0];
  inputs.custom_focus = record.colours[2];
  inputs.custom_text = record.colours[3];
  const framework::Palette palette = framework::ComputePalette(inputs, system);
  Check(palette.size() == framework::kPaletteEntries);
}

void FuzzWindow(size_t file_bytes, int id) {
  framework::WindowRecord defaults;
  defaults.left = 40;
  defaults.width = 300;
  uint8_t image[framework::kWindowRecordBytes];
  framework::EncodeWindowRecord(defaults, image);
  uint8_t before[framework::kWindowRecordBytes];
  std::memcpy(before, image, sizeof(image));
  framework::Settings().Read("Win", id, image, sizeof(image));
  CheckDefaultsKept(image, before, sizeof(image), file_bytes);
  uint8_t again[framework::kWindowRecordBytes];
  framework::EncodeWindowRecord(framework::DecodeWindowRecord(image), again);
  Check(std::memcmp(again, image, sizeof(image)) == 0);
}

// Service.dcf and Running.dcf: a flag and a window handle, read over zero.
void FuzzRaw(const char* stem, int64_t record_bytes, size_t file_bytes, bool common) {
  uint8_t value[4] = {};
  const int64_t got = framework::Settings().Read(stem, -1, value, record_bytes, common);
  Check(got == std::min<int64_t>(static_cast<int64_t>(file_bytes), record_bytes));
  for (int64_t i = got; i < 4; ++i) Check(value[i] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Directory() = fuzz::MakeScratch("settings-files") / "user";
  framework::Settings().SetDirectories(Directory().string(),
                                       (Directory().parent_path() / "common").string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const int kind = input.Byte() % 5;
  const uint8_t flags = input.Byte();
  const int window_id = 1024 + (flags >> 4);
  const fs::path root = Directory().parent_path();
  fuzz::EmptyDirectory(root / "user");
  fuzz::EmptyDirectory(root / "common");

  static const char* const kStems[] = {"Options", "App", "Win", "Service", "Running"};
  const bool common = kind == 3;
  const int index = kind == 1 ? 0 : kind == 2 ? window_id : -1;
  const fs::path path = fuzz::NativePath(framework::Settings().PathOf(kStems[kind], index, common));
  Check(fuzz::WriteBytes(path, input.Rest(), input.RestSize()));

  const size_t file_bytes = input.RestSize();
  switch (kind) {
    case 0:
      FuzzOptions(file_bytes);
      break;
    case 1:
      FuzzApp(file_bytes, flags);
      break;
    case 2:
      FuzzWindow(file_bytes, window_id);
      break;
    case 3:
      FuzzRaw("Service", framework::kServiceRecordBytes, file_bytes, true);
      break;
    default:
      FuzzRaw("Running", framework::kRunningRecordBytes, file_bytes, false);
  }
  // Reading never writes.
  Check(fuzz::ReadBytes(path) == std::vector<uint8_t>(input.Rest(), input.Rest() + file_bytes));
  return 0;
}
