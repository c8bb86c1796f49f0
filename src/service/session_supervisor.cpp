#include "service/session_supervisor.h"

#include <vector>

#include "service/restart_delay.h"

namespace service {
namespace {

// The session-change notice's event types (WTS_CONSOLE_CONNECT and the others).
constexpr uint32_t kEventConsoleConnect = 0x1;
constexpr uint32_t kEventConsoleDisconnect = 0x2;
constexpr uint32_t kEventSessionLogon = 0x5;
constexpr uint32_t kEventSessionLogoff = 0x6;

Step Do(Command command, uint32_t session = kNoSession, uint32_t delay_ms = 0) {
  return Step{command, session, delay_ms};
}

}  // namespace

bool SessionChangeFromEvent(uint32_t event_type, SessionChange& change) {
  switch (event_type) {
    case kEventConsoleConnect:
      change = SessionChange::kConsoleConnect;
      return true;
    case kEventConsoleDisconnect:
      change = SessionChange::kConsoleDisconnect;
      return true;
    case kEventSessionLogon:
      change = SessionChange::kLogon;
      return true;
    case kEventSessionLogoff:
      change = SessionChange::kLogoff;
      return true;
    default:
      return false;
  }
}

bool SessionSupervisor::Declined(uint32_t session) const {
  for (const uint32_t declined : declined_)
    if (declined == session) return true;
  return false;
}

void SessionSupervisor::Decline(uint32_t session) {
  if (!Declined(session)) declined_.push_back(session);
}

void SessionSupervisor::Allow(uint32_t session) {
  std::erase(declined_, session);
}

Step SessionSupervisor::StartForConsole(const Console& console) {
  if (console.session == kNoSession || !console.user_logged_on || Declined(console.session)) {
    state_ = State::kIdle;
    session_ = kNoSession;
    return Do(Command::kNone);
  }
  state_ = State::kRunning;
  session_ = console.session;
  return Do(Command::kStart, session_);
}

Step SessionSupervisor::OnServiceStarted(const Console& console) {
  return StartForConsole(console);
}

Step SessionSupervisor::OnSessionChange(SessionChange change, uint32_t session,
                                        const Console& console) {
  // A session that logs off is not started in again until a user logs on in it
  // (while the logoff runs, its token may still be had); a new logon also ends a
  // refusal left by a user who quit the program.
  if (change == SessionChange::kLogoff) Decline(session);
  if (change == SessionChange::kLogon) Allow(session);

  switch (state_) {
    case State::kIdle:
      return StartForConsole(console);
    case State::kRunning: {
      const bool leaving = session == session_ && (change == SessionChange::kLogoff ||
                                                   change == SessionChange::kConsoleDisconnect);
      if (!leaving && console.session == session_) return Do(Command::kNone);
      // The console went to another session or its user leaves: this user's program
      // quits, saving, before the next one's starts.
      state_ = State::kQuitting;
      return Do(Command::kQuit, session_);
    }
    case State::kQuitting:
      return Do(Command::kNone);
    case State::kWaiting:
      // The pause is for the program that kept failing in its session; a user of
      // another session gets theirs at once.
      if (console.session == session_) return Do(Command::kNone);
      delay_ms_ = 0;
      return StartForConsole(console);
  }
  return Do(Command::kNone);
}

Step SessionSupervisor::OnStartFailed(bool no_user, const Console& /*console*/) {
  if (state_ != State::kRunning) return Do(Command::kNone);
  if (no_user) {
    // Nothing runs until somebody logs on; the logon notice brings the start.
    state_ = State::kIdle;
    session_ = kNoSession;
    return Do(Command::kNone);
  }
  delay_ms_ = NextRestartDelay(delay_ms_, 0);
  state_ = State::kWaiting;
  return Do(Command::kWait, session_, delay_ms_);
}

Step SessionSupervisor::OnProgramEnded(uint32_t exit_code, uint64_t ran_ms,
                                       const Console& console) {
  switch (state_) {
    case State::kQuitting:
      // Ended as asked: whoever has the console now gets the program.
      delay_ms_ = 0;
      return StartForConsole(console);
    case State::kRunning:
      if (exit_code == 0) {
        // The user's own Quit, or another instance of theirs answered: not started
        // again in this session, but the service goes on for the next user.
        Decline(session_);
        delay_ms_ = 0;
        return StartForConsole(console);
      }
      delay_ms_ = NextRestartDelay(delay_ms_, ran_ms);
      state_ = State::kWaiting;
      return Do(Command::kWait, session_, delay_ms_);
    case State::kIdle:
    case State::kWaiting:
      break;
  }
  return Do(Command::kNone);
}

Step SessionSupervisor::OnWaitOver(const Console& console) {
  if (state_ != State::kWaiting) return Do(Command::kNone);
  return StartForConsole(console);
}

}  // namespace service
