#include "statistics/statistics_file.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/byte_codec.h"
#include "base/record_name.h"
#include "base/text_compare.h"

namespace statistics {
namespace {

// The keys of the save cycle. An hour whose close could not be written waits in
// its counter's save state (filters::CounterSaveState), outside the counter,
// until a save stores it as that hour's record: its counts left the counter when
// the hour closed, and given back they would land in a later hour, and counted
// twice where an earlier save of the hour had already stored part of them. The
// counter's owner is shared by the live Filter and its copies; the hours of a
// Filter that is gone go with it. So do the counts its running hour resumed from.
struct SaveKeys {
  HourKey last_saved = 0;
  HourKey latest = 0;
  HourKey earliest = 0;
};

SaveKeys& Keys() {
  static SaveKeys keys;
  return keys;
}

void SetResumed(const filters::Filter& filter, const base::TrafficCounter& counts) {
  filter.shared->save.resumed_from = counts;
}

// One range summed the way SumRangeInFile sums it: records below from are skipped,
// then records are added until the first key above to.
struct RangeSum {
  HourKey from = 0;
  HourKey to = 0;
  base::TrafficCounter sum;
};

// Sums every range in one pass over the file. Each range follows its own skip-then-
// add rule, so the result equals summing the ranges one by one, also for a file
// that is out of order. Running totals are kept for the whole file; a range's sum
// is the difference of the totals where it started and stopped adding, so the loop
// does one comparison pair per record however many ranges there are.
void SumRanges(const std::string& path, RangeSum* ranges, int count) {
  for (int i = 0; i < count; ++i) ranges[i].sum = {};
  if (path.empty()) return;
  HourRecordReader reader;
  if (!reader.Open(path)) return;

  enum Phase : uint8_t { kSkipping, kAdding, kDone };
  struct Track {
    Phase phase = kSkipping;
    uint64_t start_upload = 0;
    uint64_t start_download = 0;
  };
  constexpr int kMaxRanges = 8;
  Track tracks[kMaxRanges];
  count = std::min(count, kMaxRanges);

  uint64_t upload = 0;
  uint64_t download = 0;
  // The next key that changes some range's phase: a skipping range starts at a key
  // of at least next_start, an adding range stops at a key above next_stop.
  uint64_t next_start = 0;
  uint64_t next_stop = 0;
  auto plan = [&] {
    next_start = uint64_t{1} << 32;  // above every key
    next_stop = UINT32_MAX;          // no key is above it
    bool open = false;
    for (int i = 0; i < count; ++i) {
      if (tracks[i].phase == kSkipping) next_start = std::min<uint64_t>(next_start, ranges[i].from);
      if (tracks[i].phase == kAdding) next_stop = std::min<uint64_t>(next_stop, ranges[i].to);
      open |= tracks[i].phase != kDone;
    }
    return open;
  };
  auto step = [&](HourKey key) {
    for (int i = 0; i < count; ++i) {
      Track& t = tracks[i];
      if (t.phase == kSkipping && key >= ranges[i].from) {
        t.phase = kAdding;
        t.start_upload = upload;
        t.start_download = download;
      }
      if (t.phase == kAdding && key > ranges[i].to) {
        t.phase = kDone;
        ranges[i].sum = {upload - t.start_upload, download - t.start_download};
      }
    }
    return plan();
  };

  bool open = plan();
  int64_t block_count = 0;
  while (open) {
    const uint8_t* block = reader.NextBlock(&block_count);
    if (block == nullptr) break;
    for (int64_t r = 0; r < block_count; ++r) {
      const uint8_t* p = block + r * kHourRecordBytes;
      HourKey key = base::GetU32(p);
      if ((key >= next_start || key > next_stop) && !(open = step(key))) break;
      upload += base::GetU64(p + 4);
      download += base::GetU64(p + 12);
    }
  }
  for (int i = 0; i < count; ++i) {
    if (tracks[i].phase == kAdding)
      ranges[i].sum = {upload - tracks[i].start_upload, download - tracks[i].start_download};
  }
}

// The ranges of the Filter's totals at now (all-time, day, week, month, year, all
// through the previous hour) and, last, the hour now itself.
constexpr int kTotalRanges = 6;
void TotalRanges(const filters::Filter& filter, HourKey now, RangeSum (&ranges)[kTotalRanges]) {
  PeriodSettings settings = PeriodSettingsOf(filter.config);
  HourKey previous = AddToKey(now, 0, 0, 0, -1);
  ranges[0] = {1, previous, {}};
  ranges[1] = {PeriodStart(now, kDaily, settings), previous, {}};
  ranges[2] = {PeriodStart(now, kWeekly, settings), previous, {}};
  ranges[3] = {PeriodStart(now, kMonthly, settings), previous, {}};
  ranges[4] = {PeriodStart(now, kYearly, settings), previous, {}};
  ranges[5] = {now, now, {}};
}

// The Filter's totals through the hour before now, and the stored record of now.
// Hours that closed but are not stored yet count as if they were.
base::TrafficCounter RecomputeTotals(filters::Filter& filter, const std::string& directory,
                                     HourKey now) {
  RangeSum ranges[kTotalRanges];
  TotalRanges(filter, now, ranges);
  const std::string path = StatisticsFilePath(directory, filter.config.name);
  SumRanges(path, ranges, kTotalRanges);
  for (const filters::CounterSaveState::ClosedHour& hour : filter.shared->save.unsaved_hours) {
    // The hour's counts replace what an earlier save of it stored (unsigned
    // arithmetic: the stored part is in the sum, so the result does not wrap).
    const HourKey key = hour.hour_key;
    const base::TrafficCounter stored = SumRangeInFile(path, key, key, now);
    for (RangeSum& range : ranges) {
      if (key < range.from || key > range.to) continue;
      range.sum.upload += hour.counts.upload - stored.upload;
      range.sum.download += hour.counts.download - stored.download;
    }
  }
  for (int slot = 0; slot < filters::kPeriodCount; ++slot)
    filter.period_totals[slot] = ranges[slot].sum;
  filter.year_total = ranges[4].sum;
  return ranges[5].sum;
}

bool ReadAt(platform::File& file, int64_t offset, void* buffer, int64_t bytes) {
  return file.Seek(offset) && file.Read(buffer, bytes) == bytes;
}

bool WriteAt(platform::File& file, int64_t offset, const void* buffer, int64_t bytes) {
  return file.Seek(offset) && file.Write(buffer, bytes) == bytes;
}

// Where key belongs among the file's count whole records, searching from the end:
// the index of a record with an equal key (equal set), or the index the new record
// takes. Reads blocks backwards; a save in the running hour stops at the last one.
bool FindPlace(platform::File& file, int64_t count, HourKey key, int64_t* index, bool* equal) {
  constexpr int64_t kBlock = 1024;
  uint8_t block[kBlock * kHourRecordBytes];
  int64_t end = count;
  while (end > 0) {
    int64_t begin = std::max<int64_t>(0, end - kBlock);
    if (!ReadAt(file, begin * kHourRecordBytes, block, (end - begin) * kHourRecordBytes))
      return false;
    for (int64_t i = end - 1; i >= begin; --i) {
      HourKey found = base::GetU32(block + (i - begin) * kHourRecordBytes);
      if (found > key && i > 0) continue;
      *equal = found == key;
      // The first record stops the search even when it is greater: key goes before it.
      *index = found > key ? i : (*equal ? i : i + 1);
      return true;
    }
    end = begin;
  }
  *index = 0;  // an empty file
  *equal = false;
  return true;
}

// Copies whole records [first, last) of source to target.
bool CopyRecords(platform::File& source, int64_t first, int64_t last, platform::File& target) {
  constexpr int64_t kBlock = 1638;  // just under 32 KiB
  uint8_t block[kBlock * kHourRecordBytes];
  if (!source.Seek(first * kHourRecordBytes)) return false;
  for (int64_t at = first; at < last;) {
    int64_t n = std::min(kBlock, last - at);
    int64_t bytes = n * kHourRecordBytes;
    if (source.Read(block, bytes) != bytes || target.Write(block, bytes) != bytes) return false;
    at += n;
  }
  return true;
}

// Puts record at index among the count records of the file at path by writing the
// whole new file beside it and moving it over the old one in one step. A crash, a
// full disk or any failure leaves either the old file or the new one, never a file
// with a record missing or twice; no memory beyond a fixed block is needed.
bool InsertRecord(platform::File& file, const std::string& path, int64_t count, int64_t index,
                  const uint8_t* record) {
  std::string temporary = path + ".new";
  platform::File copy = platform::File::Create(temporary);
  bool complete = copy.IsOpen() && CopyRecords(file, 0, index, copy) &&
                  copy.Write(record, kHourRecordBytes) == kHourRecordBytes &&
                  CopyRecords(file, index, count, copy) && copy.Flush();
  copy.Close();
  file.Close();
  if (complete && platform::RenameOver(temporary, path)) return true;
  platform::DeleteFilePath(temporary);
  return false;
}

// Stores counts as the record of key in the file at path. earliest takes the file's
// first key when that is smaller.
bool StoreRecord(const std::string& path, HourKey key, const base::TrafficCounter& counts,
                 HourKey& earliest) {
  platform::File file = platform::File::OpenReadWrite(path, true);
  if (!file.IsOpen()) return false;
  int64_t size = file.Size();
  if (size < 0) return false;
  // A record cut short at the end (a write that did not finish) is overwritten by
  // the next append; everything else ignores it.
  int64_t count = size / kHourRecordBytes;

  uint8_t bytes[kHourRecordBytes];
  if (count > 0 && ReadAt(file, 0, bytes, kHourRecordBytes)) {
    HourKey first = base::GetU32(bytes);
    // A damaged first key names no hour: the tables start at real ones only.
    if (IsCalendarKey(first) && first < earliest) earliest = first;
  }
  int64_t index = 0;
  bool equal = false;
  if (!FindPlace(file, count, key, &index, &equal)) return false;

  EncodeHourRecord({key, counts}, bytes);
  if (equal) return WriteAt(file, index * kHourRecordBytes, bytes, kHourRecordBytes);
  if (index < count) return InsertRecord(file, path, count, index, bytes);
  const int64_t end = count * kHourRecordBytes;
  if (WriteAt(file, end, bytes, kHourRecordBytes)) return true;
  // A full disk may have taken part of the record: cut it off again, so that the
  // file keeps whole records only. Shrinking needs no space (and, succeeding,
  // keeps the write's failure as the reason).
  if (file.Size() > end) file.Truncate(end);
  return false;
}

// Stores the Filter's closed hours that earlier saves could not, oldest first, in
// its file at path; false when one of them is still not stored (the later ones
// wait with it).
bool StoreUnsavedHours(const filters::Filter& filter, const std::string& path, HourKey& earliest) {
  std::vector<filters::CounterSaveState::ClosedHour>& unsaved = filter.shared->save.unsaved_hours;
  for (auto hour = unsaved.begin(); hour != unsaved.end();) {
    if (!StoreRecord(path, hour->hour_key, hour->counts, earliest)) return false;
    hour = unsaved.erase(hour);
  }
  return true;
}

// Gives counts taken from a counter back to it, on top of what capture added since.
void GiveBack(base::AtomicTrafficCounter& counter, const base::TrafficCounter& counts) {
  counter.AddUpload(counts.upload);
  counter.AddDownload(counts.download);
}

// The stopwatch measures counter - snapshot; whatever the hour close takes from
// or gives to the counter moves the snapshot the same way, so the stopwatch's
// totals go on from the values reached. Unsigned wrapping keeps the difference.
void MoveSnapshot(filters::Filter& filter, const base::TrafficCounter& taken) {
  filter.stopwatch_snapshot.upload -= taken.upload;
  filter.stopwatch_snapshot.download -= taken.download;
}
void MoveSnapshotBack(filters::Filter& filter, const base::TrafficCounter& given) {
  filter.stopwatch_snapshot.upload += given.upload;
  filter.stopwatch_snapshot.download += given.download;
}

}  // namespace

bool HourRecordReader::Open(const std::string& path) {
  Close();
  file_ = platform::File::OpenRead(path);
  int64_t size = file_.Size();
  if (size < 0) {
    Close();
    return false;
  }
  record_count_ = records_left_ = size / kHourRecordBytes;
  return true;
}

bool HourRecordReader::Fill() {
  buffered_ = position_ = 0;
  if (records_left_ <= 0) return false;
  int64_t wanted = std::min<int64_t>(records_left_, kBlockRecords);
  int64_t got = file_.Read(buffer_, wanted * kHourRecordBytes);
  int64_t whole = got < 0 ? 0 : got / kHourRecordBytes;
  // A file that shrank since it was opened ends here.
  records_left_ = whole < wanted ? 0 : records_left_ - whole;
  buffered_ = whole;
  return whole > 0;
}

const uint8_t* HourRecordReader::NextBlock(int64_t* count) {
  if (position_ >= buffered_ && !Fill()) {
    *count = 0;
    return nullptr;
  }
  const uint8_t* block = buffer_ + position_ * kHourRecordBytes;
  *count = buffered_ - position_;
  position_ = buffered_;
  return block;
}

void HourRecordReader::Close() {
  file_.Close();
  record_count_ = records_left_ = buffered_ = position_ = 0;
}

std::string StatisticsFilePath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return {};
  return base::RecordFilePath(directory, name, kStatisticsExtension);
}

