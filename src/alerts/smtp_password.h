// The SMTP password of a Notification, kept protected for the current user inside
// its 260-byte field.
//
// The field holds one of:
//   - all zero bytes: no password;
//   - the protected form: byte 0x01, the tag "P1:", the base64 (standard alphabet,
//     padded) of the system's protected blob, a zero byte, zeros to the end;
//   - clear text from an older file: the password's characters up to a zero byte.
// A typed password is printable text, so it never starts with 0x01 and the two
// forms cannot be mistaken for each other.
//
// The protected form leaves 255 bytes for the base64, so the blob may be at most
// 189 bytes. Under Wine 8.0 that lets a password of up to 47 characters fit
// (measured by the unit tests); Windows' own blobs may be larger, so less may fit
// there.
#pragma once

#include <string>

#include "alerts/notification_record.h"

namespace alerts {

// The clear password: the protected field turned back, or the clear text of an
// older file. Empty when the field is empty or its protected form cannot be turned
// back (damaged, or protected by another user).
std::string SmtpPasswordOf(const Notification& notification);

// Stores password protected; an empty one leaves the field all zero. False, with
// the field unchanged, when the system refuses or the protected form does not fit.
bool SetSmtpPassword(Notification& notification, const std::string& password);

// Protects in place a clear-text password from an older file. True when the field
// is now protected or empty; false (field unchanged) as SetSmtpPassword.
bool ProtectClearPassword(Notification& notification);

// Whether the field holds a clear-text password.
bool HoldsClearPassword(const Notification& notification);

}  // namespace alerts
