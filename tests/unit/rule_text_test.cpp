#include "filters/rule_text.h"

#include <gtest/gtest.h>

#include <string>

#include "app/program_texts.h"
#include "base/string_table.h"

namespace {

using namespace filters;
using Octets = std::array<uint8_t, 4>;

// Words unlike the English ones, so that a text taken from the wrong place shows.
RuleWords OtherWords() {
  RuleWords words;
  words.all = "alle";
  words.this_computer = "dieser";
  words.to = "bis";
  words.local = "lokal";
  words.any = "jeder";
  words.advanced_format = "Q=%s Z=%s";
  return words;
}

TEST(RuleText, AddressRules) {
  const RuleWords words = OtherWords();
  struct Case {
    AddressRule rule;
    const char* text;
  } cases[] = {
      {MakeAddressRule(kAddressAll), "alle"},
      {MakeAddressRule(kAddressThisComputer), "dieser"},
      {MakeAddressRule(kAddressLocalNetwork), "lokal"},
      {MakeRangeRule({10, 0, 0, 5}, {10, 0, 1, 255}), "10.0.0.5 bis 10.0.1.255"},
      {MakeHostOrMaskRule("192.168.*.*"), "192.168.*.*"},
      {MakeHostOrMaskRule("printer.example"), "printer.example"},
      {MakeMacRule({0x00, 0x1A, 0x2b, 0xC3, 0x04, 0xFF}), "00-1A-2B-C3-04-FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressRuleText(c.rule, words), c.text);
}

TEST(RuleText, ProtocolRules) {
  const RuleWords words = OtherWords();
  EXPECT_EQ(ProtocolRuleText(MakeProtocolRule(kProtocolAll), words), "alle");
  EXPECT_EQ(ProtocolRuleText(MakeProtocolRule(kProtocolThis, 6, 0, "TCP (6)"), words), "TCP (6)");
  EXPECT_EQ(ProtocolRuleText(MakeProtocolRule(kProtocolRange, 1, 17), words), "1 bis 17");
}

TEST(RuleText, SimpleAndAdvancedPortRules) {
  const RuleWords words = OtherWords();
  EXPECT_EQ(PortRuleText(MakeSimplePortRule(kPortAny), words), "alle");
  EXPECT_EQ(PortRuleText(MakeSimplePortRule(kPortThis, 80, 0, "HTTP (80)"), words), "HTTP (80)");
  EXPECT_EQ(PortRuleText(MakeSimplePortRule(kPortRange, 1024, 65535), words), "1024 bis 65535");

  // Advanced: each side by its own kind; a side of kind 0 reads "ANY", not "ALL".
  PortRule rule = MakeAdvancedPortRule(kPortRange, 1024, 2048, kPortAny, 0, 0);
  EXPECT_EQ(PortRuleText(rule, words), "Q=1024 bis 2048 Z=jeder");
  rule = MakeAdvancedPortRule(kPortThis, 53, 0, kPortRange, 6000, 6010);
  rule.source_text = "53";
  EXPECT_EQ(PortRuleText(rule, words), "Q=53 Z=6000 bis 6010");
  rule = MakeAdvancedPortRule(kPortAny, 0, 0, kPortThis, 443, 0);
  rule.destination_text = "HTTPS (443)";
  EXPECT_EQ(PortRuleText(rule, words), "Q=jeder Z=HTTPS (443)");
  // A port text holding a format never acts as one.
  rule.destination_text = "%s%n";
  EXPECT_EQ(PortRuleText(rule, words), "Q=jeder Z=%s%n");
}

TEST(RuleText, WordsComeFromTheStringTable) {
  base::Strings().RegisterTables(0, app::ProgramTextTable(), nullptr);
  const RuleWords words = RuleWordsFromStrings();
  EXPECT_EQ(words.all, "ALL");
  EXPECT_EQ(words.this_computer, "THIS");
  EXPECT_EQ(words.to, "TO");
  EXPECT_EQ(words.local, "LOCAL");
  EXPECT_EQ(words.any, "ANY");
  EXPECT_EQ(words.advanced_format, "S: %s, D: %s");
  PortRule rule = MakeAdvancedPortRule(kPortAny, 0, 0, kPortRange, 1, 9);
  EXPECT_EQ(PortRuleText(rule, words), "S: ANY, D: 1 TO 9");
}

TEST(RuleText, ActiveTimes) {
  struct Case {
    const char* text;
    bool end;
    uint16_t minutes;
  } cases[] = {
      {"08:30", false, 8 * 60 + 30},
      {"7", true, 7 * 60 + 59},  // a missing minute ends the hour
      {"7", false, 7 * 60},
      {"7:", true, 7 * 60 + 59},
      {"", false, 0},
      {"", true, 23 * 60 + 59},
      {"abc", true, 23 * 60 + 59},
      {":30", true, 23 * 60 + 59},  // no hour read, so no minutes either
      {"25:70", false, 1570},       // not range-checked
      {" 9: 5", false, 9 * 60 + 5},
      {"9 :05", false, 9 * 60},  // the colon must follow the hour directly
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadActiveTime(c.text, c.end), c.minutes) << '"' << c.text << '"' << c.end;
  EXPECT_EQ(FormatActiveTime(0), "00:00");
  EXPECT_EQ(FormatActiveTime(1439), "23:59");
  EXPECT_EQ(FormatActiveTime(7 * 60 + 5), "07:05");
}

// What the editors refuse before reading: out of range, reversed, or no number.
TEST(RuleText, TypedValuesOutsideTheirRangeAreRefused) {
  struct TimeCase {
    const char* text;
    bool end;
    int minutes;  // -1: refused
  } times[] = {
      {"08:30", false, 8 * 60 + 30},
      {"7", true, 7 * 60 + 59},
      {" 9 : 05 ", false, 9 * 60 + 5},
      {"", false, 0},
      {"", true, 23 * 60 + 59},
      {"23:59", true, 23 * 60 + 59},
      {"0:00", false, 0},
      {"25:70", false, -1},
      {"24", false, -1},
      {"12:60", true, -1},
      {"-1", false, -1},
      {"7:", true, -1},
      {"abc", false, -1},
      {"1:2:3", false, -1},
      {"123", false, -1},
  };
  for (const TimeCase& c : times)
    EXPECT_EQ(CheckActiveTime(c.text, c.end), c.minutes) << '"' << c.text << '"' << c.end;

  EXPECT_TRUE(ChoiceNumberFits("HTTPS (443)", 65535));
  EXPECT_TRUE(ChoiceNumberFits("65535", 65535));
  EXPECT_FALSE(ChoiceNumberFits("70000", 65535));
  EXPECT_FALSE(ChoiceNumberFits("", 255));
  EXPECT_FALSE(ChoiceNumberFits("no number", 255));
  EXPECT_TRUE(ChoiceNumberFits("TCP (6)", 255));
  EXPECT_FALSE(ChoiceNumberFits("256", 255));

  for (const char* text : {"1", "80", " 443 ", "65535"}) EXPECT_TRUE(RangeNumberFits(text)) << text;
  for (const char* text : {"0", "65536", "-5", "", "abc", "12x", "99999999999999999999"})
    EXPECT_FALSE(RangeNumberFits(text)) << text;

  for (const char* text : {"192.168.1.10", " 10 . 0 . 0 . 1", "10.1", "", "255.255.255.255"})
    EXPECT_TRUE(IpAddressFits(text)) << text;
  for (const char* text : {"300.1.1.1", "10.0.0.256", "10.-1.0.0"})
    EXPECT_FALSE(IpAddressFits(text)) << text;
}

TEST(RuleText, ProtocolAndPortChoices) {
  struct Case {
    const char* text;
    const char* stored_text;
    uint32_t protocol;
    uint32_t port;
  } cases[] = {
      {"8080", "8080", 8080, 8080},
      {"HTTPS (443)", "HTTPS (443)", 443, 443},
      {"TCP (6)", "TCP (6)", 6, 6},
      {"HTTP-ALT (8080)", "HTTP-ALT (8080)", 8080, 8080},
      {"no number", "no number", 0, 0},
      {"", "", 0, 0},
      {"70000", "70000", 70000, 70000 - 65536},  // ports wrap at 65536
      // Cut to 15 characters before the number is looked for.
      {"a very long name (99)", "a very long nam", 0, 0},
      {"x12345678901234567", "x12345678901234", 1942892530u, 12274},
  };
  for (const Case& c : cases) {
    NumberedChoice protocol = ReadNumberedChoice(c.text);
    EXPECT_EQ(protocol.text, c.stored_text) << c.text;
    EXPECT_EQ(protocol.number, c.protocol) << c.text;
    NumberedChoice port = ReadPortChoice(c.text);
    EXPECT_EQ(port.text, c.stored_text) << c.text;
    EXPECT_EQ(port.number, c.port) << c.text;
  }
}

TEST(RuleText, RangeNumbers) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"80", 80},
      {"1", 1},
      {"65535", 65535},
      {"0", 1},
      {"65536", 65535},
      {"-5", 1},
      {"", 1},
      {"abc", 1},
      {" 443", 443},
      {"12x", 12},
      {"99999999999999999999", 65535},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRangeNumber(c.text), c.value) << c.text;
}

