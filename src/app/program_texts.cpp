#include "app/program_texts.h"

namespace app {
namespace {

using base::kTableEndId;
using base::TextRecord;

// Id 390 holds file-dialog filter lists: description, pattern, ... each ended by a
// zero, the list ended by an empty string (the literal's own terminator).
base::TextRecord program_texts[] = {
    {0, {"Flowtab"}},
    {100, {"Open Main Dialog", "Show/Hide Graphs", "<None>"}},
    {105, {"New Filter", "New Graph", "New Alert", "New Notification"}},
    {106, {" (disabled)"}},
    {110, {"ALL", "THIS", "TO", "LOCAL", "ANY"}},
    {115, {"Download & Upload", "Download only", "Upload only"}},
    {120, {"Automatic", "Dynamic", "Custom Connection Speed"}},
    {130, {"Solid", "Dash", "Dot"}},
    {131, {"Back", "Front"}},
    {132, {"Scrolling", "Static"}},
    {133, {"Off", "Top", "Bottom"}},
    {134, {"Off", "Left", "Right", "Top", "Bottom"}},
    {135, {"Off", "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%", "0%"}},
    {140, {"Source", "Destination", "Protocol", "Port"}},
    {150, {"Download", "Upload", "Sum"}},
    {160, {"Interface", "Monitor", "All Traffic", "Local Traffic"}},
    {165, {"Hourly", "Daily", "Weekly", "Monthly", "Yearly"}},
    {170, {"Period", "Selected Totals", "Local Traffic"}},
    {180, {"IP Address", "Host name"}},
    {182, {"Local DL", "Local UL", "Internet DL", "Internet UL"}},
    {185, {"Include", "Exclude"}},
    {190, {"Off", "60", "3600", "86400"}},
    {200, {"Simple", "Advanced", "S: %s, D: %s"}},
    {230, {"Start", "Stop"}},
    {240, {"Adaptive", "Bytes", "Bits"}},
    {250, {"KB", "MB", "GB", "TB", "kb", "mb", "gb", "tb"}},
    {255, {"bytes/sec", "bits/sec"}},
    {260, {"/s", "---", "MAX", "POS", "DL 999,9 KB   UL: 999,9 KB"}},
    {300,
     {"Data Transfer", "Total Data Transferred", "Maximum Transfer Rate", "Average Transfer Rate",
      "Current Transfer Rate"}},
    {350,
     {"%s: %s:%d -> %s:%d : %d bytes, protocol: %d", "Recording", "Lines dropped: %s",
      "The log file cannot be opened, choose another one: %s", "Log file: %s",
      "Log file: none chosen"}},
    {390,
     {"CSV files (*.csv)\0"
      "*.csv\0"
      "All files\0"
      "*.*\0",
      "Wave files (*.wav)\0"
      "*.wav\0",
      "All files\0"
      "*.*\0",
      "Text files (*.txt)\0"
      "*.txt\0"
      "All files\0"
      "*.*\0"}},
    {400, {"Download", "Upload", "Download+Upload"}},
    {410, {"Bytes", "KB", "MB", "GB", "TB"}},
    {420, {"Hour", "Day", "Week", "Month", "Year"}},
    {430, {"Seconds", "Minutes", "Hours", "Days"}},
    {440, {"falls below", "rises above"}},
    {500,
     {"Flowtab Alert", "Alert:\t%s\r\nTime:\t%s\r\nData:\t%s\r\nFilters:\r\n", "Send Email",
      "Error creating email body.", "Can't connect to SMTP server.",
      "Can't login to SMTP server. Please check login and password.", "Can't send the email.",
      "Email sent successfully!",
      "The SMTP server's certificate was refused: it is not from an authority this computer "
      "trusts, or not made out to the server as written.",
      "No secure connection (TLS) could be made with the SMTP server.",
      "The SMTP server offers no encryption, so the password was not sent.",
      "The SMTP server must be a host name or address, optionally followed by a colon and a "
      "port from 1 to 65535 (for example mail.example.org:587).",
      "The SMTP server did not finish the email within 2 minutes.", "Sending..."}},
    {510,
     {"The password cannot be stored protected on this system (it may be too long), so it was "
      "not saved."}},
    {520, {"(cannot be read here: make a new token)"}},
    {1000, {"Help", "F1"}},
    {1010, {"About", "Ctrl+F1"}},
    {1020, {"Quit"}},
    {1025, {"Show"}},
    {1030, {"Hide"}},
    {1035, {"Clear"}},
    {1040, {"Options", "Ctrl+O"}},
    {1050, {"Filters", "Ctrl+F"}},
    {1055, {"Graphs", "Ctrl+G"}},
    {1060, {"Statistics", "Ctrl+S"}},
    {1070, {"Details", "Ctrl+D"}},
    {1080, {"Stopwatch", "Ctrl+W"}},
    {1090, {"Alerts", "Ctrl+A"}},
    {1100, {"Notifications", "Ctrl+T"}},
    {1200, {"Window"}},
    {3000,
     {"Are you sure you want to reset the statistics of the seleted filter(s)?",
      "Are you sure you want to reset the statistics of the local network?"}},
    {3010, {"Are you sure you want to quit the program?"}},
    {3020, {"Choose Base Directory"}},
    {3030, {"You must restart your computer for the changes to take effect!"}},
    // Why an import of statistics changed nothing: no data line; a line that
    // cannot be read or a file that cannot be opened; a record not written.
    {3040,
     {"The file holds no statistics. Nothing was imported.",
      "The file cannot be read as exported statistics. Nothing was imported.",
      "The statistics could not be written. Nothing was imported."}},
    // A save that failed, told once: the folder, then one of the reasons after it
    // (disk full, read-only, access denied, anything else).
    {3050,
     {"Flowtab cannot save its statistics and settings in %s: %s.\nIt keeps counting and will "
      "save everything as soon as it can.",
      "the disk is full", "the folder is read-only", "access to the folder is denied",
      "the files cannot be written", "%s is a folder, not a file"}},
    // Told once at a start: the files it did not use, under the data folder, one
    // line each with the reason (sub-indexes as app::Refusal).
    {3060,
     {"Flowtab did not load these files of %s:%s\n\nThey are left as they are; move or "
      "rename them to have them loaded.",
      "%s: its name is a device's, not a file's", "%s: its size is not a record's",
      "%s: the file cannot be read", "%s: its name cannot be a file name",
      "%s is a folder, not a file: this Filter's statistics can be neither read nor saved",
      "The details log %s names a device, not a file: no lines go to a file until another one is "
      "chosen"}},
    // A start that found the data folder held by a copy of Flowtab it could not
    // reach (another session or user): the folder.
    {3070,
     {"Flowtab is already running for this data folder (%s), in another session or for "
      "another user.\nThis start ends without changing anything."}},
    {5000, {"Error initializing the application!"}},
    {5001, {"Error initializing WSA!"}},
    {5002, {"Error initializing the host hash!"}},
    {5003, {"Error initializing the program!"}},
    {5004,
     {"This program needs version 4.71 of comctl32.dll or higher.\nAn older version was detected "
      "on your system. You must\nupdate this file before using this program. This DLL ships "
      "\nwith MS Internet Explorer 4.0 or higher, or you can get it\nfrom the Microsoft website."}},
    {5005, {"Could not create options dialog!"}},
    {5006, {"Could not create main window!"}},
    {5007,
     {"Could not start the network driver!\nPlease restart your computer and if the problem "
      "persists, try reinstalling the program."}},
    // The file given to /replay, then why it cannot be played.
    {5008, {"The capture file %s cannot be played: %s."}},
    {kTableEndId, {}},
};

}  // namespace

// Returns the first record without a count, so a walk over the table has to stop at kTableEndId,
// and that record must stay last. The pointer leads to the table itself, not a copy: it stays
// valid for the whole run, and a change made through it is seen by every later reader. Texts with
// % placeholders fix the number, type and order of their arguments; the first string of id 3050
// takes the folder, then the reason. The strings of id 390 contain zeros, so a copy that stops at
// the first one would keep "CSV files (*.csv)" and lose its pattern.
base::TextRecord* ProgramTextTable() {
  return program_texts;
}

}  // namespace app
