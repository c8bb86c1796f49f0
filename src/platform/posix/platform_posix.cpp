// Linux side of the OS seam, used by the native build and its tests.
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include "platform/platform.h"

namespace platform {
namespace {

std::string NativePath(const std::string& path) {
  std::string result = path;
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

thread_local FileFailure t_file_failure = FileFailure::kNone;

// Notes why the call that just failed did, from errno; returns false for the
// caller's result.
bool Failed() {
  switch (errno) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      t_file_failure = FileFailure::kDiskFull;
      break;
    case EROFS:
      t_file_failure = FileFailure::kReadOnly;
      break;
    case EACCES:
    case EPERM:
      t_file_failure = FileFailure::kAccessDenied;
      break;
    case EISDIR:
      t_file_failure = FileFailure::kIsFolder;
      break;
    default:
      t_file_failure = FileFailure::kOther;
      break;
  }
  return false;
}

}  // namespace

// ---- Files ---------------------------------------------------------------

FileFailure TakeFileFailure() {
  FileFailure failure = t_file_failure;
  t_file_failure = FileFailure::kNone;
  return failure;
}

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

File File::OpenRead(const std::string& path) {
  int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Failed();
    return File();
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return File();
  }
  return File(fd);
}

File File::Create(const std::string& path) {
  int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    Failed();
    return File();
  }
  return File(fd);
}

// Mode 0644 already keeps every other user from changing it.
File File::CreatePrivate(const std::string& path) {
  return Create(path);
}

File File::OpenReadWrite(const std::string& path, bool create) {
  int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd = ::open(NativePath(path).c_str(), flags, 0644);
  if (fd < 0) {
    Failed();
    return File();
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return File();
  }
  return File(fd);
}

int64_t File::Read(void* buffer, int64_t bytes) {
  if (!IsOpen()) return -1;
  int64_t total = 0;
  auto* out = static_cast<char*>(buffer);
  while (total < bytes) {
    ssize_t n = ::read(static_cast<int>(handle_), out + total, static_cast<size_t>(bytes - total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Failed();
      return -1;
    }
    if (n == 0) break;
    total += n;
  }
  return total;
}

int64_t File::Write(const void* buffer, int64_t bytes) {
  if (!IsOpen()) return -1;
  int64_t total = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (total < bytes) {
    ssize_t n = ::write(static_cast<int>(handle_), in + total, static_cast<size_t>(bytes - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing without an error would loop for ever.
      if (n == 0) errno = ENOSPC;
      Failed();
      return -1;
    }
    total += n;
  }
  return total;
}

int64_t File::Size() const {
  struct stat info;
  if (!IsOpen() || ::fstat(static_cast<int>(handle_), &info) != 0) return -1;
  return info.st_size;
}

bool File::Seek(int64_t offset) {
  return IsOpen() && offset >= 0 &&
         ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) == offset;
}

bool File::Truncate(int64_t bytes) {
  if (!IsOpen() || bytes < 0 || bytes > Size()) return false;
  return ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(bytes)) == 0 || Failed();
}

bool File::Flush() {
  return IsOpen() && (::fsync(static_cast<int>(handle_)) == 0 || Failed());
}

void File::Close() {
  if (IsOpen()) ::close(static_cast<int>(handle_));
  handle_ = kInvalid;
}

