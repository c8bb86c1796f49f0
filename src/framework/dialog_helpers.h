// Small helpers every dialog uses: enabling groups of controls, numbers, check
// boxes and texts in controls, the common file dialog, centring on the right
// monitor. Application::PrepareDialog, which dialogs call on WM_INITDIALOG, is
// defined with them. The rules that need no window are in dialog_rules.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "framework/dialog_rules.h"

namespace framework {

// Enables or disables each listed control; the list ends at the first id that is
// 0 or negative.
void EnableDialogItems(bool enable, HWND dialog, ...);

// Enables or disables a group of controls (ids ending with 0) that may include
// group boxes: their captions turn bold when enabled and plain when disabled,
// keeping a check box that sits in the caption clear.
void EnableDialogGroup(bool enable, HWND dialog, const int* ids);

void SetDialogItemInt(HWND dialog, int id, int value);
// The field's number clamped to [minimum, maximum], or the minimum when the field
// is empty or, in strict mode, holds more than a number; LastInputError() tells.
int GetDialogItemInt(HWND dialog, int id, int minimum, int maximum, bool strict);
// Whether the field holds a number that GetDialogItemInt takes unchanged
// (DialogIntFits).
bool DialogItemIntFits(HWND dialog, int id, int minimum, int maximum, bool strict);
// Says why a typed value is refused (a warning box over the dialog with the
// product name as caption); the field then gets the focus with its text selected.
void RefuseTypedValue(HWND dialog, int id, const char* why);

// Decimal numbers with the user's decimal separator; either '.' or ',' reads.
void SetDialogItemFloat(HWND dialog, int id, double value);
double GetDialogItemFloat(HWND dialog, int id, double minimum, double maximum, bool strict);

void SetDialogItemCheck(HWND dialog, int id, bool checked);
bool GetDialogItemCheck(HWND dialog, int id);

// printf into a 1024-character buffer and set the control's text.
void SetDialogItemTextF(HWND dialog, int id, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Gives the control the focus and selects all its text, when it exists.
void FocusDialogItem(HWND window, int id);

// The common open or save dialog. filter_list: zero-terminated description and
// pattern strings ended by an empty one; filter_index picks the filter shown
// first (from 0), and the save dialog appends its pattern's extension when the
// user types none. directory, when given, is a buffer of MAX_PATH characters:
// the dialog starts there and it receives the chosen file's directory. Returns
// the chosen path (a buffer the next call reuses) or null when cancelled or
// failed; chosen_index, when given, receives the filter the user ended with.
const char* ShowFileDialog(bool save, const char* filter_list, int filter_index, int* chosen_index,
                           char* directory, const char* suggested_name);

// Centres the window over its parent or owner (or the desktop), kept on the
// monitor of the parent's top-left corner. With a rectangle, that rectangle is
// moved instead of the window.
void CentreWindow(HWND window, RECT* rect);

// Makes the window topmost when its parent or owner is; returns whether it did.
bool KeepTopmostWithOwner(HWND window);

// The full area of the monitor that holds the point (the nearest one when none
// does). The monitors are enumerated once, on first use.
RECT GetMonitorRect(int x, int y);

// A tab control ahead of the controls that lie on it in the z-order (and so in
// the Tab order) keeps its picture and its clicks off them: their places are cut
// out of its window region.
void CutOutControlsOn(HWND frame);

// Controls that follow a dialog grown beyond the size its template gave: each
// keeps the place it had when added, moved or stretched by what the dialog's
// client area gained since (kFollowRight, kFollowBottom, kMoveRight, kMoveDown).
class AnchoredLayout {
 public:
  // Starts over at the dialog's client size as it is now.
  void Begin(HWND dialog);
  void Add(HWND control, uint32_t anchors);
  // Every child of the dialog, for a page in which growing takes what the page
  // gains (AnchorsAroundGrowing).
  void GrowAround(HWND dialog, HWND growing);
  // Lays the controls out for the dialog's client size now.
  void Apply() const;

 private:
  struct Entry {
    HWND window;
    ScreenRect rect;
    uint32_t anchors;
  };
  HWND dialog_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::vector<Entry> entries_;
};

// Whether the window under the mouse cursor is this one.
bool IsCursorOver(HWND window);
// Whether the key is held down at this moment.
bool IsKeyDown(int virtual_key);

}  // namespace framework
