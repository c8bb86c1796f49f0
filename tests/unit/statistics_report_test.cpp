#include "statistics/statistics_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_texts.h"
#include "base/string_table.h"
#include "statistics/statistics_csv.h"
#include "statistics/statistics_file.h"
#include "unit/temp_directory.h"

namespace {

using statistics::HourKey;
using statistics::HourRecord;
using statistics::ReportRequest;

constexpr HourKey Key(int year, int month, int day, int hour) {
  return statistics::MakeHourKey(year - 2000, month, day, hour);
}

void WriteRecords(const std::string& path, const std::vector<HourRecord>& records) {
  std::vector<uint8_t> bytes(records.size() * statistics::kHourRecordBytes);
  for (size_t i = 0; i < records.size(); ++i)
    statistics::EncodeHourRecord(records[i], bytes.data() + i * statistics::kHourRecordBytes);
  platform::File file = platform::File::Create(path);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(file.Write(bytes.data(), static_cast<int64_t>(bytes.size())),
            static_cast<int64_t>(bytes.size()));
}

TEST(ReportArguments, SwitchesDatesAndMistakes) {
  ReportRequest request;
  std::string error;
  ASSERT_TRUE(statistics::ParseReportArguments(
      {"LAN", "/MONTHLY", "/from", "2026-02-01", "/to", "28.02.2026", "/json"}, request, error));
  EXPECT_EQ(request.filter, "LAN");
  EXPECT_EQ(request.kind, statistics::kMonthly);
  EXPECT_EQ(request.from, Key(2026, 2, 1, 0));
  EXPECT_EQ(request.to, Key(2026, 2, 28, 23));
  EXPECT_EQ(request.format, statistics::ReportFormat::kJson);
  EXPECT_FALSE(request.sum);
  ASSERT_TRUE(statistics::ParseReportArguments({"/Sum"}, request, error));
  EXPECT_TRUE(request.sum);

  ASSERT_TRUE(statistics::ParseReportArguments({}, request, error));
  EXPECT_EQ(request.kind, statistics::kDaily);
  EXPECT_EQ(request.format, statistics::ReportFormat::kCsv);
  EXPECT_TRUE(request.filter.empty());

  const std::vector<std::vector<std::string>> bad = {
      {"/weekly", "/yesterday"},
      {"/from"},
      {"/from", "2026-02-30"},
      {"/to", "2026-13-01"},
      {"/from", "1999-12-31"},
      {"/from", "26-02-01"},
      {"/from", "2026-2-1"},
      {"LAN", "WAN"},
      {"/from", "2026-03-02", "/to", "2026-03-01"},
  };
  for (const auto& words : bad) {
    error.clear();
    EXPECT_FALSE(statistics::ParseReportArguments(words, request, error)) << words.back();
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(statistics::ParseReportArguments({"/from", "2024-02-29"}, request, error));
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Strings().RegisterTables(0, app::ProgramTextTable(), nullptr);
    filters::Filter lan = filters::NewFilterTemplate("LAN");
    lan.config.day_start_hour = 6;  // days from 06:00 to 05:59
    filters::Filter wan = filters::NewFilterTemplate("Internet");
    filters_.Append(lan);
    filters_.Append(wan);
    WriteRecords(statistics::StatisticsFilePath(directory_.Path(), "LAN"),
                 {{Key(2026, 3, 1, 5), {1, 10}},
                  {Key(2026, 3, 1, 6), {2, 20}},
                  {Key(2026, 3, 2, 23), {4, 40}}});
    // The Internet file starts a day earlier: every table starts there.
    WriteRecords(statistics::StatisticsFilePath(directory_.Path(), "Internet"),
                 {{Key(2026, 2, 28, 12), {100, 1000}}, {Key(2026, 3, 2, 1), {200, 2000}}});
  }

  std::string Run(const std::vector<std::string>& words, int expected = 0) {
    ReportRequest request;
    std::string error, output;
    EXPECT_TRUE(statistics::ParseReportArguments(words, request, error)) << error;
    EXPECT_EQ(statistics::RunReport(request, filters_, directory_.Path(), kNow, ";", output, error),
              expected)
        << error;
    return expected == 0 ? output : error;
  }

  static constexpr HourKey kNow = Key(2026, 3, 3, 10);
  testing_support::TempDirectory directory_;
  base::GrowableArray<filters::Filter> filters_;
};

TEST_F(ReportTest, DailyRowsFollowTheFiltersOwnDayStart) {
  // LAN's days begin at 06:00, so 05:00 on the 1st belongs to the 28th's day; the
  // rows end with the file, as on the page.
  EXPECT_EQ(Run({"lan", "/daily"}),
            "Period;Download;Upload;Sum\r\n"
            "28.02.2026 06:00 - 01.03.2026 05:59;10;1;11\r\n"
            "01.03.2026 06:00 - 02.03.2026 05:59;20;2;22\r\n"
            "02.03.2026 06:00 - 03.03.2026 05:59;40;4;44\r\n");
  // Every Filter: a section each, with its own day start; Internet's days begin at
  // midnight and its rows end with its own file.
  const std::string sections =
      "[LAN]\r\n"
      "Period;Download;Upload;Sum\r\n"
      "01.03.2026 06:00 - 02.03.2026 05:59;20;2;22\r\n"
      "02.03.2026 06:00 - 03.03.2026 05:59;40;4;44\r\n"
      "\r\n"
      "[Internet]\r\n"
      "Period;Download;Upload;Sum\r\n"
      "02.03.2026 00:00 - 02.03.2026 23:59;2000;200;2200\r\n";
  EXPECT_EQ(Run({"*", "/daily", "/from", "2026-03-02", "/to", "2026-03-02"}), sections);
  EXPECT_EQ(Run({"/daily", "/from", "2026-03-02", "/to", "2026-03-02"}), sections);
  // /sum: every Filter together takes the first one's period starts, as the page
  // does with all of them selected.
  EXPECT_EQ(Run({"*", "/sum", "/daily", "/from", "2026-03-02", "/to", "2026-03-02"}),
            "Period;Download;Upload;Sum\r\n"
            "01.03.2026 06:00 - 02.03.2026 05:59;2020;202;2222\r\n"
            "02.03.2026 06:00 - 03.03.2026 05:59;40;4;44\r\n");
  // A named Filter is the one table whatever /sum says.
  EXPECT_EQ(Run({"Internet", "/sum", "/yearly"}), Run({"Internet", "/yearly"}));
}

TEST_F(ReportTest, JsonForEveryFilterIsAnArrayOfTheirReports) {
  auto object = [&](const char* name) {
    const std::string text = Run({name, "/weekly", "/json"});
    return text.substr(0, text.size() - 1);
  };
  EXPECT_EQ(Run({"*", "/weekly", "/json"}),
            "[\n" + object("LAN") + ",\n" + object("Internet") + "\n]\n");
  EXPECT_NE(object("LAN"), object("Internet"));
  // With /sum, one object names both.
  EXPECT_EQ(
      Run({"/sum", "/yearly", "/json"}).rfind("{\n  \"filters\": [\"LAN\", \"Internet\"],", 0), 0u);
  filters_.Clear();
  EXPECT_EQ(Run({"*", "/json"}), "[]\n");
  EXPECT_EQ(Run({"*"}), "");
}

TEST_F(ReportTest, EveryKindMatchesThePageTable) {
  for (int kind = 0; kind < statistics::kPeriodKindCount; ++kind) {
    for (const char* name : {"LAN", "Internet"}) {
      statistics::ReportRequest request;
      request.filter = name;
      request.kind = kind;
      statistics::PeriodTable report;
      std::vector<std::string> names;
      std::string error;
      ASSERT_EQ(statistics::BuildReportTable(request, filters_, directory_.Path(), kNow, report,
                                             names, error),
                0);
      // The page: that Filter alone selected, the hours the save cycle knows.
      base::GrowableArray<filters::Filter> page = filters_;
      for (filters::Filter& filter : page)
        filter.config.selected_statistics = filter.config.name == name ? 1 : 0;
      statistics::PeriodTable shown;
      statistics::BuildPeriodTable(shown, kind, page, directory_.Path(), Key(2026, 2, 28, 12),
                                   kNow);
      ASSERT_EQ(report.shown_count, shown.shown_count) << kind << name;
      for (int i = 0; i < shown.shown_count; ++i)
        EXPECT_EQ(report.rows[i], shown.rows[i]) << kind << name << i;
      EXPECT_EQ(report.export_range.first, 0);
      EXPECT_EQ(report.export_range.last, shown.shown_count - 1);
      EXPECT_EQ(statistics::ExportText(report, ";"), statistics::ExportText(shown, ";"));
    }
  }
}

TEST_F(ReportTest, JsonHasByteCountsIsoTimesAndTheSum) {
  EXPECT_EQ(Run({"Internet", "/monthly", "/json"}),
            "{\n"
            "  \"filters\": [\"Internet\"],\n"
            "  \"period\": \"monthly\",\n"
            "  \"rows\": [\n"
            "    {\"start\": \"2026-02-01T00:00:00\", \"end\": \"2026-02-28T23:59:59\", "
            "\"download\": 1000, \"upload\": 100, \"total\": 1100},\n"
            "    {\"start\": \"2026-03-01T00:00:00\", \"end\": \"2026-03-31T23:59:59\", "
            "\"download\": 2000, \"upload\": 200, \"total\": 2200}\n"
            "  ],\n"
            "  \"sum\": {\"download\": 3000, \"upload\": 300, \"total\": 3300}\n"
            "}\n");
  // A range before every row: no rows, zero sums.
  EXPECT_EQ(Run({"Internet", "/yearly", "/json", "/to", "2025-01-01"}),
            "{\n  \"filters\": [\"Internet\"],\n  \"period\": \"yearly\",\n  \"rows\": [],\n"
            "  \"sum\": {\"download\": 0, \"upload\": 0, \"total\": 0}\n}\n");
}

TEST_F(ReportTest, AnUnknownFilterIsAnError) {
  EXPECT_EQ(Run({"WAN"}, statistics::kReportUnknownFilter), "Unknown Filter: \"WAN\".");
}

}  // namespace
