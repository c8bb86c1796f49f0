// The main dialog's first page: start with Windows and the service, the tray
// icons, the interfaces to monitor with their capture mode, the local network.
// It edits the live Options record, and only on OK or Apply.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "app/options_record.h"
#include "base/growable_array.h"
#include "capture/interface_list.h"
#include "framework/dialog_base.h"
#include "framework/list_control.h"
#include "graphs/graph_record.h"
#include "metrics/metrics_settings.h"

namespace options {

// A row of the interface list: the interface's index in the interface list in
// the low 16 bits, bit 16 set for all traffic.
inline constexpr uint32_t kAllTrafficBit = 1u << 16;
inline constexpr uint32_t InterfaceRow(int index, bool all_traffic) {
  return static_cast<uint32_t>(index & 0xFFFF) | (all_traffic ? kAllTrafficBit : 0);
}
inline constexpr int InterfaceIndexOf(uint32_t row) {
  return static_cast<int>(row & 0xFFFF);
}

// What an OK or Apply changes outside the program, replaceable for tests.
struct SystemCalls {
  int (*set_startup_shortcut)(bool create) = nullptr;
  bool (*register_service)(bool register_it) = nullptr;
  // The metrics endpoint's settings as they are, and new ones to save and serve.
  metrics::MetricsSettings (*metrics_settings)() = nullptr;
  void (*apply_metrics_settings)(const metrics::MetricsSettings& settings) = nullptr;
};

class OptionsPage : public framework::DialogPage {
 public:
  OptionsPage(app::Options& options, base::GrowableArray<graphs::Graph>& graphs,
              capture::InterfaceList& interfaces, SystemCalls calls);
  ~OptionsPage() override;

  // OK and Apply: the controls into the Options record, then the startup
  // shortcut and the service entry where their boxes changed.
  bool Store() override;

  framework::ListControl& InterfaceRows() { return interface_rows_; }
  capture::InterfaceList& Interfaces() { return interfaces_; }
  base::GrowableArray<graphs::Graph>& Graphs() { return graphs_; }
  // The title shown for an interface: its title, or its name when it has none.
  static const char* InterfaceTitle(const capture::Interface& entry);

 protected:
  bool OnInit() override;
  void Load() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  // "Run as a Service" is offered only with "Start with Windows", on the NT
  // family and on an installation for all users.
  bool ServiceAllowed() const;
  void DrawInterfaceRow(const DRAWITEMSTRUCT& item) const;
  void RemoveSelectedInterfaces();
  // A double-click on interface rows: each selected row's mode the other way.
  void SwitchSelectedInterfaceModes();
  // The tray icon list from the record's graph tray icons.
  void ShowTrayIcons();
  // An octet box shows the stored octet; one typed that cannot be an octet is
  // refused with what is allowed.
  void ShowOctet(int octet);
  void CheckTypedOctet(int id);
  void CheckTypedPort();
  void RemoveSelectedTrayIcons();
  // The metrics group: what the boxes allow, and the token shown.
  void EnableMetricsControls();
  // The token's text, or a note that the stored one cannot be read here.
  void ShowToken();
  void MakeToken();

  app::Options& options_;
  base::GrowableArray<graphs::Graph>& graphs_;
  capture::InterfaceList& interfaces_;
  SystemCalls calls_;
  framework::ListControl interface_rows_;
  // The clear token the page shows; a new one is stored, protected, only on OK or
  // Apply.
  std::string metrics_token_;
  metrics::TokenState metrics_token_state_ = metrics::TokenState::kNone;
  bool metrics_token_made_ = false;
  bool refusing_ = false;  // while a typed octet's refusal is shown
};

}  // namespace options
