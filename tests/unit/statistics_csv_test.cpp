#include "statistics/statistics_csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/program_texts.h"
#include "base/string_table.h"
#include "statistics/statistics_file.h"
#include "unit/temp_directory.h"

namespace {

using statistics::AddToKey;
using statistics::HourKey;
using statistics::HourRecord;
using statistics::MakeHourKey;
using statistics::PeriodEnd;
using statistics::PeriodRow;
using statistics::PeriodTable;

using FilterList = base::GrowableArray<filters::Filter>;

constexpr HourKey Key(int year, int month, int day, int hour) {
  return MakeHourKey(year - 2000, month, day, hour);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  platform::File file = platform::File::Create(path);
  ASSERT_TRUE(file.IsOpen()) << path;
  ASSERT_EQ(file.Write(bytes.data(), static_cast<int64_t>(bytes.size())),
            static_cast<int64_t>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
  platform::File file = platform::File::OpenRead(path);
  std::string bytes;
  char block[4096];
  int64_t got;
  while (file.IsOpen() && (got = file.Read(block, sizeof(block))) > 0) bytes.append(block, got);
  return bytes;
}

std::string Encode(const std::vector<HourRecord>& records) {
  std::string bytes(records.size() * statistics::kHourRecordBytes, '\0');
  for (size_t i = 0; i < records.size(); ++i)
    statistics::EncodeHourRecord(
        records[i], reinterpret_cast<uint8_t*>(&bytes[i * statistics::kHourRecordBytes]));
  return bytes;
}

std::vector<HourRecord> Decode(const std::string& bytes) {
  std::vector<HourRecord> records;
  for (size_t at = 0; at + statistics::kHourRecordBytes <= bytes.size();
       at += statistics::kHourRecordBytes)
    records.push_back(
        statistics::DecodeHourRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  return records;
}

std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

filters::Filter MakeFilter(const std::string& name, uint8_t day_start_hour = 0) {
  filters::Filter filter = filters::NewFilterTemplate(name);
  filter.config.selected_statistics = 1;
  filter.config.day_start_hour = day_start_hour;
  return filter;
}

class StatisticsCsvTest : public ::testing::Test {
 protected:
  void SetUp() override { base::Strings().RegisterTables(0, app::ProgramTextTable(), nullptr); }
  std::string StatisticsPath(const std::string& name) const {
    return statistics::StatisticsFilePath(dir_.Path(), name);
  }
  int Import(const filters::FilterConfig& filter, const std::string& csv,
             const std::string& separator = ";") {
    WriteBytes(input_, csv);
    return statistics::ImportStatistics(filter, input_, dir_.Path(), separator);
  }

  testing_support::TempDirectory dir_;
  testing_support::TempDirectory outside_;
  const std::string input_ = outside_.Child("input.csv");
};

TEST(ReadTextLineTest, LinesEndsAndLimits) {
  testing_support::TempDirectory dir;
  const std::string path = dir.Child("lines.txt");
  struct Case {
    std::string bytes;
    int limit;
    std::vector<std::pair<int, std::string>> lines;  // results until the end
  };
  const Case cases[] = {
      {"Period;Sum\r\nab\r\n", 260, {{9, "Period;Sum"}, {1, "ab"}, {-1, ""}}},
      // Line feeds alone, carriage returns piled up before one, no end at all.
      {"ab\ncd\r\r\nlast", 260, {{1, "ab"}, {1, "cd"}, {3, "last"}, {-1, ""}}},
      // An empty line and a line of one character end the reading for the import.
      {"\r\nx\n\nyz\n", 260, {{-1, ""}, {0, "x"}, {-1, ""}, {1, "yz"}, {-1, ""}}},
      // A long line is cut at the limit and goes on as the next line.
      {"abcdefgh\r\n", 5, {{4, "abcde"}, {2, "fgh"}, {-1, ""}}},
      // A cut that falls between the carriage return and the line feed.
      {"abcd\r\nef\n", 5, {{3, "abcd"}, {-1, ""}, {1, "ef"}}},
      {"", 260, {{-1, ""}, {-1, ""}}},
  };
  for (const Case& c : cases) {
    WriteBytes(path, c.bytes);
    platform::File file = platform::File::OpenRead(path);
    statistics::TextFileReader reader(file);
    std::vector<char> buffer(c.limit + 1, '#');
    for (const auto& [result, text] : c.lines) {
      EXPECT_EQ(statistics::ReadTextLine(reader, buffer.data(), c.limit), result)
          << testing::PrintToString(c.bytes);
      EXPECT_EQ(std::string(buffer.data()), text) << testing::PrintToString(c.bytes);
    }
  }
}

TEST_F(StatisticsCsvTest, CsvPeriodTextShowsBothEndsAsStored) {
  const statistics::PeriodSettings day_at_six{6, 1, 1, 0};
  HourKey start = statistics::PeriodStart(Key(2004, 1, 1, 7), statistics::kDaily, day_at_six);
  EXPECT_EQ(statistics::CsvPeriodText({start, PeriodEnd(start, statistics::kDaily)}),
            "01.01.2004 06:00 - 02.01.2004 05:59");
  EXPECT_EQ(statistics::CsvPeriodText({Key(2004, 4, 31, 0), Key(2004, 5, 30, 23)}),
            "31.04.2004 00:00 - 30.05.2004 23:59");
}

TEST_F(StatisticsCsvTest, ExportWritesTheRangeWithTheSeparator) {
  PeriodTable table;
  table.built = true;
  table.kind = statistics::kDaily;
  for (int day = 1; day <= 4; ++day)
    table.rows.push_back(
        {Key(2004, 1, day, 0), Key(2004, 1, day, 23), uint64_t(day) * 10, uint64_t(day) << 40});
  table.rows.push_back({});  // room beyond the shown rows
  table.shown_count = 4;
  table.export_range = {1, 2};
  const std::string path = outside_.Child("out.csv");
  ASSERT_TRUE(statistics::ExportStatistics(table, path, "||"));
  EXPECT_EQ(ReadBytes(path),
            "Period||Download||Upload||Sum\r\n"
            "02.01.2004 00:00 - 02.01.2004 23:59||2199023255552||20||2199023255572\r\n"
            "03.01.2004 00:00 - 03.01.2004 23:59||3298534883328||30||3298534883358\r\n");

  // A range reaching past the shown rows stops at the last of them.
  table.export_range = {3, 9};
  ASSERT_TRUE(statistics::ExportStatistics(table, path, ";"));
  EXPECT_EQ(ReadBytes(path),
            "Period;Download;Upload;Sum\r\n"
            "04.01.2004 00:00 - 04.01.2004 23:59;4398046511104;40;4398046511144\r\n");

  // Without a table nothing is written; a path that cannot be created fails quietly.
  table.built = false;
  EXPECT_FALSE(statistics::ExportStatistics(table, outside_.Child("none.csv"), ";"));
  EXPECT_FALSE(platform::FileExists(outside_.Child("none.csv")));
  table.built = true;
  EXPECT_FALSE(statistics::ExportStatistics(table, outside_.Child("missing\\out.csv"), ";"));
  // A device's name is never written to.
  EXPECT_FALSE(statistics::ExportStatistics(table, outside_.Child("LPT1.csv"), ";"));
#ifndef _WIN32
  EXPECT_FALSE(platform::FileExists(outside_.Child("LPT1.csv")));
#endif
}

// An export read back: every hourly row becomes its own record again, and every
// longer row one record at its first hour holding the row's sums.
TEST_F(StatisticsCsvTest, ExportThenImportRoundTrip) {
  std::mt19937 random(7);
  std::vector<HourRecord> records;
  HourKey key = Key(2003, 12, 30, 22);
  for (int i = 0; i < 400; ++i) {
    records.push_back({key, {random() % 5000, (uint64_t(random()) << 24) + random()}});
    key = AddToKey(key, 0, 0, 0, 1 + static_cast<int>(random() % 4));
  }
  WriteBytes(StatisticsPath("Source"), Encode(records));
  FilterList filters;
  filters.Append(MakeFilter("Source", 5));
  const filters::FilterConfig target = MakeFilter("Target", 5).config;

  for (const std::string separator : {",", ";", "\t", "||"}) {
    for (int kind : {statistics::kHourly, statistics::kDaily, statistics::kMonthly}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " separator '" << separator << "'");
      PeriodTable table;
      statistics::BuildPeriodTable(table, kind, filters, dir_.Path(), records.front().key,
                                   records.back().key);
      const std::string csv = outside_.Child("export.csv");
      ASSERT_TRUE(statistics::ExportStatistics(table, csv, separator));
      ASSERT_EQ(statistics::ImportStatistics(target, csv, dir_.Path(), separator),
                table.shown_count);

      std::vector<HourRecord> expected;
      for (int i = 0; i < table.shown_count; ++i)
        expected.push_back({table.rows[i].start, {table.rows[i].upload, table.rows[i].download}});
      const std::vector<HourRecord> imported = Decode(ReadBytes(StatisticsPath("Target")));
      EXPECT_EQ(imported, expected);
      if (kind == statistics::kHourly) {
        // The hours between records come back as zero records, nothing else differs.
        std::vector<HourRecord> nonzero;
        for (const HourRecord& r : imported)
          if (r.counts.upload != 0 || r.counts.download != 0) nonzero.push_back(r);
        EXPECT_EQ(nonzero, records);
      }
    }
  }
  EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"Source.sts", "Target.sts"}));
}

