// "Flowtab.exe /report ...": the statistics printed to standard output, for
// scripts. Reads the installation record, the Filter records and the statistics
// files and nothing else, so it is safe beside the running program.
#pragma once

namespace app {

// True when the command line starts with /report; exit_code is then what the
// process returns (statistics::kReportDone or one of the report's error codes).
bool RunReportCommand(int& exit_code);

}  // namespace app
