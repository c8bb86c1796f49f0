// The framework message box without a window: its styles, its button sets and
// where its text, buttons and edges go once its lines have been measured.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace framework {

// Styles of a message: one icon, one button set, options.
inline constexpr uint32_t kMessageIconMask = 0x000F;
inline constexpr uint32_t kMessageError = 0x1;
inline constexpr uint32_t kMessageWarning = 0x2;
inline constexpr uint32_t kMessageInformation = 0x4;
inline constexpr uint32_t kMessageQuestion = 0x8;
inline constexpr uint32_t kMessageButtonsMask = 0x00F0;
inline constexpr uint32_t kMessageOk = 0x10;
inline constexpr uint32_t kMessageOkCancel = 0x20;
inline constexpr uint32_t kMessageYesNo = 0x40;
inline constexpr uint32_t kMessageYesNoCancel = 0x80;
inline constexpr uint32_t kMessageBoldFirstLine = 0x100;
inline constexpr uint32_t kMessageDefaultOk = 0x200;
inline constexpr uint32_t kMessageDefaultCancel = 0x400;
inline constexpr uint32_t kMessageDefaultYes = 0x800;
inline constexpr uint32_t kMessageDefaultNo = 0x1000;

// Control ids of the box; the buttons' ids are its results.
inline constexpr int kMessageButtonOk = 1;
inline constexpr int kMessageButtonCancel = 2;
inline constexpr int kMessageButtonYes = 6;
inline constexpr int kMessageButtonNo = 7;
inline constexpr int kMessageIconControl = 1000;
inline constexpr int kMessageFirstLineControl = 1002;
inline constexpr int kMessageRestControl = 1003;

inline constexpr int kMessageTextCharacters = 1023;  // formatted text beyond is cut
inline constexpr int kMessageMaxLines = 16;          // the last line keeps the rest

// The icon kind of a style (kMessageError ... kMessageQuestion), or 0 for none.
uint32_t MessageIconKind(uint32_t style);

struct MessageButtonSet {
  int count = 1;
  int ids[3] = {kMessageButtonOk, 0, 0};  // in the order they stand
  int default_id = kMessageButtonOk;
};

// The buttons of a style. A style without a known set shows "OK"; a default
// that is not in the set falls back to the set's first button.
MessageButtonSet MessageButtons(uint32_t style);

struct TextExtent {
  int width = 0;
  int height = 0;
};

// Measures one line of text in the framework's font, bold or not.
using MeasureLine = std::function<TextExtent(std::string_view line, bool bold)>;

struct BoxRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where the dialog template put things, in pixels, before any layout.
struct MessageTemplateMetrics {
  int text_x = 0;  // control 1002
  int text_y = 0;
  int icon_height = 0;   // control 1000
  int button_width = 0;  // "OK"
  int button_height = 0;
  int button_top = 0;
  int dialog_width = 0;  // outer size
  int dialog_height = 0;
  int frame_width = 0;  // outer width less client width
};

struct MessageButtonPlace {
  int id = 0;
  bool visible = false;
  int x = 0;
};

struct MessageBoxLayout {
  int line_count = 0;
  std::string first_text;  // control 1002
  BoxRect first;
  bool has_rest = false;  // without it control 1003 goes
  std::string rest_text;
  BoxRect rest;
  int dialog_width = 0;
  int dialog_height = 0;
  int client_width = 0;
  int button_top = 0;
  MessageButtonPlace buttons[4];  // OK, Cancel, Yes, No
  int default_id = kMessageButtonOk;
};

// Splits text at its line feeds into at most kMessageMaxLines lines.
int SplitMessageLines(std::string_view text, std::string_view* lines);

MessageBoxLayout LayOutMessageBox(const MessageTemplateMetrics& metrics, std::string_view text,
                                  uint32_t style, const MeasureLine& measure);

}  // namespace framework