PeriodSettings PeriodSettingsOf(const filters::FilterConfig& config) {
  // A value outside its range (a damaged Filter file) counts as the default, so
  // that the calendar only ever sees periods that begin at a real hour.
  const PeriodSettings defaults;
  return {config.day_start_hour <= 23 ? config.day_start_hour : defaults.day_start_hour,
          config.month_start_day >= 1 && config.month_start_day <= 31 ? config.month_start_day
                                                                      : defaults.month_start_day,
          config.year_start_month >= 1 && config.year_start_month <= 12 ? config.year_start_month
                                                                        : defaults.year_start_month,
          config.week_start_day <= 6 ? config.week_start_day : defaults.week_start_day};
}

base::TrafficCounter SumRangeInFile(const std::string& path, HourKey from, HourKey to,
                                    HourKey now) {
  if (from == 0) from = now;
  // An empty range end means the one hour asked for, not the file's first hour when
  // that is later: the current hour before the first record has nothing stored.
  if (to == 0) to = from;
  // Starting at the first record when from lies before it changes nothing in a
  // file-order scan, so from is used as given.
  RangeSum range{from, to, {}};
  SumRanges(path, &range, 1);
  return range.sum;
}

base::TrafficCounter SumRange(const filters::Filter& filter, const std::string& directory,
                              HourKey from, HourKey to, HourKey now) {
  return SumRangeInFile(StatisticsFilePath(directory, filter.config.name), from, to, now);
}

