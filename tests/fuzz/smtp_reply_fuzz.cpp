// Feeds server replies to the mail client: first to its reply parser and
// extension test directly, then as a whole conversation from a server in memory
// (behind the client's own transport interface, so thousands of conversations a
// second) that answers each command with the next piece of the input; a server
// that offers STARTTLS gets the TLS session the rest of the pieces. Checks:
// a reply's code is 100 to 599 or 0 (refused); a reply once complete stays so,
// with its code, whatever follows it, so reading it in pieces gives the same; an
// offered extension really stands on a line of its own; and every step of the
// conversation ends with one of its own codes, never hanging; the password goes
// only over TLS or to a server on this computer; and every line the client sends
// ends with CR LF, with no CR or LF inside it.
//
// Input: the keyword to look for up to a line feed, then the replies, pieces
// separated by a 0x01 byte.

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include "fuzz_support.h"
#include "mail/mail_message.h"
#include "mail/memory_transport.h"
#include "mail/smtp_connection.h"

namespace {

using fuzz::Check;

std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

bool StartsWithCode(std::string_view line, int code) {
  if (line.size() < 3) return false;
  const int value = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  return std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[1])) &&
         std::isdigit(static_cast<unsigned char>(line[2])) && value == code;
}

void CheckParser(std::string_view replies, std::string_view keyword) {
  const mail::ReplyState whole = mail::ParseReply(replies);
  Check(whole.code == 0 || (whole.code >= 100 && whole.code <= 599));
  if (!whole.complete) Check(whole.code == 0);
  if (whole.complete && whole.code != 0) {
    // Its last line: the code, then a blank or nothing.
    bool found = false;
    for (std::string_view line : LinesOf(replies)) {
      if (StartsWithCode(line, whole.code) && (line.size() == 3 || line[3] == ' ')) {
        found = true;
        break;
      }
      if (!(line.size() > 3 && line[3] == '-')) break;
    }
    Check(found);
  }
  // Read in pieces: the first prefix that is complete gives the whole's answer.
  for (size_t cut = 0; cut <= replies.size(); cut += 1 + replies.size() / 16) {
    const mail::ReplyState part = mail::ParseReply(replies.substr(0, cut));
    if (part.complete) Check(whole.complete && part.code == whole.code);
  }

  if (keyword.empty()) return;
  if (mail::OffersExtension(replies, keyword)) {
    const std::string ended = std::string(replies) + "\r\n";
    const std::vector<std::string_view> lines = LinesOf(ended);
    bool found = false;
    for (size_t i = 1; i < lines.size() && !found; ++i) {
      std::string_view line = lines[i];
      if (line.size() < 4 + keyword.size()) continue;
      std::string word(line.substr(4, keyword.size()));
      std::string wanted(keyword);
      for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      found =
          word == wanted && (line.size() == 4 + keyword.size() || line[4 + keyword.size()] == ' ');
    }
    Check(found);
  }
}

// What the client sent in clear: no bare CR or LF, which a server could read as
// the end of a line the client did not mean to end.
void CheckSentLines(const std::string& sent) {
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\r') Check(i + 1 < sent.size() && sent[i + 1] == '\n');
    if (sent[i] == '\n') Check(i > 0 && sent[i - 1] == '\r');
  }
}

void CheckConversation(const std::vector<std::string>& pieces, bool loopback) {
  std::string sent;
  {
    // No port is the one for TLS from the first byte. The server in memory
    // answers at once or closes, so no limit is ever waited out.
    mail::MailLimits limits;
    limits.silence_ms = 5000;
    mail::SmtpConnection connection(
        limits, 0, std::make_unique<mail::MemoryTransport>(pieces, loopback, &sent));
    const int opened = connection.Open("127.0.0.1", 25);
    Check(std::set<int>{mail::kSmtpOk, mail::kReplyFailed, mail::kCommandFailed, mail::kBadGreeting,
                        mail::kHeloRefused, mail::kCertificateRefused, mail::kTlsFailed}
              .count(opened) == 1);
    if (opened == mail::kSmtpOk) {
      const size_t before_login = sent.size();
      const int auth = connection.AuthLogin("user", "secret");
      Check(std::set<int>{mail::kSmtpOk, mail::kReplyFailed, mail::kCommandFailed,
                          mail::kAuthRefused, mail::kLoginRefused, mail::kPasswordRefused,
                          mail::kNoEncryption}
                .count(auth) == 1);
      // The password never goes in clear to a server elsewhere.
      if (!loopback && !connection.IsSecure()) Check(auth == mail::kNoEncryption);
      if (auth == mail::kNoEncryption) Check(sent.size() == before_login);
      if (auth == mail::kSmtpOk) {
        mail::MailMessage message;
        message.SetSender("alerts@example.org");
        message.AddRecipient("admin@example.org");
        message.SetSubject("Alert");
        message.SetBody(".\r\nbody\r\n");
        const int sent = connection.SendMailMessage(message, 1700000000, 60);
        Check(std::set<int>{mail::kSmtpOk, mail::kReplyFailed, mail::kCommandFailed,
                            mail::kSenderRefused, mail::kRecipientRefused, mail::kDataRefused,
                            mail::kHeaderNotSent, mail::kBodyNotSent, mail::kEndNotSent,
                            mail::kMessageRefused}
                  .count(sent) == 1);
        if (sent == mail::kSmtpOk) {
          const int quit = connection.Quit();
          Check(std::set<int>{mail::kSmtpOk, mail::kReplyFailed, mail::kCommandFailed,
                              mail::kQuitRefused}
                    .count(quit) == 1);
          if (quit == mail::kSmtpOk) Check(!connection.IsOpen());
        }
      }
    }
  }  // the connection closes here, with a QUIT when still open
  // After a STARTTLS the bytes are TLS records.
  const size_t tls = sent.find("STARTTLS\r\n");
  CheckSentLines(tls == std::string::npos ? sent : sent.substr(0, tls + 10));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string keyword = input.Line(32);
  const std::string replies(reinterpret_cast<const char*>(input.Rest()), input.RestSize());
  std::string flat = replies;
  std::replace(flat.begin(), flat.end(), '\x01', '\n');
  CheckParser(flat, keyword);

  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t end; (end = replies.find('\x01', start)) != std::string::npos; start = end + 1)
    pieces.push_back(replies.substr(start, end - start));
  pieces.push_back(replies.substr(start));
  // The keyword's length picks the server's place, so both rules of the login
  // are reached.
  CheckConversation(pieces, keyword.size() % 2 == 0);
  return 0;
}
