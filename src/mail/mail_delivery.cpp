#include "mail/mail_delivery.h"

namespace mail {

MailOutcome DeliverMail(const MailJob& job, const MailLimits& limits, int64_t now_seconds,
                        int utc_offset_minutes, uint16_t implicit_tls_port,
                        std::unique_ptr<SmtpTransport> transport) {
  MailMessage message;
  message.SetSender(job.from);
  if (!job.to.empty()) message.AddRecipient(job.to);
  message.SetSubject(job.subject);
  int result = message.SetBody(job.body);
  if (result != kMailOk) return {MailStep::kBody, result};
  const ServerName server = ParseServerName(job.server);
  if (!server.valid) return {MailStep::kServerName, kBadServerName};
  SmtpConnection connection(limits, implicit_tls_port, std::move(transport));
  result = connection.Open(server.host, server.port);
  if (result != kSmtpOk) return {MailStep::kConnect, result};
  if (job.log_in && !job.login.empty()) {
    result = connection.AuthLogin(job.login, job.password);
    if (result != kSmtpOk) return {MailStep::kLogin, result};
  }
  result = connection.SendMailMessage(message, now_seconds, utc_offset_minutes);
  if (result != kSmtpOk) return {MailStep::kSend, result};
  connection.Quit();
  return {MailStep::kDone, kSmtpOk};
}

int OutcomeTextIndex(const MailOutcome& outcome) {
  if (outcome.code == kMailTimedOut) return kMailTimedOutText;
  switch (outcome.step) {
    case MailStep::kBody:
      return kMailBodyText;
    case MailStep::kServerName:
      return kMailServerNameText;
    case MailStep::kConnect:
      if (outcome.code == kCertificateRefused) return kMailCertificateText;
      if (outcome.code == kTlsFailed) return kMailTlsText;
      return kMailConnectText;
    case MailStep::kLogin:
      return outcome.code == kNoEncryption ? kMailNoEncryptionText : kMailLoginText;
    case MailStep::kSend:
      return kMailSendText;
    case MailStep::kDone:
      break;
  }
  return kMailSentText;
}

std::string DescribeOutcome(const MailOutcome& outcome) {
  static const char* const kSteps[] = {"body", "server name", "connect", "login", "send"};
  if (outcome.Sent()) return "sent";
  return std::string(kSteps[static_cast<int>(outcome.step)]) + " " + std::to_string(outcome.code);
}

}  // namespace mail
