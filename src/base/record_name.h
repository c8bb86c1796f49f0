// Record names double as file names in the base directory. A name read from a file
// or typed by the user must never make a save write anywhere else.
#pragma once

#include <string>

namespace base {

inline constexpr int kRecordNameBytes = 260;  // at most 259 characters and a zero

// True when name can be used as the base name of a record file: 1 to 259 characters,
// no control character, none of \ / : * ? " < > |, not "." or "..", and no Windows
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, alone or
// before a dot).
bool IsSafeRecordName(const std::string& name);

// True when opening path would reach a device rather than a file: its last step is
// a device name (any case, any extension, trailing dots and blanks as Windows
// drops them), or it begins with \\.\ or \\?\ (or \??\). Record files, the
// replay file, the details log and the statistics import and export are never
// opened then; the capture driver opens its own device without asking this.
bool NamesDevice(const std::string& path);

// The most characters a record name may have for its files in directory: each
// record file ("name.ext", three letters) and the temporary it is written to
// first ("name.ext.new") must fit a Windows path (259 characters) and a file name
// (255). Never more than a safe name may have; 0 when the directory leaves no room.
int LongestRecordName(const std::string& directory);

// "directory\name.extension", or an empty string when name is not safe.
std::string RecordFilePath(const std::string& directory, const std::string& name,
                           const std::string& extension);

}  // namespace base
