// Which user's program the service runs, against a stand-in for the system's
// sessions: each test plays what Windows reports (logons, logoffs, the console
// moving between sessions, the program's ends) and reads what the service did.
#include "service/session_supervisor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using service::Command;
using service::kNoSession;
using service::SessionChange;
using service::Step;

// The stand-in: sessions with or without a logged-on user, one of them (or none)
// on the console. Carries out the supervisor's steps as the service would and
// keeps a log of them: "start 1", "quit 1", "wait 2000", "no user 1".
class Sessions {
 public:
  // A program asked to quit ends with exit code 0 after its saving Quit.
  // Notices before the service started reach nobody.
  void Boot() {
    booted_ = true;
    Carry(supervisor_.OnServiceStarted(Console()));
  }

  // Windows' notices, in the order it sends them for each action of a user.
  void LogOnAtConsole(uint32_t session) {
    if (console_ != kNoSession && console_ != session)
      Change(SessionChange::kConsoleDisconnect, console_, kNoSession);
    console_ = session;
    Change(SessionChange::kConsoleConnect, session, session);
    users_[session] = true;
    Change(SessionChange::kLogon, session, session);
  }
  void SwitchConsoleTo(uint32_t session) {
    Change(SessionChange::kConsoleDisconnect, console_, kNoSession);
    Change(SessionChange::kConsoleConnect, session, session);
  }
  // While the logoff runs the session keeps its token (a start would still work).
  void LogOff(uint32_t session) {
    Change(SessionChange::kLogoff, session, console_);
    users_[session] = false;
  }
  void RemoteLogon(uint32_t session) {
    users_[session] = true;
    Change(SessionChange::kLogon, session, console_);
  }

  void ProgramEnds(uint32_t exit_code, uint64_t ran_ms) {
    ASSERT_NE(running_, kNoSession) << "no program runs";
    running_ = kNoSession;
    Carry(supervisor_.OnProgramEnded(exit_code, ran_ms, Console()));
  }
  void WaitOver() {
    ASSERT_TRUE(waiting_);
    waiting_ = false;
    Carry(supervisor_.OnWaitOver(Console()));
  }
  // The next start fails: for want of the user's token, or refused by the system.
  void FailNextStart(bool no_user) {
    fail_next_start_ = true;
    fail_no_user_ = no_user;
  }

  std::vector<std::string> TakeLog() { return std::exchange(log_, {}); }
  uint32_t Running() const { return running_; }

 private:
  service::Console Console() const {
    auto user = users_.find(console_);
    return {console_, user != users_.end() && user->second};
  }

  void Change(SessionChange change, uint32_t session, uint32_t console_after) {
    console_ = console_after;
    if (booted_) Carry(supervisor_.OnSessionChange(change, session, Console()));
  }

  void Carry(Step step) {
    for (;;) {
      switch (step.command) {
        case Command::kNone:
          return;
        case Command::kStart: {
          ASSERT_EQ(running_, kNoSession) << "a second program";
          auto user = users_.find(step.session);
          EXPECT_TRUE(user != users_.end() && user->second) << "started without a user";
          if (std::exchange(fail_next_start_, false)) {
            log_.push_back((fail_no_user_ ? "no user " : "start failed ") +
                           std::to_string(step.session));
            step = supervisor_.OnStartFailed(fail_no_user_, Console());
            continue;
          }
          log_.push_back("start " + std::to_string(step.session));
          running_ = step.session;
          EXPECT_EQ(supervisor_.ProgramSession(), step.session);
          return;
        }
        case Command::kQuit:
          EXPECT_EQ(step.session, running_);
          log_.push_back("quit " + std::to_string(step.session));
          running_ = kNoSession;
          step = supervisor_.OnProgramEnded(0, 100000, Console());
          continue;
        case Command::kWait:
          log_.push_back("wait " + std::to_string(step.delay_ms));
          waiting_ = true;
          return;
      }
    }
  }

  service::SessionSupervisor supervisor_;
  std::map<uint32_t, bool> users_;
  uint32_t console_ = kNoSession;
  uint32_t running_ = kNoSession;
  bool waiting_ = false;
  bool booted_ = false;
  bool fail_next_start_ = false;
  bool fail_no_user_ = false;
  std::vector<std::string> log_;
};

using Log = std::vector<std::string>;

TEST(SessionSupervisor, NothingRunsUntilAUserLogsOnAtTheConsole) {
  Sessions s;
  s.Boot();  // the logon screen: no user, so nothing runs (never as the service's account)
  EXPECT_EQ(s.TakeLog(), Log{});
  s.RemoteLogon(3);  // not at the console
  EXPECT_EQ(s.TakeLog(), Log{});
  s.LogOnAtConsole(1);
  EXPECT_EQ(s.TakeLog(), Log{"start 1"});
  s.RemoteLogon(4);
  EXPECT_EQ(s.TakeLog(), Log{});
  EXPECT_EQ(s.Running(), 1u);
}

TEST(SessionSupervisor, ABootWithAUserAtTheConsoleStartsTheirs) {
  Sessions s;
  s.LogOnAtConsole(1);  // before the service started: it finds the user then
  EXPECT_EQ(s.TakeLog(), Log{});
  s.Boot();
  EXPECT_EQ(s.TakeLog(), Log{"start 1"});
}