// The root user stands for the system's account.
FileOwner OwnerOf(const std::string& path) {
  struct stat info;
  if (::stat(NativePath(path).c_str(), &info) != 0) return FileOwner::kUnknown;
  if (info.st_uid == ::geteuid()) return FileOwner::kRunningUser;
  if (info.st_uid == 0) return FileOwner::kSystem;
  return FileOwner::kOtherAccount;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(NativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info;
  return ::stat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateDirectoryLevel(const std::string& path) {
  if (::mkdir(NativePath(path).c_str(), 0755) == 0) return true;
  int error = errno;
  if (DirectoryExists(path)) return true;
  errno = error;
  return Failed();
}

bool DeleteFilePath(const std::string& path) {
  return ::unlink(NativePath(path).c_str()) == 0;
}

bool RenameOver(const std::string& source, const std::string& target) {
  return ::rename(NativePath(source).c_str(), NativePath(target).c_str()) == 0 || Failed();
}

std::vector<std::string> ListFiles(const std::string& directory, const std::string& extension) {
  std::vector<std::string> names;
  std::string native = NativePath(directory);
  DIR* dir = ::opendir(native.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) continue;
    if (::strcasecmp(name.c_str() + dot + 1, extension.c_str()) != 0) continue;
    if (!FileExists(directory + "\\" + name)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// ---- Clocks --------------------------------------------------------------

int64_t CalendarSeconds() {
  return static_cast<int64_t>(::time(nullptr));
}

uint64_t TickMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMilliseconds(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

LocalTime ToLocalTime(int64_t calendar_seconds) {
  time_t t = static_cast<time_t>(calendar_seconds);
  struct tm parts;
  ::localtime_r(&t, &parts);
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

int32_t UtcBiasMinutes() {
  time_t t = ::time(nullptr);
  struct tm parts;
  ::localtime_r(&t, &parts);
  return static_cast<int32_t>(-parts.tm_gmtoff / 60);
}

// ---- Locale --------------------------------------------------------------

NumberFormat UserNumberFormat() {
  NumberFormat format;
  const struct lconv* conv = ::localeconv();
  if (conv->decimal_point && *conv->decimal_point) format.decimal_separator = conv->decimal_point;
  format.thousands_separator = conv->thousands_sep ? conv->thousands_sep : "";
  if (conv->grouping && *conv->grouping > 0 && *conv->grouping != CHAR_MAX)
    format.grouping = *conv->grouping;
  else
    format.grouping = 0;
  // The C locale has no list separator; where the comma is the decimal separator
  // the semicolon takes its place, as Windows locales do.
  format.list_separator = std::string(1, format.decimal_separator == "," ? ';' : ',');
  return format;
}

void SetUserLocale() {
  ::setlocale(LC_ALL, "");
}

// ---- Events --------------------------------------------------------------

struct Event::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool manual_reset;
  bool set = false;
};

Event::Event(bool manual_reset) : state_(std::make_unique<State>()) {
  state_->manual_reset = manual_reset;
}
Event::~Event() = default;
bool Event::IsValid() const {
  return state_ != nullptr;
}

void Event::Set() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->set = true;
  if (state_->manual_reset)
    state_->changed.notify_all();
  else
    state_->changed.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->set = false;
}

bool Event::Wait(int32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  auto is_set = [this] { return state_->set; };
  if (timeout_ms < 0)
    state_->changed.wait(lock, is_set);
  else if (!state_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), is_set))
    return false;
  if (!state_->manual_reset) state_->set = false;
  return true;
}

void* Event::NativeHandle() const {
  return nullptr;
}

// ---- Threads -------------------------------------------------------------

struct Thread::State {
  std::function<void()> body;
  std::atomic<bool> running{false};
  Event finished{true};
  pthread_t handle{};
  bool joinable = false;
};

namespace {
void* RunThread(void* argument) {
  // The thread holds its own reference, so a terminated or abandoned wait never
  // leaves it with freed state.
  auto* keep = static_cast<std::shared_ptr<Thread::State>*>(argument);
  std::shared_ptr<Thread::State> state = *keep;
  delete keep;
  state->body();
  state->running.store(false);
  state->finished.Set();
  return nullptr;
}
}  // namespace

Thread::~Thread() {
  if (state_ && state_->joinable) {
    if (state_->running.load())
      ::pthread_detach(state_->handle);
    else
      ::pthread_join(state_->handle, nullptr);
  }
}

bool Thread::Start(std::function<void()> body, ThreadPriority /*priority*/) {
  if (state_ && state_->running.load()) return false;
  auto state = std::make_shared<State>();
  state->body = std::move(body);
  state->running.store(true);
  auto* keep = new std::shared_ptr<State>(state);
  if (::pthread_create(&state->handle, nullptr, RunThread, keep) != 0) {
    delete keep;
    return false;
  }
  state->joinable = true;
  // Raising priority needs privileges on Linux; the native build runs at normal.
  state_ = std::move(state);
  return true;
}

bool Thread::IsRunning() const {
  return state_ && state_->running.load();
}

bool Thread::Join(uint32_t timeout_ms) {
  if (!state_ || !state_->joinable) return true;
  if (!state_->finished.Wait(static_cast<int32_t>(timeout_ms))) return false;
  ::pthread_join(state_->handle, nullptr);
  state_->joinable = false;
  return true;
}

void Thread::Terminate() {
  if (!state_ || !state_->joinable) return;
  // No safe forced end exists for a thread on Linux: it is detached and left to
  // finish on its own reference to the state.
  ::pthread_detach(state_->handle);
  state_->joinable = false;
  state_.reset();
}

// ---- Names and addresses -------------------------------------------------

bool TcpConnection::Create() {
  Close();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socket_ = fd;
  return true;
}

bool TcpConnection::Connect(uint32_t address, uint16_t port) {
  if (!IsOpen()) return false;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  std::memcpy(&target.sin_addr, &address, 4);
  int result;
  do {
    result =
        ::connect(static_cast<int>(socket_), reinterpret_cast<sockaddr*>(&target), sizeof(target));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool TcpConnection::SendAll(const char* data, size_t bytes) {
  if (!IsOpen()) return false;
  while (bytes > 0) {
    // A peer that went away must not end the program with SIGPIPE.
    ssize_t sent = ::send(static_cast<int>(socket_), data, bytes, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    bytes -= static_cast<size_t>(sent);
  }
  return true;
}

bool TcpConnection::SetSendTimeout(uint32_t milliseconds) {
  if (!IsOpen()) return false;
  timeval limit{static_cast<time_t>(milliseconds / 1000),
                static_cast<suseconds_t>(milliseconds % 1000) * 1000};
  return ::setsockopt(static_cast<int>(socket_), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) ==
         0;
}

int TcpConnection::WaitReadable(uint32_t wait_ms) {
  if (!IsOpen()) return -1;
  pollfd entry{static_cast<int>(socket_), POLLIN, 0};
  int result = ::poll(&entry, 1, static_cast<int>(wait_ms));
  if (result < 0) return errno == EINTR ? 0 : -1;
  if (result == 0) return 0;
  return (entry.revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : -1;
}

int64_t TcpConnection::Receive(char* buffer, size_t bytes) {
  if (!IsOpen()) return -1;
  ssize_t got;
  do {
    got = ::recv(static_cast<int>(socket_), buffer, bytes, 0);
  } while (got < 0 && errno == EINTR);
  return got;
}

void TcpConnection::Close() {
  if (!IsOpen()) return;
  ::close(static_cast<int>(socket_));
  socket_ = kNoSocket;
}

bool TcpListener::Listen(uint32_t address, uint16_t port, int backlog) {
  Close();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A restart finds the port free again at once, though connections of the
  // previous run may still linger in TIME_WAIT.
  int reuse = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  std::memcpy(&local.sin_addr, &address, 4);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
      ::listen(fd, backlog) != 0) {
    ::close(fd);
    return false;
  }
  socket_ = fd;
  return true;
}

int TcpListener::WaitAcceptable(uint32_t wait_ms) {
  if (!IsOpen()) return -1;
  pollfd entry{static_cast<int>(socket_), POLLIN, 0};
  int result = ::poll(&entry, 1, static_cast<int>(wait_ms));
  if (result < 0) return errno == EINTR ? 0 : -1;
  if (result == 0) return 0;
  return (entry.revents & POLLIN) ? 1 : -1;
}

bool TcpListener::Accept(TcpConnection& connection, uint32_t& peer_address) {
  if (!IsOpen()) return false;
  sockaddr_in peer{};
  socklen_t length = sizeof(peer);
  int fd;
  do {
    fd = ::accept4(static_cast<int>(socket_), reinterpret_cast<sockaddr*>(&peer), &length,
                   SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  connection.Close();
  connection.socket_ = fd;
  std::memcpy(&peer_address, &peer.sin_addr, 4);
  return true;
}

uint16_t TcpListener::Port() const {
  if (!IsOpen()) return 0;
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (::getsockname(static_cast<int>(socket_), reinterpret_cast<sockaddr*>(&local), &length) != 0)
    return 0;
  return ntohs(local.sin_port);
}

void TcpListener::Close() {
  if (!IsOpen()) return;
  ::close(static_cast<int>(socket_));
  socket_ = kNoSocket;
}

std::string AnsiToUtf8(const std::string& text) {
  return text;
}

bool StartSockets() {
  return true;
}
void StopSockets() {}

std::string LocalHostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof(name) - 1) != 0) return {};
  return name;
}

std::vector<uint32_t> ResolveHostName(const std::string& name) {
  std::vector<uint32_t> result;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return result;
  for (addrinfo* entry = list; entry; entry = entry->ai_next) {
    auto* address = reinterpret_cast<sockaddr_in*>(entry->ai_addr);
    uint32_t value;
    std::memcpy(&value, &address->sin_addr, 4);
    bool seen = false;
    for (uint32_t known : result) seen |= known == value;
    if (!seen) result.push_back(value);
  }
  ::freeaddrinfo(list);
  return result;
}

std::string ResolveAddress(uint32_t address) {
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  std::memcpy(&socket_address.sin_addr, &address, 4);
  char host[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&socket_address), sizeof(socket_address), host,
                    sizeof(host), nullptr, 0, NI_NAMEREQD) != 0)
    return {};
  return host;
}

namespace {

int PrefixBits(const uint8_t* mask, int bytes) {
  int bits = 0;
  for (int i = 0; i < bytes; ++i)
    for (int b = 7; b >= 0 && (mask[i] >> b & 1); --b) ++bits;
  return bits;
}

}  // namespace

std::vector<InterfaceAddress> InterfaceAddresses() {
  std::vector<InterfaceAddress> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr) continue;
    InterfaceAddress address;
    if (entry->ifa_addr->sa_family == AF_INET) {
      address.version = 4;
      std::memcpy(address.bytes, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, 4);
      if (entry->ifa_netmask)
        address.prefix_length =
            PrefixBits(reinterpret_cast<uint8_t*>(
                           &reinterpret_cast<sockaddr_in*>(entry->ifa_netmask)->sin_addr),
                       4);
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      address.version = 6;
      std::memcpy(address.bytes, &reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr, 16);
      if (entry->ifa_netmask)
        address.prefix_length =
            PrefixBits(reinterpret_cast<uint8_t*>(
                           &reinterpret_cast<sockaddr_in6*>(entry->ifa_netmask)->sin6_addr),
                       16);
    } else {
      continue;
    }
    result.push_back(address);
  }
  ::freeifaddrs(list);
  return result;
}

