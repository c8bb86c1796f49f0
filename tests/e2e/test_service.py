#!/usr/bin/env python3
"""Flowtab as a Windows service under Wine's service manager. The service entry,
written by the program's own code (Service.exe quoted in "C:\\Program Files",
Flowtab.exe in its parameters, automatic start), is read when a session starts:
Service.exe runs and starts Flowtab as the console's user on their desktop, also
when the service itself is kept off it. Killed, Flowtab is started again after a
pause that doubles; ended by its own Quit, it is not, and the service runs on for
the next user. Stopped, the service ends it through its Quit command (asked by a
helper in the user's session), also when Quit asks its question ("Start with
Windows" on), and Flowtab saves as it ends. An update stops the
running service and starts it again; the uninstaller stops it and removes it with
its entry."""

import os
import time

import flowtab_e2e as e2e

INSTALL = r"C:\Program Files\Flowtab"
SERVICE_KEY = r"HKLM\System\CurrentControlSet\Services\Flowtab"
QUESTION = "Are you sure you want to quit the program?"
STOPPED, RUNNING = 1, 4


def flowtab_pids(s):
    """The processes that own a Flowtab main window. Exit code 1 with nothing printed
    means there are none; anything else (Wine failing to start the tool under load)
    is asked again rather than taken for "none", which would end a wait too early."""
    for _ in range(5):
        code, lines = s.ctl_call("pids")
        if code == 0 and lines and all(l.isdigit() for l in lines):
            return [int(l) for l in lines]
        if code == 1 and not lines:
            return []
        time.sleep(0.5)
    raise e2e.TestFailure("flowtab_ctl pids failed (%d): %s" % (code, "\n".join(lines)))


def flowtab_gone(s):
    """True once no Flowtab main window is seen twice in a row, half a second apart."""
    if flowtab_pids(s):
        return False
    time.sleep(0.5)
    return not flowtab_pids(s)


def service_state(s):
    """The service's state number, or None when the service manager knows no Flowtab."""
    code, lines = s.ctl_call("service-state", "Flowtab")
    fields = lines[-1].split() if code == 0 and lines else []
    return int(fields[1]) if len(fields) >= 2 and fields[0] == "state" else None


def new_flowtab(s, old_pid, timeout_s):
    """(pid, time.monotonic() when its window was seen) of the one Flowtab process
    running once it is not old_pid, or fails."""
    pids = e2e.wait_until(lambda: [p for p in flowtab_pids(s) if p != old_pid], timeout_s, 0.1)
    seen = time.monotonic()
    e2e.check(pids, "no Flowtab started within %d s (pids %s)" % (timeout_s, flowtab_pids(s)))
    time.sleep(1)  # a second instance would need this long to show a window of its own
    pids = flowtab_pids(s)
    e2e.check(len(pids) == 1 and pids[0] != old_pid, "Flowtab processes: %s" % pids)
    return pids[0], seen


def kill_and_wait_for_restart(s, pid):
    """Kills Flowtab; returns the new process and how long it took to show its window."""
    killed = time.monotonic()
    s.ctl("kill", str(pid))
    new_pid, seen = new_flowtab(s, pid, 30)
    return new_pid, seen - killed


