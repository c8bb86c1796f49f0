// Windows side of the OS seam (ANSI API, Windows Sockets 1.1 calls).
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <winsock2.h>
#include <ws2tcpip.h>
// iphlpapi.h after the sockets headers: it takes its address types from them.
#include <iphlpapi.h>
// wincrypt.h needs windows.h first; WIN32_LEAN_AND_MEAN leaves it out.
#include <wincrypt.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/win32/win32_handle.h"

namespace platform {

// ---- Files ---------------------------------------------------------------

File::~File() {
  Close();
}
File::File(File&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kInvalid;
}
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kInvalid;
  }
  return *this;
}

namespace {
HANDLE AsHandle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

thread_local FileFailure t_file_failure = FileFailure::kNone;

// Notes why the call that just failed did, from the thread's last error; returns
// false for the caller's result.
bool Failed() {
  switch (::GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      t_file_failure = FileFailure::kDiskFull;
      break;
    case ERROR_WRITE_PROTECT:
      t_file_failure = FileFailure::kReadOnly;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      t_file_failure = FileFailure::kAccessDenied;
      break;
    default:
      t_file_failure = FileFailure::kOther;
      break;
  }
  return false;
}

// As Failed, for a call that was to open, create or replace path: Windows refuses
// a folder in the file's place as access denied, which would send the user
// looking at the folder's rights.
bool FailedAt(const std::string& path) {
  const DWORD error = ::GetLastError();
  Failed();
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    t_file_failure = FileFailure::kIsFolder;
  return false;
}
}  // namespace

FileFailure TakeFileFailure() {
  FileFailure failure = t_file_failure;
  t_file_failure = FileFailure::kNone;
  return failure;
}

File File::OpenRead(const std::string& path) {
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Failed();
    return File();
  }
  return File(reinterpret_cast<intptr_t>(h));
}

File File::Create(const std::string& path) {
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    FailedAt(path);
    return File();
  }
  return File(reinterpret_cast<intptr_t>(h));
}

namespace {

// The running user's SID, from the process token; empty when it cannot be had.
std::vector<uint8_t> RunningUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  ScopedHandle owned(token);
  DWORD bytes = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &bytes);
  std::vector<uint8_t> buffer(bytes);
  if (bytes == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), bytes, &bytes))
    return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const DWORD length = ::GetLengthSid(sid);
  const auto* first = static_cast<const uint8_t*>(sid);
  return std::vector<uint8_t>(first, first + length);
}

std::string SidText(std::vector<uint8_t>& sid) {
  char* text = nullptr;
  if (sid.empty() || !::ConvertSidToStringSidA(sid.data(), &text)) return {};
  std::string result = text;
  ::LocalFree(text);
  return result;
}

}  // namespace

File File::CreatePrivate(const std::string& path) {
  // Protected, so nothing of the folder's rights is inherited: full control for
  // the system, the administrators and this user, reading for everyone.
  std::vector<uint8_t> user = RunningUserSid();
  const std::string user_text = SidText(user);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::string rights = "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + user_text + ")(A;;FR;;;WD)";
  if (user_text.empty() || !::ConvertStringSecurityDescriptorToSecurityDescriptorA(
                               rights.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    Failed();
    return File();
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // A file already there keeps its own rights when truncated, so it goes first and
  // the new one is made afresh with these.
  ::DeleteFileA(path.c_str());
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Failed();
  ::LocalFree(descriptor);
  return h == INVALID_HANDLE_VALUE ? File() : File(reinterpret_cast<intptr_t>(h));
}

File File::OpenReadWrite(const std::string& path, bool create) {
  HANDLE h =
      ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    FailedAt(path);
    return File();
  }
  return File(reinterpret_cast<intptr_t>(h));
}

