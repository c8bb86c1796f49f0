// One plain-text mail being composed: sender, recipients, subject, body and the
// header built from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mail {

inline constexpr char kMailerName[] = "Velkaris Tov SMTP 1.0";

// Result codes of composing, as the client reports them.
inline constexpr int kMailOk = 0;
inline constexpr int kNoMemoryForBody = 50;
inline constexpr int kNoSender = 51;
inline constexpr int kNoRecipient = 52;
inline constexpr int kNoSubject = 53;
inline constexpr int kNoBody = 54;
inline constexpr int kNoMemoryForHeader = 55;
// The sender or a recipient holds a character that an address cannot: one that
// would end the command or header line it goes into, or its angle brackets.
inline constexpr int kBadAddress = 56;

struct MailAddress {
  std::string display_name;  // up to 129 characters
  std::string address;       // up to 129 characters
  // "name <address>" with a display name, else the address alone.
  std::string FullForm() const;
};

MailAddress MakeMailAddress(const std::string& address, const std::string& display_name = {});

class MailMessage {
 public:
  void SetSender(const std::string& address, const std::string& display_name = {});
  void AddRecipient(const std::string& address, const std::string& display_name = {});
  void SetSubject(const std::string& subject);
  // Copies the text with every line ended by CR LF (a lone CR or LF becomes one),
  // the last line too.
  int SetBody(const std::string& body);
  // Checks sender, recipients, subject and body in that order, then that every
  // address can be sent (IsSendableAddress), and composes the header for local
  // time now_seconds, utc_offset_minutes east of UTC. The subject's line breaks
  // and other control characters become blanks, so it stays one header line.
  int BuildHeader(const std::string& mailer, int64_t now_seconds, int utc_offset_minutes);

  const MailAddress& Sender() const { return sender_; }
  const std::vector<MailAddress>& Recipients() const { return recipients_; }
  const std::string& Header() const { return header_; }
  const std::string& Body() const { return body_; }

 private:
  MailAddress sender_;
  MailAddress reply_to_;
  std::vector<MailAddress> recipients_;
  std::string subject_;
  std::string body_;
  std::string header_;
};

// Whether address can stand between the angle brackets of MAIL FROM and RCPT TO
// and alone in a header: not empty, and only the characters of an unquoted
// address (letters, digits, "!#$%&'*+-/=?^_`{|}~", ".", "@", and "[", "]", ":"
// of an address literal). No control character, blank, quote, comma or bracket.
bool IsSendableAddress(const std::string& address);

// text as one header line: every run of control characters (CR and LF among
// them; a tab stays) becomes one blank.
std::string OneHeaderLine(const std::string& text);

// "Mon, 21 Dec 2026 07:02:24 +0100": English names whatever the locale.
std::string FormatMailDate(int64_t now_seconds, int utc_offset_minutes);

// RFC 4648 base64, one line, "=" padded; empty for empty input.
std::string Base64Encode(const std::string& bytes);

// The body as it goes on the wire: every line that starts with "." gets one more.
std::string DotStuff(const std::string& body);

}  // namespace mail
