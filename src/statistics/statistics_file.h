// Statistics files: one per Filter in the base directory, "<name>.sts", holding
// nothing but 20-byte hour records (key, upload, download; little-endian) in
// ascending key order without duplicates. The save cycle turns each Filter's
// running hour counter into these records and keeps the Filters' period totals.
//
// Everything here runs on the user-interface thread; the hour counters are the one
// thing shared, with the capture threads, and are only ever copied and zeroed in
// one indivisible step or added to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_codec.h"
#include "base/growable_array.h"
#include "base/raw_file.h"
#include "base/traffic_counter.h"
#include "filters/filter_record.h"
#include "platform/platform.h"
#include "statistics/calendar.h"
#include "statistics/hour_key.h"

namespace statistics {

inline constexpr int kHourRecordBytes = 20;
inline constexpr const char* kStatisticsExtension = "sts";

// Slots of a Filter's period_totals.
inline constexpr int kTotalSlot = 0;
inline constexpr int kDaySlot = 1;
inline constexpr int kWeekSlot = 2;
inline constexpr int kMonthSlot = 3;

struct HourRecord {
  HourKey key = 0;
  base::TrafficCounter counts;
  bool operator==(const HourRecord&) const = default;
};

inline void EncodeHourRecord(const HourRecord& record, uint8_t* bytes) {
  base::PutU32(bytes, record.key);
  base::PutU64(bytes + 4, record.counts.upload);
  base::PutU64(bytes + 12, record.counts.download);
}

inline HourRecord DecodeHourRecord(const uint8_t* bytes) {
  return {base::GetU32(bytes), {base::GetU64(bytes + 4), base::GetU64(bytes + 12)}};
}

// Reads a statistics file from the start, whole records only, in large blocks; a
// torn record at the end (a write cut short) is not returned.
class HourRecordReader {
 public:
  // Existing files only, opened with shared reading and writing.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }
  // Whole records in the file when it was opened.
  int64_t RecordCount() const { return record_count_; }
  // The next record in file order; false at the end or on a read error.
  bool Next(HourRecord& record) {
    if (position_ >= buffered_ && !Fill()) return false;
    record = DecodeHourRecord(buffer_ + position_ * kHourRecordBytes);
    ++position_;
    return true;
  }
  // The next records without copying: up to *count raw 20-byte images, valid until
  // the next call. Null at the end or on a read error.
  const uint8_t* NextBlock(int64_t* count);
  void Close();

 private:
  static constexpr int kBlockRecords = 3276;  // just under 64 KiB
  bool Fill();

  platform::File file_;
  int64_t record_count_ = 0;
  int64_t records_left_ = 0;  // not yet read from the file
  int64_t buffered_ = 0;      // records in buffer_
  int64_t position_ = 0;      // next record of buffer_ for Next
  uint8_t buffer_[kBlockRecords * kHourRecordBytes];
};

// "directory\name.sts", or an empty string when name could not be a file name or
// there is no directory (statistics files never go to the root).
std::string StatisticsFilePath(const std::string& directory, const std::string& name);

PeriodSettings PeriodSettingsOf(const filters::FilterConfig& config);

// The sum of the records of the file at path whose keys lie in [from, to], read in
// file order: records below from are skipped, then records are added while their
// key is at most to. from 0 means now; to 0 means from. A missing, unreadable or
// empty file gives zero.
base::TrafficCounter SumRangeInFile(const std::string& path, HourKey from, HourKey to, HourKey now);
// The same for a Filter's statistics file in directory.
base::TrafficCounter SumRange(const filters::Filter& filter, const std::string& directory,
                              HourKey from, HourKey to, HourKey now);

// Refills the Filter's period totals (all-time, day, week, month) and its year
// total, each through the hour before now, from one pass over its statistics file
// in directory, and sets its hour counter to the stored record of now (zero when
// none). For a Filter that no capture thread counts into yet (loading); the save
// cycle resumes running counters without overwriting what capture adds meanwhile.
void RecomputePeriodTotals(filters::Filter& filter, const std::string& directory, HourKey now);

// Start-up: RecomputePeriodTotals at now for every Filter of filters, and now
// becomes the last saved key, because that is the hour the counters hold: the
// first save in a later hour then closes it instead of counting it again.
void ResumeStatistics(base::GrowableArray<filters::Filter>& filters, const std::string& directory,
                      HourKey now);

// Writes the hour counter of every Filter of filters as the record of key in its
// file in directory, creating missing files. With closing, the counter is taken
// and zeroed in one step, and after the write the Filter's totals are recomputed
// at now and the stored record of now, if any, is added to the counter.
// Returns the number of Filters with a record not stored (a name that could not be
// a file name counts too), and notes each such file in failed when given. A
// closing write that fails keeps the taken counts as that hour's record, outside
// the counter, and every later save stores such hours first, until it can; the
// totals count them meanwhile. A record between others is put in by writing the
// whole file anew beside it and moving that over the old one, and an append that
// a full disk cuts short is cut off again, so the file never holds a record
// missing, twice or in part.
int WriteHourRecord(base::GrowableArray<filters::Filter>& filters, const std::string& directory,
                    HourKey key, bool closing, HourKey now, base::SaveFailures* failed = nullptr);

// The save step: closes the hour of the previous save when now is another hour,
// then writes the running hour's record. Returns the last WriteHourRecord's result;
// failed, when given, notes every file of both that was not written.
int SaveStatistics(base::GrowableArray<filters::Filter>& filters, const std::string& directory,
                   HourKey now, base::SaveFailures* failed = nullptr);

// Zeroes the hour counter of the first Filter of filters whose name equals name
// without regard to case, and deletes that name's statistics file in directory. The
// totals stay until the next hour closes. User-interface thread (filters is the
// live list).
void ClearFilterStatistics(base::GrowableArray<filters::Filter>& filters,
                           const std::string& directory, const std::string& name);

// The Filter's hour counter less the stored counts that a closing put back into it
// when the new hour already had a record (the clock was set back): what traffic
// added since the hour began. Graph rates and the growth-measuring alerts read
// this, so that a resumed hour reads as a counter that went down rather than as a
// burst of traffic. User-interface thread.
base::TrafficCounter HourGrowth(const filters::Filter& filter);

// The key of the previous SaveStatistics (or ResumeStatistics), 0 before the first.
HourKey LastSavedKey();
// The key of the most recent WriteHourRecord, 0 before the first.
HourKey LatestKey();
// The smallest first key among all statistics files at the most recent
// WriteHourRecord, or that call's key when smaller; 0 before the first.
HourKey EarliestKey();
// Forgets the three keys, as at start-up. The resumed counts and the closed hours
// not yet stored are each counter's own (filters::CounterSaveState) and go with it.
void ResetStatisticsKeys();

}  // namespace statistics
