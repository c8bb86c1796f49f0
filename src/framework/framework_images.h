// Built-in images of the framework's window-menu commands.
#pragma once

#include <windows.h>

#include <cstdint>

namespace framework {

// The icon of a framework command image, or null when there is no drawing for it.
HICON MakeFrameworkIcon(uint16_t image_id);

}  // namespace framework
