// Composing mail and reading SMTP replies.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mail/mail_message.h"
#include "mail/smtp_connection.h"

namespace {

// A reply is complete once a line ended by CR LF has no hyphen after its code, and that line's
// code is the result. A line without a usable code also completes the reply, with code 0, so
// "600-no" ends it at once despite its hyphen. The code is compared just for complete replies.
TEST(SmtpReply, CompleteRepliesAndTheirCodes) {
  struct Case {
    const char* buffer;
    bool complete;
    int code;
  } cases[] = {
      {"220 ready\r\n", true, 220},
      {"220 ready", false, 0},
      {"220-first\r\n220-second\r\n", false, 0},
      {"220-first\r\n220-second\r\n220 last\r\n", true, 220},
      {"250\r\n", true, 250},  // the code alone ends the line
      {"334 VXNlcm5hbWU6\r\n", true, 334},
      {"250-a\r\n251 b\r\n", true, 251},  // the last line's code counts
      {"554 no\r\nleftover", true, 554},
      {"junk without code\r\n", true, 0},
      // No code a server can give: the reply ends, with nothing a caller accepts.
      {"5\r\n", true, 0},
      {"25\r\n", true, 0},
      {"2500 ok\r\n", true, 0},
      {"999 ok\r\n", true, 0},
      {"099 ok\r\n", true, 0},
      {"600-no\r\n250 ok\r\n", true, 0},
      {"250x\r\n", true, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    mail::ReplyState state = mail::ParseReply(c.buffer);
    EXPECT_EQ(state.complete, c.complete) << c.buffer;
    if (c.complete) {
      EXPECT_EQ(state.code, c.code) << c.buffer;
    }
  }
}

// The part after the colon is taken as a port when it is a number from 1 to 65535. Otherwise the
// whole text, colon included, stays the host name and the port is 25, as with 70000 or an empty
// port.
TEST(SmtpServerName, PortAfterAColon) {
  struct Case {
    const char* text;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"mail.example.org", "mail.example.org", 25},
      {"127.0.0.1:2525", "127.0.0.1", 2525},
      {"smtp.example.org:587", "smtp.example.org", 587},
      {"smtp.example.org:", "smtp.example.org:", 25},
      {"smtp.example.org:abc", "smtp.example.org:abc", 25},
      {"smtp.example.org:70000", "smtp.example.org:70000", 25},
      {"smtp.example.org:0", "smtp.example.org:0", 25},
  };
  for (const Case& c : cases) {
    mail::ServerName name = mail::ParseServerName(c.text);
    EXPECT_EQ(name.host, c.host) << c.text;
    EXPECT_EQ(name.port, c.port) << c.text;
  }
}

TEST(SmtpReply, ExtensionsOfferedInAnEhloReply) {
  const std::string reply =
      "250-mail.example.org greets you\r\n250-AUTH LOGIN PLAIN\r\n250-starttls\r\n"
      "250 SIZE 1000\r\n";
  struct Case {
    const char* keyword;
    bool offered;
  } cases[] = {
      {"STARTTLS", true},           // case does not matter
      {"AUTH", true},               // followed by its parameters
      {"SIZE", true},               // on the last line
      {"START", false},             // a word, not the start of one
      {"LOGIN", false},             // a parameter, not an extension
      {"mail.example.org", false},  // the first line names the server
  };
  for (const Case& c : cases)
    EXPECT_EQ(mail::OffersExtension(reply, c.keyword), c.offered) << c.keyword;
  EXPECT_FALSE(mail::OffersExtension("250-x\r\n250 STARTTLSX\r\n", "STARTTLS"));
  // A reply of one line has nothing but the greeting, so even a matching word there is not an
  // extension.
  EXPECT_FALSE(mail::OffersExtension("250 STARTTLS\r\n", "STARTTLS"));
  EXPECT_FALSE(mail::OffersExtension("", "STARTTLS"));
}

TEST(MailMessage, Base64AndDotStuffing) {
  EXPECT_EQ(mail::Base64Encode(""), "");
  EXPECT_EQ(mail::Base64Encode("f"), "Zg==");
  EXPECT_EQ(mail::Base64Encode("fo"), "Zm8=");
  EXPECT_EQ(mail::Base64Encode("foo"), "Zm9v");
  // The explicit length keeps the zero byte in the string. The bytes above 0x7f check that they
  // are encoded as unsigned values.
  EXPECT_EQ(mail::Base64Encode(std::string("\xff\x00\x80", 3)), "/wCA");
  EXPECT_EQ(mail::Base64Encode(std::string(60, 'l')).size(), 80u) << "one line of 80";
  // In SMTP a line with a single dot ends the message, so each line that starts with a dot gets
  // one more. The dot inside "mid.dle" stays as it is.
  EXPECT_EQ(mail::DotStuff(".\r\nline\r\n..two\r\nmid.dle\r\n"),
            "..\r\nline\r\n...two\r\nmid.dle\r\n");
}

TEST(MailMessage, DateLineWithEnglishNamesAndTheUtcOffset) {
  // 2026-12-21 is a Monday; the day and time come from the local clock.
  const int64_t t = 1'797'811'200;  // 2026-12-21 00:00:00 UTC
  // Taking the expected time from the same local clock lets the test pass in any time zone. The
  // offset argument changes the suffix and does not shift the time.
  const platform::LocalTime local = platform::ToLocalTime(t);
  char expected_start[32];
  std::snprintf(expected_start, sizeof(expected_start), "%02d:%02d:%02d", local.hour, local.minute,
                local.second);
  struct Case {
    // Offsets are minutes: -330 is 5 hours 30 minutes behind, written -0530 with the sign in front
    // of both parts.
    int offset;
    const char* suffix;
  } cases[] = {{60, " +0100"}, {-330, " -0530"}, {0, " +0000"}, {330, " +0530"}, {-300, " -0500"}};
  for (const Case& c : cases) {
    const std::string date = mail::FormatMailDate(t, c.offset);
    EXPECT_TRUE(date.ends_with(std::string(expected_start) + c.suffix)) << date;
    EXPECT_EQ(date.substr(3, 2), ", ") << date;
  }
  // West of UTC this moment still falls on the 20th, so the full date is compared just where the
  // local day is the 21st.
  if (local.day == 21) {
    EXPECT_TRUE(mail::FormatMailDate(t, 0).starts_with("Mon, 21 Dec 2026"));
  }
}

// Each part is filled in after the error for its absence was seen, which fixes the order of the
// checks: sender, recipient, subject, body.
TEST(MailMessage, HeaderChecksInOrderAndComposesEveryLine) {
  mail::MailMessage message;
  EXPECT_EQ(message.BuildHeader("M", 0, 0), mail::kNoSender);
  message.SetSender("ops@example.org");
  EXPECT_EQ(message.BuildHeader("M", 0, 0), mail::kNoRecipient);
  message.AddRecipient("a@example.org");
  message.AddRecipient("b@example.org", "Bee");
  EXPECT_EQ(message.BuildHeader("M", 0, 0), mail::kNoSubject);
  message.SetSubject("Flowtab Alert");
  EXPECT_EQ(message.BuildHeader("M", 0, 0), mail::kNoBody);
  message.SetBody("Alert:\tx");
  EXPECT_EQ(message.Body(), "Alert:\tx\r\n") << "ended with CR LF";
  message.SetBody("kept\r\n");
  EXPECT_EQ(message.Body(), "kept\r\n");
  ASSERT_EQ(message.BuildHeader(mail::kMailerName, 0, 120), mail::kMailOk);
  // The date is built with the same function and offset, so the local zone does not matter here.
  // The empty line at the end separates the header from the body.
  EXPECT_EQ(message.Header(),
            "From: ops@example.org\r\nTo: a@example.org,Bee <b@example.org>\r\n"
            "Subject: Flowtab Alert\r\nDate: " +
                mail::FormatMailDate(0, 120) +
                "\r\nX-Mailer: Velkaris Tov SMTP 1.0\r\nReply-To: ops@example.org\r\n"
                "MIME-Version: 1.0\r\nContent-type: text/plain; charset=US-ASCII\r\n\r\n");
}

}  // namespace
