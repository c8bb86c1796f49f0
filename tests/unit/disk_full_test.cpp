// Saving onto a volume that fills up or turns read-only: the files keep their old
// images (whole 20-byte records for statistics), no counted byte is lost, and the
// next save after the space returns writes everything. The volume is a small
// tmpfs mounted for the test, which needs root; elsewhere the tests are skipped.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/config_store.h"
#include "app/options_record.h"
#include "app/program_texts.h"
#include "app/save_warning.h"
#include "base/raw_file.h"
#include "base/string_table.h"
#include "filters/filter_matching.h"
#include "filters/filter_record.h"
#include "framework/settings_store.h"
#include "statistics/statistics_file.h"
#include "temp_directory.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace {

using base::TrafficCounter;
using platform::FileFailure;
using statistics::HourKey;
using statistics::HourRecord;
using Records = std::vector<HourRecord>;

#ifndef _WIN32
HourKey Key(int year, int month, int day, int hour) {
  return statistics::MakeHourKey(year - 2000, month, day, hour);
}

// A tmpfs of a few pages over a fresh directory, unmounted with the object.
class SmallVolume {
 public:
  explicit SmallVolume(const std::string& directory, const char* size)
      : directory_(directory), options_(std::string("size=") + size) {
    if (::geteuid() != 0) {
      why_not_ = "mounting a small tmpfs needs root";
      return;
    }
    if (::mount("tmpfs", directory_.c_str(), "tmpfs", 0, options_.c_str()) != 0) {
      why_not_ = "the tmpfs mount was refused: " + std::string(std::strerror(errno));
      return;
    }
    mounted_ = true;
  }
  ~SmallVolume() {
    if (mounted_ && ::umount(directory_.c_str()) != 0) ::umount2(directory_.c_str(), MNT_DETACH);
  }
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& WhyNot() const { return why_not_; }