def stop_and_check_saved(s, label):
    """sc stop; Flowtab must end, having saved, and the service must stop. Returns
    how long Flowtab took to go."""
    user = s.user_dir()
    stop_time = time.time()
    started = time.monotonic()
    code, output = s.wine("sc", "stop", "Flowtab")
    e2e.check(code == 0, "%s: sc stop failed (%d): %s" % (label, code, output))
    e2e.check(e2e.wait_until(lambda: flowtab_gone(s), 30, 0.2),
              "%s: Flowtab still runs 30 s after the stop" % label)
    ended = time.monotonic() - started
    e2e.check(e2e.wait_until(lambda: service_state(s) == STOPPED, e2e.STEP_DEADLINE_S, 0.2),
              "%s: the service did not report stopped (state %s)" % (label, service_state(s)))
    # Running.dcf goes back to 0 only in the program's own shut-down: a process
    # ended by force leaves its window handle there.
    running = e2e.read_u32(os.path.join(user, "Running.dcf"))
    e2e.check(running == 0, "%s: Running.dcf holds %d: Flowtab did not shut down" % (label, running))
    for name in ("Options.dcf", "LAN.flt", "Internet.flt"):
        path = os.path.join(user, name)
        e2e.check(os.path.isfile(path) and os.path.getmtime(path) >= stop_time - 0.5,
                  "%s: %s was not written as Flowtab quit" % (label, name))
    return ended