TEST_F(StatisticsCsvTest, ImportLines) {
  const std::string header = "Period;Download;Upload;Sum\r\n";
  const std::string old_file = Encode({{Key(2001, 1, 1, 1), {1, 1}}});
  struct Case {
    const char* what;
    std::string csv;
    int day_start_hour;
    int result;
    std::vector<HourRecord> records;  // the file afterwards when result > 0
  };
  const Case cases[] = {
      {"an exported line",
       "15.01.2004 10:00 - 15.01.2004 10:59;200;300;500\r\n",
       0,
       1,
       {{Key(2004, 1, 15, 10), {300, 200}}}},
      {"a date without a time takes the day start hour",
       "15.01.2004;7;8\r\n",
       6,
       1,
       {{Key(2004, 1, 15, 6), {8, 7}}}},
      {"a later undated line keeps the previous line's hour",
       "14.01.2004 09:30;1;2\r\n15.01.2004;3;4\r\n",
       6,
       2,
       {{Key(2004, 1, 14, 9), {2, 1}}, {Key(2004, 1, 15, 9), {4, 3}}}},
      {"1999 wraps to year field 255",
       "31.12.1999 23:00;5;6\r\n",
       0,
       1,
       {{MakeHourKey(255, 12, 31, 23), {6, 5}}}},
      {"undated lines are skipped",
       "Filter LAN\r\nTotal;1;2\r\n01.02.2004 03:00;9;9\r\nnote 5;6\r\n",
       0,
       1,
       {{Key(2004, 2, 1, 3), {9, 9}}}},
      {"an empty line ends the import and keeps what came before",
       "01.02.2004 03:00;1;2\r\n\r\n01.02.2004 04:00;3;4\r\n",
       0,
       1,
       {{Key(2004, 2, 1, 3), {2, 1}}}},
      {"lines are kept in their order, twice the same hour twice",
       "02.02.2004 05:00;1;1\r\n01.02.2004 05:00;2;2\r\n01.02.2004 05:00;3;3\r\n",
       0,
       3,
       {{Key(2004, 2, 2, 5), {1, 1}}, {Key(2004, 2, 1, 5), {2, 2}}, {Key(2004, 2, 1, 5), {3, 3}}}},
      {"dates no hour could have count as undated",
       "32.01.2004 10:00;1;1\r\n15.13.2004 10:00;1;1\r\n15.01.2004 24:00;1;1\r\n"
       "00.01.2004 10:00;1;1\r\n15.01.2004 10:00;2;2\r\n",
       0,
       1,
       {{Key(2004, 1, 15, 10), {2, 2}}}},
      {"a day start hour no hour could have leaves undated times out",
       "15.01.2004;7;8\r\n",
       200,
       0,
       {}},
      {"the largest count",
       "01.01.2004 00:00;18446744073709551615;0\r\n",
       0,
       1,
       {{Key(2004, 1, 1, 0), {0, UINT64_MAX}}}},
      {"no separator", "15.01.2004 10:00 200 300\r\n", 0, -1, {}},
      {"good lines before a line without its values",
       "15.01.2004 10:00;1;2\r\n15.01.2004 11:00;1\r\n",
       0,
       -1,
       {}},
      {"a negative count", "15.01.2004 10:00;-1;2\r\n", 0, -1, {}},
      {"a count beyond 64 bits", "15.01.2004 10:00;18446744073709551616;2\r\n", 0, -1, {}},
      {"the header alone", "", 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(StatisticsPath("LAN"), old_file);
    filters::FilterConfig filter = MakeFilter("LAN", static_cast<uint8_t>(c.day_start_hour)).config;
    EXPECT_EQ(Import(filter, header + c.csv), c.result);
    const std::string after = ReadBytes(StatisticsPath("LAN"));
    if (c.result > 0)
      EXPECT_EQ(Decode(after), c.records);
    else
      EXPECT_EQ(after, old_file);
    EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"LAN.sts"});
  }
}

