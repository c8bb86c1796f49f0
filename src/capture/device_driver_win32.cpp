// The capture device "\\.\VKPCAP", driven with DeviceIoControl on an overlapped
// handle. Inputs are byte images: 32-bit adapter handles and values, event handles
// and buffer addresses at the width of a pointer.
#include "capture/device_driver.h"

#include <windows.h>

#include <cstring>

#include "base/byte_codec.h"
#include "platform/win32/win32_handle.h"

namespace capture {
namespace {

const char* const kDevicePath = "\\\\.\\VKPCAP";

// Each thread that calls the device has its own completion event, so capture
// threads reading at the same time never share an OVERLAPPED block.
thread_local platform::ScopedHandle t_completion(::CreateEventA(nullptr, TRUE, FALSE, nullptr));

void PutPointer(uint8_t* p, uintptr_t value) {
  for (size_t i = 0; i < sizeof(value); ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

using OpenVxDHandleFunction = HANDLE(WINAPI*)(HANDLE);

class DeviceDriver : public NetworkDriver {
 public:
  bool Open() {
    device_.Reset(::CreateFileA(kDevicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!device_.IsValid()) {
      device_.Reset();
      return false;
    }
    // The 9x family has a virtual device that takes ring-0 event handles. A 64-bit
    // program never runs there, so on x64 this is always the NT path.
    windows_9x_ = (::GetVersion() & 0x80000000u) != 0;
    if (windows_9x_)
      open_vxd_handle_ = reinterpret_cast<OpenVxDHandleFunction>(reinterpret_cast<void*>(
          ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "OpenVxDHandle")));
    return t_completion.Get() != nullptr;
  }

  bool ListAdapters(AdapterList& list) override {
    return Control(kListAdaptersCode, list, kAdapterListBytes, list, kAdapterListBytes, false);
  }

  bool ReadPacket(const ReadRequest& request) override {
    uint8_t input[4 + sizeof(uintptr_t)];
    base::PutU32(input, request.adapter);
    PutPointer(input + 4, reinterpret_cast<uintptr_t>(request.buffer));
    // The buffer also goes as the output, so a driver may fill it either way.
    return Control(kReadPacketCode, input, sizeof(input), request.buffer, kReceiveBufferBytes,
                   false);
  }

  bool SetCaptureMode(uint32_t adapter, uint32_t mode) override {
    uint8_t input[8];
    base::PutU32(input, adapter);
    base::PutU32(input + 4, mode);
    return Control(kSetCaptureModeCode, input, sizeof(input), nullptr, 0, false);
  }

  bool ReleaseAdapter(uint32_t adapter) override {
    uint8_t input[4];
    base::PutU32(input, adapter);
    return Control(kReleaseAdapterCode, input, sizeof(input), nullptr, 0, false);
  }

  bool SetPacketEvent(uint32_t adapter, platform::Event* event) override {
    uintptr_t value = 0;
    if (!EventValue(event, value)) return false;
    uint8_t input[4 + sizeof(uintptr_t)];
    base::PutU32(input, adapter);
    PutPointer(input + 4, value);
    return Control(kSetPacketEventCode, input, sizeof(input), nullptr, 0, false);
  }

  bool SetAdapterValue(AdapterValueBlock& block) override {
    return Control(kSetAdapterValueCode, block, kAdapterValueBytes, block, kAdapterValueBytes,
                   true);
  }

  bool QueryAdapterValue(AdapterValueBlock& block) override {
    return Control(kQueryAdapterValueCode, block, kAdapterValueBytes, block, kAdapterValueBytes,
                   true);
  }

  bool SetAdapterChangeEvent(platform::Event* event) override {
    uintptr_t value = 0;
    if (!EventValue(event, value)) return false;
    uint8_t input[sizeof(uintptr_t)];
    PutPointer(input, value);
    return Control(kSetAdapterChangeEventCode, input, sizeof(input), nullptr, 0, false);
  }

 private:
  // Events go as they are on NT; the 9x device needs them converted, and without
  // the converter the operation fails. No event stays 0.
  bool EventValue(platform::Event* event, uintptr_t& value) const {
    value = 0;
    if (!event) return true;
    HANDLE handle = static_cast<HANDLE>(event->NativeHandle());
    if (!handle) return false;
    if (windows_9x_) {
      if (!open_vxd_handle_) return false;
      handle = open_vxd_handle_(handle);
      if (!handle) return false;
    }
    value = reinterpret_cast<uintptr_t>(handle);
    return true;
  }

  // Set and query may wait for the device without limit; every other operation
  // takes an answer left pending as failure. A pending request is cancelled and
  // finished before returning, since the OVERLAPPED block lives on this stack.
  bool Control(DWORD code, void* input, DWORD input_bytes, void* output, DWORD output_bytes,
               bool wait_pending) const {
    HANDLE completion = t_completion.Get();
    if (!completion) return false;
    ::ResetEvent(completion);
    OVERLAPPED overlapped{};
    overlapped.hEvent = completion;
    DWORD returned = 0;
    if (::DeviceIoControl(device_.Get(), code, input, input_bytes, output, output_bytes, &returned,
                          &overlapped))
      return true;
    if (::GetLastError() != ERROR_IO_PENDING) return false;
    if (!wait_pending) {
      ::CancelIoEx(device_.Get(), &overlapped);
      ::GetOverlappedResult(device_.Get(), &overlapped, &returned, TRUE);
      return false;
    }
    return ::GetOverlappedResult(device_.Get(), &overlapped, &returned, TRUE) != FALSE;
  }

  platform::ScopedHandle device_;
  bool windows_9x_ = false;
  OpenVxDHandleFunction open_vxd_handle_ = nullptr;
};

}  // namespace

std::unique_ptr<NetworkDriver> OpenDeviceDriver() {
  auto driver = std::make_unique<DeviceDriver>();
  if (!driver->Open()) return nullptr;
  return driver;
}

}  // namespace capture
