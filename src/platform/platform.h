// The only door from the engine to the operating system. Paths use backslashes as
// on Windows; the posix side translates them, so the engine builds paths one way.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// ---- Files ---------------------------------------------------------------

// An open file; closes itself. Opened with shared reading and writing.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  static File OpenRead(const std::string& path);
  // Creates the file or truncates an existing one.
  static File Create(const std::string& path);
  // The same for a file that only the user who creates it, the administrators and
  // the system may change or replace, whatever its folder allows; everyone may
  // read it.
  static File CreatePrivate(const std::string& path);
  // Opens for reading and writing without truncating; with create, a missing file
  // is created empty.
  static File OpenReadWrite(const std::string& path, bool create);

  bool IsOpen() const { return handle_ != kInvalid; }
  // Bytes read or written, or -1 on an error.
  int64_t Read(void* buffer, int64_t bytes);
  int64_t Write(const void* buffer, int64_t bytes);
  // Size in bytes, -1 on an error.
  int64_t Size() const;
  // Moves the position of the next read or write to offset bytes from the start.
  bool Seek(int64_t offset);
  // Cuts the file to bytes (never grows it); shrinking needs no free space.
  bool Truncate(int64_t bytes);
  bool Flush();
  void Close();

 private:
  static constexpr intptr_t kInvalid = -1;
  explicit File(intptr_t handle) : handle_(handle) {}
  intptr_t handle_ = kInvalid;
};

// Why the last file operation of this thread that failed did fail: an open,
// create, read, write, truncate, flush, rename or directory creation. Deleting
// does not count, so cleaning up after a failure keeps its reason. kIsFolder: a
// folder stands where the file should be (Windows calls that access denied).
enum class FileFailure : uint8_t { kNone, kDiskFull, kReadOnly, kAccessDenied, kOther, kIsFolder };
// The reason, and kNone from then on until the next failure.
FileFailure TakeFileFailure();

