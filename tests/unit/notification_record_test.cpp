/*
 * Pins the byte layout of the stored notification record: a filled notification is encoded into a
 * raw image, chosen offsets are checked against literal numbers, and the image is decoded back and
 * compared. Because the offsets are written out here, a moved field fails even when encoder and
 * decoder still agree with each other. The other tests cover over-long texts, the two starting
 * forms and input that is too short or too long.
 */
#include "alerts/notification_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using alerts::Notification;

std::vector<uint8_t> Encode(const Notification& notification) {
  // The 0xEE fill exposes bytes the encoder leaves unwritten, since the whole-image comparisons
  // below expect zeros there.
  std::vector<uint8_t> image(alerts::kNotificationRecordBytes, 0xEE);
  alerts::EncodeNotification(notification, image.data());
  return image;
}

// Stops at the first zero byte, so it yields the text alone and leaves the padding behind it
// unchecked.
std::string TextAt(const std::vector<uint8_t>& image, size_t offset) {
  return std::string(reinterpret_cast<const char*>(&image[offset]));
}

TEST(NotificationRecord, EveryFieldStandsAtItsOffsetAndDecodesBack) {
  static_assert(alerts::kNotificationRecordBytes == 2868);
  Notification n;
  n.name = "Night watch";
  // A new notification has this set, so the 0 expected at byte 260 can only come from this
  // assignment.
  n.enabled = false;
  n.play_sound = true;
  n.sound_file = "C:\\Sounds\\ding.wav";
  n.run_program = true;
  n.program_path = "C:\\Tools\\report.exe";
  n.program_parameters = "/quiet";
  n.display_message = true;
  n.message_text = "Traffic limit reached";
  n.send_email = true;
  n.email_to = "admin@example.invalid";
  n.smtp_server = "mail.example.invalid";
  n.email_subject = "Subject line";
  n.email_from = "flowtab@example.invalid";
  n.smtp_authentication = true;
  n.smtp_login = "admin";
  // A stored form is raw bytes: zeros inside it must survive the round trip.
  for (size_t i = 0; i < n.smtp_password_field.size(); ++i)
    n.smtp_password_field[i] = static_cast<uint8_t>(i % 7 == 3 ? 0 : 0x80 + i % 101);
  n.clear_statistics = true;
  n.shut_down = true;

  const std::vector<uint8_t> image = Encode(n);
  // Each text takes 260 bytes and each flag one: the name fills 0 to 259, two flags follow at 260
  // and 261, and the sound file starts at 262.
  const struct {
    size_t offset;
    std::string text;
  } texts[] = {
      {0, "Night watch"},
      {262, "C:\\Sounds\\ding.wav"},
      {523, "C:\\Tools\\report.exe"},
      {783, "/quiet"},
      {1044, "Traffic limit reached"},
      {1305, "admin@example.invalid"},
      {1565, "mail.example.invalid"},
      {1825, "Subject line"},
      {2085, "flowtab@example.invalid"},
      {2346, "admin"},
  };
  for (const auto& t : texts) EXPECT_EQ(TextAt(image, t.offset), t.text) << t.offset;
  const struct {
    size_t offset;
    uint8_t value;
  } flags[] = {{260, 0}, {261, 1}, {522, 1}, {1043, 1}, {1304, 1}, {2345, 1}, {2866, 1}, {2867, 1}};
  for (const auto& f : flags) EXPECT_EQ(image[f.offset], f.value) << f.offset;
  // TextAt would stop at the pattern's first zero, i = 3, so the bytes are compared singly. The
  // last is 2606 + 259 = 2865, just before the flag at 2866.
  for (size_t i = 0; i < 260; ++i)
    ASSERT_EQ(image[2606 + i], n.smtp_password_field[i]) << "password byte " << i;

  Notification decoded;
  alerts::DecodeNotification(image.data(), decoded);
  EXPECT_TRUE(decoded == n);

  // Texts are cut to 259 characters and do not spill into the next field.
  Notification cut;
  cut.message_text = std::string(300, 'm');
  std::vector<uint8_t> cut_image = Encode(cut);
  // The 259 kept characters fill 1044 to 1302, which puts the terminator at 1303 and leaves the
  // flag at 1304 untouched.
  EXPECT_EQ(cut_image[1044 + 259], 0);
  EXPECT_EQ(cut_image[1304], 0);
  // The target still holds the first notification, so its old message text has to be replaced.
  alerts::DecodeNotification(cut_image.data(), decoded);
  EXPECT_EQ(decoded.message_text, std::string(259, 'm'));
}

TEST(NotificationRecord, DefaultAndTemplate) {
  const Notification sound = alerts::DefaultNotification();
  std::vector<uint8_t> image = Encode(sound);
  // "Alert Sound": enabled, playing "Alert"; every other byte zero.
  std::vector<uint8_t> expected(alerts::kNotificationRecordBytes, 0);
  const std::string name = "Alert Sound";
  std::copy(name.begin(), name.end(), expected.begin());
  expected[260] = 1;
  expected[261] = 1;
  const std::string file = "Alert";
  std::copy(file.begin(), file.end(), expected.begin() + 262);
  EXPECT_EQ(image, expected);

  // A new notification: only Enabled set.
  image = Encode(Notification{});
  expected.assign(alerts::kNotificationRecordBytes, 0);
  expected[260] = 1;
  EXPECT_EQ(image, expected);
}

TEST(NotificationRecord, LoadingSkipsShortFiles) {
  std::vector<uint8_t> data = Encode(alerts::DefaultNotification());
  Notification loaded;
  // One byte short, 2867 of 2868, is refused, and the target still equals a new notification.
  EXPECT_FALSE(alerts::LoadNotificationRecord(data.data(), data.size() - 1, loaded));
  EXPECT_TRUE(loaded == Notification{});
  data.push_back(0x55);  // a longer file gives its first bytes
  ASSERT_TRUE(alerts::LoadNotificationRecord(data.data(), data.size(), loaded));
  EXPECT_TRUE(loaded == alerts::DefaultNotification());
}

}  // namespace
