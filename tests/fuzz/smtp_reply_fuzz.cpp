// Feeds server replies to the mail client: first to its reply parser and
// extension test directly, then as a whole conversation from a server on
// loopback that answers each command with the next piece of the input. Checks:
// a reply's code is 100 to 599 or 0 (refused); a reply once complete stays so,
// with its code, whatever follows it, so reading it in pieces gives the same; an
// offered extension really stands on a line of its own; and every step of the
// conversation ends with one of its own codes, never hanging.
//
// Input: the keyword to look for up to a line feed, then the replies, pieces
// separated by a 0x01 byte.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <thread>

#include "fuzz_support.h"
#include "mail/mail_message.h"
#include "mail/smtp_connection.h"

namespace {

using fuzz::Check;

int g_listener = -1;
uint16_t g_port = 0;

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

// The server's side: each piece goes out once the client has said something
// since the last complete reply; the connection ends after the last piece.
void Serve(int connection, const std::vector<std::string>& pieces) {
  std::string since;  // what went out since the client last spoke
  char block[4096];
  // The client sends a message in several writes; acknowledging at once keeps
  // each from waiting for the delayed acknowledgement of the one before.
  const int one = 1;
  ::setsockopt(connection, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof(one));
  for (const std::string& piece : pieces) {
    if (mail::ParseReply(since).complete) {
      const ssize_t got = ::recv(connection, block, sizeof(block), 0);
      if (got <= 0) break;
      ::setsockopt(connection, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof(one));
      since.clear();
    }
    if (!piece.empty() && ::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
    since += piece;
  }
  ::shutdown(connection, SHUT_WR);
  while (::recv(connection, block, sizeof(block), 0) > 0) {
  }
  ::close(connection);
}

void CheckConversation(const std::vector<std::string>& pieces) {
  std::thread server([&pieces] {
    const int connection = ::accept(g_listener, nullptr, nullptr);
    if (connection >= 0) Serve(connection, pieces);
  });
  {
    // No port is the one for TLS from the first byte; a short silence limit, as
    // the server always either answers or closes.
    mail::SmtpConnection connection(5000, 0);
    const int opened = connection.Open("127.0.0.1", g_port);
    Check(std::set<int>{mail::kSmtpOk, mail::kReplyFailed, mail::kCommandFailed, mail::kBadGreeting,
                        mail::kHeloRefused, mail::kConnectFailed}
              .count(opened) == 1);
    if (opened == mail::kSmtpOk) {
      const int auth = connection.AuthLogin("user", "secret");
      Check(std::set<int>{mail::kSmtpOk, mail::kReplyFailed, mail::kCommandFailed,
                          mail::kAuthRefused, mail::kLoginRefused, mail::kPasswordRefused}
                .count(auth) == 1);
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
  server.join();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  Check(g_listener >= 0 &&
        ::bind(g_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::listen(g_listener, 4) == 0 &&
        ::getsockname(g_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
  g_port = ntohs(address.sin_port);
  return 0;
}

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
  CheckConversation(pieces);
  return 0;
}
