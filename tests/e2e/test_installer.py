#!/usr/bin/env python3
"""FlowtabSetup.exe /S installs the built program and its service program with
the installation record, Start-menu shortcut and uninstall entry; the uninstaller
quits a running Flowtab and removes them again but keeps the data; /D= installs
elsewhere and the record follows; an upgrade stays in that folder unless /D=
names another."""

import filecmp
import os

import flowtab_e2e as e2e
import installs

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Flowtab"
SHORTCUT = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Flowtab.lnk"


def body(s):
    install = r"C:\Program Files\Flowtab"
    installs.check_record(s, per_user=1, install_dir=install)
    exe = s.unix_path(install + r"\Flowtab.exe")
    service_exe = s.unix_path(install + r"\Service.exe")
    for installed, built in ((exe, "FLOWTAB_EXE"), (service_exe, "FLOWTAB_SERVICE_EXE")):
        e2e.check(os.path.isfile(installed)
                  and filecmp.cmp(installed, e2e.env_path(built), shallow=False),
                  "the installed %s is not the one built" % os.path.basename(installed))
    e2e.check(os.path.isfile(s.unix_path(SHORTCUT)), "no Start-menu shortcut")
    e2e.check(os.path.isdir(s.common_dir()), "the data directory was not created")
    code, output = s.wine("reg", "query", UNINSTALL_KEY, "/v", "UninstallString")
    e2e.check(code == 0 and "Uninstall.exe" in output, "no uninstall entry: %s" % output)

    # A running Flowtab is asked to quit before its files go. The uninstaller copies
    # itself away and returns at once; wait for its work.
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "Flowtab did not start before uninstalling")
    code, output = s.wine(install + r"\Uninstall.exe", "/S")
    e2e.check(code == 0, "Uninstall.exe /S ended with %d: %s" % (code, output))
    gone = lambda: (not os.path.exists(exe) and not os.path.exists(service_exe)
                    and not os.path.exists(s.unix_path(install))
                    and not os.path.exists(s.unix_path(SHORTCUT)) and not s.record()["present"])
    e2e.check(e2e.wait_until(gone, e2e.STEP_DEADLINE_S, 0.5),
              "after uninstalling: program %s, service program %s, folder %s, shortcut %s, "
              "record %s" % (os.path.exists(exe), os.path.exists(service_exe),
                             os.path.exists(s.unix_path(install)),
                             os.path.exists(s.unix_path(SHORTCUT)), s.record()["present"]))
    code = launch.wait(10)
    e2e.check(code == 0, "the running Flowtab did not quit (exit code %s)" % code)
    code, output = s.wine("reg", "query", UNINSTALL_KEY)
    e2e.check(code != 0, "the uninstall entry is still there: %s" % output)
    # The settings the program saved as it quit stay.
    data = os.path.join(s.user_dir(), "Options.dcf")
    e2e.check(os.path.isfile(data), "after uninstalling, %s is gone" % data)

    # Another folder, with a blank in its name. NSIS wants /D= last and unquoted, but
    # wine quotes an argument with a blank; cmd /c gets the whole line as one string
    # and passes it on without the quotes.
    other = r"C:\Apps\Flow Tab"
    setup = "Z:" + e2e.env_path("FLOWTAB_SETUP").replace("/", "\\")
    code, output = s.wine("cmd", "/c", "%s /S /D=%s" % (setup, other), timeout_s=60)
    e2e.check(code == 0, "FlowtabSetup.exe /S /D=%s ended with %d: %s" % (other, code, output))
    for name in ("Flowtab.exe", "Service.exe"):
        e2e.check(os.path.isfile(s.unix_path(other + "\\" + name)),
                  "no %s installed in %s" % (name, other))
    installs.check_record(s, per_user=1, install_dir=other)

    # An upgrade without /D= stays where the installation is.
    installs.setup(s)
    installs.check_record(s, per_user=1, install_dir=other)
    e2e.check(not os.path.exists(s.unix_path(install)), "the upgrade installed into %s" % install)
    # With /D= it goes where that says.
    moved = r"C:\Apps\Moved"
    code, output = s.wine("cmd", "/c", "%s /S /D=%s" % (setup, moved), timeout_s=60)
    e2e.check(code == 0, "the upgrade with /D=%s ended with %d: %s" % (moved, code, output))
    installs.check_record(s, per_user=1, install_dir=moved)


if __name__ == "__main__":
    e2e.main(body)
