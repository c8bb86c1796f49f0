// A small SMTP client: connect and greet (EHLO, or HELO where the server does
// not know it), upgrade to TLS where the server offers it, log in with AUTH
// LOGIN, send one message, quit. Every failure is a numeric code.
#pragma once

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
inline constexpr int kUnknownServer = 4;
inline constexpr int kConnectFailed = 5;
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

inline constexpr uint16_t kDefaultSmtpPort = 25;
// Mail submission over TLS: the server speaks TLS from its first byte.
inline constexpr uint16_t kImplicitTlsPort = 465;
inline constexpr uint32_t kReplyTimeoutMs = 60000;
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
struct ServerName {
  std::string host;
  uint16_t port = kDefaultSmtpPort;
};
ServerName ParseServerName(const std::string& text);

class SmtpConnection {
 public:
  // Tests may shorten the silence limit and name another port for TLS from the
  // first byte.
  explicit SmtpConnection(uint32_t reply_timeout_ms = kReplyTimeoutMs,
                          uint16_t implicit_tls_port = kImplicitTlsPort)
      : reply_timeout_ms_(reply_timeout_ms), implicit_tls_port_(implicit_tls_port) {}
  ~SmtpConnection() { Close(); }
  SmtpConnection(const SmtpConnection&) = delete;
  SmtpConnection& operator=(const SmtpConnection&) = delete;

  // Connects and greets. On port 465 (the implicit TLS port) the connection is TLS from the start;
  // elsewhere it becomes TLS when the server offers STARTTLS. A TLS session that
  // cannot be made, or a certificate that does not check out against the
  // system's roots and server, fails as a connection that could not be made
  // (kConnectFailed): the client never goes on in clear once TLS was offered.
  int Open(const std::string& server, uint16_t port);
  // Sends command (CR LF added when missing) and reads the reply; an empty
  // command only reads. reply_code is the reply's code.
  int Command(const std::string& command, int& reply_code);
  int AuthLogin(const std::string& login, const std::string& password);
  // (Not named SendMessage: <windows.h> would rename it in the files that see it.)
  int SendMailMessage(MailMessage& message, int64_t now_seconds, int utc_offset_minutes);
  int Quit();
  void Close();
  bool IsOpen() const { return socket_.IsOpen(); }
  bool IsSecure() const { return tls_ != nullptr; }
  // The last reply as received, for tests and logs.
  const std::string& LastReply() const { return reply_; }

 private:
  bool ReadReply();
  bool SendBytes(const char* data, size_t bytes);
  // The TLS handshake with server, under the same silence limit as a reply.
  bool StartTls(const std::string& server);
  // Closes the socket without a QUIT, after a failure that leaves nothing to say.
  void Drop();
  // Command and a check of the reply's code; fail_code when it is another one.
  int Expect(const std::string& command, int wanted, int fail_code);

  platform::TcpConnection socket_;
  std::unique_ptr<platform::TlsClient> tls_;
  uint32_t reply_timeout_ms_;
  uint16_t implicit_tls_port_;
  std::string reply_;
  // Data that came with the end of the handshake: the start of the next reply.
  std::string inbox_;
};

}  // namespace mail
