#include "filters/filter_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/byte_codec.h"
#include "base/record_name.h"
#include "unit/temp_directory.h"

namespace {

using namespace filters;
using base::GetU16;
using base::GetU32;
using base::GetU64;

std::vector<uint8_t> Encode(const Filter& filter) {
  std::vector<uint8_t> image(kFilterRecordBytes, 0xCC);
  EncodeFilter(filter, image.data());
  return image;
}

// A Filter with a distinct value in every field, so that a shifted field shows.
Filter DistinctFilter() {
  Filter f;
  FilterConfig& c = f.config;
  c.name = "Office";
  c.enabled = 1;
  c.selected_filters = 2;
  c.selected_statistics = 3;
  f.SetSelectedDetails(true);
  c.selected_stopwatch = 5;
  c.active_days = {10, 11, 12, 13, 14, 15, 16};
  c.active_from = 0x0102;
  c.active_to = 0x0304;
  c.time_mode = kTimeExclude;
  c.day_start_hour = 6;
  c.month_start_day = 15;
  c.year_start_month = 4;
  c.week_start_day = 6;
  c.source_include.Add(MakeRangeRule({10, 0, 0, 5}, {10, 0, 1, 9}));
  c.source_include.Add(MakeHostOrMaskRule("192.168.*.*"));
  c.source_exclude.Add(MakeMacRule({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
  c.destination_include.Add(MakeAddressRule(kAddressLocalNetwork));
  c.destination_include.Add(MakeAddressRule(kAddressThisComputer));
  c.destination_include.Add(MakeAddressRule(kAddressAll));
  c.destination_exclude.Add(MakeHostOrMaskRule("mail.example.org"));
  c.protocol_include.Add(MakeProtocolRule(kProtocolThis, 6, 0, "TCP (6)"));
  c.protocol_exclude.Add(MakeProtocolRule(kProtocolRange, 100, 200));
  c.port_include.Add(MakeSimplePortRule(kPortRange, 1024, 65535, "x"));
  c.port_exclude.Add(MakeAdvancedPortRule(kPortThis, 0x1122, 0x3344, kPortRange, 0x5566, 0x7788));
  c.port_exclude.rules[0].source_text = "HTTP (80)";
  c.port_exclude.rules[0].destination_text = "HTTPS (443)";
  for (int i = 0; i < kPeriodCount; ++i)
    f.period_totals[i] = {0x1000000000ull + i, 0x2000000000ull + i};
  f.shared->hour_counter.Store({0x0102030405060708ull, 0x1112131415161718ull});
  f.stopwatch_snapshot = {77, 88};
  return f;
}

TEST(FilterRecord, FieldsStandAtTheirOffsets) {
  std::vector<uint8_t> image = Encode(DistinctFilter());
  const uint8_t* p = image.data();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p)), "Office");
  EXPECT_EQ(p[6], 0);
  EXPECT_EQ(p[259], 0);  // name field zero-filled up to 260
  const int flags[] = {1, 2, 3, 1, 5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[260 + i], flags[i]) << i;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(p[265 + i], 10 + i);
  EXPECT_EQ(GetU16(p + 272), 0x0102);
  EXPECT_EQ(GetU16(p + 274), 0x0304);
  EXPECT_EQ(GetU16(p + 276), 1);
  EXPECT_EQ(p[278], 6);
  EXPECT_EQ(p[279], 15);
  EXPECT_EQ(p[280], 4);
  EXPECT_EQ(p[281], 6);
  const int counts[] = {2, 1, 3, 1, 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p[282 + i], counts[i]) << i;

  // Address rules: kind, first at 1, second at 5, text at 9; the second rule of a
  // list 73 bytes on.
  const uint8_t* range = p + 290;
  EXPECT_EQ(range[0], kAddressRange);
  EXPECT_EQ(GetU32(range + 1), 0x0500000Au);
  EXPECT_EQ(GetU32(range + 5), 0x0901000Au);
  const uint8_t* mask = p + 290 + 73;
  EXPECT_EQ(mask[0], kAddressHostOrMask);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mask + 9)), "192.168.*.*");
  const uint8_t* mac = p + 1458;
  EXPECT_EQ(mac[0], kAddressMac);
  const uint8_t mac_bytes[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mac[1 + i], mac_bytes[i]) << i;
  EXPECT_EQ(p[2626], kAddressLocalNetwork);
  EXPECT_EQ(GetU32(p + 2626 + 5), 0xFFFFFFFFu);  // the editor's 0xFF bytes
  EXPECT_EQ(p[2626 + 73], kAddressThisComputer);
  EXPECT_EQ(p[2626 + 146], kAddressAll);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 3794 + 9)), "mail.example.org");

  // Protocol rules: kind, 32-bit first and last, text.
  EXPECT_EQ(p[4962], kProtocolThis);
  EXPECT_EQ(GetU32(p + 4962 + 1), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 4962 + 9)), "TCP (6)");
  EXPECT_EQ(p[6130], kProtocolRange);
  EXPECT_EQ(GetU32(p + 6130 + 1), 100u);
  EXPECT_EQ(GetU32(p + 6130 + 5), 200u);

  // Port rules: Simple with 32-bit ports, Advanced with four 16-bit ones.
  EXPECT_EQ(p[7298], kPortRange);
  EXPECT_EQ(GetU32(p + 7298 + 1), 1024u);
  EXPECT_EQ(GetU32(p + 7298 + 5), 65535u);
  const uint8_t* advanced = p + 8466;
  EXPECT_EQ(advanced[0], 0x80 | kPortThis | (kPortRange << 2));
  EXPECT_EQ(GetU16(advanced + 1), 0x1122);
  EXPECT_EQ(GetU16(advanced + 3), 0x5566);
  EXPECT_EQ(GetU16(advanced + 5), 0x3344);
  EXPECT_EQ(GetU16(advanced + 7), 0x7788);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(advanced + 9)), "HTTP (80)");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(advanced + 41)), "HTTPS (443)");

  for (int i = 0; i < kPeriodCount; ++i) {
    EXPECT_EQ(GetU64(p + 9634 + 16 * i), 0x1000000000ull + i);
    EXPECT_EQ(GetU64(p + 9634 + 16 * i + 8), 0x2000000000ull + i);
  }
  EXPECT_EQ(GetU64(p + 9698), 0x0102030405060708ull);  // upload first
  EXPECT_EQ(GetU64(p + 9706), 0x1112131415161718ull);
  EXPECT_EQ(GetU64(p + 9714), 77u);
  EXPECT_EQ(GetU64(p + 9722), 88u);
}

