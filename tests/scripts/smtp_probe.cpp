// Sends one mail through the program's SMTP client and prints what each step
// returned, for the client tests against real and scripted servers:
//   smtp_probe SERVER FROM TO SUBJECT BODY_FILE TIMEOUT_MS [LOGIN PASSWORD]
// prints "open=N auth=N send=N quit=N tls=0|1" (auth -1 when no login was given;
// later steps -1 once one failed; tls 1 when the connection was TLS when the
// message went). SMTP_PROBE_TLS_PORT names another port to speak TLS on from the
// first byte, for tests that cannot listen on the real one; SMTP_PROBE_DEADLINE_MS
// sets the whole mail's deadline (two minutes otherwise). A server text that is
// not "host[:port]" gives open=3 without a connection.
//   smtp_probe --trust-root CERT.der   (Windows) adds a test authority's root to
// the machine's trusted roots, as a test prefix needs before TLS can check out.
#ifdef _WIN32
#include <windows.h>

#include <wincrypt.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "mail/smtp_connection.h"

#ifdef _WIN32
static int TrustRoot(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::string der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
  if (!store) {
    std::fprintf(stderr, "no root store: %lu\n", GetLastError());
    return 1;
  }
  const BOOL added = CertAddEncodedCertificateToStore(
      store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
      static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  if (!added) std::fprintf(stderr, "not added: %lu\n", GetLastError());
  CertCloseStore(store, 0);
  return added ? 0 : 1;
}
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  if (argc == 3 && std::string(argv[1]) == "--trust-root") return TrustRoot(argv[2]);
#endif
  if (argc != 7 && argc != 9) {
    std::fprintf(
        stderr, "usage: smtp_probe SERVER FROM TO SUBJECT BODY_FILE TIMEOUT_MS [LOGIN PASSWORD]\n");
    return 2;
  }
  std::ifstream file(argv[5], std::ios::binary);
  std::stringstream body;
  body << file.rdbuf();
  const mail::ServerName server = mail::ParseServerName(argv[1]);
  const char* tls_port = std::getenv("SMTP_PROBE_TLS_PORT");
  const char* deadline = std::getenv("SMTP_PROBE_DEADLINE_MS");
  mail::MailLimits limits;
  limits.silence_ms = static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10));
  if (deadline) limits.whole_ms = static_cast<uint32_t>(std::strtoul(deadline, nullptr, 10));
  mail::SmtpConnection connection(
      limits, tls_port ? static_cast<uint16_t>(std::strtoul(tls_port, nullptr, 10))
                       : mail::kImplicitTlsPort);
  int open = server.valid ? connection.Open(server.host, server.port) : mail::kBadServerName;
  int auth = -1, send = -1, quit = -1, tls = 0;
  if (open == 0 && argc == 9) auth = connection.AuthLogin(argv[7], argv[8]);
  if (open == 0 && (auth == -1 || auth == 0)) {
    mail::MailMessage message;
    message.SetSender(argv[2]);
    if (argv[3][0]) message.AddRecipient(argv[3]);
    message.SetSubject(argv[4]);
    message.SetBody(body.str());
    send = connection.SendMailMessage(message, platform::CalendarSeconds(),
                                      -platform::UtcBiasMinutes());
    tls = connection.IsSecure() ? 1 : 0;
    if (send == 0) quit = connection.Quit();
  }
  connection.Close();
  std::printf("open=%d auth=%d send=%d quit=%d tls=%d\n", open, auth, send, quit, tls);
  return 0;
}