  // Writes a filler file until the volume takes no more.
  void Fill() {
    int fd = ::open(Filler().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> page(4096, 'x');
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    while (::write(fd, page.data(), 1) > 0) {
    }
    ::close(fd);
  }
  void Free() { ::unlink(Filler().c_str()); }
  void SetReadOnly(bool read_only) {
    unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
    ASSERT_EQ(::mount("tmpfs", directory_.c_str(), "tmpfs", flags, options_.c_str()), 0)
        << std::strerror(errno);
  }

 private:
  std::string Filler() const { return directory_ + "/filler"; }
  std::string directory_;
  std::string options_;
  std::string why_not_;
  bool mounted_ = false;
};
#endif

class FullVolume : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the small volume is a Linux tmpfs";
#else
    volume_ = std::make_unique<SmallVolume>(dir_.Native("").string(), "256k");
    if (!volume_->Mounted()) GTEST_SKIP() << volume_->WhyNot();
    Reset();
    framework::Settings().SetDirectories(dir_.Path(), dir_.Path());
    for (const char* name : {"LAN", "Internet"})
      filters::LiveFilters().Append(filters::NewFilterTemplate(name));
#endif
  }
  void TearDown() override {
    Reset();
    framework::Settings().SetDirectories("", "");
  }
  static void Reset() {
    filters::ResetFilterEngine();
    statistics::ResetStatisticsKeys();
    app::ProgramOptions() = app::Options();
  }
  static filters::Filter& Live(int index) {
    return filters::LiveFilters()[index];
  }

  std::vector<uint8_t> Bytes(const std::string& name) const {
    std::ifstream in(dir_.Native(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  Records Read(const std::string& name) const {
    std::vector<uint8_t> bytes = Bytes(name + ".sts");
    EXPECT_EQ(bytes.size() % statistics::kHourRecordBytes, 0u)
        << name << ".sts holds part of a record";
    Records records;
    for (size_t at = 0; at + statistics::kHourRecordBytes <= bytes.size();
         at += statistics::kHourRecordBytes)
      records.push_back(statistics::DecodeHourRecord(bytes.data() + at));
    return records;
  }
  void WriteRecords(const std::string& name, const Records& records) {
    std::vector<uint8_t> bytes(records.size() * statistics::kHourRecordBytes);
    for (size_t i = 0; i < records.size(); ++i)
      statistics::EncodeHourRecord(records[i], bytes.data() + i * statistics::kHourRecordBytes);
    std::ofstream(dir_.Native(name + ".sts"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  bool LeftTemporaries() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Native("")))
      if (entry.path().extension() == ".new") return true;
    return false;
  }
  int Save(HourKey now, base::SaveFailures& failed) {
    const int result =
        statistics::SaveStatistics(filters::LiveFilters(), dir_.Path(), now, &failed);
    app::SaveAll(&failed);
    return result;
  }

  testing_support::TempDirectory dir_;
#ifndef _WIN32
  std::unique_ptr<SmallVolume> volume_;  // unmounted before dir_ goes
#endif
};

#ifndef _WIN32
// 204 records fill 4080 bytes of a page; the next one would need 4 bytes of a new
// page, which a full volume cannot give, so a write takes part of it and fails.
Records PageOfRecords() {
  Records records;
  for (int i = 0; i < 204; ++i)
    records.push_back({Key(2003, 1, 1 + i / 24, i % 24), {uint64_t(i), 1}});
  return records;
}

TEST_F(FullVolume, DiskFullKeepsTheFilesAndTheNextSaveWritesEverything) {
  const HourKey h1 = Key(2004, 2, 1, 1), h2 = Key(2004, 2, 1, 2);
  const Records lan_before = PageOfRecords();
  WriteRecords("LAN", lan_before);
  base::SaveFailures failed;
  app::SaveAll(&failed);
  ASSERT_FALSE(failed.Any());
  const std::vector<uint8_t> flt_before = Bytes("LAN.flt");
  const std::vector<uint8_t> options_before = Bytes("Options.dcf");

  volume_->Fill();
  Live(0).shared->hour_counter.Store({100, 200});
  Live(1).shared->hour_counter.Store({7, 8});
  app::ProgramOptions().show_tray_icon = !app::ProgramOptions().show_tray_icon;
  base::SaveFailures first;
  EXPECT_EQ(Save(h1, first), 2);
  EXPECT_TRUE(first.Any());
  EXPECT_EQ(first.first_reason, FileFailure::kDiskFull);
  EXPECT_EQ(first.first_path, dir_.Child("LAN.sts"));
  EXPECT_EQ(Read("LAN"), lan_before);  // no part of the new record is left behind
  EXPECT_EQ(Bytes("LAN.flt"), flt_before);
  EXPECT_EQ(Bytes("Options.dcf"), options_before);
  EXPECT_FALSE(LeftTemporaries());
  EXPECT_EQ(Live(0).HourCounter(), (TrafficCounter{100, 200}));  // still counting

  // The hour closes while the disk is still full: its counts wait as its record.
  Live(0).shared->hour_counter.AddUpload(5);
  base::SaveFailures second;
  EXPECT_EQ(Save(h2, second), 2);
  EXPECT_EQ(Read("LAN"), lan_before);
  EXPECT_EQ(Live(0).HourCounter(), TrafficCounter{});
  EXPECT_EQ(Live(0).period_totals[statistics::kDaySlot], (TrafficCounter{105, 200}));
  Live(0).shared->hour_counter.AddDownload(30);

  volume_->Free();
  base::SaveFailures third;
  EXPECT_EQ(Save(h2, third), 0);
  EXPECT_FALSE(third.Any());
  Records want = lan_before;
  want.push_back({h1, {105, 200}});
  want.push_back({h2, {0, 30}});
  EXPECT_EQ(Read("LAN"), want);
  EXPECT_EQ(Read("Internet"), (Records{{h1, {7, 8}}, {h2, {0, 0}}}));
  EXPECT_NE(Bytes("Options.dcf"), options_before);
  filters::Filter loaded;
  ASSERT_TRUE(filters::LoadFilter(dir_.Child("LAN.flt"), loaded));
  EXPECT_FALSE(LeftTemporaries());
}

// A read-only folder refuses every write. An hour that an earlier save had already
// stored in part is written whole once the folder takes writes again, and its
// bytes are not counted a second time in the next hour.
TEST_F(FullVolume, ReadOnlyFolderKeepsTheFilesAndNothingIsCountedTwice) {
  const HourKey h1 = Key(2004, 2, 1, 1), h2 = Key(2004, 2, 1, 2), h3 = Key(2004, 2, 1, 3);
  Live(0).shared->hour_counter.Store({10, 20});
  base::SaveFailures failed;
  ASSERT_EQ(Save(h1, failed), 0);
  ASSERT_EQ(Read("LAN"), (Records{{h1, {10, 20}}}));
  const std::vector<uint8_t> flt_before = Bytes("LAN.flt");

  volume_->SetReadOnly(true);
  Live(0).shared->hour_counter.AddUpload(1);
  base::SaveFailures refused;
  EXPECT_EQ(Save(h2, refused), 2);
  EXPECT_EQ(refused.first_reason, FileFailure::kReadOnly);
  EXPECT_EQ(refused.first_path, dir_.Child("LAN.sts"));
  EXPECT_EQ(Read("LAN"), (Records{{h1, {10, 20}}}));
  EXPECT_EQ(Bytes("LAN.flt"), flt_before);
  Live(0).shared->hour_counter.AddDownload(2);

  volume_->SetReadOnly(false);
  base::SaveFailures none;
  EXPECT_EQ(Save(h3, none), 0);
  EXPECT_FALSE(none.Any());
  EXPECT_EQ(Read("LAN"), (Records{{h1, {11, 20}}, {h2, {0, 2}}, {h3, {0, 0}}}));
  EXPECT_EQ(Live(0).period_totals[statistics::kTotalSlot], (TrafficCounter{11, 22}));
  EXPECT_NE(Bytes("LAN.flt"), flt_before);
}
#endif

// Told once per run of failures: the first failed save, then nothing until one
// succeeds, then the next failure again.
TEST(SaveWarning, TellsTheFirstFailureUntilASaveSucceeds) {
  base::SaveFailures ok;
  base::SaveFailures failed;
  failed.count = 1;
  app::SaveWarning warning;
  const struct {
    const base::SaveFailures& outcome;
    bool told;
  } saves[] = {{ok, false}, {failed, true}, {failed, false}, {failed, false},
               {ok, false}, {ok, false},    {failed, true},  {failed, false}};
  int step = 0;
  for (const auto& save : saves) EXPECT_EQ(warning.ShouldTell(save.outcome), save.told) << step++;
}

TEST(SaveWarning, MessageNamesTheFolderAndTheReason) {
  base::StringTable strings;
  ASSERT_EQ(strings.RegisterTables(base::kLanguageEnglish, app::ProgramTextTable(), nullptr), 0);
  const char* tail = "It keeps counting and will save everything as soon as it can.";
  const struct {
    FileFailure reason;
    const char* words;
  } cases[] = {{FileFailure::kDiskFull, "the disk is full"},
               {FileFailure::kReadOnly, "the folder is read-only"},
               {FileFailure::kAccessDenied, "access to the folder is denied"},
               {FileFailure::kOther, "the files cannot be written"},
               {FileFailure::kNone, "the files cannot be written"}};
  for (const auto& c : cases) {
    base::SaveFailures failed;
    failed.count = 1;
    failed.first_path = "C:\\ProgramData\\Flowtab\\100% user\\LAN.sts";
    failed.first_reason = c.reason;
    EXPECT_EQ(app::SaveFailedMessage(strings, failed),
              std::string("Flowtab cannot save its statistics and settings in "
                          "C:\\ProgramData\\Flowtab\\100% user: ") +
                  c.words + ".\n" + tail);
  }
}

}  // namespace
