#include "app/config_store.h"

#include <memory>
#include <type_traits>
#include <vector>

#include "alerts/alert_list.h"
#include "alerts/notification_trust.h"
#include "alerts/smtp_password.h"
#include "app/options_record.h"
#include "app/refused_files.h"
#include "base/crc32.h"
#include "base/record_name.h"
#include "base/record_order.h"
#include "base/text_compare.h"
#include "capture/interface_list.h"
#include "filters/filter_matching.h"
#include "filters/filter_record.h"
#include "framework/settings_store.h"
#include "graphs/graph_list.h"
#include "platform/platform.h"
#include "statistics/hour_key.h"
#include "statistics/statistics_file.h"

namespace app {
namespace {

constexpr char kFilterExtension[] = "flt";
constexpr char kGraphExtension[] = "gph";
constexpr char kAlertExtension[] = "alt";
constexpr char kNotificationExtension[] = "ntf";

std::string BaseDirectory() {
  return framework::Settings().UserDirectory();
}

// Names of the record files in the base directory that this run loaded or wrote.
// Only these may be removed as stale: a file that failed to load (held open by
// another program, cut short) holds a record the user never saw, let alone removed.
std::vector<std::string>& OwnedFiles() {
  static std::vector<std::string> names;
  return names;
}

bool IsOwned(const std::string& file_name) {
  for (const std::string& owned : OwnedFiles())
    if (base::SameTextIgnoringCase(owned, file_name)) return true;
  return false;
}

void Own(const std::string& file_name) {
  if (!IsOwned(file_name)) OwnedFiles().push_back(file_name);
}

// Each kind's order: the folder lists record files by name, and the records hold
// no position, so the order the user made (a new record goes last) is kept beside
// them in "<extension>.order", the records' names one a line.
std::string OrderFilePath(const char* extension) {
  return BaseDirectory() + "\\" + extension + ".order";
}

// The order files' texts as read or last written, so that a save writes only a
// changed order.
std::string& KeptOrder(const char* extension) {
  static std::vector<std::pair<std::string, std::string>> kept;
  for (auto& [kind, text] : kept)
    if (kind == extension) return text;
  return kept.emplace_back(extension, std::string()).second;
}

std::string ReadOrderFile(const char* extension) {
  const std::string path = OrderFilePath(extension);
  const int64_t size = base::ReadRawFile(path, nullptr, 0);
  std::string text;
  // A name a line: far more than the folder's records need.
  if (size > 0 && size <= (int64_t{1} << 22)) {
    text.resize(static_cast<size_t>(size));
    text.resize(static_cast<size_t>(base::ReadRawFile(path, text.data(), size)));
  }
  KeptOrder(extension) = text;
  return text;
}

// Writes the kind's order when it differs from the one on disk; a failure leaves
// the old order, which the next save tries again.
void SaveOrder(const char* extension, const std::vector<std::string>& names,
               base::SaveFailures& failed) {
  const std::string text = base::RecordOrderText(names);
  std::string& kept = KeptOrder(extension);
  if (text == kept) return;
  const std::string path = OrderFilePath(extension);
  platform::TakeFileFailure();
  if (base::WriteRawFile(path, text.data(), static_cast<int64_t>(text.size())) ==
      static_cast<int64_t>(text.size()))
    kept = text;
  else if (!text.empty())
    failed.Note(path);
}

// ---- Renames ----------------------------------------------------------------

constexpr char kRenameJournal[] = "Renames.journal";

// Set while a rename's moves could not all be made: no file is then removed as
// stale, since an old name's files may still hold what has not moved.
bool g_renames_unfinished = false;

// Where each record's files are: its name as loaded or last moved, by identity (a
// Filter by its counters, which its copies share; the others by their identity).
struct DiskName {
  uint64_t key;
  std::string name;
};

std::vector<DiskName>& DiskNames(const char* extension) {
  static std::vector<std::pair<std::string, std::vector<DiskName>>> kinds;
  for (auto& [kind, names] : kinds)
    if (kind == extension) return names;
  return kinds.emplace_back(extension, std::vector<DiskName>()).second;
}

uint64_t KeyOf(const filters::Filter& filter) {
  return filter.shared->identity;
}
uint64_t KeyOf(const graphs::Graph& graph) {
  return graph.identity;
}
uint64_t KeyOf(const alerts::Alert& alert) {
  return alert.identity;
}
uint64_t KeyOf(const alerts::Notification& notification) {
  return notification.identity.value;
}

const std::string* DiskNameOf(const char* extension, uint64_t key) {
  for (const DiskName& entry : DiskNames(extension))
    if (entry.key == key) return &entry.name;
  return nullptr;
}

// One move of a rename: the record file, and with statistics the Filter's
// statistics file, from one name to another.
struct RenameStep {
  std::string extension;
  std::string from;
  std::string to;
  uint64_t key = 0;  // the record renamed; not in the journal
};

bool HasStatistics(const std::string& extension) {
  return extension == kFilterExtension;
}

// The kinds of record a rename moves; a journal line naming anything else (it
// is a file in the data folder, so anything may stand there) moves nothing.
bool IsRecordExtension(const std::string& extension) {
  return extension == kFilterExtension || extension == kGraphExtension ||
         extension == kAlertExtension || extension == kNotificationExtension;
}

std::string RecordPath(const std::string& name, const std::string& extension) {
  return base::RecordFilePath(BaseDirectory(), name, extension);
}

// Moves what is still at from and is not yet at to; run again after a crash it
// does only what was left, so a journal's steps can be replayed in order.
bool RunRenameStep(const RenameStep& step) {
  bool moved = true;
  std::vector<std::string> extensions{step.extension};
  if (HasStatistics(step.extension)) extensions.push_back(statistics::kStatisticsExtension);
  for (const std::string& extension : extensions) {
    const std::string from = RecordPath(step.from, extension);
    const std::string to = RecordPath(step.to, extension);
    if (from.empty() || to.empty()) return false;
    if (!platform::FileExists(from) || platform::FileExists(to)) continue;
    platform::TakeFileFailure();
    if (!platform::RenameOver(from, to)) moved = false;
  }
  return moved;
}

std::string JournalPath() {
  return BaseDirectory() + "\\" + kRenameJournal;
}

std::vector<RenameStep> ReadJournal() {
  std::vector<RenameStep> steps;
  const std::string path = JournalPath();
  const int64_t size = base::ReadRawFile(path, nullptr, 0);
  if (size <= 0 || size > (int64_t{1} << 22)) return steps;
  std::string text(static_cast<size_t>(size), '\0');
  text.resize(static_cast<size_t>(base::ReadRawFile(path, text.data(), size)));
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find("\r\n", from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    from = end + 2;
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    RenameStep step{line.substr(0, first), line.substr(first + 1, second - first - 1),
                    line.substr(second + 1), 0};
    if (IsRecordExtension(step.extension) && base::IsSafeRecordName(step.from) &&
        base::IsSafeRecordName(step.to))
      steps.push_back(step);
  }
  return steps;
}

// The names a start's replay of an interrupted rename gave record files.
std::vector<std::pair<std::string, std::string>>& ReplayedNames() {
  static std::vector<std::pair<std::string, std::string>> names;
  return names;
}

// The steps that a start finds written down were begun by a run that ended
// before it had done them all.
void FinishInterruptedRenames() {
  ReplayedNames().clear();
  const std::vector<RenameStep> steps = ReadJournal();
  for (const RenameStep& step : steps) {
    RunRenameStep(step);
    ReplayedNames().emplace_back(step.extension, step.to);
  }
  if (platform::FileExists(JournalPath())) platform::DeleteFilePath(JournalPath());
}

// The moves that give each renamed record's files its new name, in an order in
// which no move lands on a file another move has yet to take away; a ring of
// renames (A to B and B to A) goes through a free name first.
std::vector<RenameStep> PlanRenames(const char* extension, std::vector<RenameStep> pending) {
  std::vector<RenameStep> steps;
  int spare = 0;
  while (!pending.empty()) {
    size_t ready = pending.size();
    for (size_t i = 0; i < pending.size() && ready == pending.size(); ++i) {
      bool blocked = false;
      for (size_t j = 0; j < pending.size(); ++j)
        blocked |= j != i && base::SameTextIgnoringCase(pending[j].from, pending[i].to);
      if (!blocked) ready = i;
    }
    if (ready < pending.size()) {
      steps.push_back(pending[ready]);
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(ready));
      continue;
    }
    std::string free_name;
    do {
      free_name = "~rename " + std::to_string(++spare);
    } while (platform::FileExists(RecordPath(free_name, extension)) ||
             platform::FileExists(RecordPath(free_name, statistics::kStatisticsExtension)));
    steps.push_back({extension, pending[0].from, free_name, pending[0].key});
    pending[0].from = free_name;
  }
  return steps;
}

// The file name of a record written to path.
std::string FileNameOf(const std::string& path) {
  return path.substr(path.find_last_of('\\') + 1);
}

void ReportNotLoaded(const std::string& path, Refusal reason) {
  Refuse(FileNameOf(path), reason);
  platform::DebugOutput("Flowtab: " + path + " could not be loaded; the file is left as it is");
}

// Reads the record file found as file into buffer (record_bytes), and gives the
// bytes read; -1, with the file refused, when it is not to be loaded. A device's
// name is never opened: COM1.flt would open the serial port and hang the start.
int64_t ReadRecordFile(const std::string& base, const std::string& file, int record_bytes,
                       std::vector<uint8_t>& buffer) {
  const std::string path = base + "\\" + file;
  if (base::NamesDevice(file)) {
    ReportNotLoaded(path, Refusal::kDeviceName);
    return -1;
  }
  platform::TakeFileFailure();  // a reason left from before is none of this read's
  const int64_t got = base::ReadRawFile(path, buffer.data(), record_bytes);
  if (got == 0 && platform::TakeFileFailure() != platform::FileFailure::kNone) {
    ReportNotLoaded(path, Refusal::kUnreadable);
    return -1;
  }
  if (got < record_bytes) {
    ReportNotLoaded(path, Refusal::kWrongSize);
    return -1;
  }
  return got;
}

std::string StemOf(const std::string& file_name) {
  size_t dot = file_name.rfind('.');
  return dot == std::string::npos ? file_name : file_name.substr(0, dot);
}

// A record's name is its file's name; one that could not be (a path, a device)
// takes the name of the file it came from, so saving it writes that file again.
bool GiveSafeName(std::string& name, const std::string& file_name) {
  if (base::IsSafeRecordName(name)) return true;
  name = StemOf(file_name);
  return base::IsSafeRecordName(name);
}

// A record file that an interrupted rename moved still has the old name inside,
// as the save that would have rewritten it never came: it takes its file's name.
// Any other record keeps the name it holds, and its file follows at the next save.
void TakeFileName(std::string& name, const std::string& file_name) {
  const std::string stem = StemOf(file_name);
  const std::string extension = file_name.substr(file_name.rfind('.') + 1);
  for (const auto& [kind, replayed] : ReplayedNames())
    if (base::SameTextIgnoringCase(kind, extension) && base::SameTextIgnoringCase(replayed, stem))
      name = stem;
}

// Where each kind keeps its name: notifications at the top, the others in their
// configuration part.
template <typename Record>
auto& NameOf(Record& record) {
  if constexpr (std::is_same_v<std::remove_const_t<Record>, alerts::Notification>)
    return record.name;
  else
    return record.config.name;
}

template <typename Record>
void RememberDiskNames(const char* extension, const base::GrowableArray<Record>& list) {
  std::vector<DiskName>& names = DiskNames(extension);
  names.clear();
  for (const Record& record : list)
    names.push_back({KeyOf(record), NameOf(const_cast<Record&>(record))});
}

// After a save: records added since are known by the name they were written
// under, and records gone are forgotten. A renamed record keeps the name its files
// have until FollowRenames has moved them.
template <typename Record>
void KnowNewRecords(const char* extension, const base::GrowableArray<Record>& list) {
  std::vector<DiskName> kept;
  for (const Record& record : list) {
    const std::string* on_disk = DiskNameOf(extension, KeyOf(record));
    kept.push_back({KeyOf(record), on_disk ? *on_disk : NameOf(const_cast<Record&>(record))});
  }
  DiskNames(extension) = std::move(kept);
}

// Records whose name is not (in more than case) the one their files have.
template <typename Record>
std::vector<RenameStep> RenamesOf(const char* extension, const base::GrowableArray<Record>& list) {
  std::vector<RenameStep> renames;
  for (const Record& record : list) {
    const std::string* on_disk = DiskNameOf(extension, KeyOf(record));
    const std::string& name = NameOf(const_cast<Record&>(record));
    if (on_disk && !base::SameTextIgnoringCase(*on_disk, name) && base::IsSafeRecordName(name))
      renames.push_back({extension, *on_disk, name, KeyOf(record)});
  }
  return renames;
}

// Puts the records just loaded into the order kept for their kind.
template <typename Record>
void RestoreOrder(const char* extension, base::GrowableArray<Record>& list) {
  std::vector<std::string> names;
  for (Record& record : list) names.push_back(NameOf(record));
  const std::vector<size_t> positions = base::OrderedPositions(names, ReadOrderFile(extension));
  base::GrowableArray<Record> ordered(list.GrowthStep());
  for (size_t position : positions) ordered.Append(std::move(list[static_cast<int>(position)]));
  list = std::move(ordered);
}

// load(data, bytes, record), or load(data, bytes, record, path) where the loader
// wants to know the file.
template <typename Record, typename Load>
void LoadKind(const char* extension, int record_bytes, base::GrowableArray<Record>& list,
              Load load) {
  std::string base = BaseDirectory();
  std::vector<uint8_t> buffer(static_cast<size_t>(record_bytes));
  for (const std::string& file : platform::ListFiles(base, extension)) {
    const std::string path = base + "\\" + file;
    const int64_t got = ReadRecordFile(base, file, record_bytes, buffer);
    if (got < 0) continue;
    auto record = std::make_unique<Record>();
    bool loaded;
    if constexpr (std::is_invocable_v<Load, const uint8_t*, size_t, Record&, const std::string&>)
      loaded = load(buffer.data(), static_cast<size_t>(got), *record, path);
    else
      loaded = load(buffer.data(), static_cast<size_t>(got), *record);
    if (!loaded || !GiveSafeName(NameOf(*record), file)) {
      ReportNotLoaded(path, Refusal::kBadName);
      continue;
    }
    TakeFileName(NameOf(*record), file);
    list.Append(*record);
    Own(file);
  }
  RestoreOrder(extension, list);
  RememberDiskNames(extension, list);
}

// Deletes every file of the extension that this run loaded or wrote and whose base
// name names no record of names.
void RemoveStaleFiles(const char* extension, const std::vector<std::string>& names,
                      bool with_statistics) {
  std::string base = BaseDirectory();
  for (const std::string& file : platform::ListFiles(base, extension)) {
    if (!IsOwned(file)) continue;
    std::string stem = StemOf(file);
    bool named = false;
    for (const std::string& name : names) named |= base::SameTextIgnoringCase(stem, name);
    if (named) continue;
    platform::DeleteFilePath(base + "\\" + file);
    if (with_statistics)
      platform::DeleteFilePath(base + "\\" + stem + "." + statistics::kStatisticsExtension);
  }
}

// Writes every record of list, then removes the kind's stale files. A stale file
// stays while any record is not written: for a renamed record it is the only copy.
template <typename Record, typename Write>
void SaveRecords(const char* extension, const base::GrowableArray<Record>& list,
                 bool with_statistics, base::SaveFailures& failed, Write write) {
  std::vector<std::string> names;
  bool all_written = true;
  for (const Record& record : list) {
    names.push_back(NameOf(record));
    std::string path = base::RecordFilePath(BaseDirectory(), NameOf(record), extension);
    if (path.empty()) continue;
    platform::TakeFileFailure();  // a reason left from before is none of ours
    if (write(path, record)) {
      Own(FileNameOf(path));
    } else {
      all_written = false;
      failed.Note(path);
    }
  }
  if (all_written && !g_renames_unfinished) RemoveStaleFiles(extension, names, with_statistics);
  SaveOrder(extension, names, failed);
}

template <typename Record, typename Encode>
void SaveKind(const char* extension, int record_bytes, const base::GrowableArray<Record>& list,
              base::SaveFailures& failed, Encode encode) {
  std::vector<uint8_t> image(static_cast<size_t>(record_bytes));
  SaveRecords(extension, list, false, failed, [&](const std::string& path, const Record& record) {
    encode(record, image.data());
    return base::WriteRawFile(path, image.data(), record_bytes) == record_bytes;
  });
}

// Notification files are private to the user who writes them (other users of a
// shared folder may read but not change them). Another account's notification is
// not written back while it is as its file has it: rewriting would make the file
// this user's, so that its program would run at the next start without anybody
// having looked at it (and that user's own program could not replace the file).
// Changed here, it is written, and is this user's from then on.
void SaveNotifications(base::SaveFailures& failed) {
  std::vector<uint8_t> image(alerts::kNotificationRecordBytes);
  SaveRecords(
      kNotificationExtension, alerts::NotificationList(), false, failed,
      [&](const std::string& path, const alerts::Notification& notification) {
        alerts::EncodeNotification(notification, image.data());
        // Compared with the image as loaded, not with the file: loading may
        // have changed it (a clear password protected), and that is no
        // change of the user's.
        if (notification.untrusted && base::Crc32(image.data(), alerts::kNotificationRecordBytes) ==
                                          notification.loaded_image_crc)
          return true;
        return base::WriteRawFile(path, image.data(), alerts::kNotificationRecordBytes, true) ==
               alerts::kNotificationRecordBytes;
      });
  for (alerts::Notification& notification : alerts::NotificationList()) {
    if (!notification.untrusted) continue;
    const std::string path =
        base::RecordFilePath(BaseDirectory(), notification.name, kNotificationExtension);
    if (!path.empty())
      notification.untrusted = !alerts::TrustsNotificationOwner(platform::OwnerOf(path));
  }
}

void LoadFilters() {
  std::string base = BaseDirectory();
  if (platform::ListFiles(base, kFilterExtension).empty()) {
    for (const filters::Filter& filter :
         {filters::DefaultLanFilter(), filters::DefaultInternetFilter()})
      filters::SaveFilter(filters::FilterFilePath(base, filter.config.name), filter);
  }
  auto& live = filters::LiveFilters();
  std::vector<uint8_t> image(filters::kFilterRecordBytes);
  for (const std::string& file : platform::ListFiles(base, kFilterExtension)) {
    const int64_t got = ReadRecordFile(base, file, filters::kFilterRecordBytes, image);
    if (got < 0) continue;
    filters::Filter filter;
    if (!filters::LoadFilterImage(image.data(), static_cast<size_t>(got), base + "\\" + file,
                                  filter)) {
      ReportNotLoaded(base + "\\" + file, Refusal::kBadName);
      continue;
    }
    TakeFileName(filter.config.name, file);
    // A folder in place of the statistics file: the Filter counts, but its hours
    // can be neither read nor kept, which the user must hear of.
    const std::string statistics_path = statistics::StatisticsFilePath(base, filter.config.name);
    if (!statistics_path.empty() && platform::DirectoryExists(statistics_path))
      Refuse(FileNameOf(statistics_path), Refusal::kFolder);
    live.Append(filter);
    Own(file);
  }
  RestoreOrder(kFilterExtension, live);
  RememberDiskNames(kFilterExtension, live);
  // Totals and the running hour come from the statistics files.
  statistics::ResumeStatistics(live, base, statistics::CurrentHourKey());
}

void LoadGraphs() {
  std::string base = BaseDirectory();
  if (platform::ListFiles(base, kGraphExtension).empty()) {
    std::vector<uint8_t> image(graphs::kGraphRecordBytes);
    for (const graphs::Graph& graph : graphs::DefaultGraphs()) {
      graphs::EncodeGraph(graph, image.data());
      std::string path = base::RecordFilePath(base, graph.config.name, kGraphExtension);
      base::WriteRawFile(path, image.data(), graphs::kGraphRecordBytes);
    }
  }
  LoadKind(kGraphExtension, graphs::kGraphRecordBytes, graphs::GraphList(),
           graphs::LoadGraphRecord);
}

void LoadNotifications() {
  std::string base = BaseDirectory();
  if (platform::ListFiles(base, kNotificationExtension).empty()) {
    std::vector<uint8_t> image(alerts::kNotificationRecordBytes);
    alerts::Notification notification = alerts::DefaultNotification();
    alerts::EncodeNotification(notification, image.data());
    base::WriteRawFile(base::RecordFilePath(base, notification.name, kNotificationExtension),
                       image.data(), alerts::kNotificationRecordBytes, true);
  }
  // A clear-text password from an older file is protected here, in memory only:
  // the next save writes the file without it, and loading never writes.
  LoadKind(kNotificationExtension, alerts::kNotificationRecordBytes, alerts::NotificationList(),
           [](const uint8_t* data, size_t bytes, alerts::Notification& notification,
              const std::string& path) {
             if (!alerts::LoadNotificationRecord(data, bytes, notification)) return false;
             notification.untrusted = !alerts::TrustsNotificationOwner(platform::OwnerOf(path));
             // A secret is never written back in clear: one that cannot be
             // protected (too long once protected, or refused) is dropped, and
             // the user sets it again.
             if (!alerts::ProtectClearPassword(notification)) {
               notification.smtp_password_field.fill(0);
               platform::DebugOutput("Flowtab: the SMTP password of notification " +
                                     notification.name + " could not be protected and was removed");
             }
             std::vector<uint8_t> image(alerts::kNotificationRecordBytes);
             alerts::EncodeNotification(notification, image.data());
             notification.loaded_image_crc =
                 base::Crc32(image.data(), alerts::kNotificationRecordBytes);
             return true;
           });
}

}  // namespace

