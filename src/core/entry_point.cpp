// The program's entry point: brings the subsystems up in a fixed order, runs the
// message loop and takes them down again. Each failing start-up step ends the
// program with its numbered message and exit code.
#include <windows.h>

#include "core/config_store.h"
#include "core/local_time.h"
#include "core/main_window.h"
#include "core/program_texts.h"
#include "core/start_codes.h"
#include "core/volume_format.h"
#include "framework/application.h"
#include "platform/platform.h"

namespace {

using framework::App;

// The locale and the program's commands; false on a failed registration.
bool PrepareLocaleAndCommands() {
  platform::SetUserLocale();
  core::LoadProgramNumberFormat();
  core::RefreshTimeSnapshot();
  return core::RegisterProgramCommands() == 0;
}

int StartAndRun(HINSTANCE instance, bool& sockets_started) {
  int started = App().Start(instance, 0, core::ProgramTextTable(), false, 1, 8, 0, 1);
  if (started == framework::kOtherInstanceRunning) return core::kExitSecondInstance;
  if (started == framework::kErrorCommonControls) return core::kErrorCommonControlsVersion;
  if (started != 0) return core::kErrorApplication;

  if (!platform::StartSockets()) return core::kErrorSockets;
  sockets_started = true;
  if (!PrepareLocaleAndCommands()) return core::kErrorProgram;
  bool options_existed = core::LoadAll();
  (void)options_existed;
  if (!core::CreateMainWindow()) return core::kErrorMainWindow;
  core::AddMainTrayIcon();
  App().Run();

  // Shut-down, in reverse: every framework window but the main one, then a last
  // save of everything.
  for (int i = App().WindowCount() - 1; i >= 0; --i) {
    framework::FrameworkWindow* window = App().WindowAt(i);
    if (window->id != core::kMainWindowId) App().DestroyFrameworkWindow(window->id);
  }
  core::SaveAll();
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  bool sockets_started = false;
  int code = StartAndRun(instance, sockets_started);
  if (code == core::kExitSecondInstance) return 0;

  // Common clean-up, also after a failed step.
  if (sockets_started) platform::StopSockets();
  if (code != 0) {
    const char* text = App().Strings().GetText(code, 0);
    ::MessageBoxA(nullptr, text ? text : "", App().ProductName(), MB_OK | MB_ICONERROR);
  }
  // The framework saves its settings and destroys the main window (which saves
  // once more) before the program's globals go away.
  App().Shutdown();
  return code;
}
