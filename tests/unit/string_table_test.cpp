#include "base/string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/program_texts.h"
#include "base/framework_texts.h"

namespace {

using base::ControlTextRecord;
using base::kTableEndId;
using base::StringTable;
using base::TextRecord;

// A private copy of the program's table, so SetText in one test leaves the
// program's own table alone.
std::vector<TextRecord> CopyOfProgramTexts() {
  std::vector<TextRecord> copy;
  const TextRecord* table = app::ProgramTextTable();
  for (int i = 0;; ++i) {
    copy.push_back(table[i]);
    if (table[i].id == kTableEndId) return copy;
  }
}

std::string OrNull(const char* text) {
  return text ? std::string(text) : "<null>";
}

class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(strings_.RegisterTables(0, program_.data(), nullptr), 0); }

  std::vector<TextRecord> program_ = CopyOfProgramTexts();
  StringTable strings_;
};

struct Lookup {
  int language;
  int id;
  int sub;
  const char* expected;  // null: no text
};

TEST_F(StringTableTest, LookupsByIdAndSubIndex) {
  const Lookup cases[] = {
      {0, 0, 0, "Flowtab"},
      {0, 0xFFFF, 0, nullptr},
      {0, 0, 16, nullptr},
      {0, 0, 15, nullptr},  // empty last slot
      {0, 0, -1, nullptr},
      {0, -5, 0, nullptr},
      {0, 0x1F000, 0, nullptr},  // outside the id space, not truncated to 0xF000
      {0, 100, 2, "<None>"},
      {0, 100, 3, nullptr},  // unlisted sub-index
      {0, 101, 0, nullptr},  // unknown id between two records
      {0, 0xF001, 0, nullptr},
      {0, 61442, 2, "Displays additional items"},
      {0, 61442, 1, nullptr},
      {0, 61701, 0, ""},
      {0, 61748, 0, "Background"},
      {0, 61748, 2, "Sets the background color"},
      {0, 61763, 2, "Locks the size and position of the window"},
      {1, 61748, 0, "Hintergrund"},
      {1, 61748, 2, nullptr},  // no German description, and no fallback to English
      {1, 61760, 0, "Fixieren"},
      {1, 61762, 0,
       "Gr\xF6\xDF"
       "en"},
      {1, 61442, 2,
       "Zeigt zus\xE4"
       "tzliche Elemente"},
      {1, 61442, 3,
       "Zus\xE4"
       "tzliche Elemente"},
      {1, 3010, 0, "Are you sure you want to quit the program?"},  // English program text
      {1, 0, 0, "Flowtab"},
  };
  for (const Lookup& c : cases) {
    strings_.SetLanguage(c.language);
    EXPECT_EQ(OrNull(strings_.GetText(c.id, c.sub)), OrNull(c.expected))
        << "language " << c.language << " id " << c.id << " sub " << c.sub;
  }
}

TEST_F(StringTableTest, ProgramTextsAreExact) {
  struct Text {
    int id;
    int sub;
    const char* expected;
  };
  const Text cases[] = {
      {5004, 0,
       "This program needs version 4.71 of comctl32.dll or higher.\nAn older version was "
       "detected on your system. You must\nupdate this file before using this program. This DLL "
       "ships \nwith MS Internet Explorer 4.0 or higher, or you can get it\nfrom the Microsoft "
       "website."},
      {5007, 0,
       "Could not start the network driver!\nPlease restart your computer and if the problem "
       "persists, try reinstalling the program."},
      {260, 4, "DL 999,9 KB   UL: 999,9 KB"},
      {500, 1, "Alert:\t%s\r\nTime:\t%s\r\nData:\t%s\r\nFilters:\r\n"},
      {500, 7, "Email sent successfully!"},
      {500, 10, "The SMTP server offers no encryption, so the password was not sent."},
      {500, 12, "The SMTP server did not finish the email within 2 minutes."},
      {3000, 0, "Are you sure you want to reset the statistics of the seleted filter(s)?"},
      {3010, 0, "Are you sure you want to quit the program?"},
      {135, 11, "0%"},
      {250, 7, "tb"},
      {350, 0, "%s: %s:%d -> %s:%d : %d bytes, protocol: %d"},
      {61460, 0,
       "Could not display the manual \"%s\".\nPlease make sure that a viewer for this file type "
       "is installed on your system."},
  };
  for (const Text& c : cases)
    EXPECT_EQ(OrNull(strings_.GetText(c.id, c.sub)), c.expected) << c.id << "/" << c.sub;
  EXPECT_EQ(strings_.GetText(135, 12), nullptr);
  EXPECT_EQ(strings_.GetText(500, 14), nullptr);

  strings_.SetLanguage(1);
  EXPECT_STREQ(strings_.GetText(61460, 0),
               "Das Handbuch \"%s\" konnte nicht ge\xF6"
               "ffnet werden.\nBitte \xFC"
               "berpr\xFC"
               "fen Sie, ob ein Programm zur Betrachtung solcher Dateitypen auf Ihrem System "
               "installiert ist.");
}