TEST(FilterRecord, DecodeGivesBackWhatWasEncoded) {
  Filter original = DistinctFilter();
  std::vector<uint8_t> image = Encode(original);
  Filter decoded = DecodeFilter(image.data());
  EXPECT_EQ(decoded.config, original.config);
  EXPECT_EQ(decoded.period_totals, original.period_totals);
  EXPECT_EQ(decoded.stopwatch_snapshot, original.stopwatch_snapshot);
  EXPECT_EQ(decoded.HourCounter(), original.HourCounter());
  EXPECT_TRUE(decoded.SelectedDetails());
  EXPECT_EQ(Encode(decoded), image);
  // A decoded Filter counts on its own.
  decoded.shared->hour_counter.AddUpload(1);
  EXPECT_NE(decoded.HourCounter(), original.HourCounter());
}

TEST(FilterRecord, CopiesShareCountersAndClonesDoNot) {
  Filter live = NewFilterTemplate("A");
  Filter copy = live;
  Filter clone = CloneFilter(live);
  copy.shared->hour_counter.AddDownload(5);
  EXPECT_EQ(live.HourCounter().download, 5u);
  EXPECT_EQ(clone.HourCounter().download, 0u);
  EXPECT_EQ(clone.config, live.config);
}

TEST(FilterRecord, CountsAboveTheRoomAreCutToSixteen) {
  std::vector<uint8_t> image = Encode(NewFilterTemplate("Wide"));
  image[282] = 200;
  image[289] = 17;
  Filter decoded = DecodeFilter(image.data());
  EXPECT_EQ(decoded.config.source_include.count, kMaxRules);
  EXPECT_EQ(decoded.config.port_exclude.count, kMaxRules);
}

