#include "mail/smtp_connection.h"

#include <algorithm>
#include <cctype>

namespace mail {
namespace {

constexpr size_t kMaxCommandBytes = 1023;
constexpr uint32_t kPollStepMs = 100;

bool IsCode(std::string_view line) {
  return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[1])) &&
         std::isdigit(static_cast<unsigned char>(line[2]));
}

// The reply code a line starts with: three digits, 100 to 599, followed by the
// separator (a blank, a hyphen or the line's end); 0 for anything else.
int ReplyCodeOf(std::string_view line) {
  if (!IsCode(line)) return 0;
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return 0;
  const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  return code >= 100 && code <= 599 ? code : 0;
}

}  // namespace

ReplyState ParseReply(std::string_view buffer) {
  size_t start = 0;
  while (true) {
    const size_t end = buffer.find("\r\n", start);
    if (end == std::string_view::npos) return {};
    const std::string_view line = buffer.substr(start, end - start);
    // The last line: its code followed by a blank or nothing. Anything that is
    // not a continuation ends the reply too, so that a broken server cannot keep
    // the reader waiting on a line it will never close.
    // Its code is 0 unless it is a real one, so that "5" or "2500 ok" never
    // passes for a code that a caller checks for.
    const int code = ReplyCodeOf(line);
    if (code == 0 || line.size() == 3 || line[3] != '-') return {true, code};
    start = end + 2;
  }
}

bool OffersExtension(std::string_view reply, std::string_view keyword) {
  // The first line names the server; the extensions follow, one per line.
  size_t start = reply.find("\r\n");
  if (start == std::string_view::npos) return false;
  start += 2;
  while (start < reply.size()) {
    size_t end = reply.find("\r\n", start);
    if (end == std::string_view::npos) end = reply.size();
    const std::string_view line = reply.substr(start, end - start);
    start = end + 2;
    if (!IsCode(line) || line.size() < 4 + keyword.size()) continue;
    const std::string_view word = line.substr(4, keyword.size());
    const bool same = std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) {
      return std::toupper(static_cast<unsigned char>(a)) ==
             std::toupper(static_cast<unsigned char>(b));
    });
    if (same && (line.size() == 4 + keyword.size() || line[4 + keyword.size()] == ' ')) return true;
  }
  return false;
}

ServerName ParseServerName(const std::string& text) {
  ServerName name{text, kDefaultSmtpPort, false};
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    name.host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    uint32_t port = 0;
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c)) || port > 65535) return name;
      port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (port == 0 || port > 65535) return name;
    name.port = static_cast<uint16_t>(port);
  }
  if (name.host.empty()) return name;
  for (char c : name.host)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return name;
  name.valid = true;
  return name;
}

namespace {

class TcpTransport : public SmtpTransport {
 public:
  int Connect(const std::string& host, uint16_t port) override {
    const std::vector<uint32_t> addresses = platform::ResolveHostName(host);
    if (host.empty() || addresses.empty()) return kUnknownServer;
    if (!socket_.Create()) return kNoSocket;
    if (!socket_.Connect(addresses.front(), port)) {
      socket_.Close();
      return kConnectFailed;
    }
    // Packet order: the first octet in the lowest byte.
    loopback_ = (addresses.front() & 0xff) == 127;
    return kSmtpOk;
  }
  bool IsOpen() const override { return socket_.IsOpen(); }
  bool SendAll(const char* data, size_t bytes) override { return socket_.SendAll(data, bytes); }
  int WaitReadable(uint32_t wait_ms) override { return socket_.WaitReadable(wait_ms); }
  int64_t Receive(char* buffer, size_t bytes) override { return socket_.Receive(buffer, bytes); }
  void Close() override { socket_.Close(); }
  bool PeerIsLoopback() const override { return loopback_; }

 private:
  platform::TcpConnection socket_;
  bool loopback_ = false;
};

}  // namespace

std::unique_ptr<SmtpTransport> MakeTcpTransport() {
  return std::make_unique<TcpTransport>();
}

SmtpConnection::SmtpConnection(MailLimits limits, uint16_t implicit_tls_port,
                               std::unique_ptr<SmtpTransport> transport)
    : transport_(transport ? std::move(transport) : MakeTcpTransport()),
      limits_(limits),
      implicit_tls_port_(implicit_tls_port) {}

