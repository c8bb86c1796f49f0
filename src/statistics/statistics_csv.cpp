#include "statistics/statistics_csv.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/record_name.h"
#include "base/string_table.h"
#include "base/text_compare.h"
#include "base/volume_format.h"
#include "statistics/statistics_file.h"

namespace statistics {

namespace {

constexpr int kMaxSeparatorCharacters = 4;

std::string TextOf(int id, int sub) {
  const char* text = base::Strings().GetText(id, sub);
  return text ? text : "";
}

bool WriteAll(platform::File& file, const std::string& text) {
  return file.Write(text.data(), static_cast<int64_t>(text.size())) ==
         static_cast<int64_t>(text.size());
}

// White space as the C library's scanning sees it in the "C" locale.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads fields from a zero-terminated line the way the C library's formatted
// scanning does, except that byte counts must be plain unsigned numbers that fit
// in 64 bits: a minus sign or an overflow is no count.
class LineScanner {
 public:
  explicit LineScanner(const char* text) : p_(text) {}

  void SkipSpace() {
    while (IsSpace(*p_)) ++p_;
  }

  bool Literal(char c) {
    if (*p_ != c) return false;
    ++p_;
    return true;
  }

  // "%<width>d": white space, then a sign and digits of at most width characters.
  bool Integer(int width, int& value) {
    SkipSpace();
    int used = 0;
    bool negative = false;
    if (*p_ == '+' || *p_ == '-') {
      negative = *p_ == '-';
      ++p_;
      ++used;
    }
    int digits = 0;
    int result = 0;
    while (used < width && IsDigit(*p_)) {
      result = result * 10 + (*p_ - '0');
      ++p_;
      ++used;
      ++digits;
    }
    if (digits == 0) return false;
    value = negative ? -result : result;
    return true;
  }

  bool Count(uint64_t& value) {
    SkipSpace();
    if (*p_ == '+') ++p_;
    if (!IsDigit(*p_)) return false;
    uint64_t result = 0;
    while (IsDigit(*p_)) {
      uint64_t digit = static_cast<uint64_t>(*p_ - '0');
      if (result > (UINT64_MAX - digit) / 10) return false;
      result = result * 10 + digit;
      ++p_;
    }
    value = result;
    return true;
  }

  // A literal text of the format: white space in it matches any white space.
  bool Text(const std::string& text) {
    for (char c : text) {
      if (IsSpace(c))
        SkipSpace();
      else if (!Literal(c))
        return false;
    }
    return true;
  }

 private:
  const char* p_;
};

// "%02d.%02d.%04d %02d:%02d": the number of fields read; hour and minute are set
// only when the line has them.
int ScanDate(const char* line, int& day, int& month, int& year, int& hour, int& minute) {
  LineScanner scan(line);
  if (!scan.Integer(2, day)) return 0;
  if (!scan.Literal('.') || !scan.Integer(2, month)) return 1;
  if (!scan.Literal('.') || !scan.Integer(4, year)) return 2;
  scan.SkipSpace();
  if (!scan.Integer(2, hour)) return 3;
  if (!scan.Literal(':') || !scan.Integer(2, minute)) return 4;
  return 5;
}

// "%I64u<separator>%I64u".
bool ScanCounts(const char* text, const std::string& separator, uint64_t& download,
                uint64_t& upload) {
  LineScanner scan(text);
  return scan.Count(download) && scan.Text(separator) && scan.Count(upload);
}

// Paths compared as Windows compares them: either slash, letters without case.
bool SamePath(std::string a, std::string b) {
  for (char& c : a)
    if (c == '/') c = '\\';
  for (char& c : b)
    if (c == '/') c = '\\';
  return base::SameTextIgnoringCase(a, b);
}

// Hour records collected and written in blocks.
class RecordWriter {
 public:
  explicit RecordWriter(platform::File& file) : file_(file) {}

  bool Add(const HourRecord& record) {
    EncodeHourRecord(record, buffer_ + used_ * kHourRecordBytes);
    if (++used_ < kBlockRecords) return true;
    return Flush();
  }

  bool Flush() {
    int64_t bytes = static_cast<int64_t>(used_) * kHourRecordBytes;
    used_ = 0;
    return bytes == 0 || file_.Write(buffer_, bytes) == bytes;
  }