TEST_F(StatisticsCsvTest, ImportNeverWritesOutsideItsFile) {
  const std::string csv = "Period\r\n15.01.2004 10:00;1;2\r\n";
  // Names that are not file names in the base directory import nothing.
  for (const char* name : {"..\\escape", "../escape", "a\\b", "CON", "", ".."}) {
    filters::FilterConfig filter = MakeFilter(name).config;
    EXPECT_EQ(Import(filter, csv), statistics::kImportUnreadable) << name;
  }
  EXPECT_TRUE(FilesIn(dir_.Path()).empty());
  EXPECT_EQ(FilesIn(outside_.Path()), std::vector<std::string>{"input.csv"});

  const filters::FilterConfig lan = MakeFilter("LAN").config;
  EXPECT_EQ(statistics::ImportStatistics(lan, outside_.Child("missing.csv"), dir_.Path(), ";"),
            statistics::kImportUnreadable);
  EXPECT_EQ(Import(lan, ""), 0);  // an empty file
#ifndef _WIN32
  // A device's name is never read, here a file that would import.
  WriteBytes(outside_.Child("AUX.csv"), csv);
  EXPECT_EQ(statistics::ImportStatistics(lan, outside_.Child("AUX.csv"), dir_.Path(), ";"),
            statistics::kImportUnreadable);
#endif
  // The temporary file itself as the input would be emptied before it is read.
  const std::string temporary = StatisticsPath("LAN") + ".tmp";
  WriteBytes(temporary, csv);
  EXPECT_EQ(statistics::ImportStatistics(lan, temporary, dir_.Path(), ";"),
            statistics::kImportUnreadable);
  EXPECT_EQ(ReadBytes(temporary), csv);
  platform::DeleteFilePath(temporary);
  // The statistics file itself is read whole before it is replaced.
  WriteBytes(StatisticsPath("LAN"), csv);
  EXPECT_EQ(statistics::ImportStatistics(lan, StatisticsPath("LAN"), dir_.Path(), ";"), 1);
  EXPECT_EQ(Decode(ReadBytes(StatisticsPath("LAN"))),
            (std::vector<HourRecord>{{Key(2004, 1, 15, 10), {2, 1}}}));
  EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"LAN.sts"});
}