void ExpectAlwaysActive(const FilterConfig& c) {
  EXPECT_EQ(c.enabled, 1);
  for (uint8_t day : c.active_days) EXPECT_EQ(day, 1);
  EXPECT_EQ(c.active_from, 0);
  EXPECT_EQ(c.active_to, 1439);
  EXPECT_EQ(c.time_mode, kTimeInclude);
  EXPECT_EQ(c.day_start_hour, 0);
  EXPECT_EQ(c.month_start_day, 1);
  EXPECT_EQ(c.year_start_month, 1);
  EXPECT_EQ(c.week_start_day, 0);
  ASSERT_EQ(c.protocol_include.count, 1);
  EXPECT_EQ(c.protocol_include.rules[0].kind, kProtocolAll);
  ASSERT_EQ(c.port_include.count, 1);
  EXPECT_EQ(c.port_include.rules[0].flags, kPortAny);
  EXPECT_EQ(c.protocol_exclude.count, 0);
  EXPECT_EQ(c.port_exclude.count, 0);
  EXPECT_EQ(c.source_exclude.count, 0);
}

TEST(FilterRecord, TemplateAndDefaults) {
  struct Case {
    Filter filter;
    std::string name;
    uint8_t selected[4];  // Filters, Statistics, Details, Stopwatch pages
    uint8_t destination_include;
    int destination_exclude;  // kind, or -1 for none
  } cases[] = {
      {NewFilterTemplate("New"), "New", {1, 0, 0, 0}, kAddressAll, -1},
      {DefaultLanFilter(), "LAN", {0, 1, 1, 1}, kAddressLocalNetwork, -1},
      {DefaultInternetFilter(), "Internet", {1, 1, 1, 1}, kAddressAll, kAddressLocalNetwork},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const FilterConfig& c = k.filter.config;
    EXPECT_EQ(c.name, k.name);
    ExpectAlwaysActive(c);
    EXPECT_EQ(c.selected_filters, k.selected[0]);
    EXPECT_EQ(c.selected_statistics, k.selected[1]);
    EXPECT_EQ(k.filter.SelectedDetails(), k.selected[2] != 0);
    EXPECT_EQ(c.selected_stopwatch, k.selected[3]);
    ASSERT_EQ(c.source_include.count, 1);
    EXPECT_EQ(c.source_include.rules[0].kind, kAddressAll);
    ASSERT_EQ(c.destination_include.count, 1);
    EXPECT_EQ(c.destination_include.rules[0].kind, k.destination_include);
    if (k.destination_exclude < 0) {
      EXPECT_EQ(c.destination_exclude.count, 0);
    } else {
      ASSERT_EQ(c.destination_exclude.count, 1);
      EXPECT_EQ(c.destination_exclude.rules[0].kind, k.destination_exclude);
    }
    EXPECT_EQ(k.filter.HourCounter(), base::TrafficCounter{});
    EXPECT_EQ(k.filter.period_totals[0], base::TrafficCounter{});
  }
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TEST(FilterFile, LoadsOnlyFilesThatHoldTheWholeRecord) {
  testing_support::TempDirectory dir;
  std::vector<uint8_t> image = Encode(DistinctFilter());
  struct Case {
    size_t bytes;
    bool loads;
  } cases[] = {{0, false}, {9729, false}, {9730, true}, {9731, true}, {20000, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes);
    std::vector<uint8_t> bytes(image);
    bytes.resize(k.bytes, 0xEE);
    WriteBytes(dir.Native("Office.flt"), bytes);
    Filter loaded = NewFilterTemplate("untouched");
    EXPECT_EQ(LoadFilter(dir.Child("Office.flt"), loaded), k.loads);
    EXPECT_EQ(loaded.config.name, k.loads ? "Office" : "untouched");
    if (k.loads) {
      // The counters come from the statistics file, of which there is none here.
      EXPECT_EQ(loaded.HourCounter(), base::TrafficCounter{});
      EXPECT_EQ(loaded.period_totals[0], base::TrafficCounter{});
    }
  }
  Filter loaded;
  EXPECT_FALSE(LoadFilter(dir.Child("Missing.flt"), loaded));
}

TEST(FilterFile, SaveThenLoadKeepsTheRecordAndFindsMaskAddressesAgain) {
  testing_support::TempDirectory dir;
  Filter filter = DistinctFilter();
  // The stored address of a kind-3 rule is not trusted: loading derives it again.
  filter.config.source_include.rules[1].first = {0, 0, 0, 0};
  std::string path = FilterFilePath(dir.Path(), "Office");
  ASSERT_TRUE(SaveFilter(path, filter));
  EXPECT_EQ(std::filesystem::file_size(dir.Native("Office.flt")), 9730u);
  Filter loaded;
  ASSERT_TRUE(LoadFilter(path, loaded));
  const AddressRule& rule = loaded.config.source_include.rules[1];
  EXPECT_EQ(rule.text, "192.168.*.*");
  EXPECT_EQ(rule.first, (std::array<uint8_t, 4>{192, 168, 0, 0}));
  EXPECT_EQ(rule.second, (std::array<uint8_t, 4>{255, 255, 0, 0}));
  EXPECT_EQ(loaded.config.port_exclude, filter.config.port_exclude);
}

TEST(FilterFile, UnsafeNamesNeverLeaveTheDirectory) {
  testing_support::TempDirectory dir;
  Filter evil = NewFilterTemplate("..\\..\\evil");
  EXPECT_EQ(FilterFilePath(dir.Path(), evil.config.name), "");
  // Whatever path a caller builds, a record with such a name is not written.
  EXPECT_FALSE(SaveFilter(dir.Child("evil.flt"), evil));
  EXPECT_FALSE(std::filesystem::exists(dir.Native("evil.flt")));

  // A file whose record names an unsafe path loads under its own file's name, so
  // that saving it again rewrites that same file.
  WriteBytes(dir.Native("Kept.flt"), Encode(evil));
  Filter loaded;
  ASSERT_TRUE(LoadFilter(dir.Child("Kept.flt"), loaded));
  EXPECT_EQ(loaded.config.name, "Kept");
  EXPECT_EQ(FilterFilePath(dir.Path(), loaded.config.name), dir.Child("Kept.flt"));
}

TEST(RecordName, SafeNames) {
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"LAN", true},
      {"Internet 2", true},
      {"..hidden", true},
      {"a.b", true},
      {"CONSOLE", true},
      {"COM0", true},
      {std::string(259, 'x'), true},
      {"", false},
      {std::string(260, 'x'), false},
      {".", false},
      {"..", false},
      {"a\\b", false},
      {"a/b", false},
      {"c:x", false},
      {"a*", false},
      {"a?", false},
      {"say \"hi\"", false},
      {"<a>", false},
      {"a|b", false},
      {"tab\there", false},
      {std::string("nul\0x", 5), false},
      {"con", false},
      {"NUL.txt", false},
      {"Aux ", false},
      {"COM1", false},
      {"lpt9.x", false},
      {"PRN .log", false},
      {"CONIN$", false},
      {"conout$.flt", false},
  };
  for (const Case& k : cases) EXPECT_EQ(base::IsSafeRecordName(k.name), k.safe) << k.name;
}

