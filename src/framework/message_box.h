// The framework's own message box: a dialog template built in code, sized to its
// text, with the framework's button sets, icons and translated captions.
// Application::ShowMessage and Application::SetBusy, defined with it, add the
// owner handling, the modal count and the busy windows.
#pragma once

#include <windows.h>

#include <cstdint>

namespace framework {

// Runs the modal box on the calling thread and returns the id of the button that
// closed it (IDCANCEL when the dialog could not be made). text is shown as it is,
// cut to 1023 characters.
int RunMessageDialog(HWND owner, const char* caption, const char* text, uint32_t style);

}  // namespace framework
