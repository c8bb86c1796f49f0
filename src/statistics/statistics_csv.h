// Statistics as CSV: a period table written out, and such a file (or any text file
// a user picks) read back into one Filter's statistics file.
//
// The CSV text: a header line, then per row "01.01.2004 06:00 - 02.01.2004 05:59",
// download, upload and their sum as plain byte counts, separated by the locale's
// list separator; lines end with CR LF.
#pragma once

#include <cstdint>
#include <string>

#include "filters/filter_record.h"
#include "platform/platform.h"
#include "statistics/hour_key.h"
#include "statistics/period_table.h"

namespace statistics {

// Longest line the import reads at once; longer lines go on as the next line.
inline constexpr int kImportLineLimit = 260;

// Import results other than a record count.
inline constexpr int kImportUnreadable = -1;   // a file cannot be opened, or a bad line
inline constexpr int kImportWriteFailed = -2;  // a record could not be written

// The field separator from a number format: its list separator, at most four
// characters, or "," when the locale gives none.
std::string CsvSeparator(const platform::NumberFormat& format);

// "dd.mm.yyyy hh:00 - dd.mm.yyyy hh:59" of the row's first and last hour; a key
// that names a day beyond its month's end is printed as it is.
std::string CsvPeriodText(const PeriodRow& row);

// The header and the rows of the table's export range (those among the shown
// rows); empty without a table.
std::string ExportText(const PeriodTable& table, const std::string& separator);

// Writes the header and the rows of the table's export range (those among the
// shown rows) to path, replacing the file. Without a table nothing is written.
// True when the whole text was written; the caller shows nothing either way.
bool ExportStatistics(const PeriodTable& table, const std::string& path,
                      const std::string& separator);
// With the program's number format's separator.
bool ExportStatistics(const PeriodTable& table, const std::string& path);

// A text file read byte by byte, through a buffer so that a byte costs no call to
// the system each.
class TextFileReader {
 public:
  explicit TextFileReader(platform::File& file) : file_(file) {}
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  // The next byte (0-255), or -1 at the end of the file or after a read error.
  int NextByte();

 private:
  platform::File& file_;
  uint8_t buffer_[4096];
  int64_t filled_ = 0;
  int64_t position_ = 0;
  bool ended_ = false;
};

// Reads bytes into buffer until a line feed, limit stored bytes, or the end of the
// file; then drops the line feed and the carriage returns and line feeds before it
// and ends the text with a zero. buffer holds limit + 1 characters. Returns the
// index of the last character left (its length - 1): an empty line, a line of one
// character and the end of the file give 0 or less.
int ReadTextLine(TextFileReader& reader, char* buffer, int limit);

// Replaces the statistics file of filter (in directory) with the records of the
// CSV file at path: one hour record per dated line, at the line's date and hour
// (lines without a time take the previous line's hour, at first the Filter's day
// start hour), download and upload from the two numbers after the first separator.
// Undated lines, and lines whose date no hour could have, are skipped; an empty
// line ends the reading. Returns the number of records, kImportUnreadable when a
// file cannot be opened, the Filter's name could not be a file name, or a dated
// line lacks the separator or its two numbers, kImportWriteFailed when a record
// cannot be written. The records go to "<statistics file>.tmp" first, which takes
// the statistics file's place only when the result is positive; otherwise the
// statistics file stays as it was. The temporary file never stays behind.
int ImportStatistics(const filters::FilterConfig& filter, const std::string& path,
                     const std::string& directory, const std::string& separator);
// With the program's number format's separator.
int ImportStatistics(const filters::Filter& filter, const std::string& path,
                     const std::string& directory);

}  // namespace statistics
