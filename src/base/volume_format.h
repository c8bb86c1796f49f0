// Byte counts as display text, for graphs, tray icons, statistics, the stopwatch
// and alert messages. Safe to call from any thread: the result is the caller's own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace base {

// The order of every "Units:" combo box.
enum VolumeUnit {
  kUnitAdaptive = 0,
  kUnitBytes = 1,
  kUnitKilobytes = 2,
  kUnitMegabytes = 3,
  kUnitGigabytes = 4,
  kUnitTerabytes = 5,
};

// The number format FormatVolume uses. Set once by the user-interface thread at
// start-up (LoadProgramNumberFormat), only read afterwards.
platform::NumberFormat& ProgramNumberFormat();
// Fills ProgramNumberFormat from the user's locale.
void LoadProgramNumberFormat();

// value in the chosen unit: Bytes as a grouped integer, KB to TB (powers of 1024)
// with one decimal rounded half up. Adaptive picks TB, GB, MB or else KB and
// always shows the unit; an unknown unit counts as Adaptive. With show_unit the
// unit name follows after a blank (the bit names when bits is set); a unit name
// missing from the string table shows nothing.
std::string FormatVolume(uint64_t value, int unit, bool show_unit, bool bits,
                         const platform::NumberFormat& format);
std::string FormatVolume(uint64_t value, int unit, bool show_unit, bool bits);

}  // namespace base
