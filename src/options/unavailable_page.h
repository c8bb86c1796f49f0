// A page of the main dialog whose behaviour is not there yet. It shows the
// page's template as it will look, with every control disabled, so that nothing
// on it seems to work: it fills nothing, stores nothing, and takes the dialog's
// OK, Apply and Cancel and its request to refill the lists without doing
// anything (and without ending itself, as a dialog would on OK or Cancel).
#pragma once

#include <windows.h>

#include "framework/dialog_base.h"

namespace options {

class UnavailablePage : public framework::DialogPage {
 public:
  explicit UnavailablePage(int template_id) : template_id_(template_id) {}

  using framework::DialogBase::Create;
  // Creates the page from its template as a child of parent; null when the
  // template is missing or the page cannot be made.
  HWND Create(HINSTANCE instance, HWND parent);

  int TemplateId() const { return template_id_; }
  // Nothing on the page is taken over.
  bool Store() override { return true; }

 protected:
  void Load() override {}
  bool OnInit() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  int template_id_;
};

}  // namespace options
