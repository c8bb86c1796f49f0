// The packet source on the kernel-mode capture device. Windows only.
#pragma once

#include <memory>

#include "capture/network_driver.h"

namespace capture {

// The device session, or null when the device cannot be opened.
std::unique_ptr<NetworkDriver> OpenDeviceDriver();

}  // namespace capture
