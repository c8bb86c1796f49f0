// A small SMTP client: connect and greet (EHLO, or HELO where the server does
// not know it), upgrade to TLS where the server offers it, log in with AUTH
// LOGIN, send one message, quit. Every failure is a numeric code.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mail/mail_message.h"
#include "platform/platform.h"

namespace mail {

inline constexpr int kSmtpOk = 0;
inline constexpr int kNoSocket = 1;
inline constexpr int kAlreadyOpen = 2;
// The server text is not "host" or "host:port" with a port of 1 to 65535.
inline constexpr int kBadServerName = 3;
inline constexpr int kUnknownServer = 4;
inline constexpr int kConnectFailed = 5;
// TLS was offered (or is the port's), and the server's certificate was refused:
// not from a trusted root, or not made out to the server as named.
inline constexpr int kCertificateRefused = 6;
// TLS was offered, and the session could not be made for any other reason.
inline constexpr int kTlsFailed = 7;
inline constexpr int kReplyFailed = 100;
inline constexpr int kCommandFailed = 101;
inline constexpr int kBadGreeting = 102;
inline constexpr int kHeloRefused = 103;
inline constexpr int kQuitRefused = 104;
inline constexpr int kSenderRefused = 105;
inline constexpr int kRecipientRefused = 106;
inline constexpr int kDataRefused = 107;
inline constexpr int kHeaderNotSent = 108;
inline constexpr int kBodyNotSent = 109;
inline constexpr int kEndNotSent = 110;
inline constexpr int kMessageRefused = 111;
inline constexpr int kAuthRefused = 114;
inline constexpr int kLoginRefused = 115;
inline constexpr int kPasswordRefused = 116;
inline constexpr int kCannotEncodeLogin = 117;
// A login over a connection that is neither TLS nor to this computer: the
// password would go in clear, so nothing of the login is sent.
inline constexpr int kNoEncryption = 118;
// The mail as a whole took longer than its deadline, however lively the server.
inline constexpr int kMailTimedOut = 119;
// Whoever waits for the mail no longer does (the cancel flag was set).
inline constexpr int kMailCancelled = 120;

inline constexpr uint16_t kDefaultSmtpPort = 25;
// Mail submission over TLS: the server speaks TLS from its first byte.
inline constexpr uint16_t kImplicitTlsPort = 465;
inline constexpr uint32_t kReplyTimeoutMs = 60000;
inline constexpr uint32_t kWholeMailTimeoutMs = 120000;
// A reply is read in pieces of this size; a reply longer than the limit is
// taken as a broken server.
inline constexpr size_t kReceiveBytes = 1024;
inline constexpr size_t kMaxReplyBytes = 64 * 1024;

// Whether buffer holds a whole reply: a line ending in CR LF whose code is
// followed by a space or the line's end (lines with "-" after the code go on);
// then its code, from the start of that last line: 100 to 599, or 0 when that
// line holds no such code (any line but a continuation ends the reply).
struct ReplyState {
  bool complete = false;
  int code = 0;
};
ReplyState ParseReply(std::string_view buffer);

// Whether an EHLO reply lists keyword (compared without case) as one of the
// server's extensions: the word after the code of a line after the first.
bool OffersExtension(std::string_view reply, std::string_view keyword);

// "host:port" or "host" (port 25). A colon must be followed by a port number of
// 1 to 65535; otherwise the whole text is the host name, which then does not
// resolve.
// valid is false for a text that is neither: an empty host, a blank or control
// character in it, or a colon without a port number of 1 to 65535 after it.
struct ServerName {
  std::string host;
  uint16_t port = kDefaultSmtpPort;
  bool valid = false;
};
ServerName ParseServerName(const std::string& text);

// How long one mail may take: silence_ms without a byte while an answer is
// awaited, whole_ms from the start of Open to the last reply. cancel, when
// given, ends the mail at the next wait once it is set (kMailCancelled).
struct MailLimits {
  uint32_t silence_ms = kReplyTimeoutMs;
  uint32_t whole_ms = kWholeMailTimeoutMs;
  const std::atomic<bool>* cancel = nullptr;
};

// The byte stream under the client: a TCP connection (MakeTcpTransport), or
// bytes in memory for tests and fuzzing.
class SmtpTransport {
 public:
  virtual ~SmtpTransport() = default;
  // Resolves host (a name or a dotted address; the first IPv4 address counts)
  // and connects to port: kSmtpOk, kUnknownServer, kNoSocket or kConnectFailed.
  virtual int Connect(const std::string& host, uint16_t port) = 0;
  virtual bool IsOpen() const = 0;
  // Every byte, or false.
  virtual bool SendAll(const char* data, size_t bytes) = 0;
  // 1 when data or the peer's close is waiting, 0 after wait_ms without, -1 on
  // an error.
  virtual int WaitReadable(uint32_t wait_ms) = 0;
  // Bytes received (at most bytes), 0 when the peer closed, -1 on an error.
  virtual int64_t Receive(char* buffer, size_t bytes) = 0;
  virtual void Close() = 0;
  // Whether the connected peer's address is one of this computer's loopback
  // addresses (127.0.0.0/8), where nothing said leaves the computer.
  virtual bool PeerIsLoopback() const = 0;
};
std::unique_ptr<SmtpTransport> MakeTcpTransport();

class SmtpConnection {
 public:
  // Tests may shorten the limits, name another port for TLS from the first byte
  // and bring their own transport (a TCP one when none is given).
  explicit SmtpConnection(MailLimits limits = {}, uint16_t implicit_tls_port = kImplicitTlsPort,
                          std::unique_ptr<SmtpTransport> transport = nullptr);
  ~SmtpConnection() { Close(); }
  SmtpConnection(const SmtpConnection&) = delete;
  SmtpConnection& operator=(const SmtpConnection&) = delete;

