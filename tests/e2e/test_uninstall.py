#!/usr/bin/env python3
"""Uninstalling: with "Start with Windows" turned on in the program's Options page
and the service entry written and known to the service manager, Uninstall.exe /S
removes the program, Service.exe, the service (its key and the manager's entry)
and Flowtab.lnk from the Startup folder of this user and of every other profile,
and keeps every file of the data folder. A new silent install finds the data where
it was; Uninstall.exe /S /REMOVEDATA then removes C:\\ProgramData\\Flowtab and
nothing beside it."""

import os
import shutil
import time

import flowtab_e2e as e2e
import installs
from test_service import flowtab_pids, new_flowtab, service_state

STARTUP = os.path.join("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                       "StartUp")
PROFILES = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\ProfileList"
START_MENU = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Flowtab.lnk"


def turn_on_start_with_windows(s):
    """Through the Options page of the first start's main dialog."""
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "Flowtab did not start: %s" % launch.output())
    e2e.check(e2e.wait_until(lambda: e2e.dialog_open(s), e2e.STEP_DEADLINE_S, 0.3),
              "the first start opened no main dialog")
    e2e.wait_front(s, "Flowtab")
    e2e.click(s, 1030)  # Start with Windows
    e2e.click(s, 1)  # OK
    e2e.check(e2e.wait_until(lambda: not e2e.dialog_open(s),
                             e2e.STEP_DEADLINE_S, 0.2), "OK left the dialog open")
    return launch


def quit_past_question(s):
    """Quit; with "Start with Windows" on it asks first."""
    s.ctl("quit")
    e2e.check(s.ctl_call("press", "1", "10000")[0] == 0, "Quit did not ask")


def body(s):
    installs.setup(s, "/ALLUSERS")
    installs.check_record(s, per_user=0)
    launch = turn_on_start_with_windows(s)
    own_startup = os.path.join(s.unix_path(r"C:\users"), s.user, STARTUP)
    link = os.path.join(own_startup, "Flowtab.lnk")
    e2e.check(os.path.isfile(link), "Start with Windows made no %s" % link)
    quit_past_question(s)
    e2e.check(launch.wait(20) == 0, "Flowtab did not quit")

    # The service entry, read by the manager when the next session starts; the
    # service then starts Flowtab, which is quit again. The service runs on (for
    # the next user) without starting it again; the uninstaller stops it.
    code, lines = s.ctl_call("service-entry", installs.INSTALL, installs.INSTALL + r"\Flowtab.exe")
    e2e.check(code == 0, "the service entry was not written: %s" % lines)
    s.restart_session()
    new_flowtab(s, None, 30)
    quit_past_question(s)
    e2e.check(e2e.wait_until(lambda: not flowtab_pids(s), e2e.STEP_DEADLINE_S, 0.3),
              "Flowtab did not quit")
    time.sleep(2)  # longer than the first pause before a restart
    e2e.check(not flowtab_pids(s), "the service started Flowtab again after its own Quit")
    e2e.check(service_state(s) == 4, "the service is in state %s after Flowtab's Quit"
              % service_state(s))

    # Another user's profile with its own Flowtab.lnk, and links of other programs.
    other = s.unix_path(r"C:\users\other")
    other_startup = os.path.join(other, STARTUP)
    os.makedirs(other_startup)
    shutil.copy(link, os.path.join(other_startup, "Flowtab.lnk"))
    code, output = s.wine("reg", "add", PROFILES + r"\S-1-5-21-0-0-0-1001", "/v",
                          "ProfileImagePath", "/t", "REG_EXPAND_SZ", "/d",
                          r"%SystemDrive%\users\other", "/f")
    e2e.check(code == 0, "no second profile: %s" % output)
    keep = [os.path.join(own_startup, "Other.lnk"), os.path.join(other_startup, "Other.lnk"),
            s.unix_path(r"C:\ProgramData\Sibling\keep.txt"),
            s.unix_path(r"C:\ProgramData\Flowtab notes.txt")]
    for path in keep:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"not Flowtab's\r\n")

    data = installs.files_under(s.common_dir())
    e2e.check("Options.dcf" in data and "LAN.sts" in data, "the shared folder holds %s" % sorted(data))
    installs.uninstall(s)
    e2e.check(not os.path.exists(s.unix_path(START_MENU)), "the Start-menu shortcut stayed")
    e2e.check(s.wine("reg", "query", installs.SERVICE_KEY)[0] != 0, "the service key stayed")
    e2e.check(service_state(s) is None,
              "the service manager still knows Flowtab (state %s)" % service_state(s))
    left = [p for p in (link, os.path.join(other_startup, "Flowtab.lnk")) if os.path.exists(p)]
    e2e.check(not left, "Startup shortcuts left: %s" % left)
    gone = [p for p in keep if not os.path.isfile(p)]
    e2e.check(not gone, "the uninstaller removed %s" % gone)
    after = installs.files_under(s.common_dir())
    installs.check_files_kept(data, after, "uninstall")
    e2e.check(after.keys() == data.keys(), "the uninstall added %s" % sorted(after.keys() - data.keys()))

    # Installed again (no record now: per user), the data is there as it was.
    installs.setup(s)
    installs.check_record(s, per_user=1)
    installs.check_files_kept(data, installs.files_under(s.common_dir()), "new install")
    installs.uninstall(s, "/REMOVEDATA")
    e2e.check(not os.path.exists(s.common_dir()), "/REMOVEDATA left %s" % s.common_dir())
    gone = [p for p in keep if not os.path.isfile(p)]
    e2e.check(not gone, "/REMOVEDATA removed %s" % gone)


if __name__ == "__main__":
    e2e.main(body, deadline_s=240)
