// Feeds one Filter, Graph, Alert or Notification file to the configuration store
// and saves everything again. Checks: a file the store refuses is named in a debug
// line and in the start's list of refused files, and kept; a file whose name is a
// device's is always refused; one it takes gives a record with a safe name whose image
// round-trips through its codec; and the save writes only record files straight
// in the base directory, never anywhere else.
//
// Input: one byte choosing the kind, one byte of mode, the record file's base name
// up to a line feed, then the file. Mode bit 0 lays the bytes over the kind's
// default image (so short inputs still make whole records), bit 1 at an offset
// given by the next four bytes; bit 2 puts a sound record of the kind beside it;
// bit 3 takes one more line as the text of a rename journal and of the kind's
// order file left by an earlier run (its steps may move the fuzzed file, so then
// only what holds for any such text is checked: the journal is done with, and
// nothing is written outside the base directory).

#include <fcntl.h>
#include <cstdio>
#include <cstring>

#include "alerts/alert_list.h"
#include "alerts/alert_record.h"
#include "alerts/notification_record.h"
#include "app/config_store.h"
#include "app/options_record.h"
#include "app/refused_files.h"
#include "base/record_name.h"
#include "base/text_compare.h"
#include "capture/interface_list.h"
#include "filters/filter_matching.h"
#include "filters/filter_record.h"
#include "framework/settings_store.h"
#include "fuzz_support.h"
#include "graphs/graph_list.h"
#include "graphs/graph_record.h"
#include "resolver/host_hash.h"
#include "statistics/statistics_file.h"

namespace {

using fuzz::Check;
namespace fs = std::filesystem;

struct Kind {
  const char* extension;
  int record_bytes;
};
const Kind kKinds[] = {
    {"flt", filters::kFilterRecordBytes},
    {"gph", graphs::kGraphRecordBytes},
    {"alt", alerts::kAlertRecordBytes},
    {"ntf", alerts::kNotificationRecordBytes},
};

fs::path& Base() {
  static fs::path base;
  return base;
}

std::vector<uint8_t> MakeDefaultImage(int kind) {
  std::vector<uint8_t> image(static_cast<size_t>(kKinds[kind].record_bytes));
  switch (kind) {
    case 0:
      filters::EncodeFilter(filters::DefaultLanFilter(), image.data());
      break;
    case 1:
      graphs::EncodeGraph(graphs::DefaultGraphs()[0], image.data());
      break;
    case 2:
      alerts::EncodeAlert(alerts::Alert{}, image.data());
      break;
    default:
      alerts::EncodeNotification(alerts::DefaultNotification(), image.data());
  }
  return image;
}

const std::vector<uint8_t>& DefaultImage(int kind) {
  static const std::vector<uint8_t> images[] = {MakeDefaultImage(0), MakeDefaultImage(1),
                                                MakeDefaultImage(2), MakeDefaultImage(3)};
  return images[kind];
}

// The codec's image of what decoding image gives.
std::vector<uint8_t> Reencode(int kind, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> out(image.size());
  switch (kind) {
    case 0:
      filters::EncodeFilter(filters::DecodeFilter(image.data()), out.data());
      break;
    case 1: {
      auto graph = std::make_unique<graphs::Graph>();
      graphs::DecodeGraph(image.data(), *graph);
      graphs::EncodeGraph(*graph, out.data());
      break;
    }
    case 2: {
      auto alert = std::make_unique<alerts::Alert>();
      alerts::DecodeAlert(image.data(), *alert);
      alerts::EncodeAlert(*alert, out.data());
      break;
    }
    default: {
      alerts::Notification notification;
      alerts::DecodeNotification(image.data(), notification);
      alerts::EncodeNotification(notification, out.data());
    }
  }
  return out;
}

void ResetProgram() {
  filters::ResetFilterEngine();
  statistics::ResetStatisticsKeys();
  graphs::GraphList().Clear();
  alerts::AlertList().Clear();
  alerts::NotificationList().Clear();
  capture::Interfaces().Clear();
  app::ProgramOptions() = app::Options();
  // Host-name rules of loaded Filters make entries; none outlives the input.
  resolver::StopResolver();
}

// What the store writes to the debug output while run() runs.
template <typename Run>
std::string DebugLinesOf(Run run) {
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  Check(capture != nullptr);
  const int kept = ::dup(2);
  ::dup2(::fileno(capture), 2);
  run();
  std::fflush(stderr);
  ::dup2(kept, 2);
  ::close(kept);
  std::string text;
  std::rewind(capture);
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block), capture)) > 0) text.append(block, got);
  std::fclose(capture);
  return text;
}

