// Sends one mail through the program's SMTP client and prints what each step
// returned, for the client tests against real and scripted servers:
//   smtp_probe SERVER FROM TO SUBJECT BODY_FILE TIMEOUT_MS [LOGIN PASSWORD]
// prints "open=N auth=N send=N quit=N" (auth -1 when no login was given; later
// steps -1 once one failed).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "mail/smtp_connection.h"

int main(int argc, char** argv) {
  if (argc != 7 && argc != 9) {
    std::fprintf(
        stderr, "usage: smtp_probe SERVER FROM TO SUBJECT BODY_FILE TIMEOUT_MS [LOGIN PASSWORD]\n");
    return 2;
  }
  std::ifstream file(argv[5], std::ios::binary);
  std::stringstream body;
  body << file.rdbuf();
  const mail::ServerName server = mail::ParseServerName(argv[1]);
  mail::SmtpConnection connection(static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10)));
  int open = connection.Open(server.host, server.port);
  int auth = -1, send = -1, quit = -1;
  if (open == 0 && argc == 9) auth = connection.AuthLogin(argv[7], argv[8]);
  if (open == 0 && (auth == -1 || auth == 0)) {
    mail::MailMessage message;
    message.SetSender(argv[2]);
    if (argv[3][0]) message.AddRecipient(argv[3]);
    message.SetSubject(argv[4]);
    message.SetBody(body.str());
    send = connection.SendMailMessage(message, platform::CalendarSeconds(),
                                      -platform::UtcBiasMinutes());
    if (send == 0) quit = connection.Quit();
  }
  connection.Close();
  std::printf("open=%d auth=%d send=%d quit=%d\n", open, auth, send, quit);
  return 0;
}