void RecomputePeriodTotals(filters::Filter& filter, const std::string& directory, HourKey now) {
  filter.shared->hour_counter.Store(RecomputeTotals(filter, directory, now));
  // Loading: whoever measures growth takes a first reading before counting any.
  SetResumed(filter, {});
}

void ResumeStatistics(base::GrowableArray<filters::Filter>& filters, const std::string& directory,
                      HourKey now) {
  for (filters::Filter& filter : filters) RecomputePeriodTotals(filter, directory, now);
  Keys().last_saved = now;
}

int WriteHourRecord(base::GrowableArray<filters::Filter>& filters, const std::string& directory,
                    HourKey key, bool closing, HourKey now, base::SaveFailures* failed) {
  SaveKeys& keys = Keys();
  keys.latest = key;
  keys.earliest = key;
  base::SaveFailures ignored;
  base::SaveFailures& noted = failed ? *failed : ignored;
  int failures = 0;
  for (filters::Filter& filter : filters) {
    std::string path = StatisticsFilePath(directory, filter.config.name);
    base::AtomicTrafficCounter& counter = filter.shared->hour_counter;
    platform::TakeFileFailure();  // a reason left from before is none of ours
    // A name that could not be a file has no file to fail on; the record files
    // skip it the same way.
    if (path.empty()) {
      ++failures;
      continue;
    }
    const bool earlier_stored = StoreUnsavedHours(filter, path, keys.earliest);
    if (!earlier_stored) noted.Note(path);
    // Closing takes the hour's counts and leaves zero in one step per half, so a
    // byte that capture adds meanwhile lands either in this record or in the next.
    base::TrafficCounter counts = closing ? counter.TakeAndZero() : counter.Load();
    if (closing) MoveSnapshot(filter, counts);
    if (!StoreRecord(path, key, counts, keys.earliest)) {
      ++failures;
      if (earlier_stored) noted.Note(path);
      if (!closing) continue;
      filter.shared->save.unsaved_hours.push_back({key, counts});
      // The totals still take the closed hour in, and the new hour resumes as
      // below, where the file can be read (a read-only folder, a full disk). One
      // that cannot be read would give zero totals: they stay as they were.
      if (platform::FileExists(path) && !platform::File::OpenRead(path).IsOpen()) continue;
    } else if (!earlier_stored) {
      ++failures;
    }
    // The new hour may already have a record (the clock was set back); it resumes
    // from there. Added, not stored: capture has been counting into the new hour.
    if (closing) {
      const base::TrafficCounter resumed = RecomputeTotals(filter, directory, now);
      GiveBack(counter, resumed);
      MoveSnapshotBack(filter, resumed);
      SetResumed(filter, resumed);
    }
  }
  return failures;
}

