#include "statistics/statistics_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "filters/filter_matching.h"
#include "filters/filter_record.h"
#include "temp_directory.h"

namespace {

using namespace statistics;
using base::TrafficCounter;
using Records = std::vector<HourRecord>;

HourKey Key(int year, int month, int day, int hour) {
  return MakeHourKey(year - 2000, month, day, hour);
}

std::vector<HourKey> KeysOf(const Records& records) {
  std::vector<HourKey> keys;
  for (const HourRecord& r : records) keys.push_back(r.key);
  return keys;
}

class StatisticsFile : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    filters::ResetFilterEngine();
    ResetStatisticsKeys();
  }
  // Appends Filters to the live list; take references only after the last one.
  static void AddFilters(std::initializer_list<const char*> names) {
    for (const char* name : names) filters::LiveFilters().Append(filters::NewFilterTemplate(name));
  }
  static filters::Filter& Live(int index) { return filters::LiveFilters()[index]; }
  static base::GrowableArray<filters::Filter>& Live() { return filters::LiveFilters(); }
  const std::string& Dir() const { return dir_.Path(); }

  std::filesystem::path Native(const std::string& name) const { return dir_.Native(name + ".sts"); }
  std::vector<uint8_t> Bytes(const std::string& name) const {
    std::ifstream in(Native(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  Records Read(const std::string& name) const {
    std::vector<uint8_t> bytes = Bytes(name);
    EXPECT_EQ(bytes.size() % kHourRecordBytes, 0u) << name;
    Records records;
    for (size_t at = 0; at + kHourRecordBytes <= bytes.size(); at += kHourRecordBytes)
      records.push_back(DecodeHourRecord(bytes.data() + at));
    return records;
  }
  void Write(const std::string& name, const Records& records, const std::string& tail = {}) {
    std::ofstream out(Native(name), std::ios::binary | std::ios::trunc);
    uint8_t bytes[kHourRecordBytes];
    for (const HourRecord& r : records) {
      EncodeHourRecord(r, bytes);
      out.write(reinterpret_cast<const char*>(bytes), kHourRecordBytes);
    }
    out << tail;
  }

  testing_support::TempDirectory dir_;
};

TEST_F(StatisticsFile, RecordIsTwentyLittleEndianBytes) {
  AddFilters({"LAN"});
  Live(0).shared->hour_counter.Store({0x0102030405060708ull, 0x1112131415161718ull});
  EXPECT_EQ(WriteHourRecord(Live(), Dir(), 0x04010203u, false, 0x04010203u), 0);
  std::vector<uint8_t> expected = {0x03, 0x02, 0x01, 0x04, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03,
                                   0x02, 0x01, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
  EXPECT_EQ(Bytes("LAN"), expected);
  EXPECT_EQ(DecodeHourRecord(expected.data()),
            (HourRecord{0x04010203u, {0x0102030405060708ull, 0x1112131415161718ull}}));
  EXPECT_EQ(StatisticsFilePath(dir_.Path(), "LAN"), dir_.Child("LAN.sts"));
  EXPECT_EQ(StatisticsFilePath(dir_.Path(), "..\\LAN"), "");
  EXPECT_EQ(StatisticsFilePath("", "LAN"), "");  // never the root's
}

// The save cycle through a day: saves within an hour overwrite its record, the
// first save of a new hour closes the previous one, an idle hour still gets a
// record, and the totals follow each closing.
TEST_F(StatisticsFile, SaveCycleClosesHoursAndKeepsTotals) {
  AddFilters({"LAN", "Internet"});
  filters::Filter& lan = Live(0);
  const HourKey h10 = Key(2004, 1, 1, 10), h11 = Key(2004, 1, 1, 11), h13 = Key(2004, 1, 1, 13);

  lan.shared->hour_counter.Store({10, 20});
  EXPECT_EQ(SaveStatistics(Live(), Dir(), h10), 0);
  EXPECT_EQ(LastSavedKey(), h10);
  lan.shared->hour_counter.AddUpload(5);
  EXPECT_EQ(SaveStatistics(Live(), Dir(), h10), 0);
  EXPECT_EQ(Read("LAN"), (Records{{h10, {15, 20}}}));

  lan.shared->hour_counter.AddDownload(7);
  EXPECT_EQ(SaveStatistics(Live(), Dir(), h11), 0);
  EXPECT_EQ(Read("LAN"), (Records{{h10, {15, 27}}, {h11, {0, 0}}}));
  EXPECT_EQ(Read("Internet"), (Records{{h10, {0, 0}}, {h11, {0, 0}}}));
  EXPECT_EQ(lan.HourCounter(), TrafficCounter{});
  for (int slot = 0; slot < filters::kPeriodCount; ++slot)
    EXPECT_EQ(lan.period_totals[slot], (TrafficCounter{15, 27})) << slot;
  EXPECT_EQ(lan.year_total, (TrafficCounter{15, 27}));

  lan.shared->hour_counter.Store({1, 1});
  EXPECT_EQ(SaveStatistics(Live(), Dir(), h13), 0);
  EXPECT_EQ(KeysOf(Read("LAN")), (std::vector<HourKey>{h10, h11, h13}));
  EXPECT_EQ(lan.period_totals[kTotalSlot], (TrafficCounter{16, 28}));
  EXPECT_EQ(LatestKey(), h13);
  EXPECT_EQ(EarliestKey(), h10);
}

TEST_F(StatisticsFile, RecordGoesToItsPlaceInTheFile) {
  const HourKey k1 = Key(2004, 3, 1, 1), k2 = Key(2004, 3, 1, 2), k3 = Key(2004, 3, 1, 3),
                k4 = Key(2004, 3, 1, 4);
  struct Case {
    const char* what;
    Records before;
    std::string tail;  // bytes of a record cut short
    HourKey key;
    std::vector<HourKey> after;
  } cases[] = {
      {"empty file", {}, "", k2, {k2}},
      {"append", {{k1, {1, 1}}, {k2, {2, 2}}}, "", k3, {k1, k2, k3}},
      {"overwrite the last", {{k1, {1, 1}}, {k2, {2, 2}}}, "", k2, {k1, k2}},
      {"overwrite in the middle", {{k1, {1, 1}}, {k2, {2, 2}}, {k3, {3, 3}}}, "", k2, {k1, k2, k3}},
      {"insert in the middle",
       {{k1, {1, 1}}, {k3, {3, 3}}, {k4, {4, 4}}},
       "",
       k2,
       {k1, k2, k3, k4}},
      {"insert before the first", {{k2, {2, 2}}, {k3, {3, 3}}}, "", k1, {k1, k2, k3}},
      {"append over a cut record", {{k1, {1, 1}}}, "\x04\x03\x01", k2, {k1, k2}},
      {"insert drops a cut record", {{k1, {1, 1}}, {k3, {3, 3}}}, "1234567", k2, {k1, k2, k3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Reset();
    AddFilters({"LAN"});
    Write("LAN", k.before, k.tail);
    Live(0).shared->hour_counter.Store({900, 901});
    EXPECT_EQ(WriteHourRecord(Live(), Dir(), k.key, false, k.key), 0);
    Records after = Read("LAN");
    EXPECT_EQ(KeysOf(after), k.after);
    for (const HourRecord& r : after) {
      if (r.key == k.key) {
        EXPECT_EQ(r.counts, (TrafficCounter{900, 901}));
      } else {
        // Every other record keeps its counts.
        auto old = std::find_if(k.before.begin(), k.before.end(),
                                [&](const HourRecord& b) { return b.key == r.key; });
        ASSERT_NE(old, k.before.end());
        EXPECT_EQ(r, *old);
      }
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.Native("LAN.sts.new")));
  }
}

TEST_F(StatisticsFile, EarliestKeyIsTheSmallestFirstRecord) {
  AddFilters({"A", "B", "C"});
  Write("A", {{Key(2004, 5, 1, 0), {}}});
  Write("B", {{Key(2003, 7, 1, 0), {}}, {Key(2004, 5, 1, 0), {}}});
  // C has no file yet; it is created.
  const HourKey now = Key(2004, 6, 1, 12);
  EXPECT_EQ(WriteHourRecord(Live(), Dir(), now, false, now), 0);
  EXPECT_EQ(LatestKey(), now);
  EXPECT_EQ(EarliestKey(), Key(2003, 7, 1, 0));
  EXPECT_EQ(Read("C"), (Records{{now, {}}}));
  // A key earlier than every file's first record is the earliest itself.
  EXPECT_EQ(WriteHourRecord(Live(), Dir(), Key(2002, 1, 1, 0), false, now), 0);
  EXPECT_EQ(EarliestKey(), Key(2002, 1, 1, 0));
}

// A damaged first key (no month, hour 200, ...) names no hour, so the tables built
// from the earliest key start at a real one.
TEST_F(StatisticsFile, EarliestKeySkipsAFirstKeyThatNamesNoHour) {
  AddFilters({"A", "B"});
  Write("A", {{0x00000005, {}}, {Key(2004, 5, 1, 0), {}}});
  Write("B", {{MakeHourKey(3, 7, 1, 200), {}}});
  const HourKey now = Key(2004, 6, 1, 12);
  EXPECT_EQ(WriteHourRecord(Live(), Dir(), now, false, now), 0);
  EXPECT_EQ(EarliestKey(), now);
}

// Out-of-range period settings from a damaged Filter file count as the defaults.
TEST(PeriodSettings, ValuesOutsideTheirRangeCountAsTheDefaults) {
  filters::FilterConfig config;
  config.day_start_hour = 23;
  config.month_start_day = 31;
  config.year_start_month = 12;
  config.week_start_day = 6;
  EXPECT_EQ(statistics::PeriodSettingsOf(config), (statistics::PeriodSettings{23, 31, 12, 6}));
  config.day_start_hour = 24;
  config.month_start_day = 0;
  config.year_start_month = 13;
  config.week_start_day = 7;
  EXPECT_EQ(statistics::PeriodSettingsOf(config), statistics::PeriodSettings{});
  config.month_start_day = 32;
  config.year_start_month = 0;
  EXPECT_EQ(statistics::PeriodSettingsOf(config), statistics::PeriodSettings{});
}

// A file that cannot be opened, and an insert whose new file cannot be written, are
// counted; the old file stays whole and sorted, and no counted byte is lost: a
// running hour's counts stay in the counter, a closed hour's wait as that hour's
// record (counted in the totals meanwhile) until a save can store them.
TEST_F(StatisticsFile, FailuresAreCountedAndLoseNothing) {
  AddFilters({"A", "B"});
  filters::Filter& a = Live(0);
  filters::Filter& b = Live(1);
  const HourKey h1 = Key(2004, 2, 1, 1), h2 = Key(2004, 2, 1, 2), h3 = Key(2004, 2, 1, 3);
  std::filesystem::create_directory(Native("B"));  // B's file cannot be opened
  a.shared->hour_counter.Store({1, 1});
  b.shared->hour_counter.Store({2, 2});
  EXPECT_EQ(SaveStatistics(Live(), Dir(), h1), 1);
  b.shared->hour_counter.AddUpload(3);
  EXPECT_EQ(SaveStatistics(Live(), Dir(), h2), 1);  // closing h1 and writing h2 both fail for B
  EXPECT_EQ(b.HourCounter(), TrafficCounter{});
  EXPECT_EQ(b.period_totals[kTotalSlot], (TrafficCounter{5, 2}));
  EXPECT_EQ(b.period_totals[kDaySlot], (TrafficCounter{5, 2}));
  EXPECT_EQ(SumRange(b, Dir(), 1, h3, h3), TrafficCounter{});  // unreadable reads as zero
  EXPECT_EQ(Read("A"), (Records{{h1, {1, 1}}, {h2, {0, 0}}}));

  std::filesystem::remove(Native("B"));
  b.shared->hour_counter.AddDownload(4);
  EXPECT_EQ(SaveStatistics(Live(), Dir(), h3), 0);
  EXPECT_EQ(Read("B"), (Records{{h1, {5, 2}}, {h2, {0, 4}}, {h3, {0, 0}}}));
  EXPECT_EQ(b.period_totals[kTotalSlot], (TrafficCounter{5, 6}));
  EXPECT_EQ(SaveStatistics(Live(), Dir(), h3), 0);  // stored once, not again
  EXPECT_EQ(Read("B"), (Records{{h1, {5, 2}}, {h2, {0, 4}}, {h3, {0, 0}}}));

  // An insert needs the new file beside the old one; when that cannot be made, the
  // old file is kept as it was and the closed hour waits for the next save.
  std::filesystem::create_directory(dir_.Native("A.sts.new"));
  Records before = Read("A");
  const HourKey january = Key(2004, 1, 31, 0);
  a.shared->hour_counter.Store({40, 41});
  EXPECT_EQ(WriteHourRecord(Live(), Dir(), january, true, h3), 1);  // B inserts fine
  EXPECT_EQ(Read("A"), before);
  EXPECT_EQ(a.HourCounter(), TrafficCounter{});
  EXPECT_EQ(a.period_totals[kTotalSlot], (TrafficCounter{41, 42}));
  std::filesystem::remove(dir_.Native("A.sts.new"));
  a.shared->hour_counter.AddUpload(9);
  EXPECT_EQ(SaveStatistics(Live(), Dir(), h3), 0);
  EXPECT_EQ(Read("A"), (Records{{january, {40, 41}}, {h1, {1, 1}}, {h2, {0, 0}}, {h3, {9, 0}}}));
}

// The clock set back into an hour that has a record continues that record; set
// back before the first record, the hour starts from zero, not from a later one.
TEST_F(StatisticsFile, ClockSetBackResumesTheStoredHour) {
  AddFilters({"LAN"});
  filters::Filter& lan = Live(0);
  const HourKey h8 = Key(2004, 1, 1, 8), h10 = Key(2004, 1, 1, 10), h11 = Key(2004, 1, 1, 11);
  lan.shared->hour_counter.Store({100, 0});
  SaveStatistics(Live(), Dir(), h10);
  lan.shared->hour_counter.AddUpload(50);
  SaveStatistics(Live(), Dir(), h11);
  lan.shared->hour_counter.AddUpload(7);
  SaveStatistics(Live(), Dir(), h10);  // back by one hour
  EXPECT_EQ(lan.HourCounter(), (TrafficCounter{150, 0}));
  // What rates and alerts measure starts again from zero: the stored counts are
  // no traffic of this moment.
  EXPECT_EQ(HourGrowth(lan), TrafficCounter{});
  EXPECT_EQ(lan.period_totals[kTotalSlot], TrafficCounter{});  // nothing before 10:00
  lan.shared->hour_counter.AddUpload(3);
  EXPECT_EQ(HourGrowth(lan), (TrafficCounter{3, 0}));
  SaveStatistics(Live(), Dir(), h10);
  EXPECT_EQ(Read("LAN"), (Records{{h10, {153, 0}}, {h11, {7, 0}}}));
  EXPECT_EQ(HourGrowth(lan), (TrafficCounter{3, 0})) << "a save in the hour changes nothing";

  SaveStatistics(Live(), Dir(), h8);  // back before the first record
  EXPECT_EQ(lan.HourCounter(), TrafficCounter{});
  EXPECT_EQ(Read("LAN"), (Records{{h8, {0, 0}}, {h10, {153, 0}}, {h11, {7, 0}}}));

  SaveStatistics(Live(), Dir(), h10);  // resumed once more, then cleared
  EXPECT_EQ(lan.HourCounter(), (TrafficCounter{153, 0}));
  ClearFilterStatistics(Live(), Dir(), "LAN");
  lan.shared->hour_counter.AddUpload(4);
  EXPECT_EQ(HourGrowth(lan), (TrafficCounter{4, 0})) << "cleared, counted from zero";
}

TEST_F(StatisticsFile, ClearingDeletesTheFileAndTheNextSaveStartsANewOne) {
  AddFilters({"LAN", "Internet"});
  const HourKey h1 = Key(2004, 2, 1, 1);
  Live(0).shared->hour_counter.Store({5, 6});
  Live(1).shared->hour_counter.Store({7, 8});
  SaveStatistics(Live(), Dir(), h1);
  ClearFilterStatistics(Live(), Dir(), "lan");
  EXPECT_EQ(Live(0).HourCounter(), TrafficCounter{});
  EXPECT_EQ(Live(1).HourCounter(), (TrafficCounter{7, 8}));
  EXPECT_FALSE(std::filesystem::exists(Native("LAN")));
  Live(0).shared->hour_counter.AddUpload(3);
  SaveStatistics(Live(), Dir(), h1);
  EXPECT_EQ(Read("LAN"), (Records{{h1, {3, 0}}}));
  EXPECT_EQ(Read("Internet"), (Records{{h1, {7, 8}}}));

  // A closed hour still waiting to be stored is cleared with the rest.
  const HourKey h2 = Key(2004, 2, 1, 2), h3 = Key(2004, 2, 1, 3);
  std::filesystem::remove(Native("LAN"));
  std::filesystem::create_directory(Native("LAN"));
  EXPECT_EQ(SaveStatistics(Live(), Dir(), h2), 1);
  std::filesystem::remove(Native("LAN"));
  ClearFilterStatistics(Live(), Dir(), "LAN");
  Live(0).shared->hour_counter.AddDownload(4);
  EXPECT_EQ(SaveStatistics(Live(), Dir(), h3), 0);
  EXPECT_EQ(Read("LAN"), (Records{{h2, {0, 4}}, {h3, {0, 0}}}));  // nothing of h1
}

TEST_F(StatisticsFile, LoadingAFilterResumesItsHourFromTheFile) {
  filters::Filter saved = filters::NewFilterTemplate("LAN");
  saved.shared->hour_counter.Store({999, 999});
  saved.period_totals[kTotalSlot] = {999, 999};
  ASSERT_TRUE(filters::SaveFilter(filters::FilterFilePath(dir_.Path(), "LAN"), saved));
  Write("LAN", {{Key(2004, 1, 1, 8), {1, 2}}, {Key(2004, 1, 1, 9), {3, 4}}});

  filters::Filter loaded;
  ASSERT_TRUE(filters::LoadFilter(filters::FilterFilePath(dir_.Path(), "LAN"), loaded));
  RecomputePeriodTotals(loaded, Dir(), Key(2004, 1, 1, 9));
  EXPECT_EQ(loaded.HourCounter(), (TrafficCounter{3, 4}));
  EXPECT_EQ(loaded.period_totals[kTotalSlot], (TrafficCounter{1, 2}));
  EXPECT_EQ(loaded.period_totals[kDaySlot], (TrafficCounter{1, 2}));
}

TEST_F(StatisticsFile, SumRangeDefaults) {
  AddFilters({"LAN"});
  const HourKey h5 = Key(2004, 1, 1, 5), h6 = Key(2004, 1, 1, 6), h7 = Key(2004, 1, 1, 7);
  Write("LAN", {{h6, {1, 10}}, {h7, {2, 20}}}, "torn");
  const filters::Filter& lan = Live(0);
  EXPECT_EQ(SumRange(lan, Dir(), 0, 0, h7), (TrafficCounter{2, 20}));   // the hour of now
  EXPECT_EQ(SumRange(lan, Dir(), h6, 0, h7), (TrafficCounter{1, 10}));  // to 0: from itself
  EXPECT_EQ(SumRange(lan, Dir(), 1, h7, h7), (TrafficCounter{3, 30}));
  // An hour before the first record has nothing stored, even though the scan
  // starts at the first record.
  EXPECT_EQ(SumRange(lan, Dir(), 0, 0, h5), TrafficCounter{});
  EXPECT_EQ(SumRange(lan, Dir(), h5, h6, h7), (TrafficCounter{1, 10}));
  Write("LAN", {});
  EXPECT_EQ(SumRange(lan, Dir(), 1, h7, h7), TrafficCounter{});
  std::filesystem::remove(Native("LAN"));
  EXPECT_EQ(SumRange(lan, Dir(), 1, h7, h7), TrafficCounter{});
}

// Reference sums, record by record in file order: skip keys below from, then add
// while keys are at most to.
TrafficCounter FileOrderSum(const Records& records, HourKey from, HourKey to) {
  TrafficCounter sum;
  size_t i = 0;
  while (i < records.size() && records[i].key < from) ++i;
  for (; i < records.size() && records[i].key <= to; ++i) {
    sum.upload += records[i].counts.upload;
    sum.download += records[i].counts.download;
  }
  return sum;
}

TrafficCounter InRangeSum(const Records& records, HourKey from, HourKey to) {
  TrafficCounter sum;
  for (const HourRecord& r : records) {
    if (r.key < from || r.key > to) continue;
    sum.upload += r.counts.upload;
    sum.download += r.counts.download;
  }
  return sum;
}

// Generated files of about two and a half years, with gaps of idle days, against
// plain sums over the records for many hours and period settings; shuffled files
// against the record-by-record rule.
TEST_F(StatisticsFile, PeriodTotalsMatchPlainSums) {
  std::mt19937_64 random(7);
  Records records;
  for (HourKey key = Key(2002, 11, 3, 5); key < Key(2005, 4, 20, 0);
       key = AddToKey(key, 0, 0, 0, 1)) {
    if (random() % 500 == 0) key = AddToKey(key, 0, 0, static_cast<int>(random() % 9), 0);
    records.push_back({key, {random() % 100000, random() % 1000000}});
  }
  Records shuffled = records;
  std::shuffle(shuffled.begin() + 1, shuffled.end(), random);

  AddFilters({"LAN"});
  filters::Filter& lan = Live(0);
  for (int round = 0; round < 60; ++round) {
    bool sorted = round % 4 != 3;
    const Records& file = sorted ? records : shuffled;
    if (round % 4 == 0 || round % 4 == 3) Write("LAN", file);
    lan.config.day_start_hour = static_cast<uint8_t>(random() % 24);
    lan.config.month_start_day = static_cast<uint8_t>(random() % 31 + 1);
    lan.config.year_start_month = static_cast<uint8_t>(random() % 12 + 1);
    lan.config.week_start_day = static_cast<uint8_t>(random() % 7);
    PeriodSettings settings = PeriodSettingsOf(lan.config);
    // Mostly an hour with a record, sometimes one past the end or before the start.
    HourKey now = round == 1   ? Key(2002, 11, 1, 0)
                  : round == 2 ? Key(2005, 6, 1, 0)
                               : records[random() % records.size()].key;
    HourKey previous = AddToKey(now, 0, 0, 0, -1);
    SCOPED_TRACE(testing::Message() << "round " << round << " now " << now);

    RecomputePeriodTotals(lan, Dir(), now);
    auto reference = sorted ? InRangeSum : FileOrderSum;
    EXPECT_EQ(lan.period_totals[kTotalSlot], reference(file, 1, previous));
    EXPECT_EQ(lan.period_totals[kDaySlot],
              reference(file, PeriodStart(now, kDaily, settings), previous));
    EXPECT_EQ(lan.period_totals[kWeekSlot],
              reference(file, PeriodStart(now, kWeekly, settings), previous));
    EXPECT_EQ(lan.period_totals[kMonthSlot],
              reference(file, PeriodStart(now, kMonthly, settings), previous));
    EXPECT_EQ(lan.year_total, reference(file, PeriodStart(now, kYearly, settings), previous));
    EXPECT_EQ(lan.HourCounter(), reference(file, now, now));
    // One range alone gives the same as the combined pass.
    EXPECT_EQ(SumRange(lan, Dir(), PeriodStart(now, kWeekly, settings), previous, now),
              lan.period_totals[kWeekSlot]);
  }

  // The reader hands out the same records, across its blocks.
  HourRecordReader reader;
  ASSERT_TRUE(reader.Open(StatisticsFilePath(Dir(), "LAN")));
  EXPECT_EQ(reader.RecordCount(), static_cast<int64_t>(records.size()));
  Records read;
  HourRecord r;
  while (reader.Next(r)) read.push_back(r);
  EXPECT_EQ(read, shuffled);
}

}  // namespace