 private:
  static constexpr int kBlockRecords = 200;
  platform::File& file_;
  uint8_t buffer_[kBlockRecords * kHourRecordBytes];
  int used_ = 0;
};

// Reads the lines of input into records written to output; the record count or a
// failure code.
int ImportLines(platform::File& input, platform::File& output, int default_hour,
                const std::string& separator) {
  TextFileReader reader(input);
  RecordWriter writer(output);
  char line[kImportLineLimit + 1];
  if (ReadTextLine(reader, line, kImportLineLimit) <= 0) return 0;  // the header

  int count = 0;
  int hour = default_hour;
  int minute = 0;
  while (ReadTextLine(reader, line, kImportLineLimit) > 0) {
    int day = 0, month = 0, year = 0, line_hour = hour, line_minute = minute;
    if (ScanDate(line, day, month, year, line_hour, line_minute) < 3) continue;
    // A date no hour could have would make a key that sorts among real hours yet
    // names none; such a line counts as undated.
    if (month < 1 || month > 12 || day < 1 || day > 31 || line_hour < 0 || line_hour > 23) continue;
    hour = line_hour;
    minute = line_minute;  // read, but hours are the finest unit kept

    const char* at = std::strstr(line, separator.c_str());
    uint64_t download = 0, upload = 0;
    if (at == nullptr || !ScanCounts(at + separator.size(), separator, download, upload))
      return kImportUnreadable;

    HourRecord record;
    record.key = MakeHourKey(year - 2000, month, day, hour);  // the year keeps its low 8 bits
    record.counts.upload = upload;
    record.counts.download = download;
    if (!writer.Add(record)) return kImportWriteFailed;
    ++count;
  }
  if (!writer.Flush()) return kImportWriteFailed;
  return count;
}

}  // namespace

std::string CsvSeparator(const platform::NumberFormat& format) {
  std::string separator = format.list_separator.substr(0, kMaxSeparatorCharacters);
  return separator.empty() ? "," : separator;
}

std::string CsvPeriodText(const PeriodRow& row) {
  char text[96];
  std::snprintf(text, sizeof(text), "%02d.%02d.%04d %02d:%02d - %02d.%02d.%04d %02d:%02d",
                KeyDay(row.start), KeyMonth(row.start), KeyYear(row.start) + 2000,
                KeyHour(row.start), 0, KeyDay(row.end), KeyMonth(row.end), KeyYear(row.end) + 2000,
                KeyHour(row.end), 59);
  return text;
}

std::string ExportText(const PeriodTable& table, const std::string& separator) {
  if (!table.built) return {};
  std::string text = TextOf(170, 0) + separator + TextOf(150, 0) + separator + TextOf(150, 1) +
                     separator + TextOf(150, 2) + "\r\n";
  const int first = table.export_range.first < 0 ? 0 : table.export_range.first;
  const int last =
      table.export_range.last < table.shown_count ? table.export_range.last : table.shown_count - 1;
  for (int i = first; i <= last; ++i) {
    const PeriodRow& row = table.rows[i];
    char numbers[96];
    std::snprintf(numbers, sizeof(numbers), "%" PRIu64 "%s%" PRIu64 "%s%" PRIu64, row.download,
                  separator.c_str(), row.upload, separator.c_str(), row.download + row.upload);
    text += CsvPeriodText(row) + separator + numbers + "\r\n";
  }
  return text;
}

bool ExportStatistics(const PeriodTable& table, const std::string& path,
                      const std::string& separator) {
  if (!table.built || base::NamesDevice(path)) return false;
  platform::File file = platform::File::Create(path);
  if (!file.IsOpen()) return false;
  return WriteAll(file, ExportText(table, separator));
}

bool ExportStatistics(const PeriodTable& table, const std::string& path) {
  return ExportStatistics(table, path, CsvSeparator(base::ProgramNumberFormat()));
}

int TextFileReader::NextByte() {
  if (position_ == filled_) {
    if (ended_) return -1;
    filled_ = file_.Read(buffer_, sizeof(buffer_));
    position_ = 0;
    if (filled_ <= 0) {
      filled_ = 0;
      ended_ = true;
      return -1;
    }
  }
  return buffer_[position_++];
}

int ReadTextLine(TextFileReader& reader, char* buffer, int limit) {
  if (buffer == nullptr) return -1;
  int stored = 0;
  while (stored < limit) {
    int byte = reader.NextByte();
    if (byte < 0) break;
    buffer[stored++] = static_cast<char>(byte);
    if (byte == '\n') break;
  }
  while (stored > 0 && (buffer[stored - 1] == '\n' || buffer[stored - 1] == '\r')) --stored;
  buffer[stored] = '\0';
  return stored - 1;
}

int ImportStatistics(const filters::FilterConfig& filter, const std::string& path,
                     const std::string& directory, const std::string& separator) {
  const std::string statistics_path = StatisticsFilePath(directory, filter.name);
  if (statistics_path.empty() || separator.empty()) return kImportUnreadable;
  const std::string temporary = statistics_path + ".tmp";
  // Creating the temporary file would empty the very file being read.
  if (SamePath(path, temporary)) return kImportUnreadable;
  // A device is no file of statistics, and reading one may never end.
  if (base::NamesDevice(path)) return kImportUnreadable;

  platform::File input = platform::File::OpenRead(path);
  if (!input.IsOpen()) return kImportUnreadable;
  platform::File output = platform::File::Create(temporary);
  if (!output.IsOpen()) return kImportUnreadable;

  int result = ImportLines(input, output, filter.day_start_hour, separator);
  if (result > 0 && !output.Flush()) result = kImportWriteFailed;
  input.Close();
  output.Close();
  // In one step or not at all: a target held open without delete sharing refuses
  // the move, and rewriting it in place instead could be cut short by a crash or a
  // full disk, leaving neither the old records nor the new ones.
  if (result > 0 && !platform::RenameOver(temporary, statistics_path)) result = kImportWriteFailed;
  platform::DeleteFilePath(temporary);
  return result;
}

int ImportStatistics(const filters::Filter& filter, const std::string& path,
                     const std::string& directory) {
  return ImportStatistics(filter.config, path, directory,
                          CsvSeparator(base::ProgramNumberFormat()));
}

}  // namespace statistics