TEST(RuleText, IpAddresses) {
  struct Case {
    const char* text;
    Octets address;
  } cases[] = {
      {"192.168.1.10", {192, 168, 1, 10}},
      {"  192.168.1.10  ", {192, 168, 1, 10}},
      {"\"10.0.0.1\"", {10, 0, 0, 1}},
      {"10 . 0 . 0 . 1\r\n", {10, 0, 0, 1}},
      {"\t172.16\t.5.6", {172, 16, 5, 6}},
      {"10.1", {10, 1, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"10.x.3.4", {10, 0, 0, 0}},  // reading stops where the text stops fitting
      {"300.256.-1.511", {44, 0, 255, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadIpAddress(c.text), c.address) << c.text;
  EXPECT_EQ(FormatIpAddress({10, 0, 200, 7}), "10.0.200.7");
}

TEST(RuleText, HostOrMaskTexts) {
  EXPECT_EQ(CleanHostOrMaskText(" \"192.168.*.*\"\r\n"), "192.168.*.*");
  EXPECT_EQ(CleanHostOrMaskText("my host\tname"), "myhostname");
  const std::string long_text(80, 'h');
  EXPECT_EQ(CleanHostOrMaskText(long_text), std::string(63, 'h'));
}

TEST(RuleText, ValidHostOrMaskTexts) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"192.168.*.*", true},
      {"10.1", true},
      {"", true},
      {"server.example.com", true},
      {"my-host_2", true},
      {"files.test.", true},
      {"2001:db8::1", true},
      {"2001:db8:aa::/48", true},
      {"fe80::1%3", true},
      {"::/0", true},
      {"2001:db8::g", false},
      {"2001:db8::/129", false},
      {"1::2::3", false},
      {"a..b", false},
      {".a", false},
      {"host/24", false},
      {"ho$t", false},
  };
  for (const Case& k : cases) EXPECT_EQ(IsValidHostOrMaskText(k.text), k.valid) << k.text;
  EXPECT_FALSE(IsValidHostOrMaskText(std::string(64, 'a')));  // a label over 63
  EXPECT_TRUE(IsValidHostOrMaskText(std::string(63, 'a') + "." + std::string(63, 'b')));
}