  // Connects and greets; the whole-mail deadline starts here. On port 465 (the
  // implicit TLS port) the connection is TLS from the start; elsewhere it becomes
  // TLS when the server offers STARTTLS. A certificate that does not check out
  // against the system's roots and server gives kCertificateRefused, any other
  // TLS failure (STARTTLS refused included) kTlsFailed: the client never goes on
  // in clear once TLS was offered.
  int Open(const std::string& server, uint16_t port);
  // Sends command (CR LF added when missing) and reads the reply; an empty
  // command only reads. reply_code is the reply's code. A command holding a CR
  // or LF before its end is not sent (kCommandFailed): it would be two.
  int Command(const std::string& command, int& reply_code);
  // AUTH LOGIN, only over TLS or to a server on this computer; elsewhere
  // kNoEncryption before anything is sent.
  int AuthLogin(const std::string& login, const std::string& password);
  // (Not named SendMessage: <windows.h> would rename it in the files that see it.)
  int SendMailMessage(MailMessage& message, int64_t now_seconds, int utc_offset_minutes);
  int Quit();
  void Close();
  bool IsOpen() const { return transport_->IsOpen(); }
  bool IsSecure() const { return tls_ != nullptr; }
  // The last reply as received, for tests and logs.
  const std::string& LastReply() const { return reply_; }

 private:
  // kSmtpOk with a whole reply in reply_, else kReplyFailed, kMailTimedOut or
  // kMailCancelled.
  int ReadReply();
  bool SendBytes(const char* data, size_t bytes);
  // The TLS handshake with server, under the same limits as a reply: kSmtpOk,
  // kCertificateRefused, kTlsFailed, kMailTimedOut or kMailCancelled.
  int StartTls(const std::string& server);
  // Waits up to one poll step for data: 1, 0, or -1 on an error; a passed
  // deadline, silence since last_data or a cancel ends the wait with the code in
  // stop.
  int WaitForData(uint64_t last_data, int& stop);
  // Closes the socket without a QUIT, after a failure that leaves nothing to say.
  void Drop();
  // Command and a check of the reply's code; fail_code when it is another one.
  int Expect(const std::string& command, int wanted, int fail_code);

  std::unique_ptr<SmtpTransport> transport_;
  std::unique_ptr<platform::TlsClient> tls_;
  MailLimits limits_;
  uint16_t implicit_tls_port_;
  uint64_t deadline_ = 0;  // TickMilliseconds when the whole mail must be done
  std::string reply_;
  // Data that came with the end of the handshake: the start of the next reply.
  std::string inbox_;
};

}  // namespace mail
