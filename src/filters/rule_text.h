// What the Filters page and its rule editors show and read, without a window: the
// texts of rules in the include and exclude lists, and the readers that turn what
// the user typed into record values. Nothing here refuses input: a value that
// cannot be read takes its documented default.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "filters/filter_record.h"

namespace filters {

// The words of the rule lists and the Advanced port rule's layout.
struct RuleWords {
  std::string all = "ALL";
  std::string this_computer = "THIS";
  std::string to = "TO";
  std::string local = "LOCAL";
  std::string any = "ANY";
  std::string advanced_format = "S: %s, D: %s";  // two %s: source part, destination part
};

// The words from the program's string table; a text it lacks keeps the English one.
RuleWords RuleWordsFromStrings();

std::string AddressRuleText(const AddressRule& rule, const RuleWords& words);
std::string ProtocolRuleText(const ProtocolRule& rule, const RuleWords& words);
std::string PortRuleText(const PortRule& rule, const RuleWords& words);

// An "Active time" edit read as hours:minutes. A missing number is 0 (from) or 23
// and 59 (to, so "7" ends at 7:59). No range check: "25:70" gives 1570. Values
// beyond 16 bits wrap, as the record keeps 16.
uint16_t ReadActiveTime(const std::string& text, bool end_time);
// An "Active time" edit checked before it is read: hours 0 to 23, optionally a
// colon and minutes 0 to 59, blanks around them allowed; an empty edit is the
// day's start or end. Anything else (a sign, "25:70", letters) is refused. The minutes after
// midnight, or -1 when refused.
int CheckActiveTime(const std::string& text, bool end_time);
// "%02d:%02d" of minutes after midnight.
std::string FormatActiveTime(uint16_t minutes);

// The most characters a "This protocol:" or "This port" text keeps.
inline constexpr int kChoiceTextChars = 15;

// A "This protocol:" or "This port" combo box text: cut to 15 characters, with the
// number that starts at its first digit (0 when it has none). The number wraps at
// 2^32, so its value modulo 65536 is right for any length of digits.
struct NumberedChoice {
  std::string text;
  uint32_t number = 0;
};
NumberedChoice ReadNumberedChoice(const std::string& text);
// The same for a port: the number modulo 65536.
NumberedChoice ReadPortChoice(const std::string& text);

// A range edit: a whole decimal number between 1 and 65535; empty or unreadable
// gives 1, a number outside is clamped.
uint32_t ReadRangeNumber(const std::string& text);

// What the rule editors refuse before reading, so that what they store is what
// they show. A "This port" or "This protocol:" text whose number (the one at its
// first digit) is missing or above most.
bool ChoiceNumberFits(const std::string& text, uint32_t most);
// A range edit: a whole decimal number between 1 and 65535, blanks around it.
bool RangeNumberFits(const std::string& text);
// An IP range edit whose numbers are all 0 to 255 (numbers it lacks read as 0).
bool IpAddressFits(const std::string& text);

// Spaces, tabs, line breaks and double quotes taken out of text.
std::string RemoveBlanksAndQuotes(const std::string& text);

// An IP range edit: blanks and quotes removed, then four dot-separated decimal
// numbers, each modulo 256; numbers missing from the point where the text stops
// reading are 0.
std::array<uint8_t, 4> ReadIpAddress(const std::string& text);
std::string FormatIpAddress(const std::array<uint8_t, 4>& address);

// The host name or IP mask edit: its first 63 characters with blanks and quotes
// removed.
std::string CleanHostOrMaskText(const std::string& text);
// Whether a cleaned host name or IP mask text can stand in a rule: an IPv4 mask
// (digits, dots and '*', as it always could), an IPv6 address or prefix
// ("2001:db8::1", "2001:db8:aa::/48"), or a host name (letters, digits, '-' and
// '_' in dot-separated labels of at most 63 characters).
bool IsValidHostOrMaskText(const std::string& text);

// One MAC address edit: up to two hexadecimal digits after optional blanks. An
// empty field, or one that does not start with a hexadecimal digit, gives 0.
uint8_t ReadMacByte(const std::string& text);
// Whether a MAC address edit holds one byte and nothing else: one or two
// hexadecimal digits, blanks around them allowed. The editor refuses the others
// (an empty edit among them), since ReadMacByte would store 0 for them.
bool MacByteFits(const std::string& text);

// The name dialog's result: the first 259 characters, each character a file name
// cannot hold (\ / : * ? " < > | and control characters) turned into '_'. False
// (the dialog cancels) when nothing is left or the result still cannot name a file
// (".", "..", a device name such as "CON").
bool CleanFilterName(std::string& name);

// "New Filter 3": the base text, a space and the number.
std::string DefaultFilterName(const std::string& base_text, int number);

}  // namespace filters