TEST(RuleText, MacBytes) {
  struct Case {
    const char* text;
    uint8_t value;
  } cases[] = {
      {"00", 0x00},  {"1a", 0x1A}, {"FF", 0xFF}, {"7", 0x07}, {" c3", 0xC3},
      {"ABC", 0xAB}, {"", 0},      {"zz", 0},    {"G1", 0},   {"-1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadMacByte(c.text), c.value) << c.text;
  for (const char* text : {"0", "0A", " ff ", "1b"}) EXPECT_TRUE(MacByteFits(text)) << text;
  for (const char* text : {"", " ", "ABC", "zz", "G1", "-1", "1 2"})
    EXPECT_FALSE(MacByteFits(text)) << text;
}

TEST(RuleText, FilterNames) {
  struct Case {
    std::string typed;
    bool accepted;
    std::string name;
  } cases[] = {
      {"Web", true, "Web"},
      {"a\\b/c:d*e?f\"g<h>i|j", true, "a_b_c_d_e_f_g_h_i_j"},
      {"tab\there", true, "tab_here"},
      {"", false, ""},
      {std::string(300, 'n'), true, std::string(259, 'n')},
      // Names no file can have are refused, not saved nowhere.
      {"CON", false, "CON"},
      {"..", false, ".."},
  };
  for (const Case& c : cases) {
    std::string name = c.typed;
    EXPECT_EQ(CleanFilterName(name), c.accepted) << c.typed;
    if (c.accepted) {
      EXPECT_EQ(name, c.name);
    }
  }
  EXPECT_EQ(DefaultFilterName("New Filter", 3), "New Filter 3");
}

}  // namespace
