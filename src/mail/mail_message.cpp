#include "mail/mail_message.h"

#include <cstdio>

#include "platform/platform.h"

namespace mail {
namespace {

constexpr size_t kMaxAddressPart = 129;
constexpr size_t kMaxFullForm = 259;
constexpr size_t kMaxSubject = 259;

std::string Cut(const std::string& text, size_t length) {
  return text.size() > length ? text.substr(0, length) : text;
}

bool IsControl(char c) {
  return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
}

}  // namespace

bool IsSendableAddress(const std::string& address) {
  static const std::string kSigns = "!#$%&'*+-/=?^_`{|}~.@[]:";
  if (address.empty()) return false;
  for (char c : address) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && kSigns.find(c) == std::string::npos) return false;
  }
  return true;
}

std::string OneHeaderLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsControl(text[i])) {
      line += text[i];
      continue;
    }
    while (i + 1 < text.size() && IsControl(text[i + 1])) ++i;
    line += ' ';
  }
  return line;
}

std::string MailAddress::FullForm() const {
  std::string full =
      display_name.empty() ? address : OneHeaderLine(display_name) + " <" + address + ">";
  return Cut(full, kMaxFullForm);
}

MailAddress MakeMailAddress(const std::string& address, const std::string& display_name) {
  return MailAddress{Cut(display_name, kMaxAddressPart), Cut(address, kMaxAddressPart)};
}

void MailMessage::SetSender(const std::string& address, const std::string& display_name) {
  sender_ = MakeMailAddress(address, display_name);
  reply_to_ = sender_;
}

void MailMessage::AddRecipient(const std::string& address, const std::string& display_name) {
  recipients_.push_back(MakeMailAddress(address, display_name));
}

void MailMessage::SetSubject(const std::string& subject) {
  subject_ = Cut(subject, kMaxSubject);
}

int MailMessage::SetBody(const std::string& body) {
  // A lone LF or CR is taken by some servers as a line's end, so that a "." behind
  // it would end the data where the dot-stuffing saw no line start: every line
  // ends in CR LF before it goes out.
  body_.clear();
  body_.reserve(body.size() + 16);
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r' || body[i] == '\n') {
      body_ += "\r\n";
      if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
    } else {
      body_ += body[i];
    }
  }
  if (body_.size() < 2 || body_.compare(body_.size() - 2, 2, "\r\n") != 0) body_ += "\r\n";
  return kMailOk;
}

std::string FormatMailDate(int64_t now_seconds, int utc_offset_minutes) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const platform::LocalTime t = platform::ToLocalTime(now_seconds);
  const int offset = utc_offset_minutes < 0 ? -utc_offset_minutes : utc_offset_minutes;
  char text[64];
  std::snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d",
                kDays[(t.weekday % 7 + 7) % 7], t.day, kMonths[(t.month + 11) % 12], t.year, t.hour,
                t.minute, t.second, utc_offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

int MailMessage::BuildHeader(const std::string& mailer, int64_t now_seconds,
                             int utc_offset_minutes) {
  if (sender_.address.empty()) return kNoSender;
  if (recipients_.empty()) return kNoRecipient;
  if (subject_.empty()) return kNoSubject;
  if (body_.empty()) return kNoBody;
  if (!IsSendableAddress(sender_.address)) return kBadAddress;
  for (const MailAddress& recipient : recipients_)
    if (!IsSendableAddress(recipient.address)) return kBadAddress;
  std::string to;
  for (const MailAddress& recipient : recipients_) {
    if (!to.empty()) to += ",";
    to += recipient.FullForm();
  }
  header_ = "From: " + sender_.FullForm() + "\r\n" + "To: " + to + "\r\n" +
            "Subject: " + OneHeaderLine(subject_) + "\r\n" +
            "Date: " + FormatMailDate(now_seconds, utc_offset_minutes) + "\r\n" +
            "X-Mailer: " + mailer + "\r\n" + "Reply-To: " + reply_to_.FullForm() + "\r\n" +
            "MIME-Version: 1.0\r\n" + "Content-type: text/plain; charset=US-ASCII\r\n" + "\r\n";
  return kMailOk;
}

std::string Base64Encode(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string DotStuff(const std::string& body) {
  std::string out;
  out.reserve(body.size() + 16);
  bool line_start = true;
  for (char c : body) {
    if (line_start && c == '.') out += '.';
    out += c;
    line_start = c == '\n';
  }
  return out;
}

}  // namespace mail