int64_t File::Read(void* buffer, int64_t bytes) {
  if (!IsOpen()) return -1;
  int64_t total = 0;
  auto* out = static_cast<char*>(buffer);
  while (total < bytes) {
    DWORD chunk = static_cast<DWORD>(bytes - total > 0x40000000 ? 0x40000000 : bytes - total);
    DWORD got = 0;
    if (!::ReadFile(AsHandle(handle_), out + total, chunk, &got, nullptr)) {
      Failed();
      return -1;
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

int64_t File::Write(const void* buffer, int64_t bytes) {
  if (!IsOpen()) return -1;
  int64_t total = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (total < bytes) {
    DWORD chunk = static_cast<DWORD>(bytes - total > 0x40000000 ? 0x40000000 : bytes - total);
    DWORD put = 0;
    if (!::WriteFile(AsHandle(handle_), in + total, chunk, &put, nullptr)) {
      Failed();
      return -1;
    }
    if (put == 0) {
      // Nothing taken without an error: the volume has no room left.
      ::SetLastError(ERROR_DISK_FULL);
      Failed();
      return -1;
    }
    total += put;
  }
  return total;
}

int64_t File::Size() const {
  LARGE_INTEGER size;
  if (!IsOpen() || !::GetFileSizeEx(AsHandle(handle_), &size)) return -1;
  return size.QuadPart;
}

bool File::Seek(int64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = offset;
  return IsOpen() && offset >= 0 &&
         ::SetFilePointerEx(AsHandle(handle_), position, nullptr, FILE_BEGIN);
}

bool File::Truncate(int64_t bytes) {
  if (!IsOpen() || bytes < 0 || bytes > Size()) return false;
  LARGE_INTEGER position;
  position.QuadPart = bytes;
  if (!::SetFilePointerEx(AsHandle(handle_), position, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(AsHandle(handle_)))
    return Failed();
  return true;
}

bool File::Flush() {
  return IsOpen() && (::FlushFileBuffers(AsHandle(handle_)) || Failed());
}

void File::Close() {
  if (IsOpen()) ::CloseHandle(AsHandle(handle_));
  handle_ = kInvalid;
}

FileOwner OwnerOf(const std::string& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD result =
      ::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor);
  if (result == ERROR_CALL_NOT_IMPLEMENTED || result == ERROR_NOT_SUPPORTED)
    return FileOwner::kNotKept;
  if (result != ERROR_SUCCESS) return FileOwner::kUnknown;
  FileOwner answer = FileOwner::kOtherAccount;
  std::vector<uint8_t> user = RunningUserSid();
  if (owner == nullptr)
    answer = FileOwner::kNotKept;  // a file system without owners (FAT)
  else if (!user.empty() && ::EqualSid(owner, user.data()))
    answer = FileOwner::kRunningUser;
  else if (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid))
    answer = FileOwner::kAdministrators;
  else if (::IsWellKnownSid(owner, WinLocalSystemSid))
    answer = FileOwner::kSystem;
  ::LocalFree(descriptor);
  return answer;
}

bool FileExists(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDirectoryLevel(const std::string& path) {
  if (::CreateDirectoryA(path.c_str(), nullptr)) return true;
  DWORD error = ::GetLastError();
  if (DirectoryExists(path)) return true;
  ::SetLastError(error);
  return Failed();
}

bool DeleteFilePath(const std::string& path) {
  return ::DeleteFileA(path.c_str()) != 0;
}

bool RenameOver(const std::string& source, const std::string& target) {
  return ::MoveFileExA(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
         FailedAt(target);
}

std::vector<std::string> ListFiles(const std::string& directory, const std::string& extension) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  std::string pattern = directory + "\\*." + extension;
  HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // "*.flt" also matches short-name aliases such as "x.fltx"; keep exact extensions.
    const char* dot = std::strrchr(found.cFileName, '.');
    if (!dot || ::lstrcmpiA(dot + 1, extension.c_str()) != 0) continue;
    names.push_back(found.cFileName);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return names;
}

// ---- Clocks --------------------------------------------------------------

// The performance counter, not GetTickCount64: that one moves in steps of 10 to 16
// ms, too coarse for a paced replay that must never hand a packet out early.
uint64_t TickMilliseconds() {
  static const int64_t frequency = [] {
    LARGE_INTEGER value;
    ::QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  LARGE_INTEGER counter;
  ::QueryPerformanceCounter(&counter);
  // Whole seconds and the rest apart, so the product cannot overflow.
  int64_t seconds = counter.QuadPart / frequency;
  int64_t rest = counter.QuadPart % frequency;
  return static_cast<uint64_t>(seconds * 1000 + rest * 1000 / frequency);
}

void SleepMilliseconds(uint32_t ms) {
  ::Sleep(ms);
}

LocalTime ToLocalTime(int64_t calendar_seconds) {
  __time64_t t = calendar_seconds;
  struct tm parts {};
  _localtime64_s(&parts, &t);
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

int32_t UtcBiasMinutes() {
  TIME_ZONE_INFORMATION zone;
  DWORD kind = ::GetTimeZoneInformation(&zone);
  LONG bias = zone.Bias;
  if (kind == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  if (kind == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  return static_cast<int32_t>(bias);
}

// ---- Locale --------------------------------------------------------------

namespace {
std::string LocaleText(LCTYPE type, const char* fallback) {
  char text[16] = {};
  if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text, sizeof(text)) <= 0) return fallback;
  return text;
}
}  // namespace

NumberFormat UserNumberFormat() {
  NumberFormat format;
  // The separators are at most four characters each.
  format.list_separator = LocaleText(LOCALE_SLIST, ",").substr(0, 4);
  format.decimal_separator = LocaleText(LOCALE_SDECIMAL, ".").substr(0, 4);
  format.thousands_separator = LocaleText(LOCALE_STHOUSAND, ",").substr(0, 4);
  format.grouping = std::atoi(LocaleText(LOCALE_SGROUPING, "3").c_str());
  format.leading_zero = true;
  return format;
}

void SetUserLocale() {
  std::setlocale(LC_ALL, "");
}

// ---- Events --------------------------------------------------------------

// A lock, a condition variable and the flag: on Vista and later (and in Wine,
// which parks the thread on a futex) none of them needs a kernel object, so a set
// that finds no waiter costs no more than the lock. Once a handle was asked for
// (the capture device signals it from the kernel), the handle is the event.
struct Event::State {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
  bool manual_reset = false;
  bool set = false;
  std::atomic<HANDLE> handle{nullptr};  // written once, under lock
  ScopedHandle owner;
};

namespace {
// What is left of a wait that began at start_ms, INFINITE for none.
DWORD Remaining(int32_t timeout_ms, ULONGLONG start_ms) {
  if (timeout_ms < 0) return INFINITE;
  ULONGLONG passed = ::GetTickCount64() - start_ms;
  return passed >= static_cast<ULONGLONG>(timeout_ms) ? 0 : static_cast<DWORD>(timeout_ms - passed);
}
}  // namespace

Event::Event(bool manual_reset) : state_(std::make_unique<State>()) {
  state_->manual_reset = manual_reset;
}
Event::~Event() = default;
bool Event::IsValid() const {
  return state_ != nullptr;
}
void Event::Set() {
  State& s = *state_;
  if (HANDLE handle = s.handle.load(std::memory_order_acquire)) {
    ::SetEvent(handle);
    return;
  }
  ::AcquireSRWLockExclusive(&s.lock);
  HANDLE handle = s.handle.load(std::memory_order_relaxed);
  if (!handle) s.set = true;
  ::ReleaseSRWLockExclusive(&s.lock);
  if (handle)
    ::SetEvent(handle);
  else if (s.manual_reset)
    ::WakeAllConditionVariable(&s.changed);
  else
    ::WakeConditionVariable(&s.changed);
}
void Event::Reset() {
  State& s = *state_;
  if (HANDLE handle = s.handle.load(std::memory_order_acquire)) {
    ::ResetEvent(handle);
    return;
  }
  ::AcquireSRWLockExclusive(&s.lock);
  HANDLE handle = s.handle.load(std::memory_order_relaxed);
  s.set = false;
  ::ReleaseSRWLockExclusive(&s.lock);
  if (handle) ::ResetEvent(handle);
}
bool Event::Wait(int32_t timeout_ms) {
  State& s = *state_;
  const ULONGLONG start_ms = timeout_ms > 0 ? ::GetTickCount64() : 0;
  HANDLE handle = s.handle.load(std::memory_order_acquire);
  if (!handle) {
    ::AcquireSRWLockExclusive(&s.lock);
    for (;;) {
      handle = s.handle.load(std::memory_order_relaxed);
      if (handle) break;
      if (s.set) {
        if (!s.manual_reset) s.set = false;
        ::ReleaseSRWLockExclusive(&s.lock);
        return true;
      }
      DWORD left = Remaining(timeout_ms, start_ms);
      if (left == 0) {
        ::ReleaseSRWLockExclusive(&s.lock);
        return false;
      }
      // A false return is a timeout or a spurious wake: the loop tells which.
      ::SleepConditionVariableSRW(&s.changed, &s.lock, left, 0);
    }
    ::ReleaseSRWLockExclusive(&s.lock);
  }
  return ::WaitForSingleObject(handle, Remaining(timeout_ms, start_ms)) == WAIT_OBJECT_0;
}
void* Event::NativeHandle() const {
  State& s = *state_;
  if (HANDLE handle = s.handle.load(std::memory_order_acquire)) return handle;
  ::AcquireSRWLockExclusive(&s.lock);
  HANDLE handle = s.handle.load(std::memory_order_relaxed);
  if (!handle) {
    handle = ::CreateEventA(nullptr, s.manual_reset ? TRUE : FALSE, s.set ? TRUE : FALSE, nullptr);
    if (handle) {
      s.owner.Reset(handle);
      s.handle.store(handle, std::memory_order_release);
    }
  }
  ::ReleaseSRWLockExclusive(&s.lock);
  // Waiters parked on the condition variable move over to the handle.
  if (handle) ::WakeAllConditionVariable(&s.changed);
  return handle;
}

// ---- Threads -------------------------------------------------------------

struct Thread::State {
  std::function<void()> body;
  std::atomic<bool> running{false};
  ScopedHandle handle;  // used by the owning thread only
};

namespace {
DWORD WINAPI RunThread(void* argument) {
  auto* keep = static_cast<std::shared_ptr<Thread::State>*>(argument);
  std::shared_ptr<Thread::State> state = *keep;
  delete keep;
  state->body();
  state->running.store(false);
  return 0;
}
}  // namespace

// The state may outlive this object in a thread still running, but its handle
// is this object's.
Thread::~Thread() {
  if (state_) state_->handle.Close();
}

bool Thread::Start(std::function<void()> body, ThreadPriority priority) {
  if (state_ && state_->running.load()) return false;
  if (state_) state_->handle.Close();
  auto state = std::make_shared<State>();
  state->body = std::move(body);
  state->running.store(true);
  auto* keep = new std::shared_ptr<State>(state);
  DWORD id = 0;
  state->handle.Reset(::CreateThread(nullptr, 0, RunThread, keep, CREATE_SUSPENDED, &id));
  if (!state->handle.IsValid()) {
    delete keep;
    state_.reset();
    return false;
  }
  if (priority == ThreadPriority::kAboveNormal)
    ::SetThreadPriority(state->handle.Get(), THREAD_PRIORITY_ABOVE_NORMAL);
  ::ResumeThread(state->handle.Get());
  state_ = std::move(state);
  return true;
}

bool Thread::IsRunning() const {
  return state_ && state_->running.load();
}

bool Thread::Join(uint32_t timeout_ms) {
  if (!state_ || !state_->handle.IsValid()) return true;
  if (::WaitForSingleObject(state_->handle.Get(), timeout_ms) != WAIT_OBJECT_0) return false;
  state_->handle.Close();
  return true;
}

void Thread::Terminate() {
  if (!state_ || !state_->handle.IsValid()) return;
  ::TerminateThread(state_->handle.Get(), 1);
  state_->handle.Close();
  state_->running.store(false);
}

// ---- Names and addresses -------------------------------------------------

namespace {

// 1 when the socket can be read (or, listening, accepted) within wait_ms, 0 when
// not, -1 on an error.
int WaitForReading(intptr_t socket, uint32_t wait_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(static_cast<SOCKET>(socket), &readable);
  timeval limit{static_cast<long>(wait_ms / 1000), static_cast<long>(wait_ms % 1000) * 1000};
  int result = ::select(0, &readable, nullptr, nullptr, &limit);
  if (result == SOCKET_ERROR) return -1;
  return result > 0 ? 1 : 0;
}

}  // namespace

bool TcpConnection::Create() {
  Close();
  SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle == INVALID_SOCKET) return false;
  socket_ = static_cast<intptr_t>(handle);
  return true;
}

bool TcpConnection::Connect(uint32_t address, uint16_t port) {
  if (!IsOpen()) return false;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = ::htons(port);
  std::memcpy(&target.sin_addr, &address, 4);
  return ::connect(static_cast<SOCKET>(socket_), reinterpret_cast<sockaddr*>(&target),
                   sizeof(target)) == 0;
}

bool TcpConnection::SendAll(const char* data, size_t bytes) {
  if (!IsOpen()) return false;
  while (bytes > 0) {
    int step = bytes > 65536 ? 65536 : static_cast<int>(bytes);
    int sent = ::send(static_cast<SOCKET>(socket_), data, step, 0);
    if (sent <= 0) return false;
    data += sent;
    bytes -= static_cast<size_t>(sent);
  }
  return true;
}

bool TcpConnection::SetSendTimeout(uint32_t milliseconds) {
  if (!IsOpen()) return false;
  DWORD limit = milliseconds;
  return ::setsockopt(static_cast<SOCKET>(socket_), SOL_SOCKET, SO_SNDTIMEO,
                      reinterpret_cast<const char*>(&limit), sizeof(limit)) == 0;
}

int TcpConnection::WaitReadable(uint32_t wait_ms) {
  return IsOpen() ? WaitForReading(socket_, wait_ms) : -1;
}

int64_t TcpConnection::Receive(char* buffer, size_t bytes) {
  if (!IsOpen()) return -1;
  int step = bytes > 65536 ? 65536 : static_cast<int>(bytes);
  int got = ::recv(static_cast<SOCKET>(socket_), buffer, step, 0);
  return got == SOCKET_ERROR ? -1 : got;
}

void TcpConnection::Close() {
  if (!IsOpen()) return;
  ::closesocket(static_cast<SOCKET>(socket_));
  socket_ = kNoSocket;
}

bool TcpListener::Listen(uint32_t address, uint16_t port, int backlog) {
  Close();
  SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle == INVALID_SOCKET) return false;
  // Without this Windows lets a second program bind the same port and take over
  // its connections.
  BOOL exclusive = TRUE;
  ::setsockopt(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof(exclusive));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = ::htons(port);
  std::memcpy(&local.sin_addr, &address, 4);
  if (::bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
      ::listen(handle, backlog) != 0) {
    ::closesocket(handle);
    return false;
  }
  socket_ = static_cast<intptr_t>(handle);
  return true;
}

int TcpListener::WaitAcceptable(uint32_t wait_ms) {
  return IsOpen() ? WaitForReading(socket_, wait_ms) : -1;
}

bool TcpListener::Accept(TcpConnection& connection, uint32_t& peer_address) {
  if (!IsOpen()) return false;
  sockaddr_in peer{};
  int length = sizeof(peer);
  SOCKET handle =
      ::accept(static_cast<SOCKET>(socket_), reinterpret_cast<sockaddr*>(&peer), &length);
  if (handle == INVALID_SOCKET) return false;
  connection.Close();
  connection.socket_ = static_cast<intptr_t>(handle);
  std::memcpy(&peer_address, &peer.sin_addr, 4);
  return true;
}

uint16_t TcpListener::Port() const {
  if (!IsOpen()) return 0;
  sockaddr_in local{};
  int length = sizeof(local);
  if (::getsockname(static_cast<SOCKET>(socket_), reinterpret_cast<sockaddr*>(&local), &length) !=
      0)
    return 0;
  return ::ntohs(local.sin_port);
}

void TcpListener::Close() {
  if (!IsOpen()) return;
  ::closesocket(static_cast<SOCKET>(socket_));
  socket_ = kNoSocket;
}

std::string AnsiToUtf8(const std::string& text) {
  if (text.empty()) return text;
  const int wide_count =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (wide_count <= 0) return text;
  std::wstring wide(static_cast<size_t>(wide_count), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        wide_count);
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_count, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return text;
  std::string utf8(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_count, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

bool StartSockets() {
  WSADATA data;
  return ::WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

void StopSockets() {
  ::WSACleanup();
}

std::string LocalHostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof(name) - 1) != 0) return {};
  return name;
}

std::vector<uint32_t> ResolveHostName(const std::string& name) {
  std::vector<uint32_t> result;
  // Windows Sockets keeps one hostent per thread, so this is safe on any thread.
  hostent* entry = ::gethostbyname(name.c_str());
  if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4) return result;
  for (char** item = entry->h_addr_list; *item; ++item) {
    uint32_t value;
    std::memcpy(&value, *item, 4);
    result.push_back(value);
  }
  return result;
}

std::string ResolveAddress(uint32_t address) {
  hostent* entry = ::gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
  if (!entry || !entry->h_name) return {};
  return entry->h_name;
}

std::vector<InterfaceAddress> InterfaceAddresses() {
  using GetAdaptersAddressesFunction =
      ULONG(WINAPI*)(ULONG, ULONG, void*, IP_ADAPTER_ADDRESSES*, PULONG);
  std::vector<InterfaceAddress> result;
  // Looked up at run time like the other IP helper calls, so that a system
  // without it still starts and keeps the host name's addresses.
  SharedLibrary library;
  if (!library.Open("Iphlpapi.dll")) return result;
  auto get_adapters_addresses =
      reinterpret_cast<GetAdaptersAddressesFunction>(library.Symbol("GetAdaptersAddresses"));
  if (!get_adapters_addresses) return result;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG bytes = 16384;
  std::vector<uint8_t> buffer;
  ULONG status = ERROR_BUFFER_OVERFLOW;
  // The list can grow between the size query and the read; a few tries settle it.
  for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.assign(bytes, 0);
    status = get_adapters_addresses(AF_UNSPEC, flags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &bytes);
  }
  if (status != ERROR_SUCCESS) return result;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
       adapter = adapter->Next) {
    for (IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast;
         unicast = unicast->Next) {
      const sockaddr* socket_address = unicast->Address.lpSockaddr;
      if (!socket_address) continue;
      InterfaceAddress address;
      // OnLinkPrefixLength follows the structure's first version; Length says
      // whether this system's structure has it.
      const bool has_prefix = unicast->Length >= sizeof(IP_ADAPTER_UNICAST_ADDRESS);
      if (socket_address->sa_family == AF_INET) {
        address.version = 4;
        std::memcpy(address.bytes, &reinterpret_cast<const sockaddr_in*>(socket_address)->sin_addr,
                    4);
        address.prefix_length = has_prefix ? unicast->OnLinkPrefixLength : 32;
      } else if (socket_address->sa_family == AF_INET6) {
        address.version = 6;
        std::memcpy(address.bytes,
                    &reinterpret_cast<const sockaddr_in6*>(socket_address)->sin6_addr, 16);
        address.prefix_length = has_prefix ? unicast->OnLinkPrefixLength : 128;
      } else {
        continue;
      }
      result.push_back(address);
    }
  }
  return result;
}