int SmtpConnection::Open(const std::string& server, uint16_t port) {
  if (IsOpen()) return kAlreadyOpen;
  deadline_ = platform::TickMilliseconds() + limits_.whole_ms;
  const int connected = transport_->Connect(server, port);
  if (connected != kSmtpOk) return connected;
  if (port == implicit_tls_port_) {
    const int secured = StartTls(server);
    if (secured != kSmtpOk) {
      Drop();
      return secured;
    }
  }
  int code = 0;
  int result = Command({}, code);
  if (result != kSmtpOk) return result;
  if (code != 220) return kBadGreeting;  // and no greeting of ours is sent
  // EHLO first: servers offer AUTH and STARTTLS only to clients that speak the
  // extended protocol. One that does not know it gets the plain HELO, and the
  // conversation stays in clear: such a server has no TLS to offer.
  const std::string host = platform::LocalHostName();
  result = Command("EHLO " + host, code);
  if (result != kSmtpOk) return result;
  if (code != 250) return Expect("HELO " + host, 250, kHeloRefused);
  if (IsSecure() || !OffersExtension(reply_, "STARTTLS")) return kSmtpOk;
  // Offered but refused or failed: give up rather than send the login in clear.
  result = Command("STARTTLS", code);
  if (result == kSmtpOk) result = code == 220 ? StartTls(server) : kTlsFailed;
  if (result != kSmtpOk) {
    Drop();
    return result == kReplyFailed ? kTlsFailed : result;
  }
  // The server forgets everything said before the upgrade; the client too.
  result = Command("EHLO " + host, code);
  if (result != kSmtpOk) return result;
  return code == 250 ? kSmtpOk : kHeloRefused;
}

int SmtpConnection::WaitForData(uint64_t last_data, int& stop) {
  stop = kSmtpOk;
  if (limits_.cancel && limits_.cancel->load()) {
    stop = kMailCancelled;
    return 0;
  }
  const uint64_t now = platform::TickMilliseconds();
  if (now >= deadline_) {
    stop = kMailTimedOut;
    return 0;
  }
  if (now - last_data > limits_.silence_ms) {
    stop = kReplyFailed;
    return 0;
  }
  const uint64_t left = deadline_ - now;
  return transport_->WaitReadable(static_cast<uint32_t>(left < kPollStepMs ? left : kPollStepMs));
}

int SmtpConnection::StartTls(const std::string& server) {
  tls_ = std::make_unique<platform::TlsClient>();
  inbox_.clear();
  std::string to_peer;
  // The session's own bytes go out as they are, also the last of the handshake,
  // made when the session has just become ready.
  const auto send_raw = [this](const std::string& bytes) {
    return bytes.empty() || transport_->SendAll(bytes.data(), bytes.size());
  };
  bool ok = tls_->Start(server, to_peer) && send_raw(to_peer);
  uint64_t last_data = platform::TickMilliseconds();
  int stop = kSmtpOk;
  char piece[kReceiveBytes];
  while (ok && tls_->CurrentState() == platform::TlsClient::State::kHandshaking) {
    const int ready = WaitForData(last_data, stop);
    if (stop != kSmtpOk || ready < 0) break;
    if (ready == 0) continue;
    const int64_t got = transport_->Receive(piece, sizeof(piece));
    if (got <= 0) break;
    last_data = platform::TickMilliseconds();
    to_peer.clear();
    tls_->Take(piece, static_cast<size_t>(got), to_peer, inbox_);
    ok = send_raw(to_peer);
  }
  if (tls_->CurrentState() == platform::TlsClient::State::kReady) return kSmtpOk;
  platform::DebugOutput(
      "SMTP: no TLS with " + server + ": " +
      (tls_->Failure().empty() ? std::string("no answer in time") : tls_->Failure()));
  if (stop == kMailTimedOut || stop == kMailCancelled) return stop;
  return tls_->CertificateRefused() ? kCertificateRefused : kTlsFailed;
}

bool SmtpConnection::SendBytes(const char* data, size_t bytes) {
  if (bytes == 0) return true;
  if (!tls_) return transport_->SendAll(data, bytes);
  std::string sealed;
  return tls_->Seal(data, bytes, sealed) && transport_->SendAll(sealed.data(), sealed.size());
}

void SmtpConnection::Drop() {
  transport_->Close();
  tls_.reset();
  inbox_.clear();
}

