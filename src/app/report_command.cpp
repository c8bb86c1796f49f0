#include "app/report_command.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "app/program_texts.h"
#include "base/local_time.h"
#include "base/volume_format.h"
#include "filters/filter_record.h"
#include "framework/application.h"
#include "platform/platform.h"
#include "statistics/statistics_csv.h"
#include "statistics/statistics_report.h"

namespace app {
namespace {

constexpr char kFilterExtension[] = "flt";

std::string AnsiOf(const wchar_t* text) {
  const int bytes = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string result(static_cast<size_t>(bytes - 1), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, -1, result.data(), bytes, nullptr, nullptr);
  return result;
}

// Standard output and error: the handles this process was given when its output
// is redirected (a pipe, a file, or Wine's terminal), else the console of the
// program that started it. A GUI program gets no console of its own.
struct ReportOutput {
  HANDLE out = nullptr;
  HANDLE error = nullptr;
};

bool Usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

ReportOutput OpenOutput() {
  ReportOutput output{::GetStdHandle(STD_OUTPUT_HANDLE), ::GetStdHandle(STD_ERROR_HANDLE)};
  if (Usable(output.out) && Usable(output.error)) return output;
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    HANDLE console =
        ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
      if (!Usable(output.out)) output.out = console;
      if (!Usable(output.error)) output.error = console;
    }
  }
  return output;
}

void WriteText(HANDLE handle, const std::string& text) {
  if (!Usable(handle)) return;
  size_t written = 0;
  while (written < text.size()) {
    const size_t left = text.size() - written;
    const DWORD step = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
    DWORD done = 0;
    if (!::WriteFile(handle, text.data() + written, step, &done, nullptr) || done == 0) return;
    written += done;
  }
}

base::GrowableArray<filters::Filter> ReadFilters(const std::string& directory) {
  base::GrowableArray<filters::Filter> list;
  for (const std::string& file : platform::ListFiles(directory, kFilterExtension)) {
    filters::Filter filter;
    if (filters::LoadFilter(directory + "\\" + file, filter)) list.Append(filter);
  }
  return list;
}

}  // namespace

bool RunReportCommand(int& exit_code) {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!arguments) return false;
  if (count < 2 || ::lstrcmpiW(arguments[1], L"/report") != 0) {
    ::LocalFree(arguments);
    return false;
  }
  std::vector<std::string> words;
  for (int i = 2; i < count; ++i) words.push_back(AnsiOf(arguments[i]));
  ::LocalFree(arguments);

  const ReportOutput output = OpenOutput();
  statistics::ReportRequest request;
  std::string error;
  if (!statistics::ParseReportArguments(words, request, error)) {
    WriteText(output.error, error + "\r\n");
    exit_code = statistics::kReportBadArguments;
    return true;
  }

  framework::Application& application = framework::App();
  application.Strings().RegisterTables(base::kLanguageEnglish, ProgramTextTable(), nullptr);
  if (application.LoadDirectories() != 0) {
    WriteText(output.error, "The installation record cannot be read; is Flowtab installed?\r\n");
    exit_code = statistics::kReportNoData;
    return true;
  }
  platform::SetUserLocale();
  base::LoadProgramNumberFormat();
  base::RefreshTimeSnapshot();

  const std::string& directory = application.UserDataDirectory();
  std::string text;
  exit_code = statistics::RunReport(
      request, ReadFilters(directory), directory, statistics::CurrentHourKey(),
      statistics::CsvSeparator(base::ProgramNumberFormat()), text, error);
  // JSON is UTF-8; the names came in the ANSI code page, as the export keeps them.
  if (exit_code == statistics::kReportDone && request.format == statistics::ReportFormat::kJson)
    text = platform::AnsiToUtf8(text);
  if (exit_code == statistics::kReportDone)
    WriteText(output.out, text);
  else
    WriteText(output.error, error + "\r\n");
  return true;
}

}  // namespace app
