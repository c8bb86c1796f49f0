#include "alerts/notification_record.h"

#include <cstring>

#include "base/byte_codec.h"

namespace alerts {
namespace {

using namespace base;

// Offsets of the fields in the record image.
constexpr size_t kName = 0;
constexpr size_t kEnabled = 260;
constexpr size_t kPlaySound = 261;
constexpr size_t kSoundFile = 262;
constexpr size_t kRunProgram = 522;
constexpr size_t kProgramPath = 523;
constexpr size_t kProgramParameters = 783;
constexpr size_t kDisplayMessage = 1043;
constexpr size_t kMessageText = 1044;
constexpr size_t kSendEmail = 1304;
constexpr size_t kEmailTo = 1305;
constexpr size_t kSmtpServer = 1565;
constexpr size_t kEmailSubject = 1825;
constexpr size_t kEmailFrom = 2085;
constexpr size_t kSmtpAuthentication = 2345;
constexpr size_t kSmtpLogin = 2346;
constexpr size_t kSmtpPassword = 2606;
constexpr size_t kClearStatistics = 2866;
constexpr size_t kShutDown = 2867;

static_assert(kSmtpPassword + kNotificationTextBytes == kClearStatistics);
static_assert(kShutDown + 1 == kNotificationRecordBytes);

constexpr size_t kTextBytes = kNotificationTextBytes;

void PutFlag(uint8_t* p, bool flag) {
  PutU8(p, flag ? 1 : 0);
}
bool GetFlag(const uint8_t* p) {
  return GetU8(p) != 0;
}

}  // namespace

void EncodeNotification(const Notification& n, uint8_t* image) {
  PutText(image + kName, kTextBytes, n.name);
  PutFlag(image + kEnabled, n.enabled);
  PutFlag(image + kPlaySound, n.play_sound);
  PutText(image + kSoundFile, kTextBytes, n.sound_file);
  PutFlag(image + kRunProgram, n.run_program);
  PutText(image + kProgramPath, kTextBytes, n.program_path);
  PutText(image + kProgramParameters, kTextBytes, n.program_parameters);
  PutFlag(image + kDisplayMessage, n.display_message);
  PutText(image + kMessageText, kTextBytes, n.message_text);
  PutFlag(image + kSendEmail, n.send_email);
  PutText(image + kEmailTo, kTextBytes, n.email_to);
  PutText(image + kSmtpServer, kTextBytes, n.smtp_server);
  PutText(image + kEmailSubject, kTextBytes, n.email_subject);
  PutText(image + kEmailFrom, kTextBytes, n.email_from);
  PutFlag(image + kSmtpAuthentication, n.smtp_authentication);
  PutText(image + kSmtpLogin, kTextBytes, n.smtp_login);
  std::memcpy(image + kSmtpPassword, n.smtp_password_field.data(), kTextBytes);
  PutFlag(image + kClearStatistics, n.clear_statistics);
  PutFlag(image + kShutDown, n.shut_down);
}

void DecodeNotification(const uint8_t* image, Notification& n) {
  n.name = GetText(image + kName, kTextBytes);
  n.enabled = GetFlag(image + kEnabled);
  n.play_sound = GetFlag(image + kPlaySound);
  n.sound_file = GetText(image + kSoundFile, kTextBytes);
  n.run_program = GetFlag(image + kRunProgram);
  n.program_path = GetText(image + kProgramPath, kTextBytes);
  n.program_parameters = GetText(image + kProgramParameters, kTextBytes);
  n.display_message = GetFlag(image + kDisplayMessage);
  n.message_text = GetText(image + kMessageText, kTextBytes);
  n.send_email = GetFlag(image + kSendEmail);
  n.email_to = GetText(image + kEmailTo, kTextBytes);
  n.smtp_server = GetText(image + kSmtpServer, kTextBytes);
  n.email_subject = GetText(image + kEmailSubject, kTextBytes);
  n.email_from = GetText(image + kEmailFrom, kTextBytes);
  n.smtp_authentication = GetFlag(image + kSmtpAuthentication);
  n.smtp_login = GetText(image + kSmtpLogin, kTextBytes);
  std::memcpy(n.smtp_password_field.data(), image + kSmtpPassword, kTextBytes);
  n.clear_statistics = GetFlag(image + kClearStatistics);
  n.shut_down = GetFlag(image + kShutDown);
}

bool LoadNotificationRecord(const uint8_t* data, size_t bytes, Notification& notification) {
  if (bytes < static_cast<size_t>(kNotificationRecordBytes)) return false;
  DecodeNotification(data, notification);
  return true;
}

Notification DefaultNotification() {
  Notification notification;
  notification.name = "Alert Sound";
  notification.play_sound = true;
  notification.sound_file = "Alert";
  return notification;
}

}  // namespace alerts
