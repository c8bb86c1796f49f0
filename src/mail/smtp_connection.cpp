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
  ServerName name{text, kDefaultSmtpPort};
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return name;
  const std::string digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5) return name;
  uint32_t port = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return name;
    port = port * 10 + static_cast<uint32_t>(c - '0');
  }
  if (port == 0 || port > 65535) return name;
  name.host = text.substr(0, colon);
  name.port = static_cast<uint16_t>(port);
  return name;
}

int SmtpConnection::Open(const std::string& server, uint16_t port) {
  if (IsOpen()) return kAlreadyOpen;
  const std::vector<uint32_t> addresses = platform::ResolveHostName(server);
  if (server.empty() || addresses.empty()) return kUnknownServer;
  if (!socket_.Create()) return kNoSocket;
  if (!socket_.Connect(addresses.front(), port)) {
    socket_.Close();
    return kConnectFailed;
  }
  if (port == implicit_tls_port_ && !StartTls(server)) {
    Drop();
    return kConnectFailed;
  }
  int code = 0;
  if (Command({}, code) != kSmtpOk) return kReplyFailed;
  if (code != 220) return kBadGreeting;  // and no greeting of ours is sent
  // EHLO first: servers offer AUTH and STARTTLS only to clients that speak the
  // extended protocol. One that does not know it gets the plain HELO, and the
  // conversation stays in clear: such a server has no TLS to offer.
  const std::string host = platform::LocalHostName();
  int result = Command("EHLO " + host, code);
  if (result != kSmtpOk) return result;
  if (code != 250) return Expect("HELO " + host, 250, kHeloRefused);
  if (IsSecure() || !OffersExtension(reply_, "STARTTLS")) return kSmtpOk;
  // Offered but refused or failed: give up rather than send the login in clear.
  if (Command("STARTTLS", code) != kSmtpOk || code != 220 || !StartTls(server)) {
    Drop();
    return kConnectFailed;
  }
  // The server forgets everything said before the upgrade; the client too.
  result = Command("EHLO " + host, code);
  if (result != kSmtpOk) return result;
  return code == 250 ? kSmtpOk : kHeloRefused;
}

bool SmtpConnection::StartTls(const std::string& server) {
  tls_ = std::make_unique<platform::TlsClient>();
  inbox_.clear();
  std::string to_peer;
  // The session's own bytes go out as they are, also the last of the handshake,
  // made when the session has just become ready.
  const auto send_raw = [this](const std::string& bytes) {
    return bytes.empty() || socket_.SendAll(bytes.data(), bytes.size());
  };
  bool ok = tls_->Start(server, to_peer) && send_raw(to_peer);
  uint64_t last_data = platform::TickMilliseconds();
  char piece[kReceiveBytes];
  while (ok && tls_->CurrentState() == platform::TlsClient::State::kHandshaking) {
    const int ready = socket_.WaitReadable(kPollStepMs);
    if (ready < 0) break;
    if (ready == 0) {
      if (platform::TickMilliseconds() - last_data > reply_timeout_ms_) break;
      continue;
    }
    const int64_t got = socket_.Receive(piece, sizeof(piece));
    if (got <= 0) break;
    last_data = platform::TickMilliseconds();
    to_peer.clear();
    tls_->Take(piece, static_cast<size_t>(got), to_peer, inbox_);
    ok = send_raw(to_peer);
  }
  if (tls_->CurrentState() == platform::TlsClient::State::kReady) return true;
  platform::DebugOutput(
      "SMTP: no TLS with " + server + ": " +
      (tls_->Failure().empty() ? std::string("no answer in time") : tls_->Failure()));
  return false;
}

bool SmtpConnection::SendBytes(const char* data, size_t bytes) {
  if (bytes == 0) return true;
  if (!tls_) return socket_.SendAll(data, bytes);
  std::string sealed;
  return tls_->Seal(data, bytes, sealed) && socket_.SendAll(sealed.data(), sealed.size());
}

void SmtpConnection::Drop() {
  socket_.Close();
  tls_.reset();
  inbox_.clear();
}

bool SmtpConnection::ReadReply() {
  reply_ = std::move(inbox_);
  inbox_.clear();
  if (!IsOpen()) return false;
  if (ParseReply(reply_).complete) return true;
  uint64_t last_data = platform::TickMilliseconds();
  char piece[kReceiveBytes];
  std::string to_peer;
  while (true) {
    const int ready = socket_.WaitReadable(kPollStepMs);
    if (ready < 0) return false;
    if (ready == 0) {
      if (platform::TickMilliseconds() - last_data > reply_timeout_ms_) return false;
      continue;
    }
    const int64_t got = socket_.Receive(piece, sizeof(piece));
    if (got <= 0) return false;  // closed by the server, or an error
    last_data = platform::TickMilliseconds();
    if (tls_) {
      to_peer.clear();
      const platform::TlsClient::State state =
          tls_->Take(piece, static_cast<size_t>(got), to_peer, reply_);
      // A server may end the session right behind its last reply (221 to QUIT).
      if (ParseReply(reply_).complete) return true;
      if (state == platform::TlsClient::State::kFailed ||
          state == platform::TlsClient::State::kClosed)
        return false;
      if (!to_peer.empty() && !socket_.SendAll(to_peer.data(), to_peer.size())) return false;
    } else {
      reply_.append(piece, static_cast<size_t>(got));
    }
    if (ParseReply(reply_).complete) return true;
    if (reply_.size() > kMaxReplyBytes) return false;
  }
}

int SmtpConnection::Command(const std::string& command, int& reply_code) {
  reply_code = 0;
  if (!command.empty()) {
    std::string line = command.substr(0, kMaxCommandBytes);
    if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) line += "\r\n";
    if (!SendBytes(line.data(), line.size())) return kCommandFailed;
  }
  if (!ReadReply()) return kReplyFailed;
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