// ---- Shared libraries ----------------------------------------------------

SharedLibrary::~SharedLibrary() {
  Close();
}

bool SharedLibrary::Open(const std::string& name) {
  Close();
  handle_ = reinterpret_cast<void*>(::LoadLibraryA(name.c_str()));
  return handle_ != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void SharedLibrary::Close() {
  if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

// ---- Secrets -------------------------------------------------------------

namespace {

DATA_BLOB BlobOf(const std::vector<uint8_t>& bytes) {
  DATA_BLOB blob;
  blob.cbData = static_cast<DWORD>(bytes.size());
  // The functions only read their input, whatever the declaration says.
  blob.pbData = const_cast<BYTE*>(bytes.data());
  return blob;
}

// Takes the system's output into out and gives its memory back.
void TakeBlob(DATA_BLOB& blob, std::vector<uint8_t>& out) {
  out.assign(blob.pbData, blob.pbData + blob.cbData);
  ::SecureZeroMemory(blob.pbData, blob.cbData);
  ::LocalFree(blob.pbData);
}

}  // namespace

bool SecureRandomBytes(uint8_t* bytes, size_t count) {
  HCRYPTPROV provider = 0;
  if (!::CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL,
                              CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
    return false;
  const bool filled = ::CryptGenRandom(provider, static_cast<DWORD>(count), bytes) != 0;
  ::CryptReleaseContext(provider, 0);
  return filled;
}

bool ProtectSecret(const std::vector<uint8_t>& clear, std::vector<uint8_t>& protected_out) {
  DATA_BLOB in = BlobOf(clear);
  DATA_BLOB out{};
  if (!::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return false;
  TakeBlob(out, protected_out);
  return true;
}

bool UnprotectSecret(const std::vector<uint8_t>& protected_in, std::vector<uint8_t>& clear_out) {
  if (protected_in.empty()) return false;
  DATA_BLOB in = BlobOf(protected_in);
  DATA_BLOB out{};
  if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
    return false;
  TakeBlob(out, clear_out);
  return true;
}

// ---- Diagnostics ---------------------------------------------------------

void DebugOutput(const std::string& line) {
  ::OutputDebugStringA((line + "\n").c_str());
}

}  // namespace platform