// Who owns a file, for deciding whether to act on what it asks for.
enum class FileOwner : uint8_t {
  kRunningUser,     // the user this process runs as
  kAdministrators,  // the administrators' group (what an elevated administrator made)
  kSystem,          // the system's own account
  kOtherAccount,    // any other user or group
  kNotKept,         // the file system or the system keeps no owners
  kUnknown,         // there is one, but it could not be read
};
FileOwner OwnerOf(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates one directory level; true when it exists afterwards or was made.
bool CreateDirectoryLevel(const std::string& path);
bool DeleteFilePath(const std::string& path);
// Moves source over target in one step, replacing target when it exists.
bool RenameOver(const std::string& source, const std::string& target);
// Names (without directory) of the plain files in directory whose extension equals
// extension, compared without regard to case; in the order the file system gives.
std::vector<std::string> ListFiles(const std::string& directory, const std::string& extension);

// ---- Clocks --------------------------------------------------------------

// Seconds since 1970-01-01 UTC.
int64_t CalendarSeconds();
// Milliseconds from an arbitrary start, monotonic, to the millisecond.
uint64_t TickMilliseconds();
void SleepMilliseconds(uint32_t ms);

struct LocalTime {
  int year;     // e.g. 2026
  int month;    // 1-12
  int day;      // 1-31
  int weekday;  // 0 = Sunday
  int hour;     // 0-23
  int minute;   // 0-59
  int second;   // 0-59
};
LocalTime ToLocalTime(int64_t calendar_seconds);
// Minutes to add to local time to get UTC (as Windows' Bias).
int32_t UtcBiasMinutes();

// ---- Locale --------------------------------------------------------------

struct NumberFormat {
  std::string list_separator = ",";
  std::string decimal_separator = ".";
  std::string thousands_separator = ",";
  int grouping = 3;
  bool leading_zero = true;
};
// The user's number format, as the locale gives it.
NumberFormat UserNumberFormat();
// Sets the C run-time locale to the user's default.
void SetUserLocale();
// Text of the program's code page (the ANSI one on Windows) as UTF-8; natively
// the text is UTF-8 already and comes back as it is.
std::string AnsiToUtf8(const std::string& text);

// ---- Threads and events --------------------------------------------------

// A manual- or auto-reset event that one thread sets and another waits for. It
// lives in the process's memory, so setting and waiting are no system calls beyond
// waking or parking a thread (under Wine: no call to its server); the system object
// is made only when NativeHandle() is first asked for, and from then on the event
// is that object.
class Event {
 public:
  explicit Event(bool manual_reset = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  bool IsValid() const;
  void Set();
  void Reset();
  // True when set within timeout_ms; timeout_ms < 0 waits without limit.
  bool Wait(int32_t timeout_ms);
  // The Windows event handle (HANDLE), made on the first call with the event's
  // state as it stands; null where there is none (natively) or it cannot be made.
  void* NativeHandle() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

enum class ThreadPriority { kNormal, kAboveNormal };

// A worker thread that can be waited for with a limit and, as a last resort,
// ended forcibly. Where the system cannot end a thread from outside (Linux), it is
// abandoned instead: it runs on until its body returns, so a body must own what it
// uses rather than point into its starter's state.
class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Start(std::function<void()> body, ThreadPriority priority = ThreadPriority::kNormal);
  bool IsRunning() const;
  // True when the thread has ended within timeout_ms.
  bool Join(uint32_t timeout_ms);
  // Ends a thread that did not stop in time; its resources may leak. Afterwards
  // this object has no thread and can start a new one, also where the old one
  // was only abandoned and still runs.
  void Terminate();

  struct State;  // shared with the running thread itself

 private:
  std::shared_ptr<State> state_;
};

// A value per thread that the thread's end hands to at_exit (values other than
// null), after the thread's own code has finished. Keys live for the whole run.
class ThreadExitKey {
 public:
  explicit ThreadExitKey(void (*at_exit)(void* value));
  ThreadExitKey(const ThreadExitKey&) = delete;
  ThreadExitKey& operator=(const ThreadExitKey&) = delete;
  bool IsValid() const { return valid_; }
  void Set(void* value);

 private:
  uintptr_t key_ = 0;
  bool valid_ = false;
};

// ---- Names and addresses -------------------------------------------------

// IPv4 addresses are in packet order: the first octet in the lowest byte.
bool StartSockets();
void StopSockets();
std::string LocalHostName();
// The IPv4 addresses name resolves to, in the resolver's order.
std::vector<uint32_t> ResolveHostName(const std::string& name);
// The host name of address, or empty when it has none.
std::string ResolveAddress(uint32_t address);
// The IPv6 addresses name resolves to (at most 16, in the resolver's order).
std::vector<std::array<uint8_t, 16>> ResolveHostName6(const std::string& name);
// The host name of an IPv6 address (16 bytes), or empty when it has none.
std::string ResolveAddress6(const uint8_t* address);

// One unicast address of one of this computer's interfaces.
struct InterfaceAddress {
  int version = 4;         // 4 or 6
  uint8_t bytes[16] = {};  // IPv4 in the first four, packet order
  int prefix_length = 0;   // the on-link prefix, in bits
};
// Every unicast address of every interface, with its on-link prefix length;
// empty when the system cannot list them.
std::vector<InterfaceAddress> InterfaceAddresses();

// A TCP connection to an IPv4 address; the socket closes with the object.
class TcpConnection {
 public:
  TcpConnection() = default;
  ~TcpConnection() { Close(); }
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Makes the socket; false when none can be made.
  bool Create();
  // Connects to address (packet order) and port; waits as long as the system's
  // connect does.
  bool Connect(uint32_t address, uint16_t port);
  bool IsOpen() const { return socket_ != kNoSocket; }
  // Sends every byte; false on an error or a short send.
  bool SendAll(const char* data, size_t bytes);
  // A send that cannot hand its bytes on within milliseconds fails instead of
  // waiting on (a peer that stopped reading).
  bool SetSendTimeout(uint32_t milliseconds);
  // 1 when data (or the peer's close) is waiting, 0 when nothing came within
  // wait_ms, -1 on an error.
  int WaitReadable(uint32_t wait_ms);
  // The bytes received (at most bytes), 0 when the peer closed, -1 on an error.
  int64_t Receive(char* buffer, size_t bytes);
  void Close();

 private:
  friend class TcpListener;
  static constexpr intptr_t kNoSocket = -1;
  intptr_t socket_ = kNoSocket;
};

// A listening TCP socket on one IPv4 address (packet order; 0 for every address).
class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener() { Close(); }
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds address and port and listens; false when either is refused (a port in
  // use among them). Another program cannot take the port over while it is bound.
  bool Listen(uint32_t address, uint16_t port, int backlog);
  bool IsOpen() const { return socket_ != kNoSocket; }
  // 1 when a connection waits to be accepted, 0 when none came within wait_ms,
  // -1 on an error.
  int WaitAcceptable(uint32_t wait_ms);
  // Takes the next waiting connection into connection, with the peer's address
  // (packet order); false when there is none or the accept failed.
  bool Accept(TcpConnection& connection, uint32_t& peer_address);
  // The port bound (the system's choice when Listen was given 0), 0 when closed.
  uint16_t Port() const;
  void Close();

 private:
  static constexpr intptr_t kNoSocket = -1;
  intptr_t socket_ = kNoSocket;
};

// ---- TLS -----------------------------------------------------------------

// The client's side of one TLS session, as a machine over bytes: the caller
// carries what it makes to the peer and what the peer sends back to it, so the
// waiting and its time limits stay with the caller. The peer's certificate must
// chain to a root the system trusts and name the host the session was started
// for; anything else fails the handshake.
class TlsClient {
 public:
  enum class State { kIdle, kHandshaking, kReady, kFailed, kClosed };

  TlsClient();
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  // Begins the handshake with host (a name or a dotted IPv4 address, checked
  // against the certificate); appends the first bytes for the peer to to_peer.
  // False when no session can be made.
  bool Start(const std::string& host, std::string& to_peer);
  // Takes bytes from the peer. During the handshake it appends answers to
  // to_peer; once ready it appends the peer's data to plain. Returns the state
  // after these bytes: kHandshaking and kReady ask for more, kFailed (a refused
  // certificate, a broken record) and kClosed (the peer ended the session) end it.
  State Take(const char* data, size_t bytes, std::string& to_peer, std::string& plain);
  // Protects data for the peer, appended to to_peer; false unless ready.
  bool Seal(const char* data, size_t bytes, std::string& to_peer);
  State CurrentState() const;
  // Why the session failed, in a few words for the log.
  const std::string& Failure() const;
  // Whether it failed on the peer's certificate (no trusted chain, not made out
  // to the host) rather than on the handshake or a record.
  bool CertificateRefused() const;

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

// ---- Shared libraries ----------------------------------------------------

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool Open(const std::string& name);
  bool IsOpen() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
  void Close();

 private:
  void* handle_ = nullptr;
};

// ---- Secrets -------------------------------------------------------------

// Protects clear for the current user: the result can be turned back only by the
// same user, and differs on every call even for the same clear bytes. False when
// the system refuses.
bool ProtectSecret(const std::vector<uint8_t>& clear, std::vector<uint8_t>& protected_out);
// Turns what ProtectSecret made back into the clear bytes; false for anything
// else, a damaged or cut blob included.
bool UnprotectSecret(const std::vector<uint8_t>& protected_in, std::vector<uint8_t>& clear_out);
// Fills bytes from the system's cryptographic random source; false when it fails.
bool SecureRandomBytes(uint8_t* bytes, size_t count);

// ---- Diagnostics ---------------------------------------------------------

// One line for whoever watches the program: the debugger's output on Windows,
// standard error elsewhere. Nothing the user sees.
void DebugOutput(const std::string& line);

}  // namespace platform