TEST(SessionSupervisor, SwitchingUsersQuitsTheFirstOneBeforeTheNextOneStarts) {
  Sessions s;
  s.Boot();
  s.LogOnAtConsole(1);
  s.TakeLog();
  // A second user logs on through the switch: session 1 leaves the console, and
  // session 2 has its user only once the logon is through.
  s.LogOnAtConsole(2);
  EXPECT_EQ(s.TakeLog(), (Log{"quit 1", "start 2"}));
  s.SwitchConsoleTo(1);
  EXPECT_EQ(s.TakeLog(), (Log{"quit 2", "start 1"}));
  // The console leaves the session and comes back (a remote connection took it
  // for a while): the program goes with it and comes back with it.
  s.SwitchConsoleTo(1);
  EXPECT_EQ(s.TakeLog(), (Log{"quit 1", "start 1"}));
}

TEST(SessionSupervisor, ALogoffQuitsTheProgramAndTheNextLogonStartsItAgain) {
  Sessions s;
  s.Boot();
  s.LogOnAtConsole(1);
  s.TakeLog();
  s.LogOff(1);
  // Not started again in the session that logs off, though its token still works.
  EXPECT_EQ(s.TakeLog(), Log{"quit 1"});
  EXPECT_EQ(s.Running(), kNoSession);
  s.LogOnAtConsole(1);  // the next user gets the same session number
  EXPECT_EQ(s.TakeLog(), Log{"start 1"});
}

TEST(SessionSupervisor, TheUsersOwnQuitHoldsForTheirSessionOnly) {
  Sessions s;
  s.Boot();
  s.LogOnAtConsole(1);
  s.TakeLog();
  s.ProgramEnds(0, 5000);  // Quit from the tray, or another instance of theirs answered
  EXPECT_EQ(s.TakeLog(), Log{});
  s.LogOnAtConsole(2);
  EXPECT_EQ(s.TakeLog(), Log{"start 2"});
  s.SwitchConsoleTo(1);  // back to the user who quit it: still off for them
  EXPECT_EQ(s.TakeLog(), Log{"quit 2"});
  s.LogOff(1);
  s.LogOnAtConsole(1);
  EXPECT_EQ(s.TakeLog(), Log{"start 1"});
}

TEST(SessionSupervisor, AnUnexpectedEndRestartsAfterAGrowingPause) {
  Sessions s;
  s.Boot();
  s.LogOnAtConsole(1);
  s.TakeLog();
  s.ProgramEnds(3, 500);
  EXPECT_EQ(s.TakeLog(), Log{"wait 1000"});
  s.WaitOver();
  s.ProgramEnds(0xC0000005u, 500);
  s.WaitOver();
  EXPECT_EQ(s.TakeLog(), (Log{"start 1", "wait 2000", "start 1"}));
  // A start the system refuses counts as a failed run.
  s.ProgramEnds(1, 500);
  s.FailNextStart(false);
  s.WaitOver();
  EXPECT_EQ(s.TakeLog(), (Log{"wait 4000", "start failed 1", "wait 8000"}));
  s.WaitOver();
  // After a steady run the pause starts over.
  s.ProgramEnds(1, 120000);
  EXPECT_EQ(s.TakeLog(), (Log{"start 1", "wait 1000"}));
}

TEST(SessionSupervisor, DuringTheRestartPauseAnotherConsoleUserStartsAtOnce) {
  Sessions s;
  s.Boot();
  s.LogOnAtConsole(1);
  s.ProgramEnds(1, 10);
  s.TakeLog();
  s.LogOnAtConsole(2);
  EXPECT_EQ(s.TakeLog(), Log{"start 2"});
  // A logoff during the pause leaves nobody to start it for.
  Sessions t;
  t.Boot();
  t.LogOnAtConsole(1);
  t.ProgramEnds(1, 10);
  t.LogOff(1);
  t.WaitOver();
  EXPECT_EQ(t.TakeLog(), (Log{"start 1", "wait 1000"}));
  EXPECT_EQ(t.Running(), kNoSession);
}

TEST(SessionSupervisor, AConsoleWithoutAUsersTokenRunsNothing) {
  // The console's user had logged off before the service started: nothing runs.
  Sessions s;
  s.LogOnAtConsole(1);
  s.LogOff(1);
  s.Boot();
  EXPECT_EQ(s.TakeLog(), Log{});
  s.LogOnAtConsole(1);
  EXPECT_EQ(s.TakeLog(), Log{"start 1"});
  // The start finds no user's token after all (gone in between): nothing runs and
  // nothing is tried again until the next logon.
  s.ProgramEnds(1, 10);
  s.FailNextStart(true);
  s.WaitOver();
  EXPECT_EQ(s.TakeLog(), (Log{"wait 1000", "no user 1"}));
  EXPECT_EQ(s.Running(), kNoSession);
  s.LogOnAtConsole(1);
  EXPECT_EQ(s.TakeLog(), Log{"start 1"});
}

TEST(SessionSupervisor, FollowsOnlyTheConsoleAndLogonNotices) {
  service::SessionChange change{};
  const std::vector<std::pair<uint32_t, SessionChange>> followed = {
      {1, SessionChange::kConsoleConnect},
      {2, SessionChange::kConsoleDisconnect},
      {5, SessionChange::kLogon},
      {6, SessionChange::kLogoff}};
  for (const auto& [event, expected] : followed) {
    ASSERT_TRUE(service::SessionChangeFromEvent(event, change)) << event;
    EXPECT_EQ(change, expected) << event;
  }
  // Remote connections, remote control, locking and unlocking.
  for (uint32_t event : {0u, 3u, 4u, 7u, 8u, 9u, 10u, 11u})
    EXPECT_FALSE(service::SessionChangeFromEvent(event, change)) << event;
}

}  // namespace
