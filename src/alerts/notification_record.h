// The Notification record: the actions an alert starts when it fires. Stored one
// per "ntf" file as the exact byte image of the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/record_identity.h"

namespace alerts {

inline constexpr int kNotificationRecordBytes = 2868;
inline constexpr int kNotificationTextBytes = 260;  // every text field

// Defaults are those of a notification made with "Add..." (the name aside; the
// page fills in the subject).
struct Notification {
  std::string name;
  bool enabled = true;
  bool play_sound = false;
  std::string sound_file;
  bool run_program = false;
  std::string program_path;
  std::string program_parameters;
  bool display_message = false;
  std::string message_text;
  bool send_email = false;
  std::string email_to;
  std::string smtp_server;
  std::string email_subject;
  std::string email_from;
  bool smtp_authentication = false;
  std::string smtp_login;
  // The password field exactly as stored: its protected form, or clear text from
  // an older file. It is kept as raw bytes because a protected form need not be a
  // zero-terminated text; turning it into the password and back is not the
  // codec's business, so nothing here ever writes a clear-text password.
  std::array<uint8_t, kNotificationTextBytes> smtp_password_field{};
  bool clear_statistics = false;
  bool shut_down = false;
  // Not in the file: set when it was loaded from a file whose owner this user
  // does not trust (notification_trust.h); its actions that act with the user's
  // rights are then not run.
  bool untrusted = false;
  // Not in the file: the CRC-32 of its image as loaded, to tell whether it has been
  // changed since.
  uint32_t loaded_image_crc = 0;
  // Not in the file: the live notification an edited copy came from, so that a
  // rename is known as one when it is saved.
  base::RecordIdentity identity;
  bool operator==(const Notification&) const = default;
};

// image holds kNotificationRecordBytes. Texts longer than their field are cut to
// its width less one.
void EncodeNotification(const Notification& notification, uint8_t* image);
void DecodeNotification(const uint8_t* image, Notification& notification);

// Reads a notification file's contents: false when they are shorter than the
// record; otherwise the record from the first bytes.
bool LoadNotificationRecord(const uint8_t* data, size_t bytes, Notification& notification);

// The notification written when the base directory has none: "Alert Sound",
// playing the sound "Alert".
Notification DefaultNotification();

}  // namespace alerts