// The strings of a file-dialog filter list, read up to the empty one that ends it.
std::vector<std::string> FilterList(const char* text) {
  std::vector<std::string> strings;
  for (; *text != '\0'; text += std::strlen(text) + 1) strings.push_back(text);
  return strings;
}

TEST_F(StringTableTest, FileFilterListsEndWithAnEmptyString) {
  using List = std::vector<std::string>;
  const List expected[] = {
      {"CSV files (*.csv)", "*.csv", "All files", "*.*"},
      {"Wave files (*.wav)", "*.wav"},
      {"All files", "*.*"},
      {"Text files (*.txt)", "*.txt", "All files", "*.*"},
  };
  for (int sub = 0; sub < 4; ++sub) {
    const char* text = strings_.GetText(390, sub);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(FilterList(text), expected[sub]) << "sub " << sub;
  }
  EXPECT_EQ(strings_.GetText(390, 4), nullptr);
}

TEST_F(StringTableTest, EveryRecordIsFoundInEveryTable) {
  for (int language = 0; language < 2; ++language) {
    strings_.SetLanguage(language);
    for (const TextRecord* r = base::FrameworkTextTable(language); r->id != kTableEndId; ++r)
      EXPECT_EQ(strings_.GetText(r->id, 0), r->texts[0]) << language << ":" << r->id;
    for (const TextRecord& r : program_) {
      if (r.id == kTableEndId) break;
      EXPECT_EQ(strings_.GetText(r.id, 0), r.texts[0]) << r.id;
    }
  }
  // Both languages carry the same framework ids.
  const TextRecord* english = base::FrameworkTextTable(0);
  const TextRecord* german = base::FrameworkTextTable(1);
  for (; english->id != kTableEndId; ++english, ++german) EXPECT_EQ(english->id, german->id);
  EXPECT_EQ(german->id, kTableEndId);
}

TEST_F(StringTableTest, ControlTextsOnlyInGermanFrameworkTable) {
  const struct {
    int control;
    const char* german;
  } cases[] = {{1, "OK"},    {2, "Abbrechen"}, {6, "Ja"},        {7, "Nein"},
               {9, "Hilfe"}, {3, nullptr},     {0xFFFF, nullptr}};
  for (const auto& c : cases) {
    strings_.SetLanguage(1);
    EXPECT_EQ(OrNull(strings_.GetControlText(c.control, true)), OrNull(c.german)) << c.control;
    EXPECT_EQ(strings_.GetControlText(c.control, false), nullptr) << c.control;
    strings_.SetLanguage(0);
    EXPECT_EQ(strings_.GetControlText(c.control, true), nullptr) << c.control;
  }
}

TEST(StringTable, LanguagesAndUnregisteredProgram) {
  StringTable strings;
  EXPECT_STREQ(strings.LanguageName(0), "English");
  EXPECT_STREQ(strings.LanguageName(1), "Deutsch");
  EXPECT_EQ(strings.LanguageName(2), nullptr);
  EXPECT_EQ(strings.LanguageName(-1), nullptr);

  for (int bad : {5, -1, 2}) {
    strings.SetLanguage(1);
    strings.SetLanguage(bad);
    EXPECT_EQ(strings.Language(), 0) << bad;
  }

  // Before the program registers its table only framework ids are served.
  EXPECT_EQ(strings.GetText(0, 0), nullptr);
  EXPECT_STREQ(strings.GetText(0xF003, 0), "Ag");

  std::vector<TextRecord> program = CopyOfProgramTexts();
  EXPECT_EQ(strings.RegisterTables(5, program.data(), nullptr), base::kErrorBadLanguage);
  EXPECT_EQ(strings.RegisterTables(-1, program.data(), nullptr), base::kErrorBadLanguage);
  EXPECT_EQ(strings.GetText(0, 0), nullptr);
  strings.SetLanguage(1);
  EXPECT_EQ(strings.GetText(0, 0), nullptr);
}

TEST_F(StringTableTest, RegisteredSlotKeepsItsTable) {
  TextRecord other[] = {{0, {"Other"}}, {kTableEndId, {}}};
  EXPECT_EQ(strings_.RegisterTables(0, other, nullptr), 0);
  EXPECT_STREQ(strings_.GetText(0, 0), "Flowtab");
}

