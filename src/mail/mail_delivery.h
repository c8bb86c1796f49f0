// One alert mail from start to end: the server named as "host[:port]", the
// message, the login where asked, QUIT. What failed is told as the step and the
// client's code, and as the sub-index of the text that tells the user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mail/smtp_connection.h"

namespace mail {

struct MailJob {
  std::string server;  // "host" or "host:port"
  std::string from;
  std::string to;  // empty: no recipient
  std::string subject;
  std::string body;
  bool log_in = false;  // with login and password
  std::string login;
  std::string password;
};

enum class MailStep { kBody, kServerName, kConnect, kLogin, kSend, kDone };

struct MailOutcome {
  MailStep step = MailStep::kDone;
  int code = kSmtpOk;
  bool Sent() const { return step == MailStep::kDone; }
};

// Sends job at local time now_seconds (utc_offset_minutes east of UTC) within
// limits. transport, when given, replaces the TCP connection (tests).
MailOutcome DeliverMail(const MailJob& job, const MailLimits& limits, int64_t now_seconds,
                        int utc_offset_minutes, uint16_t implicit_tls_port = kImplicitTlsPort,
                        std::unique_ptr<SmtpTransport> transport = nullptr);

// The sub-indexes of the mail texts an outcome is told with.
inline constexpr int kMailBodyText = 3;
inline constexpr int kMailConnectText = 4;
inline constexpr int kMailLoginText = 5;
inline constexpr int kMailSendText = 6;
inline constexpr int kMailSentText = 7;
inline constexpr int kMailCertificateText = 8;
inline constexpr int kMailTlsText = 9;
inline constexpr int kMailNoEncryptionText = 10;
inline constexpr int kMailServerNameText = 11;
inline constexpr int kMailTimedOutText = 12;
// Not an outcome: the e-mail test's button while the mail goes.
inline constexpr int kMailSendingText = 13;
int OutcomeTextIndex(const MailOutcome& outcome);

// "step N" words for a debug line: "connect 5", "login 118", "sent".
std::string DescribeOutcome(const MailOutcome& outcome);

}  // namespace mail
