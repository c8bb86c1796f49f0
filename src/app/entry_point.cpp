// The program's entry point: brings the subsystems up in a fixed order, runs the
// message loop and takes them down again. Each failing start-up step ends the
// program with its numbered message and exit code.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/config_store.h"
#include "app/main_window.h"
#include "app/metrics_endpoint.h"
#include "app/options_record.h"
#include "app/program_texts.h"
#include "app/refused_files.h"
#include "app/report_command.h"
#include "app/start_codes.h"
#include "base/local_time.h"
#include "base/program_arguments.h"
#include "base/volume_format.h"
#include "capture/capture_thread.h"
#include "capture/interface_list.h"
#include "details/details_log.h"
#include "filters/filter_matching.h"
#include "framework/application.h"
#include "framework/settings_store.h"
#include "graphs/graph_tray.h"
#include "graphs/graph_window.h"
#include "platform/platform.h"
#include "resolver/host_hash.h"

namespace {

using framework::App;

// What the start-up managed, so the clean-up undoes exactly that.
struct Started {
  bool sockets = false;
  bool resolver = false;
  std::string message;  // a failure's message made at the failure, else the code's text
};

// The arguments after the program's name, as the system splits the command line,
// in the ANSI code page every path of the program uses.
std::vector<std::string> ProgramArgumentList() {
  std::vector<std::string> list;
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 1; arguments && i < count; ++i) {
    std::string argument;
    const int bytes =
        ::WideCharToMultiByte(CP_ACP, 0, arguments[i], -1, nullptr, 0, nullptr, nullptr);
    if (bytes > 1) {
      argument.resize(static_cast<size_t>(bytes - 1));
      ::WideCharToMultiByte(CP_ACP, 0, arguments[i], -1, argument.data(), bytes, nullptr, nullptr);
    }
    list.push_back(std::move(argument));
  }
  if (arguments) ::LocalFree(arguments);
  return list;
}

// The replay failure's text: the format's two %s filled with the file and the reason.
std::string FormatReplayError(const std::string& format, const std::string& file,
                              const std::string& reason) {
  std::string text;
  const std::string* parts[] = {&file, &reason};
  int used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && used < 2) {
      text += *parts[used++];
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

void CountPackets(const capture::Interface&, const capture::Packet* packets, int count) {
  filters::ClassifyPackets(packets, count);
}

// The adapter-change thread must not wait for this thread, which may be waiting
// for it to end; the notice is posted.
void PostAdapterChange() {
  if (HWND main = app::MainWindowHandle()) ::PostMessageA(main, app::kMsgAdapterChange, 0, 0);
}

// The locale and the program's commands; false on a failed registration.
bool PrepareLocaleAndCommands() {
  platform::SetUserLocale();
  base::LoadProgramNumberFormat();
  base::RefreshTimeSnapshot();
  return app::RegisterProgramCommands() == 0;
}

int StartAndRun(HINSTANCE instance, Started& started) {
  int result = App().Start(instance, 0, app::ProgramTextTable(), false, 1, 8, 0, 1);
  if (result == framework::kOtherInstanceRunning) return app::kExitSecondInstance;
  if (result == framework::kDataFolderInUse) {
    // Told, then gone like a second instance: nothing started, nothing written.
    char text[800];
    const char* format = App().Strings().GetText(app::kDataFolderInUseText, 0);
    std::snprintf(text, sizeof text, format ? format : "%s",
                  framework::Settings().UserDirectory().c_str());
    ::MessageBoxA(nullptr, text, App().ProductName(), MB_OK | MB_ICONINFORMATION);
    return app::kExitSecondInstance;
  }
  if (result == framework::kErrorCommonControls) return app::kErrorCommonControlsVersion;
  if (result != 0) return app::kErrorApplication;

  if (!platform::StartSockets()) return app::kErrorSockets;
  started.sockets = true;

  capture::SetAdapterChangeCallback(PostAdapterChange);
  capture::SetLocalAddressRefresh(filters::RefreshLocalAddresses);
  const base::ProgramArguments arguments = base::ReadProgramArguments(ProgramArgumentList());
  if (!capture::OpenNetworkDriver(arguments.replay_file, arguments.paced)) {
    if (arguments.replay_file.empty()) return app::kErrorNetworkDriver;
    // Not the network's fault: say which file and why, and end with a code of its own.
    const char* format = App().Strings().GetText(app::kErrorReplayFile, 0);
    started.message = FormatReplayError(format ? format : "%s: %s", arguments.replay_file,
                                        capture::ReplayError());
    return app::kErrorReplayFile;
  }
  capture::EnumerateInterfaces();

  if (resolver::StartResolver() != 0) return app::kErrorHostHash;
  started.resolver = true;

  if (!PrepareLocaleAndCommands()) return app::kErrorProgram;

  const bool options_existed = app::LoadAll();
  app::LoadMetricsSettings();
  const app::Options& options = app::ProgramOptions();
  filters::SetLocalNetwork(options.local_network_address.data(), options.local_network_mask.data());
  details::StartDetailsLog(options.details_recording, options.details_to_file,
                           options.details_log_file, options.resolve_ip_to_host);

  if (!app::CreateMainWindow()) return app::kErrorMainWindow;
  app::TellRefusedFilesLater(
      app::TakeRefusedFilesMessage(App().Strings(), framework::Settings().UserDirectory()));

  capture::SetPacketBatchSink(CountPackets);
  capture::StartMonitoring(app::MonitoredFromOptions(options));
  graphs::RefreshGraphWindows();
  graphs::UpdateGraphTrayIcons();
  app::AddMainTrayIcon();
  app::StartMetricsEndpoint();
  // A first start shows the settings, so the user sees what to choose.
  if (!options_existed) app::OpenMainDialog(-1, -1);
  App().Run();

  // Shut-down, in reverse. The endpoint first: nothing it reads goes away before it.
  app::StopMetricsEndpoint();
  for (int i = App().WindowCount() - 1; i >= 0; --i) {
    framework::FrameworkWindow* window = App().WindowAt(i);
    if (window->id != app::kMainWindowId) App().DestroyFrameworkWindow(window->id);
  }
  capture::StopAllCapture();
  capture::FreeInterfaces();
  capture::CloseNetworkDriver();
  app::SaveEverything();
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // A report runs on its own: no other instance is asked, no window made.
  int report_code = 0;
  if (app::RunReportCommand(report_code)) return report_code;
  Started started;
  int code = StartAndRun(instance, started);
  if (code == app::kExitSecondInstance) return 0;

  // Common clean-up, also after a failed step. The driver session of a failed
  // start is closed too, so its notification thread does not outlive the program.
  capture::StopAllCapture();
  capture::FreeInterfaces();
  capture::CloseNetworkDriver();
  // Capture has stopped: the last lines are queued and written now.
  details::StopDetailsLog();
  if (started.resolver) resolver::StopResolver();
  if (started.sockets) platform::StopSockets();
  if (code != 0) {
    const char* text = App().Strings().GetText(code, 0);
    if (!started.message.empty()) text = started.message.c_str();
    ::MessageBoxA(nullptr, text ? text : "", App().ProductName(), MB_OK | MB_ICONERROR);
  }
  // The framework saves its settings and destroys the main window (which saves
  // once more) before the program's globals go away.
  App().Shutdown();
  return code;
}