// ---- Shared libraries ----------------------------------------------------

SharedLibrary::~SharedLibrary() {
  Close();
}

bool SharedLibrary::Open(const std::string& name) {
  Close();
  handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const {
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void SharedLibrary::Close() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

// ---- Secrets -------------------------------------------------------------

// NOT a protection: anyone can reverse these blobs. Linux has no per-user store to
// lean on, and the native build only runs the engine's tests, so this stand-in
// just has the shape of the Windows one: a blob larger than the secret, different
// on every call, and refused when damaged or cut, so that the password field's
// format and its round trips are tested here too. The blob is a 4-byte header, a
// 16-byte random salt, the secret XORed with a keystream from the salt, and an
// 8-byte check over salt and secret.
namespace {

constexpr uint8_t kSecretHeader[4] = {'F', 'T', 's', '1'};
constexpr size_t kSaltBytes = 16;
constexpr size_t kCheckBytes = 8;

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t SeedOf(const uint8_t* salt) {
  uint64_t seed = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < kSaltBytes; ++i) seed = (seed ^ salt[i]) * 0x100000001B3ull;
  return seed;
}

// XORs bytes with the salt's keystream.
void ApplyKeystream(const uint8_t* salt, uint8_t* bytes, size_t count) {
  uint64_t state = SeedOf(salt);
  for (size_t i = 0; i < count; i += 8) {
    uint64_t word = SplitMix(state);
    for (size_t j = i; j < count && j < i + 8; ++j, word >>= 8)
      bytes[j] ^= static_cast<uint8_t>(word);
  }
}

uint64_t CheckOf(const uint8_t* salt, const uint8_t* clear, size_t count) {
  uint64_t state = SeedOf(salt) ^ 0x5A5A5A5A5A5A5A5Aull;
  uint64_t check = SplitMix(state);
  for (size_t i = 0; i < count; ++i) {
    state ^= clear[i];
    check ^= SplitMix(state);
  }
  return check ^ count;
}

}  // namespace

bool SecureRandomBytes(uint8_t* bytes, size_t count) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t filled = 0;
  while (filled < count) {
    ssize_t got = ::read(fd, bytes + filled, count - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  ::close(fd);
  return filled == count;
}

bool ProtectSecret(const std::vector<uint8_t>& clear, std::vector<uint8_t>& protected_out) {
  std::vector<uint8_t> blob(sizeof kSecretHeader + kSaltBytes + clear.size() + kCheckBytes);
  std::memcpy(blob.data(), kSecretHeader, sizeof kSecretHeader);
  uint8_t* salt = blob.data() + sizeof kSecretHeader;
  std::random_device random;
  for (size_t i = 0; i < kSaltBytes; ++i) salt[i] = static_cast<uint8_t>(random());
  uint8_t* body = salt + kSaltBytes;
  if (!clear.empty()) std::memcpy(body, clear.data(), clear.size());
  ApplyKeystream(salt, body, clear.size());
  uint64_t check = CheckOf(salt, clear.data(), clear.size());
  for (size_t i = 0; i < kCheckBytes; ++i)
    body[clear.size() + i] = static_cast<uint8_t>(check >> (8 * i));
  protected_out = std::move(blob);
  return true;
}

bool UnprotectSecret(const std::vector<uint8_t>& protected_in, std::vector<uint8_t>& clear_out) {
  constexpr size_t kOverhead = sizeof kSecretHeader + kSaltBytes + kCheckBytes;
  if (protected_in.size() < kOverhead ||
      std::memcmp(protected_in.data(), kSecretHeader, sizeof kSecretHeader) != 0)
    return false;
  const uint8_t* salt = protected_in.data() + sizeof kSecretHeader;
  size_t count = protected_in.size() - kOverhead;
  std::vector<uint8_t> clear(salt + kSaltBytes, salt + kSaltBytes + count);
  ApplyKeystream(salt, clear.data(), count);
  uint64_t check = CheckOf(salt, clear.data(), count);
  const uint8_t* stored = salt + kSaltBytes + count;
  for (size_t i = 0; i < kCheckBytes; ++i)
    if (stored[i] != static_cast<uint8_t>(check >> (8 * i))) return false;
  clear_out = std::move(clear);
  return true;
}

// ---- Diagnostics ---------------------------------------------------------

void DebugOutput(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace platform
