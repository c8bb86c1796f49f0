// The rules behind the dialog helpers that need no window: reading and writing
// numbers in edit fields, monitor choice and centring arithmetic, the check-box
// captions of group boxes, file-dialog details and small text utilities.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

// Last input error of the number readers.
inline constexpr int kInputOk = 0;
inline constexpr int kInputEmpty = 14;     // the field was empty
inline constexpr int kInputTrailing = 15;  // strict mode: more than a number in the field

// Set by every number read; callers test it right after the read. User-interface
// thread only, like the fields it describes.
int LastInputError();

// An edit field's text as an integer: empty gives the minimum and error 14; in
// strict mode anything after the number gives the minimum and error 15; otherwise
// the number clamped to [minimum, maximum] and error 0. Only the first 31
// characters are read, as from the field.
int ParseDialogInt(std::string_view text, int minimum, int maximum, bool strict);
// Whether ParseDialogInt reads text as a number it need not change: not empty, a
// number at the start (in strict mode the whole text), and inside [minimum,
// maximum]. The pages refuse any other text, so that what they store is shown.
bool DialogIntFits(std::string_view text, int minimum, int maximum, bool strict);

// The same for decimal numbers. Both '.' and ',' are taken as the decimal
// separator, so that either reads under any locale.
double ParseDialogFloat(std::string_view text, double minimum, double maximum, bool strict,
                        std::string_view decimal_separator);

// A decimal number with up to three decimals, no trailing zeros and no dangling
// separator, written with the user's separator: 2.5 reads "2,5" with ",", 3 reads
// "3", 0 reads "0".
std::string FormatDialogFloat(double value, std::string_view decimal_separator);

struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;  // exclusive
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// The monitor that holds the point: with one monitor that one; else the first that
// contains it; else the one with a corner nearest to it. At least one monitor.
ScreenRect ChooseMonitor(const ScreenRect* monitors, int count, int x, int y);

// Where a window of the given size goes when centred over parent, kept on monitor
// (when the window is larger than the monitor it is kept on the monitor's far
// side instead).
ScreenPoint CentredPosition(const ScreenRect& parent, const ScreenRect& monitor, int width,
                            int height);

// Check boxes that sit on a group box's top edge become the group's caption.
// Whether the button found left of the check box is such a group: a button whose
// style's low three bits are set, whose top is within half the check box's height
// of the check box's top, and whose horizontal extent holds the check box's left.
bool SitsOnGroupEdge(const ScreenRect& check_box, const ScreenRect& group, uint32_t group_style);

// The number of blanks that cover a check-box square of the given side in a font
// whose blank is blank_width wide.
int CaptionBlankCount(int square_side, int blank_width);

// A group caption that starts with blanks, rebuilt with the given number of them.
// Captions that start otherwise are returned as they are.
std::string RebuildBlankCaption(std::string_view caption, int blank_count);

// How a control follows a dialog that grows beyond the size its template gives:
// its right or bottom edge with the dialog's (it grows), or the whole control
// (it moves). Nothing set: it keeps its place and size.
inline constexpr uint32_t kFollowRight = 0x1;
inline constexpr uint32_t kFollowBottom = 0x2;
inline constexpr uint32_t kMoveRight = 0x4;
inline constexpr uint32_t kMoveDown = 0x8;
// Half of what the dialog gained in width: controls that stay centred across it.
inline constexpr uint32_t kMoveHalfRight = 0x10;

// A control laid out for the template's size, in a dialog grown by grown_x and
// grown_y pixels (never below the template's size: less counts as 0).
ScreenRect AnchoredRect(const ScreenRect& laid_out, uint32_t anchors, int grown_x, int grown_y);

// The anchors of every control of a page in which one control, growing, takes
// what the page gains: the group boxes around it grow both ways; a control that
// spans it (its left and right edges those of growing or of a box around it)
// grows in width; a control wholly below it moves down, and grows in width when
// it spans it; everything else keeps its place. boxes[growing] is the growing
// control; a box holds another when it contains it wholly.
std::vector<uint32_t> AnchorsAroundGrowing(const std::vector<ScreenRect>& boxes, size_t growing);

// A group caption with a blank after it. A group box cuts its caption off at the
// width it measures, and a screen may draw the last letter a pixel or two wider
// (Wine at 120 dots per inch does); the blank takes that. Empty captions and
// captions that end with a blank stay as they are.
std::string RoomyGroupCaption(std::string_view caption);

// The default extension for a save dialog: the extension of the first pattern of
// the filter at index in a list of zero-terminated description/pattern pairs
// ended by an empty string; empty when the pattern has wildcards there ("*.*").
std::string FilterExtension(const char* filter_list, int index);

// A suggested file name with the characters Windows forbids in a name made
// underscores.
std::string SafeFileName(std::string_view name);

// The path up to and including its last backslash (empty when it has none).
std::string DirectoryPart(std::string_view path);

// Every character of text that is in the set becomes the replacement.
void ReplaceChars(std::string& text, std::string_view set, char replacement);
// Characters of the set removed from both ends.
void TrimChars(std::string& text, std::string_view set);
// A backslash added to a non-empty path that does not end with one.
void AppendBackslash(std::string& path);

}  // namespace framework