// The names of the records of each kind as their files are called.
std::set<std::string> RecordFiles() {
  std::set<std::string> names;
  for (const filters::Filter& f : filters::LiveFilters()) names.insert(f.config.name + ".flt");
  for (const graphs::Graph& g : graphs::GraphList()) names.insert(g.config.name + ".gph");
  for (const alerts::Alert& a : alerts::AlertList()) names.insert(a.config.name + ".alt");
  for (const alerts::Notification& n : alerts::NotificationList()) names.insert(n.name + ".ntf");
  return names;
}

int CountOf(int kind) {
  switch (kind) {
    case 0:
      return filters::LiveFilters().Count();
    case 1:
      return graphs::GraphList().Count();
    case 2:
      return alerts::AlertList().Count();
    default:
      return alerts::NotificationList().Count();
  }
}

// The loaded record's name and its image as the save would write it.
std::string LoadedName(int kind, std::vector<uint8_t>& image) {
  image.assign(static_cast<size_t>(kKinds[kind].record_bytes), 0);
  switch (kind) {
    case 0:
      filters::EncodeFilter(filters::LiveFilters()[0], image.data());
      return filters::LiveFilters()[0].config.name;
    case 1:
      graphs::EncodeGraph(graphs::GraphList()[0], image.data());
      return graphs::GraphList()[0].config.name;
    case 2:
      alerts::EncodeAlert(alerts::AlertList()[0], image.data());
      return alerts::AlertList()[0].config.name;
    default:
      alerts::EncodeNotification(alerts::NotificationList()[0], image.data());
      return alerts::NotificationList()[0].name;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Base() = fuzz::MakeScratch("config-records") / "data" / "user";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const int kind = input.Byte() % 4;
  const uint8_t mode = input.Byte();
  const uint32_t offset = (mode & 2) ? input.U32() : 0;
  std::string stem = input.Line(300);
  // The file must be one both file systems can hold under that name: on this one a
  // backslash in it would be read as a path.
  if (stem.empty() || stem.size() > 200 || stem.find_first_of("/\\") != std::string::npos ||
      stem.find('\0') != std::string::npos || stem == "." || stem == "..")
    stem = "Record";
  const std::string side_text = (mode & 8) ? input.Line(2000) : std::string();
  const Kind& k = kKinds[kind];

  std::vector<uint8_t> file;
  if (mode & 1) {
    file = DefaultImage(kind);
    const size_t at = offset % file.size();
    const size_t n = std::min(input.RestSize(), file.size() - at);
    if (n > 0) std::memcpy(file.data() + at, input.Rest(), n);
  } else {
    file.assign(input.Rest(), input.Rest() + input.RestSize());
  }

  const fs::path& base = Base();
  const fs::path root = base.parent_path().parent_path();
  fuzz::EmptyDirectory(root);
  fs::create_directories(base);
  uint8_t options[app::kOptionsRecordBytes];
  app::EncodeOptions(app::Options(), options);
  Check(fuzz::WriteBytes(base / "Options.dcf", options, sizeof(options)));
  const std::string file_name = stem + "." + k.extension;
  Check(fuzz::WriteBytes(base / file_name, file.data(), file.size()));
  // A sound record beside it, which loads whatever the other holds.
  const bool with_other = (mode & 4) && !base::SameTextIgnoringCase(stem, "Other");
  if (with_other) {
    std::vector<uint8_t> other = DefaultImage(kind);
    base::PutText(other.data(), 260, "Other");
    Check(
        fuzz::WriteBytes(base / (std::string("Other.") + k.extension), other.data(), other.size()));
  }

  if (mode & 8) {
    Check(fuzz::WriteBytes(base / "Renames.journal",
                           reinterpret_cast<const uint8_t*>(side_text.data()), side_text.size()));
    Check(fuzz::WriteBytes(base / (std::string(k.extension) + ".order"),
                           reinterpret_cast<const uint8_t*>(side_text.data()), side_text.size()));
  }

  ResetProgram();
  framework::Settings().SetDirectories(base.string(), base.string());
  const std::string debug = DebugLinesOf([] { app::LoadAll(); });
  Check(!fs::exists(base / "Renames.journal"));
  if (mode & 8) {
    app::SaveAll();
    for (const std::string& entry : fuzz::TreeOf(root))
      Check(entry == "data" || entry == "data/user" ||
            (entry.rfind("data/user/", 0) == 0 &&
             entry.find('/', std::strlen("data/user/")) == std::string::npos));
    ResetProgram();
    return 0;
  }

  // Which files the store must take: whole records whose name, or else the file's
  // base name, can be a file name, in a file whose name is not a device's.
  std::vector<uint8_t> image(static_cast<size_t>(k.record_bytes), 0);
  if (!file.empty()) std::memcpy(image.data(), file.data(), std::min(file.size(), image.size()));
  const std::string stored_name = base::GetText(image.data(), 260);
  const bool whole = file.size() >= static_cast<size_t>(k.record_bytes);
  const bool loadable = whole && !base::NamesDevice(file_name) &&
                        (base::IsSafeRecordName(stored_name) || base::IsSafeRecordName(stem));
  const std::string named_path = base.string() + "\\" + file_name;
  Check(CountOf(kind) == int{loadable} + int{with_other});
  if (with_other) {
    // Load order is the file system's; the fuzzed record is the one not "Other"
    // unless it is called so too.
    const std::set<std::string> files = RecordFiles();
    Check(files.count(std::string("Other.") + k.extension) == 1);
  }
  if (loadable && !with_other) {
    std::vector<uint8_t> saved;
    const std::string name = LoadedName(kind, saved);
    Check(base::IsSafeRecordName(name));
    Check(name == (base::IsSafeRecordName(stored_name) ? stored_name : stem));
    // What is saved decodes to itself: a second load changes nothing.
    Check(Reencode(kind, saved) == saved);
    // What the program computes from a loaded record at once stays in range.
    if (kind == 1)
      Check(graphs::ComposeRateText(graphs::GraphList()[0]).size() < graphs::kGraphTextBytes);
    if (kind == 2)
      Check(alerts::ComputeAlertThreshold(alerts::AlertList()[0].config) <= uint64_t{1} << 63);
  }
  if (!loadable) {
    Check(debug.find(named_path) != std::string::npos);
    bool listed = false;
    for (const app::RefusedFile& refused : app::RefusedFiles())
      listed |= refused.name == file_name &&
                (refused.reason == app::Refusal::kDeviceName) == base::NamesDevice(file_name);
    Check(listed);
  }
  // The codec is exact on its own images.
  const std::vector<uint8_t> once = Reencode(kind, image);
  Check(Reencode(kind, once) == once);

  // Every record is saved as its own file straight in the base directory; the
  // refused file stays as it was.
  app::SaveAll();
  const std::set<std::string> tree = fuzz::TreeOf(root);
  std::set<std::string> expected = {"data", "data/user", "data/user/Options.dcf"};
  for (const std::string& name : RecordFiles()) {
    Check(name.find('/') == std::string::npos);
    // A name that passes the record-name rules can still be too long for a file
    // name here (255 bytes), the file's or that of the temporary it is written to
    // first ("<file>.new"); such a record is not written, and nothing else is.
    if (name.size() + std::strlen(".new") <= 255) expected.insert("data/user/" + name);
  }
  for (const std::string& entry : expected) Check(tree.count(entry) == 1);
  for (const std::string& entry : tree) {
    if (expected.count(entry)) continue;
    // Each kind's order beside its records.
    bool order_file = false;
    for (const Kind& order_kind : kKinds)
      order_file |= entry == "data/user/" + std::string(order_kind.extension) + ".order";
    if (order_file) continue;
    // Only the fuzzed file may stay beside them: refused, or found under a name
    // that differs from its record's in case alone.
    Check(entry == "data/user/" + file_name);
    Check(fuzz::ReadBytes(base / file_name) == file || loadable);
  }
  if (!loadable) Check(fuzz::ReadBytes(base / file_name) == file);
  ResetProgram();
  return 0;
}