#ifndef _WIN32
// A full disk: the write fails, the old statistics stay, the temporary file goes.
TEST_F(StatisticsCsvTest, ImportOntoAFullDiskKeepsTheOldFile) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string old_file = Encode({{Key(2001, 1, 1, 1), {1, 1}}});
  WriteBytes(StatisticsPath("LAN"), old_file);
  std::filesystem::create_symlink("/dev/full", dir_.Native("LAN.sts.tmp"));
  EXPECT_EQ(Import(MakeFilter("LAN").config, "Period\r\n15.01.2004 10:00;1;2\r\n"),
            statistics::kImportWriteFailed);
  EXPECT_EQ(ReadBytes(StatisticsPath("LAN")), old_file);
  EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"LAN.sts"});
}
#endif

#ifdef _WIN32
// A statistics file held open without delete sharing (as the program's own files
// and many readers hold theirs) cannot be replaced in one step. It is not rewritten
// in place instead, where a crash or a full disk midway would leave it emptied or
// cut inside a record: the import fails, the old records stay, and the import goes
// through once the file is free.
TEST_F(StatisticsCsvTest, ImportOverAHeldFileKeepsTheOldFile) {
  const std::string old_file = Encode({{Key(2001, 1, 1, 1), {1, 1}}});
  const std::string csv = "Period\r\n15.01.2004 10:00;1;2\r\n";
  WriteBytes(StatisticsPath("LAN"), old_file);
  platform::File reader = platform::File::OpenRead(StatisticsPath("LAN"));
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(Import(MakeFilter("LAN").config, csv), statistics::kImportWriteFailed);
  EXPECT_EQ(ReadBytes(StatisticsPath("LAN")), old_file);
  EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"LAN.sts"});
  reader.Close();
  EXPECT_EQ(Import(MakeFilter("LAN").config, csv), 1);
  EXPECT_EQ(Decode(ReadBytes(StatisticsPath("LAN"))),
            (std::vector<HourRecord>{{Key(2004, 1, 15, 10), {2, 1}}}));
}
#endif

}  // namespace
