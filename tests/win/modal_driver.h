// Works the modal dialogs a page opens from a test on the same thread: a thread
// timer finds the dialog in front by its caption and runs the step meant for it.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// One modal dialog expected next, by caption, and what to do in it.
struct Step {
  std::string caption;
  std::function<void(HWND)> act;
};

// Runs the steps, in order, as their dialogs appear on this thread. A dialog no
// step expects is noted and cancelled after a while, so a test never hangs.
class ModalDriver {
 public:
  explicit ModalDriver(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {
    current_ = this;
    timer_ = ::SetTimer(nullptr, 0, 20, Tick);
  }
  ~ModalDriver() {
    ::KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool AllDone() const { return steps_.empty(); }
  const std::vector<std::string>& Unexpected() const { return unexpected_; }

 private:
  static BOOL CALLBACK Collect(HWND window, LPARAM found) {
    char name[16] = {};
    ::GetClassNameA(window, name, sizeof(name));
    if (std::string(name) == "#32770" && ::IsWindowVisible(window) && ::IsWindowEnabled(window) &&
        ::GetWindow(window, GW_OWNER) != nullptr) {
      *reinterpret_cast<HWND*>(found) = window;
      return FALSE;
    }
    return TRUE;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ModalDriver* self = current_;
    if (!self || self->busy_) return;
    HWND dialog = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || !(::GetWindowLongPtrA(dialog, GWL_STYLE) & WS_POPUP)) return;
    char caption[128] = {};
    ::GetWindowTextA(dialog, caption, sizeof(caption));
    if (!self->steps_.empty() && self->steps_.front().caption == caption) {
      Step step = self->steps_.front();
      self->steps_.pop_front();
      self->busy_ = true;
      step.act(dialog);
      self->busy_ = false;
      self->waited_ = 0;
      return;
    }
    if (++self->waited_ > 100) {
      self->unexpected_.push_back(caption);
      ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      self->waited_ = 0;
    }
  }

  static inline ModalDriver* current_ = nullptr;
  std::deque<Step> steps_;
  std::vector<std::string> unexpected_;
  UINT_PTR timer_ = 0;
  int waited_ = 0;
  bool busy_ = false;
};

// The steps of a dialog that refuses what is typed into its edit edit_id: the
// text is typed and OK pressed, the message box that says why (captioned
// message_caption) is read into *message and closed, and the dialog, still open,
// is cancelled. StepType: a caption and an action, as each test's driver takes them.
template <class StepType = Step>
std::vector<StepType> RefusedEntrySteps(const std::string& caption, int edit_id,
                                        const std::string& typed,
                                        const std::string& message_caption, std::string* message) {
  return {{caption,
           [=](HWND dialog) {
             ::SetDlgItemTextA(dialog, edit_id, typed.c_str());
             // Posted: the message box it brings runs after this step has ended.
             ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
           }},
          {message_caption,
           [=](HWND box) {
             for (HWND child = ::GetWindow(box, GW_CHILD); child;
                  child = ::GetWindow(child, GW_HWNDNEXT)) {
               char text[512] = {};
               ::GetWindowTextA(child, text, sizeof(text));
               if (message && std::string(text).size() > message->size()) *message = text;
             }
             ::SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
           }},
          {caption, [](HWND dialog) {
             ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
           }}};
}

}  // namespace testing_support
