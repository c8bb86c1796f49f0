#!/usr/bin/env python3
"""The installer and uninstaller as a user clicks through them. Over the per-user
installation, the installer's "Data Folders" page offers per-user or shared
folders; choosing "Shared by all users" writes the record with the per-user flag
0, and the Flowtab its finish page starts keeps its settings in the shared folder.
The uninstaller's page keeps the data unless "Also remove my statistics and
settings" is ticked; ticked, the data folder goes. Screenshots of both pages go to
build/screens/."""

import os
import subprocess

import flowtab_e2e as e2e
import installs

# nsDialogs numbers a page's controls from 1200 in the order they are made.
SHARED_RADIO = 1203
REMOVE_DATA_BOX = 1201
# The instfiles page's details list.
DETAILS_LIST = 1016


def visible(s, control_id):
    return s.ctl_call("control-rect", str(control_id), "0")[0] == 0


def wait_caption(s, caption):
    """NSIS puts a page's subcaption, a blank for most, after the window's caption."""
    front = lambda: (lambda r: r[0] == 0 and r[1] and r[1][-1].rstrip() == caption)(
        s.ctl_call("front"))
    e2e.check_shown(s, e2e.wait_until(front, e2e.STEP_DEADLINE_S, 0.2),
                    "%r did not come to the front" % caption,
                    "setup_pages-failed")


def start_gui(s, path):
    process = subprocess.Popen(["wine", path], env=s.env, cwd=s.dir, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.gui_processes.append(process)
    return process


def body(s):
    s.gui_processes = []
    try:
        run_pages(s)
    finally:
        for process in s.gui_processes:
            if process.poll() is None:
                process.kill()
            process.wait()


def run_pages(s):
    setup = start_gui(s, e2e.env_path("FLOWTAB_SETUP"))
    wait_caption(s, "Flowtab Setup")
    e2e.keys(s, "Return")  # Welcome: Next
    e2e.check(e2e.wait_until(lambda: visible(s, 1019),
                             e2e.STEP_DEADLINE_S, 0.2), "no directory page")
    e2e.keys(s, "Return")  # Directory: Next
    e2e.control_rect(s, SHARED_RADIO)
    s.screenshot("setup_data_folders")
    e2e.click(s, SHARED_RADIO)
    s.screenshot("setup_data_folders_shared")
    e2e.keys(s, "Return")  # Install
    e2e.check(e2e.wait_until(lambda: s.record().get("per_user") == "0", 30, 0.5),
              "choosing shared folders did not write the per-user flag 0: %s" % s.record())
    e2e.check(e2e.wait_until(lambda: not visible(s, DETAILS_LIST) and visible(s, SHARED_RADIO),
                             30, 0.3), "no finish page")
    installs.check_record(s, per_user=0)
    e2e.keys(s, "Return")  # Finish, with "Run Flowtab" ticked
    e2e.check(s.main_window() is not None, "the finish page started no Flowtab")
    e2e.check(setup.wait(10) == 0, "the installer ended with %s" % setup.returncode)
    s.close_first_start_dialog()
    s.ctl("quit")
    e2e.check(s.ctl_call("gone", "20000")[0] == 0, "Flowtab did not quit")
    options = os.path.join(s.common_dir(), "Options.dcf")
    e2e.check(e2e.wait_until(lambda: os.path.isfile(options), e2e.STEP_DEADLINE_S, 0.3),
              "Flowtab kept no settings in the shared folder")

    uninstaller = start_gui(s, s.unix_path(installs.INSTALL + r"\Uninstall.exe"))
    wait_caption(s, "Flowtab Uninstall")
    e2e.keys(s, "Return")  # Confirmation: Next
    e2e.control_rect(s, REMOVE_DATA_BOX)
    s.screenshot("uninstall_data_page")
    e2e.click(s, REMOVE_DATA_BOX)
    s.screenshot("uninstall_data_page_ticked")
    e2e.keys(s, "Return")  # Uninstall
    folder = s.unix_path(installs.INSTALL)
    e2e.check(e2e.wait_until(lambda: not os.path.exists(s.common_dir())
                             and not os.path.exists(folder), 30, 0.5),
              "after the uninstall with the box ticked: data folder %s, program folder %s"
              % (os.path.exists(s.common_dir()), os.path.exists(folder)))
    e2e.check(uninstaller.wait(10) == 0, "Uninstall.exe ended with %s" % uninstaller.returncode)


if __name__ == "__main__":
    e2e.main(body)
