// Which user's Flowtab the service runs, decided from the sessions: the program
// runs in the session attached to the physical console, as the user logged on
// there, and nowhere while nobody is. Fed by the service's session-change
// notices, the ends of the program and the restart pause; each call answers with
// the one thing the service does next. Portable: the Win32 side only carries out
// its steps and reports back.
#pragma once

#include <cstdint>
#include <vector>

namespace service {

inline constexpr uint32_t kNoSession = 0xFFFFFFFFu;

// The console as the session source sees it when an event is handled.
struct Console {
  uint32_t session = kNoSession;  // the session attached to the console, if any
  bool user_logged_on = false;    // whether a user is logged on in it
};

enum class SessionChange { kLogon, kLogoff, kConsoleConnect, kConsoleDisconnect };

// The session-change notice's event type (WTS_CONSOLE_CONNECT and the others) as a
// change; false for the kinds the service does not follow (remote connections,
// locking the workstation, ...).
bool SessionChangeFromEvent(uint32_t event_type, SessionChange& change);

enum class Command {
  kNone,   // wait for the next event
  kStart,  // start the program in step.session as its user; report back how it went
  kQuit,   // ask the program to quit (its saving Quit), wait for its end, report it
  kWait,   // wait step.delay_ms, then call OnWaitOver (unless another event comes first)
};

struct Step {
  Command command = Command::kNone;
  uint32_t session = kNoSession;
  uint32_t delay_ms = 0;
};

class SessionSupervisor {
 public:
  Step OnServiceStarted(const Console& console);
  // change happened to session; console is the console after it.
  Step OnSessionChange(SessionChange change, uint32_t session, const Console& console);
  // The start of a kStart step failed: no_user when the session had no user's
  // token to start it with (nobody logged on after all).
  Step OnStartFailed(bool no_user, const Console& console);
  // The program ended: its exit code and how long it ran.
  Step OnProgramEnded(uint32_t exit_code, uint64_t ran_ms, const Console& console);
  Step OnWaitOver(const Console& console);

  bool ProgramRunning() const { return state_ == State::kRunning || state_ == State::kQuitting; }
  // The session the program runs in, kNoSession when it runs nowhere.
  uint32_t ProgramSession() const { return ProgramRunning() ? session_ : kNoSession; }

 private:
  enum class State { kIdle, kRunning, kQuitting, kWaiting };

  // Idle: starts the program for the console's user unless that user quit it.
  Step StartForConsole(const Console& console);

  State state_ = State::kIdle;
  uint32_t session_ = kNoSession;
  bool Declined(uint32_t session) const;
  void Decline(uint32_t session);
  void Allow(uint32_t session);

  // Sessions whose user quit the program (or where another instance answered) and
  // sessions logging off: not started in again until a user logs on there anew.
  std::vector<uint32_t> declined_;
  // The pause before the previous restart, 0 when the last run ended well.
  uint32_t delay_ms_ = 0;
};

}  // namespace service
