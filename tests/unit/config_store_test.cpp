#include "app/config_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "alerts/alert_list.h"
#include "alerts/notification_record.h"
#include "alerts/smtp_password.h"
#include "app/options_record.h"
#include "app/program_texts.h"
#include "app/refused_files.h"
#include "app/save_warning.h"
#include "base/crc32.h"
#include "base/local_time.h"
#include "capture/interface_list.h"
#include "filters/filter_matching.h"
#include "filters/filter_record.h"
#include "framework/settings_store.h"
#include "graphs/graph_list.h"
#include "statistics/statistics_file.h"
#include "temp_directory.h"

namespace {

class ConfigStore : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    framework::Settings().SetDirectories(dir_.Path(), dir_.Path());
  }
  void TearDown() override {
    Reset();
    framework::Settings().SetDirectories("", "");
    base::TimeSnapshot() = kept_time_;
  }
  static void Reset() {
    filters::ResetFilterEngine();
    statistics::ResetStatisticsKeys();
    graphs::GraphList().Clear();
    alerts::AlertList().Clear();
    alerts::NotificationList().Clear();
    capture::Interfaces().Clear();
    app::ProgramOptions() = app::Options();
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Native("")))
      names.insert(entry.path().filename().string());
    return names;
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir_.Native(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> Bytes(const std::string& name) const {
    std::ifstream in(dir_.Native(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<uint8_t> HourRecords(const std::vector<statistics::HourRecord>& records) {
    std::vector<uint8_t> bytes(records.size() * statistics::kHourRecordBytes);
    for (size_t i = 0; i < records.size(); ++i)
      statistics::EncodeHourRecord(records[i], bytes.data() + i * statistics::kHourRecordBytes);
    return bytes;
  }
  std::vector<uint8_t> FilterImage(const std::string& name) {
    filters::Filter filter = filters::NewFilterTemplate(name);
    std::vector<uint8_t> image(filters::kFilterRecordBytes);
    filters::EncodeFilter(filter, image.data());
    return image;
  }
  static std::vector<std::string> LiveNames() {
    std::vector<std::string> names;
    for (const filters::Filter& f : filters::LiveFilters()) names.push_back(f.config.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::TempDirectory dir_;
  base::LocalTimeSnapshot kept_time_ = base::TimeSnapshot();
};

TEST_F(ConfigStore, FirstStartWritesDefaultsAndMonitorsEveryInterface) {
  capture::Interface first, second;
  std::strcpy(first.name, "\\Device\\NPF_{A}");
  std::strcpy(second.name, "\\Device\\NPF_{B}");
  capture::Interfaces().Append(first);
  capture::Interfaces().Append(second);

  EXPECT_FALSE(app::LoadAll());
  EXPECT_EQ(Files(), (std::set<std::string>{"LAN.flt", "Internet.flt", "LAN.gph", "Internet.gph",
                                            "Alert Sound.ntf"}));
  EXPECT_EQ(LiveNames(), (std::vector<std::string>{"Internet", "LAN"}));
  EXPECT_EQ(graphs::GraphList().Count(), 2);
  EXPECT_EQ(alerts::NotificationList().Count(), 1);
  const app::Options& options = app::ProgramOptions();
  ASSERT_EQ(options.monitored_count, 2);
  EXPECT_EQ(options.monitored_ids[0], base::Crc32("\\Device\\NPF_{A}"));
  EXPECT_EQ(options.monitored_ids[1], base::Crc32("\\Device\\NPF_{B}"));
  EXPECT_EQ(options.monitored_modes[0], app::kOnlyLocalTraffic);
  EXPECT_EQ(options.monitored_modes[1], app::kOnlyLocalTraffic);

  app::SaveAll();
  EXPECT_TRUE(Files().count("Options.dcf"));
  Reset();
  EXPECT_TRUE(app::LoadAll());  // the Options exist now
  EXPECT_EQ(app::ProgramOptions().monitored_count, 2);
}

TEST_F(ConfigStore, SaveRemovesStaleFilesWithTheirStatistics) {
  WriteFile("LAN.flt", FilterImage("LAN"));
  WriteFile("LAN2.flt", FilterImage("LAN2"));
  WriteFile("LAN.sts", {1, 2, 3});
  WriteFile("LAN2.sts", {1, 2, 3});
  WriteFile("lan3.FLT", FilterImage("LAN3"));  // another case: the same name
  app::LoadAll();
  ASSERT_EQ(LiveNames(), (std::vector<std::string>{"LAN", "LAN2", "LAN3"}));

  auto& live = filters::LiveFilters();
  for (int i = 0; i < live.Count(); ++i)
    if (live[i].config.name == "LAN") live.Remove(i);
  app::SaveAll();
  std::set<std::string> files = Files();
  EXPECT_FALSE(files.count("LAN.flt"));
  EXPECT_FALSE(files.count("LAN.sts"));
  EXPECT_TRUE(files.count("LAN2.flt"));
  EXPECT_TRUE(files.count("LAN2.sts"));
  EXPECT_TRUE(files.count("lan3.FLT"));  // kept: names compare without regard to case
}

TEST_F(ConfigStore, RecordsLoadUnderTheirOwnNames) {
  WriteFile("Old name.flt", FilterImage("Inside"));
  app::LoadAll();
  ASSERT_EQ(LiveNames(), (std::vector<std::string>{"Inside"}));
  app::SaveAll();
  std::set<std::string> files = Files();
  EXPECT_FALSE(files.count("Old name.flt"));
  EXPECT_TRUE(files.count("Inside.flt"));
}

TEST_F(ConfigStore, ShortAndUnsafeFiles) {
  // Every "flt" file unreadable: no defaults, and no Filter at all.
  WriteFile("Broken.flt", std::vector<uint8_t>(100, 0));
  // A short notification is skipped; the kind has a file, so no default either.
  WriteFile("Short.ntf", std::vector<uint8_t>(2000, 0));
  // A record whose inside name points outside the base directory.
  WriteFile("Escape.flt", FilterImage("..\\..\\outside"));
  app::LoadAll();
  EXPECT_EQ(LiveNames(), (std::vector<std::string>{"Escape"}));
  EXPECT_EQ(alerts::NotificationList().Count(), 0);
  app::SaveAll();
  EXPECT_TRUE(Files().count("Escape.flt"));
  EXPECT_FALSE(std::filesystem::exists(dir_.Native("../../outside.flt")));
  EXPECT_FALSE(std::filesystem::exists(dir_.Native("../outside.flt")));
}

// Files whose names are devices' are never opened (COM1.flt would open the serial
// port and hang the start); every refusal is kept with its reason for the
// start's message. Where the names are no devices they are plain files here,
// which would load; Windows cannot make them.
TEST_F(ConfigStore, RefusedFilesAreNotOpenedAndKeptWithTheirReasons) {
  using app::Refusal;
  std::set<std::pair<std::string, Refusal>> expected = {{"Short.alt", Refusal::kWrongSize},
                                                        {"Cut.flt", Refusal::kWrongSize},
                                                        {"LAN.sts", Refusal::kFolder},
                                                        {"COM2", Refusal::kDeviceLog}};
  WriteFile("LAN.flt", FilterImage("LAN"));
#ifndef _WIN32
  WriteFile("COM1.flt", FilterImage("Serial"));
  WriteFile("aux.gph", std::vector<uint8_t>(graphs::kGraphRecordBytes, 0));
  WriteFile("CONIN$.ntf", std::vector<uint8_t>(alerts::kNotificationRecordBytes, 0));
  expected.insert({{"COM1.flt", Refusal::kDeviceName},
                   {"aux.gph", Refusal::kDeviceName},
                   {"CONIN$.ntf", Refusal::kDeviceName}});
#endif
  WriteFile("Short.alt", std::vector<uint8_t>(100, 0));
  WriteFile("Cut.flt", std::vector<uint8_t>(9000, 0));
  std::filesystem::create_directory(dir_.Native("LAN.sts"));
  app::ProgramOptions().details_log_file = "COM2";
  std::vector<uint8_t> options(app::kOptionsRecordBytes);
  app::EncodeOptions(app::ProgramOptions(), options.data());
  WriteFile("Options.dcf", options);

  app::LoadAll();
  EXPECT_EQ(LiveNames(), (std::vector<std::string>{"LAN"}));
  EXPECT_EQ(app::ProgramOptions().details_log_file, "");
  std::set<std::pair<std::string, Refusal>> refused;
  for (const app::RefusedFile& file : app::RefusedFiles()) refused.insert({file.name, file.reason});
  EXPECT_EQ(refused, expected);

  // The folder in the statistics file's place fails the save as a folder.
  base::SaveFailures failed;
  statistics::SaveStatistics(filters::LiveFilters(), dir_.Path(), statistics::CurrentHourKey(),
                             &failed);
  ASSERT_TRUE(failed.Any());
  EXPECT_EQ(failed.first_path, dir_.Child("LAN.sts"));
  EXPECT_EQ(failed.first_reason, platform::FileFailure::kIsFolder);
  base::StringTable strings;
  ASSERT_EQ(strings.RegisterTables(base::kLanguageEnglish, app::ProgramTextTable(), nullptr), 0);
  EXPECT_NE(app::SaveFailedMessage(strings, failed).find(": LAN.sts is a folder, not a file."),
            std::string::npos)
      << app::SaveFailedMessage(strings, failed);
}

// The list is told at the first start that finds it, not at the next ones while it
// stays the same; a changed list is told again, and so is one that comes back.
TEST_F(ConfigStore, RefusedFilesAreToldOncePerList) {
  base::StringTable strings;
  ASSERT_EQ(strings.RegisterTables(base::kLanguageEnglish, app::ProgramTextTable(), nullptr), 0);
  auto start = [&] {
    Reset();
    app::LoadAll();
    return app::TakeRefusedFilesMessage(strings, "C:\\Data");
  };
  WriteFile("LAN.flt", FilterImage("LAN"));
  EXPECT_EQ(start(), "");
  EXPECT_FALSE(Files().count("Refused.dcf"));  // nothing to tell, nothing written

  WriteFile("Short.flt", std::vector<uint8_t>(10, 0));
  WriteFile("Short.gph", std::vector<uint8_t>(10, 0));
  EXPECT_EQ(start(),
            "Flowtab did not load these files of C:\\Data:\n"
            "Short.flt: its size is not a record's\n"
            "Short.gph: its size is not a record's\n\n"
            "They are left as they are; move or rename them to have them loaded.");
  EXPECT_EQ(start(), "");
  WriteFile("Short.alt", std::vector<uint8_t>(10, 0));
  EXPECT_NE(start().find("Short.alt: its size is not a record's"), std::string::npos);
  for (const char* name : {"Short.flt", "Short.gph", "Short.alt"})
    std::filesystem::remove(dir_.Native(name));
  EXPECT_EQ(start(), "");
  WriteFile("Short.flt", std::vector<uint8_t>(10, 0));
  EXPECT_NE(start().find("Short.flt"), std::string::npos);
}

// A notification file from an older version holds its password in clear: loading
// protects it in memory without writing, and the next save leaves no clear text.
TEST_F(ConfigStore, ClearPasswordFromAnOlderFileIsWrittenBackProtected) {
  const std::string password = "Older-Clear-Pw-42";
  alerts::Notification older;
  older.name = "Mail";
  older.send_email = true;
  older.smtp_authentication = true;
  std::memcpy(older.smtp_password_field.data(), password.data(), password.size());
  std::vector<uint8_t> image(alerts::kNotificationRecordBytes);
  alerts::EncodeNotification(older, image.data());
  WriteFile("Mail.ntf", image);
  auto holds_clear = [&](const std::vector<uint8_t>& bytes) {
    return std::search(bytes.begin(), bytes.end(), password.begin(), password.end()) != bytes.end();
  };

  app::LoadAll();
  ASSERT_EQ(alerts::NotificationList().Count(), 1);
  EXPECT_FALSE(alerts::HoldsClearPassword(alerts::NotificationList()[0]));
  EXPECT_EQ(alerts::SmtpPasswordOf(alerts::NotificationList()[0]), password);
  EXPECT_EQ(Bytes("Mail.ntf"), image);  // the load itself wrote nothing

  app::SaveAll();
  std::vector<uint8_t> saved = Bytes("Mail.ntf");
  ASSERT_EQ(saved.size(), image.size());
  EXPECT_FALSE(holds_clear(saved));

  Reset();
  app::LoadAll();
  ASSERT_EQ(alerts::NotificationList().Count(), 1);
  EXPECT_EQ(alerts::SmtpPasswordOf(alerts::NotificationList()[0]), password);
  EXPECT_TRUE(alerts::NotificationList()[0].smtp_authentication);

  // One too long to protect within the field is dropped rather than kept in clear.
  const std::string too_long(250, 'p');
  older.smtp_password_field.fill(0);
  std::memcpy(older.smtp_password_field.data(), too_long.data(), too_long.size());
  alerts::EncodeNotification(older, image.data());
  WriteFile("Mail.ntf", image);
  Reset();
  app::LoadAll();
  ASSERT_EQ(alerts::NotificationList().Count(), 1);
  EXPECT_EQ(alerts::SmtpPasswordOf(alerts::NotificationList()[0]), "");
  app::SaveAll();
  saved = Bytes("Mail.ntf");
  EXPECT_EQ(std::search(saved.begin(), saved.end(), too_long.begin(), too_long.end()), saved.end());
}

#ifndef _WIN32
// Files of another account are made here with chown; the Windows side of the same
// rule (owners and rights of files) is not kept by Wine.
// A notification in a file of another account (a user who could write the shared
// folder) is loaded but marked, and never written back as it is: a rewrite would
// make the file this user's and its program trusted at the next start. Changed
// here, it is written and is this user's from then on. Our own files are written
// so that nobody else can change them.
TEST_F(ConfigStore, AnotherAccountsNotificationIsNotMadeOursBySaving) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
  alerts::Notification planted;
  planted.name = "Planted";
  planted.run_program = true;
  planted.program_path = "C:\\Users\\Public\\evil.exe";
  std::vector<uint8_t> image(alerts::kNotificationRecordBytes);
  alerts::EncodeNotification(planted, image.data());
  WriteFile("Planted.ntf", image);
  constexpr uid_t kOtherUser = 4242;
  ASSERT_EQ(::chown(dir_.Native("Planted.ntf").c_str(), kOtherUser, kOtherUser), 0);
  auto owner = [&](const std::string& name) {
    struct stat info {};
    return ::stat(dir_.Native(name).c_str(), &info) == 0 ? info.st_uid : uid_t(-1);
  };

  app::LoadAll();
  auto find = [](const std::string& name) -> alerts::Notification* {
    for (alerts::Notification& n : alerts::NotificationList())
      if (n.name == name) return &n;
    return nullptr;
  };
  ASSERT_NE(find("Planted"), nullptr);
  EXPECT_TRUE(find("Planted")->untrusted);
  alerts::Notification mine = planted;
  mine.name = "Mine";
  std::vector<uint8_t> mine_image(alerts::kNotificationRecordBytes);
  alerts::EncodeNotification(mine, mine_image.data());
  WriteFile("Mine.ntf", mine_image);
  Reset();
  app::LoadAll();
  ASSERT_NE(find("Mine"), nullptr);
  EXPECT_FALSE(find("Mine")->untrusted);
  ASSERT_NE(find("Planted"), nullptr);

  app::SaveAll();
  EXPECT_EQ(owner("Planted.ntf"), kOtherUser);
  EXPECT_EQ(Bytes("Planted.ntf"), image);
  EXPECT_TRUE(find("Planted")->untrusted);
  Reset();
  app::LoadAll();
  ASSERT_NE(find("Planted"), nullptr);
  EXPECT_TRUE(find("Planted")->untrusted) << "trusted after a save";

  // Changed by this user: written, theirs.
  find("Planted")->program_path = "C:\\Tools\\mine.exe";
  app::SaveAll();
  EXPECT_EQ(owner("Planted.ntf"), ::geteuid());
  EXPECT_FALSE(find("Planted")->untrusted);
  struct stat info {};
  ASSERT_EQ(::stat(dir_.Native("Planted.ntf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0022, 0u) << "others may change it";
}
#endif

// A file that could not be loaded (held open by another program, cut short) holds
// a record the user never saw: saving leaves it and a Filter's statistics alone,
// and so it does with a file that turned up after the start. A record the user
// removed still takes its files with it.
TEST_F(ConfigStore, SaveRemovesOnlyTheFilesOfRemovedRecords) {
  const std::vector<uint8_t> history = HourRecords({{0x04010100u, {1, 2}}});
  WriteFile("LAN.flt", FilterImage("LAN"));
  WriteFile("Gone.flt", FilterImage("Gone"));
  WriteFile("Gone.sts", history);
  WriteFile("Short.flt", std::vector<uint8_t>(100, 7));
  WriteFile("Short.sts", history);
  WriteFile("Short.gph", std::vector<uint8_t>(10, 7));
  app::LoadAll();
  ASSERT_EQ(LiveNames(), (std::vector<std::string>{"Gone", "LAN"}));
  WriteFile("Later.flt", FilterImage("Later"));

  auto& live = filters::LiveFilters();
  for (int i = 0; i < live.Count(); ++i)
    if (live[i].config.name == "Gone") live.Remove(i);
  app::SaveAll();
  app::SaveAll();
  std::set<std::string> files = Files();
  EXPECT_FALSE(files.count("Gone.flt"));
  EXPECT_FALSE(files.count("Gone.sts"));
  EXPECT_EQ(Bytes("Short.flt"), std::vector<uint8_t>(100, 7));
  EXPECT_EQ(Bytes("Short.sts"), history);
  EXPECT_EQ(Bytes("Short.gph"), std::vector<uint8_t>(10, 7));
  EXPECT_EQ(Bytes("Later.flt"), FilterImage("Later"));
  EXPECT_TRUE(files.count("LAN.flt"));
}

// A renamed record whose new file cannot be written keeps its old file, the only
// copy on disk, until a later save writes the new one.
TEST_F(ConfigStore, RenamedRecordKeepsItsOldFileUntilTheNewOneIsWritten) {
  WriteFile("LAN.flt", FilterImage("LAN"));
  app::LoadAll();
  ASSERT_EQ(LiveNames(), (std::vector<std::string>{"LAN"}));
  filters::LiveFilters()[0].config.name = "Home";
  std::filesystem::create_directory(dir_.Native("Home.flt"));  // cannot be replaced
  std::ofstream(dir_.Native("Home.flt/inside")) << "x";
  app::SaveAll();
  EXPECT_EQ(Bytes("LAN.flt"), FilterImage("LAN"));

  std::filesystem::remove_all(dir_.Native("Home.flt"));
  app::SaveAll();
  std::set<std::string> files = Files();
  EXPECT_TRUE(files.count("Home.flt"));
  EXPECT_FALSE(files.count("LAN.flt"));
}

// Started at 10:59 with a stored 10:00 record, the Filter's hour counter holds that
// record; the first save at 11:00 closes 10:00 with what came since, and 11:00
// starts from zero instead of taking 10:00's counts a second time.
TEST_F(ConfigStore, StartLateInAnHourClosesTheLoadedHour) {
  const statistics::HourKey h10 = statistics::MakeHourKey(4, 1, 1, 10);
  const statistics::HourKey h11 = statistics::MakeHourKey(4, 1, 1, 11);
  WriteFile("LAN.flt", FilterImage("LAN"));
  WriteFile("LAN.sts", HourRecords({{h10, {100, 200}}}));
  base::TimeSnapshot() = {4, 1, 1, 4, 10, 59};  // 1 January 2004, 10:59
  app::LoadAll();
  auto& live = filters::LiveFilters();
  ASSERT_EQ(LiveNames(), (std::vector<std::string>{"LAN"}));
  EXPECT_EQ(live[0].HourCounter(), (base::TrafficCounter{100, 200}));

  live[0].shared->hour_counter.AddUpload(5);  // the last seconds of 10:00
  EXPECT_EQ(statistics::SaveStatistics(live, dir_.Path(), h11), 0);
  live[0].shared->hour_counter.AddDownload(7);
  EXPECT_EQ(statistics::SaveStatistics(live, dir_.Path(), h11), 0);
  EXPECT_EQ(Bytes("LAN.sts"), HourRecords({{h10, {105, 200}}, {h11, {0, 7}}}));
  EXPECT_EQ(live[0].period_totals[statistics::kTotalSlot], (base::TrafficCounter{105, 200}));
}

// The folder lists the record files by name, so the Filters came back in
// alphabetical order; the order the user made is kept beside them.
TEST_F(ConfigStore, EachKindComesBackInTheOrderItWasSavedIn) {
  for (const char* name : {"Web", "LAN", "Backup"}) {
    filters::Filter filter = filters::NewFilterTemplate(name);
    filters::LiveFilters().Append(filter);
  }
  for (const char* name : {"Zeta", "Alpha"}) {
    alerts::Alert alert;
    alert.config.name = name;
    alerts::AlertList().Append(alert);
  }
  app::SaveAll();
  EXPECT_EQ(Bytes("flt.order"),
            (std::vector<uint8_t>{'W', 'e', 'b', '\r', '\n', 'L', 'A', 'N', '\r', '\n', 'B', 'a',
                                  'c', 'k', 'u', 'p', '\r', '\n'}));
  Reset();
  // A Filter file copied in from elsewhere follows the kept ones.
  WriteFile("Added.flt", FilterImage("Added"));
  app::LoadAll();
  std::vector<std::string> names;
  for (const filters::Filter& f : filters::LiveFilters()) names.push_back(f.config.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Web", "LAN", "Backup", "Added"}));
  ASSERT_EQ(alerts::AlertList().Count(), 2);
  EXPECT_EQ(alerts::AlertList()[0].config.name, "Zeta");
  // The order changes with the list, and a save with nothing changed leaves it.
  filters::LiveFilters().Remove(0);
  app::SaveAll();
  Reset();
  app::LoadAll();
  names.clear();
  for (const filters::Filter& f : filters::LiveFilters()) names.push_back(f.config.name);
  EXPECT_EQ(names, (std::vector<std::string>{"LAN", "Backup", "Added"}));
}

// A rename moves the record's files to the new name, the statistics with the
// Filter, so its history follows it and nothing is left under the old name.
TEST_F(ConfigStore, ARenamedRecordTakesItsFilesAndHistoryWithIt) {
  WriteFile("LAN.flt", FilterImage("LAN"));
  WriteFile("Web.flt", FilterImage("Web"));
  const statistics::HourKey hour = statistics::MakeHourKey(6, 1, 2, 10);
  const std::vector<uint8_t> history = HourRecords({{hour, {5, 6}}});
  WriteFile("LAN.sts", history);
  alerts::Notification sound;
  sound.name = "Ring";
  std::vector<uint8_t> image(alerts::kNotificationRecordBytes);
  alerts::EncodeNotification(sound, image.data());
  WriteFile("Ring.ntf", image);
  app::LoadAll();
  auto& live = filters::LiveFilters();
  ASSERT_EQ(live.Count(), 2);
  for (filters::Filter& filter : live)
    if (filter.config.name == "LAN") filter.config.name = "Home";
  alerts::NotificationList()[0].name = "Bell";
  app::SaveAll();
  std::set<std::string> files = Files();
  EXPECT_FALSE(files.count("LAN.flt"));
  EXPECT_FALSE(files.count("LAN.sts"));
  EXPECT_FALSE(files.count("Ring.ntf"));
  EXPECT_FALSE(files.count("Renames.journal"));
  EXPECT_TRUE(files.count("Bell.ntf"));
  EXPECT_EQ(Bytes("Home.sts"), history);
  const std::vector<uint8_t> record = Bytes("Home.flt");
  ASSERT_EQ(record.size(), static_cast<size_t>(filters::kFilterRecordBytes));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "Home");
  Reset();
  app::LoadAll();
  EXPECT_EQ(LiveNames(), (std::vector<std::string>{"Home", "Web"}));
  ASSERT_EQ(alerts::NotificationList().Count(), 1);
  EXPECT_EQ(alerts::NotificationList()[0].name, "Bell");
}

// A move that cannot be made (a folder stands where the statistics go) removes
// nothing: the old statistics stay, and the next save moves them.
TEST_F(ConfigStore, ARenameThatCannotMoveItsStatisticsLosesNothingAndIsTriedAgain) {
  WriteFile("LAN.flt", FilterImage("LAN"));
  const statistics::HourKey hour = statistics::MakeHourKey(6, 1, 2, 10);
  const std::vector<uint8_t> history = HourRecords({{hour, {5, 6}}});
  WriteFile("LAN.sts", history);
  app::LoadAll();
  filters::LiveFilters()[0].config.name = "Home";
  std::filesystem::create_directory(dir_.Native("Home.sts"));
  std::ofstream(dir_.Native("Home.sts/inside")) << "x";
  app::SaveAll();
  EXPECT_EQ(Bytes("LAN.sts"), history);
  EXPECT_TRUE(Files().count("Renames.journal"));

  std::filesystem::remove_all(dir_.Native("Home.sts"));
  app::SaveAll();
  EXPECT_EQ(Bytes("Home.sts"), history);
  const std::set<std::string> files = Files();
  EXPECT_FALSE(files.count("LAN.sts"));
  EXPECT_FALSE(files.count("LAN.flt"));
  EXPECT_FALSE(files.count("Renames.journal"));
}

// Two names swapped in one save go through a free name, so neither history lands
// on the other.
TEST_F(ConfigStore, SwappedNamesKeepEachRecordsOwnHistory) {
  WriteFile("A.flt", FilterImage("A"));
  WriteFile("B.flt", FilterImage("B"));
  const statistics::HourKey hour = statistics::MakeHourKey(6, 1, 2, 10);
  const std::vector<uint8_t> a = HourRecords({{hour, {1, 1}}});
  const std::vector<uint8_t> b = HourRecords({{hour, {2, 2}}});
  WriteFile("A.sts", a);
  WriteFile("B.sts", b);
  app::LoadAll();
  for (filters::Filter& filter : filters::LiveFilters())
    filter.config.name = filter.config.name == "A" ? "B" : "A";
  app::SaveAll();
  EXPECT_EQ(Bytes("B.sts"), a);
  EXPECT_EQ(Bytes("A.sts"), b);
  EXPECT_EQ(Files(), (std::set<std::string>{"A.flt", "A.sts", "B.flt", "B.sts", "flt.order",
                                            "Options.dcf", "LAN.gph", "Internet.gph",
                                            "Alert Sound.ntf", "gph.order", "ntf.order"}));
}

// A run killed in the middle of a rename left the journal and some of its moves
// undone; the next start finishes them: one Filter, under the new name, with its
// history, whichever move the kill came before.
TEST_F(ConfigStore, AStartFinishesARenameThatAKillInterrupted) {
  const statistics::HourKey hour = statistics::MakeHourKey(6, 1, 2, 10);
  const std::vector<uint8_t> history = HourRecords({{hour, {5, 6}}});
  const std::string journal = "flt\tLAN\tHome\r\n";
  enum Moved { kNothing, kRecordFile, kBoth };
  for (Moved moved : {kNothing, kRecordFile, kBoth}) {
    Reset();
    for (const std::string& name : Files()) std::filesystem::remove(dir_.Native(name));
    // The record file keeps the old name inside until the save rewrites it.
    WriteFile(moved == kNothing ? "LAN.flt" : "Home.flt", FilterImage("LAN"));
    WriteFile(moved == kBoth ? "Home.sts" : "LAN.sts", history);
    WriteFile("Renames.journal", std::vector<uint8_t>(journal.begin(), journal.end()));
    app::LoadAll();
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"Home"})) << moved;
    EXPECT_EQ(filters::LiveFilters()[0].period_totals[statistics::kTotalSlot],
              (base::TrafficCounter{5, 6}))
        << moved;
    const std::set<std::string> files = Files();
    EXPECT_FALSE(files.count("LAN.flt")) << moved;
    EXPECT_FALSE(files.count("LAN.sts")) << moved;
    EXPECT_FALSE(files.count("Renames.journal")) << moved;
  }
}

// The journal is a file in the data folder: a line whose kind or names would
// reach outside it, or name no record kind, moves nothing, and the start still
// goes on and removes the journal.
TEST_F(ConfigStore, AJournalLineThatIsNotARenameOfARecordMovesNothing) {
  const std::vector<uint8_t> lan = FilterImage("LAN");
  const std::vector<uint8_t> kept = {1, 2, 3};
  for (const std::string line : {"sts\tKept\tGone", "flt\t..\\LAN\tHome", "flt\tLAN\t..\\Home",
                                 "flt\tLAN\tC:\\Home", "flt\tLAN"}) {
    Reset();
    for (const std::string& name : Files()) std::filesystem::remove(dir_.Native(name));
    WriteFile("LAN.flt", lan);
    WriteFile("Kept.sts", kept);
    const std::string journal = line + "\r\n";
    WriteFile("Renames.journal", std::vector<uint8_t>(journal.begin(), journal.end()));
    app::LoadAll();
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"LAN"})) << line;
    const std::set<std::string> files = Files();
    EXPECT_FALSE(files.count("Gone.sts") || files.count("Home.flt") ||
                 files.count("Renames.journal"))
        << line;
    EXPECT_EQ(Bytes("LAN.flt"), lan) << line;
    EXPECT_EQ(Bytes("Kept.sts"), kept) << line;
  }
}

}  // namespace