int SaveStatistics(base::GrowableArray<filters::Filter>& filters, const std::string& directory,
                   HourKey now, base::SaveFailures* failed) {
  SaveKeys& keys = Keys();
  if (keys.last_saved != 0 && keys.last_saved != now)
    WriteHourRecord(filters, directory, keys.last_saved, true, now, failed);
  keys.last_saved = now;
  return WriteHourRecord(filters, directory, now, false, now, failed);
}

void ClearFilterStatistics(base::GrowableArray<filters::Filter>& filters,
                           const std::string& directory, const std::string& name) {
  // The file is named as the Filter is; the name asked for may differ in case,
  // which matters where file names are case-sensitive.
  std::string file_name = name;
  for (filters::Filter& filter : filters) {
    if (base::SameTextIgnoringCase(filter.config.name, name)) {
      MoveSnapshot(filter, filter.shared->hour_counter.TakeAndZero());
      SetResumed(filter, {});
      // Closed hours still waiting to be stored are cleared with the rest.
      filter.shared->save.unsaved_hours.clear();
      file_name = filter.config.name;
      break;
    }
  }
  std::string path = StatisticsFilePath(directory, file_name);
  if (!path.empty()) platform::DeleteFilePath(path);
}

base::TrafficCounter HourGrowth(const filters::Filter& filter) {
  const base::TrafficCounter counter = filter.HourCounter();
  const base::TrafficCounter& resumed = filter.shared->save.resumed_from;
  // Only a closing and a clearing lower the counter, and both set the resumed
  // counts anew; the floor at zero is for safety alone.
  auto less = [](uint64_t value, uint64_t base) { return value > base ? value - base : 0; };
  return {less(counter.upload, resumed.upload), less(counter.download, resumed.download)};
}

HourKey LastSavedKey() {
  return Keys().last_saved;
}
HourKey LatestKey() {
  return Keys().latest;
}
HourKey EarliestKey() {
  return Keys().earliest;
}

void ResetStatisticsKeys() {
  Keys() = SaveKeys{};
}

}  // namespace statistics
