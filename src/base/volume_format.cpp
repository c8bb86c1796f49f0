/*
 * Turns a byte count into text in up to three steps: FormatVolume settles the unit, GroupedInteger
 * or OneDecimal writes the digits, and AppendUnitName adds a name from the string table. The
 * arithmetic is all on integers, so large counts lose no precision to floating point. The overload
 * without a format argument reads the shared ProgramNumberFormat.
 */
#include "base/volume_format.h"

#include "base/string_table.h"

namespace base {
namespace {

constexpr int kUnitsTextId = 240;      // 0 Adaptive, 1 Bytes, 2 Bits
constexpr int kUnitNamesTextId = 250;  // 0-3 KB..TB, 4-7 kb..tb
constexpr int kBitNamesOffset = 4;

// The decimal digits of value, with the thousands separator every grouping
// digits from the right (none for a grouping of 0).
std::string GroupedInteger(uint64_t value, const platform::NumberFormat& format) {
  std::string digits = std::to_string(value);
  if (format.grouping <= 0 || format.thousands_separator.empty()) return digits;
  const size_t group = static_cast<size_t>(format.grouping);
  std::string text;
  text.reserve(digits.size() + digits.size() / group * format.thousands_separator.size());
  for (size_t i = 0; i < digits.size(); ++i) {
    size_t remaining = digits.size() - i;
    // Counting the digits still to come places the separators from the right: 1234567 in groups of
    // 3 gets one where 6 digits remain and one where 3 remain.
    if (i > 0 && remaining % group == 0) text += format.thousands_separator;
    text += digits[i];
  }
  return text;
}

// value / divisor with one decimal, rounded half up. Splitting off the quotient
// keeps every step within 64 bits: remainder * 10 < 10 * 2^40.
std::string OneDecimal(uint64_t value, uint64_t divisor, const platform::NumberFormat& format) {
  uint64_t quotient = value / divisor;
  uint64_t remainder = value % divisor;
  // The fraction can round up to 10 tenths and carry into the whole: 2047 / 1024 leaves 1 and
  // 1023, (10230 + 512) / 1024 is 10, so tenths is 20 and the digits are 2 and 0.
  uint64_t tenths = quotient * 10 + (remainder * 10 + divisor / 2) / divisor;
  uint64_t whole = tenths / 10;
  std::string text;
  // Without leading_zero, 512 bytes in KB starts at the decimal separator and shows only the 5.
  if (whole != 0 || format.leading_zero) text = GroupedInteger(whole, format);
  text += format.decimal_separator;
  text += static_cast<char>('0' + tenths % 10);
  return text;
}

void AppendUnitName(std::string& text, int id, int sub) {
  const char* name = base::Strings().GetText(id, sub);
  if (name == nullptr) return;
  text += ' ';
  text += name;
}

}  // namespace

platform::NumberFormat& ProgramNumberFormat() {
  static platform::NumberFormat format;
  return format;
}

void LoadProgramNumberFormat() {
  ProgramNumberFormat() = platform::UserNumberFormat();
}

std::string FormatVolume(uint64_t value, int unit, bool show_unit, bool bits,
                         const platform::NumberFormat& format) {
  if (unit < kUnitAdaptive || unit > kUnitTerabytes) unit = kUnitAdaptive;
  if (unit == kUnitAdaptive) {
    show_unit = true;
    // The unit is chosen before rounding, so 1048575 stays in KB and comes out as 1024 and 0
    // tenths.
    if (value >= (uint64_t{1} << 40))
      unit = kUnitTerabytes;
    else if (value >= (uint64_t{1} << 30))
      unit = kUnitGigabytes;
    else if (value >= (uint64_t{1} << 20))
      unit = kUnitMegabytes;
    else
      unit = kUnitKilobytes;
  }

  if (unit == kUnitBytes) {
    std::string text = GroupedInteger(value, format);
    if (show_unit) AppendUnitName(text, kUnitsTextId, bits ? 2 : 1);
    return text;
  }

  const int power = unit - kUnitBytes;  // 1 for KB up to 4 for TB
  std::string text = OneDecimal(value, uint64_t{1} << (10 * power), format);
  // For GB with bits set, power is 3 and the sub-index 3 - 1 + 4 = 6. bits selects only the name;
  // the number is the same.
  if (show_unit) AppendUnitName(text, kUnitNamesTextId, power - 1 + (bits ? kBitNamesOffset : 0));
  return text;
}

std::string FormatVolume(uint64_t value, int unit, bool show_unit, bool bits) {
  return FormatVolume(value, unit, show_unit, bits, ProgramNumberFormat());
}

}  // namespace base