// What Windows would open as a device rather than a file, wherever it stands.
TEST(RecordName, DevicePaths) {
  const struct {
    const char* path;
    bool device;
  } cases[] = {
      {"COM1", true},
      {"com9.flt", true},
      {"C:\\ProgramData\\Flowtab\\AUX.gph", true},
      {"C:\\data\\Lpt1.txt.csv", true},
      {"C:/data/nul", true},
      {"D:\\x\\CON.", true},
      {"D:\\x\\CON .. ", true},
      {"D:\\x\\prn  .log", true},
      {"COM1:", true},
      {"C:COM1", true},
      {"CONIN$", true},
      {"C:\\x\\CONOUT$.txt", true},
      {"\\\\.\\COM1", true},
      {"\\\\.\\PhysicalDrive0", true},
      {"\\\\?\\C:\\data\\log.txt", true},
      {"//./pipe/x", true},
      {"\\??\\C:\\x", true},
      {"C:\\data\\COM10.flt", false},
      {"C:\\data\\COM0", false},
      {"C:\\data\\CONSOLE.txt", false},
      {"C:\\COM1\\log.txt", false},  // a folder's name is no device
      {"C:\\data\\my COM1.txt", false},
      {"C:\\data\\AUXILIARY.gph", false},
      {"\\\\server\\share\\log.txt", false},
      {"log.txt", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(base::NamesDevice(c.path), c.device) << c.path;
}

}  // namespace