void ApplyFirstStartSettings() {
  Options& options = ProgramOptions();
  // Every interface is monitored, in local mode.
  const capture::InterfaceList& interfaces = capture::Interfaces();
  options.monitored_count = 0;
  for (int i = 0; i < interfaces.Count() && options.monitored_count < kMaxMonitoredInterfaces;
       ++i) {
    options.monitored_ids[options.monitored_count] = base::Crc32(interfaces[i].name);
    options.monitored_modes[options.monitored_count] = kOnlyLocalTraffic;
    ++options.monitored_count;
  }
  // The local network starts as this computer's first address; unchanged when the
  // host name does not resolve.
  std::vector<uint32_t> addresses = platform::ResolveHostName(platform::LocalHostName());
  if (!addresses.empty()) {
    for (int i = 0; i < 4; ++i)
      options.local_network_address[i] = static_cast<uint8_t>(addresses[0] >> (8 * i));
  }
}

bool LoadAll() {
  OwnedFiles().clear();
  RefusedFiles().clear();
  FinishInterruptedRenames();
  bool options_existed = LoadOptions(ProgramOptions());
  // A details log that names a device would be opened at the first line and hang
  // the writer on it; logging to a file stops until the user chooses a file.
  std::string& log_file = ProgramOptions().details_log_file;
  if (!log_file.empty() && base::NamesDevice(log_file)) {
    Refuse(log_file, Refusal::kDeviceLog);
    log_file.clear();
  }
  if (!options_existed) ApplyFirstStartSettings();
  LoadFilters();
  filters::RebuildActiveFilters(base::TimeSnapshot());
  LoadGraphs();
  LoadKind(kAlertExtension, alerts::kAlertRecordBytes, alerts::AlertList(),
           alerts::LoadAlertRecord);
  LoadNotifications();
  alerts::ResolveWatchedFilters();
  return options_existed;
}