int SmtpConnection::ReadReply() {
  reply_ = std::move(inbox_);
  inbox_.clear();
  if (!IsOpen()) return kReplyFailed;
  if (ParseReply(reply_).complete) return kSmtpOk;
  uint64_t last_data = platform::TickMilliseconds();
  char piece[kReceiveBytes];
  std::string to_peer;
  while (true) {
    int stop = kSmtpOk;
    const int ready = WaitForData(last_data, stop);
    if (stop != kSmtpOk) return stop;
    if (ready < 0) return kReplyFailed;
    if (ready == 0) continue;
    const int64_t got = transport_->Receive(piece, sizeof(piece));
    if (got <= 0) return kReplyFailed;  // closed by the server, or an error
    last_data = platform::TickMilliseconds();
    if (tls_) {
      to_peer.clear();
      const platform::TlsClient::State state =
          tls_->Take(piece, static_cast<size_t>(got), to_peer, reply_);
      // A server may end the session right behind its last reply (221 to QUIT).
      if (ParseReply(reply_).complete) return kSmtpOk;
      if (state == platform::TlsClient::State::kFailed ||
          state == platform::TlsClient::State::kClosed)
        return kReplyFailed;
      if (!to_peer.empty() && !transport_->SendAll(to_peer.data(), to_peer.size()))
        return kReplyFailed;
    } else {
      reply_.append(piece, static_cast<size_t>(got));
    }
    if (ParseReply(reply_).complete) return kSmtpOk;
    if (reply_.size() > kMaxReplyBytes) return kReplyFailed;
  }
}

int SmtpConnection::Command(const std::string& command, int& reply_code) {
  reply_code = 0;
  if (!command.empty()) {
    std::string line = command.substr(0, kMaxCommandBytes);
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
      line.resize(line.size() - 2);
    if (line.find_first_of("\r\n") != std::string::npos) return kCommandFailed;
    line += "\r\n";
    if (!SendBytes(line.data(), line.size())) return kCommandFailed;
  }
  const int read = ReadReply();
  if (read != kSmtpOk) return read;
  reply_code = ParseReply(reply_).code;
  return kSmtpOk;
}

int SmtpConnection::Expect(const std::string& command, int wanted, int fail_code) {
  int code = 0;
  const int result = Command(command, code);
  if (result != kSmtpOk) return result;
  return code == wanted ? kSmtpOk : fail_code;
}

int SmtpConnection::AuthLogin(const std::string& login, const std::string& password) {
  if (!IsOpen()) return kCommandFailed;
  if (!IsSecure() && !transport_->PeerIsLoopback()) return kNoEncryption;
  int result = Expect("AUTH LOGIN", 334, kAuthRefused);
  if (result != kSmtpOk) return result;
  if (login.empty()) return kCannotEncodeLogin;
  result = Expect(Base64Encode(login), 334, kLoginRefused);
  if (result != kSmtpOk) return result;
  if (password.empty()) return kCannotEncodeLogin;  // no password line is sent
  return Expect(Base64Encode(password), 235, kPasswordRefused);
}

int SmtpConnection::SendMailMessage(MailMessage& message, int64_t now_seconds,
                                    int utc_offset_minutes) {
  int result = message.BuildHeader(kMailerName, now_seconds, utc_offset_minutes);
  if (result != kMailOk) return result;
  result = Expect("MAIL FROM:<" + message.Sender().address + ">", 250, kSenderRefused);
  if (result != kSmtpOk) return result;
  for (const MailAddress& recipient : message.Recipients()) {
    result = Expect("RCPT TO:<" + recipient.address + ">", 250, kRecipientRefused);
    if (result != kSmtpOk) return result;
  }
  result = Expect("DATA", 354, kDataRefused);
  if (result != kSmtpOk) return result;
  if (!SendBytes(message.Header().data(), message.Header().size())) return kHeaderNotSent;
  const std::string body = DotStuff(message.Body());
  if (!SendBytes(body.data(), body.size())) return kBodyNotSent;
  static const char kEnd[] = "\r\n.\r\n";
  if (!SendBytes(kEnd, sizeof(kEnd) - 1)) return kEndNotSent;
  return Expect({}, 250, kMessageRefused);  // only reads the reply
}

int SmtpConnection::Quit() {
  int code = 0;
  const int result = Command("QUIT", code);
  if (result != kSmtpOk) return result;
  if (code != 221) return kQuitRefused;
  Drop();
  return kSmtpOk;
}

void SmtpConnection::Close() {
  if (IsOpen()) Quit();
  Drop();
}

}  // namespace mail