def body(s):
    code, lines = s.ctl_call("service-entry", INSTALL, INSTALL + r"\Flowtab.exe")
    e2e.check(code == 0, "the service entry was not written: %s" % lines)
    # The service manager reads its entries as a session starts; the automatic one
    # starts Service.exe, which starts Flowtab.
    s.restart_session()
    first, _ = new_flowtab(s, None, 30)
    e2e.check(service_state(s) == RUNNING, "the service is in state %s" % service_state(s))
    # Started on the user's desktop, its graph windows are on the display.
    shown = [w[0] for w in s.x_windows()]
    e2e.check("LAN" in shown and "Internet" in shown, "X windows: %s" % shown)
    s.screenshot()

    # Ended unexpectedly, twice in a row: restarted after a pause of 1 s, then of 2 s
    # (each time plus the program's own start).
    second, first_took = kill_and_wait_for_restart(s, first)
    third, then_took = kill_and_wait_for_restart(s, second)
    print("restarted %.2f s and %.2f s after being killed" % (first_took, then_took))
    e2e.check(first_took >= 1.0,
              "restarted %.2f s after it was killed, before the 1 s pause" % first_took)
    # The program's own start varies by a second under load, so each restart is held
    # to its own pause rather than to the difference of the two.
    e2e.check(then_took >= 2.0,
              "restarted %.2f s, then %.2f s after being killed: the pause did not grow"
              % (first_took, then_took))
    e2e.check(service_state(s) == RUNNING, "the service is in state %s" % service_state(s))

    # How long it took is told, not bounded: on two busy cores the stop and the
    # polls are Wine processes of seconds each. That Flowtab ended by its own
    # shut-down, not by force after the service's wait, stop_and_check_saved's
    # look at Running.dcf shows.
    ended = stop_and_check_saved(s, "plain stop")
    print("Flowtab quit %.1f s after the stop" % ended)
    print("quit %.2f s after sc stop" % ended)

    # The user's own Quit is no failure: Flowtab is not started again in the user's
    # session, and the service runs on (for the next user at the console).
    code, output = s.wine("sc", "start", "Flowtab")
    e2e.check(code == 0, "sc start failed (%d): %s" % (code, output))
    fourth, _ = new_flowtab(s, third, 30)
    s.ctl("quit")
    e2e.check(e2e.wait_until(lambda: flowtab_gone(s), e2e.STEP_DEADLINE_S, 0.2),
              "Flowtab still runs after its own Quit")
    time.sleep(2)  # longer than the first pause before a restart
    e2e.check(not flowtab_pids(s), "Flowtab was started again after its own Quit")
    e2e.check(service_state(s) == RUNNING,
              "after Flowtab's own Quit the service is in state %s" % service_state(s))
    code, output = s.wine("sc", "stop", "Flowtab")
    e2e.check(code == 0, "sc stop with nothing running failed (%d): %s" % (code, output))
    e2e.check(e2e.wait_until(lambda: service_state(s) == STOPPED, e2e.STEP_DEADLINE_S, 0.2),
              "the service with nothing running did not stop (state %s)" % service_state(s))

    # Where the system keeps services off the user's desktop (a service that is not
    # interactive), Service.exe still starts Flowtab on it and finds its window there.
    # And with "Start with Windows" on, Quit asks first; nobody answers a stopping
    # service, which then ends the program's message loop itself.
    code, output = s.wine("reg", "add", SERVICE_KEY, "/v", "Type", "/t", "REG_DWORD",
                          "/d", "16", "/f")
    e2e.check(code == 0, "the service type was not changed: %s" % output)
    options = os.path.join(s.user_dir(), "Options.dcf")
    with open(options, "rb") as f:
        image = bytearray(f.read())
    image[0] = 1
    with open(options, "wb") as f:
        f.write(image)
    s.restart_session()
    new_flowtab(s, fourth, 30)
    shown = [w[0] for w in s.x_windows()]
    e2e.check("LAN" in shown and "Internet" in shown,
              "X windows with a service that is not interactive: %s" % shown)
    stop_time = time.monotonic()
    code, output = s.wine("sc", "stop", "Flowtab")
    e2e.check(code == 0, "sc stop failed (%d): %s" % (code, output))
    code, lines = s.ctl_call("msgbox", "4000", timeout_s=20)
    e2e.check(code == 0 and lines == [QUESTION], "no question at the stop: %s" % lines)
    s.screenshot("service-question")
    e2e.check(e2e.wait_until(lambda: flowtab_gone(s), 30, 0.2),
              "Flowtab still runs 30 s after the stop with its question")
    ended = time.monotonic() - stop_time
    e2e.check(ended < 15, "Flowtab took %.1f s to go: ended by force?" % ended)
    print("quit %.2f s after sc stop, past its question, from another desktop" % ended)
    # The service reports stopped once the process has ended; the main window goes a
    # moment before the program's last write.
    e2e.check(e2e.wait_until(lambda: service_state(s) == STOPPED, e2e.STEP_DEADLINE_S, 0.2),
              "the service is in state %s" % service_state(s))
    e2e.check(e2e.read_u32(os.path.join(s.user_dir(), "Running.dcf")) == 0,
              "Running.dcf is not 0: Flowtab did not shut down after its question")

    # Installing over a running service stops it for the files, then starts it again.
    image[0] = 0
    with open(options, "wb") as f:
        f.write(image)
    code, output = s.wine("sc", "start", "Flowtab")
    e2e.check(code == 0, "sc start failed (%d): %s" % (code, output))
    before, _ = new_flowtab(s, None, 30)
    code, output = s.wine(e2e.env_path("FLOWTAB_SETUP"), "/S", timeout_s=90)
    e2e.check(code == 0, "FlowtabSetup.exe /S over the running service ended with %d" % code)
    new_flowtab(s, before, 30)
    e2e.check(service_state(s) == RUNNING,
              "after the update the service is in state %s" % service_state(s))

    # The uninstaller stops the running service (Flowtab quits and saves) and
    # removes it with its entry.
    code, output = s.wine(INSTALL + r"\Uninstall.exe", "/S")
    e2e.check(code == 0, "Uninstall.exe /S ended with %d: %s" % (code, output))
    service_exe = s.unix_path(INSTALL + r"\Service.exe")
    e2e.check(e2e.wait_until(lambda: service_state(s) is None and not os.path.exists(service_exe),
                             40, 0.5),
              "after uninstalling: service state %s, Service.exe there %s"
              % (service_state(s), os.path.exists(service_exe)))
    e2e.check(not flowtab_pids(s), "Flowtab still runs after uninstalling")
    e2e.check(e2e.read_u32(os.path.join(s.user_dir(), "Running.dcf")) == 0,
              "Running.dcf is not 0: the uninstaller did not let Flowtab shut down")
    code, output = s.wine("reg", "query", SERVICE_KEY)
    e2e.check(code != 0, "the service entry is still there: %s" % output)


if __name__ == "__main__":
    e2e.main(body, deadline_s=240)