TEST_F(StringTableTest, SetTextChangesOnlyProgramTextsOfCurrentLanguage) {
  static const char kChanged[] = "Changed";
  strings_.SetText(1050, 2, kChanged);
  EXPECT_STREQ(strings_.GetText(1050, 2), kChanged);
  EXPECT_STREQ(strings_.GetText(1050, 0), "Filters");

  strings_.SetText(61748, 0, kChanged);  // framework id
  strings_.SetText(101, 0, kChanged);    // not in the table
  strings_.SetText(0, 16, kChanged);
  strings_.SetText(0xFFFF, 0, kChanged);
  EXPECT_STREQ(strings_.GetText(61748, 0), "Background");
  EXPECT_EQ(strings_.GetText(101, 0), nullptr);
  EXPECT_STREQ(strings_.GetText(0, 0), "Flowtab");
  for (const TextRecord& r : program_) {
    if (r.id == 1050) continue;
    for (const char* text : r.texts) EXPECT_NE(text, kChanged) << r.id;
  }

  // German has no program table of its own: lookups fall back, changes do not.
  strings_.SetLanguage(1);
  strings_.SetText(3010, 0, kChanged);
  EXPECT_STREQ(strings_.GetText(3010, 0), "Are you sure you want to quit the program?");

  // A null table for German stands for the English one, so now it is changed.
  EXPECT_EQ(strings_.RegisterTables(1, nullptr, nullptr), 0);
  strings_.SetText(3010, 0, kChanged);
  EXPECT_STREQ(strings_.GetText(3010, 0), kChanged);
}

TEST(StringTable, LanguagesWithTablesOfDifferentLengths) {
  std::vector<TextRecord> english = CopyOfProgramTexts();
  TextRecord german[] = {{5004, {"Kurz"}}, {kTableEndId, {}}};
  StringTable strings;
  ASSERT_EQ(strings.RegisterTables(0, english.data(), nullptr), 0);
  ASSERT_EQ(strings.RegisterTables(1, german, nullptr), 0);

  strings.SetLanguage(1);
  EXPECT_STREQ(strings.GetText(5004, 0), "Kurz");
  EXPECT_EQ(strings.GetText(5007, 0), nullptr);  // the German table is used whole, not mixed
  strings.SetLanguage(0);
  const auto network_driver = std::find_if(english.begin(), english.end(),
                                           [](const TextRecord& r) { return r.id == 5007; });
  ASSERT_NE(network_driver, english.end());
  EXPECT_STREQ(strings.GetText(5007, 0), network_driver->texts[0]);
  EXPECT_STREQ(strings.GetText(0, 0), "Flowtab");
}

TEST(PrepareTable, CountsAndSortsShuffledTables) {
  EXPECT_EQ(base::PrepareTable(static_cast<TextRecord*>(nullptr)), 0);
  TextRecord empty[] = {{kTableEndId, {}}};
  EXPECT_EQ(base::PrepareTable(empty), 0);

  // Ids spread over the whole range, including both ends and the framework half.
  std::vector<uint16_t> ids = {0, 1, 2, 0xEFFF, 0xF000, 0xFFFE};
  for (uint16_t id = 7; id < 0xF000; id += 977) ids.push_back(id);
  std::vector<std::string> names;
  for (uint16_t id : ids) names.push_back("text " + std::to_string(id));

  std::vector<TextRecord> texts;
  std::vector<ControlTextRecord> controls;
  for (size_t i = 0; i < ids.size(); ++i) {
    texts.push_back({ids[i], {names[i].c_str()}});
    texts.back().texts[15] = names[i].c_str();
    controls.push_back({ids[i], names[i].c_str()});
  }
  std::mt19937 random(42);
  std::shuffle(texts.begin(), texts.end(), random);
  std::shuffle(controls.begin(), controls.end(), random);
  texts.push_back({kTableEndId, {}});
  controls.push_back({kTableEndId, nullptr});

  StringTable strings;
  ASSERT_EQ(strings.RegisterTables(0, texts.data(), controls.data()), 0);
  const int count = static_cast<int>(ids.size());
  EXPECT_EQ(base::PrepareTable(texts.data()), count);  // sorting again keeps the order
  EXPECT_EQ(texts.back().id, kTableEndId);
  EXPECT_EQ(controls.back().id, kTableEndId);
  for (int i = 1; i < count; ++i) {
    EXPECT_LT(texts[i - 1].id, texts[i].id);
    EXPECT_LT(controls[i - 1].id, controls[i].id);
  }

  for (size_t i = 0; i < ids.size(); ++i) {
    // Whole records move: the texts stay with their id.
    if (ids[i] < base::kFirstFrameworkTextId) {
      EXPECT_EQ(OrNull(strings.GetText(ids[i], 0)), names[i]);
      EXPECT_EQ(OrNull(strings.GetText(ids[i], 15)), names[i]);
    }
    EXPECT_EQ(OrNull(strings.GetControlText(ids[i], false)), names[i]);
  }
  EXPECT_EQ(strings.GetText(3, 0), nullptr);
  EXPECT_EQ(strings.GetControlText(3, false), nullptr);
}

TEST(StringTable, ProcessWideInstance) {
  EXPECT_EQ(&base::Strings(), &base::Strings());
  EXPECT_STREQ(base::Strings().GetText(0xF003, 0), "Ag");
}

}  // namespace
