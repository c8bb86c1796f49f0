#include "alerts/smtp_password.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "alerts/notification_record.h"

namespace {

using alerts::Notification;
using Field = std::array<uint8_t, alerts::kNotificationTextBytes>;

constexpr char kMarker[] = "\x01P1:";
constexpr size_t kMarkerBytes = 4;

Field ClearField(const std::string& text) {
  Field field{};
  std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
  return field;
}

bool StartsWithMarker(const Field& field) {
  return std::memcmp(field.data(), kMarker, kMarkerBytes) == 0;
}

// The base64 text of a protected field.
std::string Base64Of(const Field& field) {
  return std::string(reinterpret_cast<const char*>(field.data() + kMarkerBytes));
}

void PutBase64(Field& field, const std::string& text) {
  std::fill(field.begin() + kMarkerBytes, field.end(), uint8_t{0});
  std::memcpy(field.data() + kMarkerBytes, text.data(),
              std::min(text.size(), field.size() - kMarkerBytes));
}

bool Contains(const std::vector<uint8_t>& haystack, const std::string& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

TEST(SmtpPassword, RoundTripsThroughTheProtectedForm) {
  for (const std::string& password :
       std::vector<std::string>{"a", "hunter2", "with spaces & symbols: !\"#$%'()*+,-./",
                                "\xE4\xF6\xFC high bytes", std::string("inner\0zero", 10)}) {
    SCOPED_TRACE(password);
    Notification n;
    ASSERT_TRUE(alerts::SetSmtpPassword(n, password));
    EXPECT_TRUE(StartsWithMarker(n.smtp_password_field));
    EXPECT_FALSE(alerts::HoldsClearPassword(n));
    EXPECT_EQ(alerts::SmtpPasswordOf(n), password);
    // Everything after the terminator is zero, so the file holds nothing stale.
    size_t end = kMarkerBytes + Base64Of(n.smtp_password_field).size();
    EXPECT_TRUE(std::all_of(n.smtp_password_field.begin() + static_cast<std::ptrdiff_t>(end),
                            n.smtp_password_field.end(), [](uint8_t b) { return b == 0; }));
  }
}

TEST(SmtpPassword, EmptyPasswordLeavesTheFieldAllZero) {
  Notification n;
  ASSERT_TRUE(alerts::SetSmtpPassword(n, "before"));
  ASSERT_TRUE(alerts::SetSmtpPassword(n, ""));
  EXPECT_EQ(n.smtp_password_field, Field{});
  EXPECT_EQ(alerts::SmtpPasswordOf(n), "");
  EXPECT_FALSE(alerts::HoldsClearPassword(n));
  EXPECT_TRUE(alerts::ProtectClearPassword(n));
  EXPECT_EQ(n.smtp_password_field, Field{});
}

TEST(SmtpPassword, ClearTextFromAnOlderFileIsReadThenProtectedInPlace) {
  Notification n;
  n.smtp_password_field = ClearField("old secret");
  n.smtp_password_field[200] = 'x';  // whatever an older writer left past the terminator
  EXPECT_TRUE(alerts::HoldsClearPassword(n));
  EXPECT_EQ(alerts::SmtpPasswordOf(n), "old secret");

  ASSERT_TRUE(alerts::ProtectClearPassword(n));
  EXPECT_TRUE(StartsWithMarker(n.smtp_password_field));
  EXPECT_FALSE(alerts::HoldsClearPassword(n));
  EXPECT_EQ(alerts::SmtpPasswordOf(n), "old secret");

  // Protecting again leaves the protected form as it is.
  Field protected_field = n.smtp_password_field;
  EXPECT_TRUE(alerts::ProtectClearPassword(n));
  EXPECT_EQ(n.smtp_password_field, protected_field);
}

TEST(SmtpPassword, EveryProtectionDiffers) {
  Notification first, second;
  ASSERT_TRUE(alerts::SetSmtpPassword(first, "same password"));
  ASSERT_TRUE(alerts::SetSmtpPassword(second, "same password"));
  EXPECT_NE(first.smtp_password_field, second.smtp_password_field);
  EXPECT_EQ(alerts::SmtpPasswordOf(first), "same password");
  EXPECT_EQ(alerts::SmtpPasswordOf(second), "same password");
}

TEST(SmtpPassword, DamagedProtectedFieldGivesAnEmptyPassword) {
  Notification good;
  ASSERT_TRUE(alerts::SetSmtpPassword(good, "damage me"));
  const std::string text = Base64Of(good.smtp_password_field);
  ASSERT_GE(text.size(), 16u);
  const size_t middle = text.size() / 2;

  struct Damage {
    const char* what;
    std::function<void(Field&)> apply;
  };
  const Damage damages[] = {
      {"character outside the alphabet", [&](Field& f) { f[kMarkerBytes + middle] = '*'; }},
      {"padding in the middle", [&](Field& f) { f[kMarkerBytes + middle] = '='; }},
      {"length not a multiple of four",
       [&](Field& f) { PutBase64(f, text.substr(0, text.size() - 1)); }},
      {"blob cut by a whole group",
       [&](Field& f) { PutBase64(f, text.substr(0, text.size() - 8)); }},
      {"blob cut to one group", [&](Field& f) { PutBase64(f, text.substr(0, 4)); }},
      {"no base64 at all", [&](Field& f) { PutBase64(f, ""); }},
      {"no terminator",
       [&](Field& f) { std::fill(f.begin() + kMarkerBytes, f.end(), uint8_t{'A'}); }},
      {"a byte of the blob changed",
       [&](Field& f) {
         uint8_t& c = f[kMarkerBytes + middle];
         c = c == 'A' ? 'B' : 'A';
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    Notification n = good;
    damage.apply(n.smtp_password_field);
    ASSERT_TRUE(StartsWithMarker(n.smtp_password_field));
    EXPECT_EQ(alerts::SmtpPasswordOf(n), "");
    EXPECT_FALSE(alerts::HoldsClearPassword(n));
    // Still the protected form: it is not taken for clear text and protected again.
    Field damaged = n.smtp_password_field;
    EXPECT_TRUE(alerts::ProtectClearPassword(n));
    EXPECT_EQ(n.smtp_password_field, damaged);
  }
}

// The longest password whose protected form fits depends on the system's blob
// size; it is measured, and one character more must be refused cleanly.
TEST(SmtpPassword, TooLongPasswordIsRefusedWithTheFieldUnchanged) {
  size_t longest = 0;
  for (size_t length = 1; length < alerts::kNotificationTextBytes; ++length) {
    Notification n;
    if (!alerts::SetSmtpPassword(n, std::string(length, 'p'))) break;
    longest = length;
  }
  std::cout << "longest SMTP password that fits protected: " << longest << " characters\n";
  // A 20-byte secret fits under Wine's protection with room to spare.
  ASSERT_GE(longest, 20u);
  ASSERT_LT(longest, alerts::kNotificationTextBytes - 1u);

  Notification n;
  ASSERT_TRUE(alerts::SetSmtpPassword(n, "kept"));
  Field before = n.smtp_password_field;
  for (size_t length : {longest + 1, size_t{259}, size_t{1000}}) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(alerts::SetSmtpPassword(n, std::string(length, 'p')));
    EXPECT_EQ(n.smtp_password_field, before);
  }
  EXPECT_TRUE(alerts::SetSmtpPassword(n, std::string(longest, 'q')));
  EXPECT_EQ(alerts::SmtpPasswordOf(n), std::string(longest, 'q'));

  // A clear-text password from an older file too long to protect stays readable.
  Notification old;
  old.smtp_password_field = ClearField(std::string(longest + 1, 'o'));
  Field old_field = old.smtp_password_field;
  EXPECT_FALSE(alerts::ProtectClearPassword(old));
  EXPECT_EQ(old.smtp_password_field, old_field);
  EXPECT_EQ(alerts::SmtpPasswordOf(old), std::string(longest + 1, 'o'));
}

TEST(SmtpPassword, EncodedRecordHoldsNoClearPassword) {
  const std::string password = "Unmistakable-Pw-7781";
  Notification typed, older;
  ASSERT_TRUE(alerts::SetSmtpPassword(typed, password));
  older.smtp_password_field = ClearField(password);
  ASSERT_TRUE(alerts::ProtectClearPassword(older));
  for (const Notification* n : {&typed, &older}) {
    std::vector<uint8_t> image(alerts::kNotificationRecordBytes);
    alerts::EncodeNotification(*n, image.data());
    EXPECT_FALSE(Contains(image, password));
    Notification back;
    alerts::DecodeNotification(image.data(), back);
    EXPECT_EQ(alerts::SmtpPasswordOf(back), password);
  }
}

}  // namespace