void SaveAll(base::SaveFailures* failed) {
  base::SaveFailures ignored;
  base::SaveFailures& noted = failed ? *failed : ignored;
  FollowRenames(&noted);
  platform::TakeFileFailure();
  if (!SaveOptions(ProgramOptions()))
    noted.Note(framework::Settings().PathOf("Options", -1, false));

  SaveRecords(kFilterExtension, filters::LiveFilters(), true, noted, filters::SaveFilter);

  SaveKind(kGraphExtension, graphs::kGraphRecordBytes, graphs::GraphList(), noted,
           graphs::EncodeGraph);
  SaveKind(kAlertExtension, alerts::kAlertRecordBytes, alerts::AlertList(), noted,
           alerts::EncodeAlert);
  SaveNotifications(noted);
  KnowNewRecords(kFilterExtension, filters::LiveFilters());
  KnowNewRecords(kGraphExtension, graphs::GraphList());
  KnowNewRecords(kAlertExtension, alerts::AlertList());
  KnowNewRecords(kNotificationExtension, alerts::NotificationList());
}

void FollowRenames(base::SaveFailures* failed) {
  base::SaveFailures ignored;
  base::SaveFailures& noted = failed ? *failed : ignored;
  std::vector<RenameStep> steps;
  std::vector<std::pair<const char*, std::vector<RenameStep>>> renamed;
  const auto plan = [&](const char* extension, const auto& list) {
    std::vector<RenameStep> renames = RenamesOf(extension, list);
    if (renames.empty()) return;
    // A file at a new name that no record has (a deleted record's, a stray one)
    // gives way, as it would to a record added under that name.
    for (const RenameStep& rename : renames) {
      bool held = false;
      for (const auto& record : list) {
        const std::string* on_disk = DiskNameOf(extension, KeyOf(record));
        held |= on_disk && base::SameTextIgnoringCase(*on_disk, rename.to);
      }
      if (held) continue;
      platform::DeleteFilePath(RecordPath(rename.to, extension));
      if (HasStatistics(extension))
        platform::DeleteFilePath(RecordPath(rename.to, statistics::kStatisticsExtension));
    }
    for (const RenameStep& step : PlanRenames(extension, renames)) steps.push_back(step);
    renamed.emplace_back(extension, renames);
  };
  plan(kFilterExtension, filters::LiveFilters());
  plan(kGraphExtension, graphs::GraphList());
  plan(kAlertExtension, alerts::AlertList());
  plan(kNotificationExtension, alerts::NotificationList());
  if (steps.empty()) {
    g_renames_unfinished = false;
    return;
  }

  std::string journal;
  for (const RenameStep& step : steps)
    journal += step.extension + "\t" + step.from + "\t" + step.to + "\r\n";
  platform::TakeFileFailure();
  if (base::WriteRawFile(JournalPath(), journal.data(), static_cast<int64_t>(journal.size())) !=
      static_cast<int64_t>(journal.size())) {
    // Without the journal a crash could not be mended: nothing moves this time.
    noted.Note(JournalPath());
    g_renames_unfinished = true;
    return;
  }
  bool all_moved = true;
  for (const RenameStep& step : steps) {
    if (RunRenameStep(step)) continue;
    all_moved = false;
    noted.Note(RecordPath(step.from, step.extension));
    break;
  }
  g_renames_unfinished = !all_moved;
  if (!all_moved) return;  // the journal stays; the next start finishes the moves
  platform::DeleteFilePath(JournalPath());
  for (auto& [extension, renames] : renamed)
    for (const RenameStep& rename : renames)
      for (DiskName& entry : DiskNames(extension))
        if (entry.key == rename.key) entry.name = rename.to;
}

}  // namespace app
