#!/usr/bin/env python3
"""The two kinds of data folders. A silent install is per user: the record's flag
is 1, and the program keeps its settings, Filters and statistics in
C:\\ProgramData\\Flowtab\\<user>, only Service.dcf in C:\\ProgramData\\Flowtab.
Upgrading over it, silently or with /ALLUSERS, keeps every file of the data folder
byte for byte; /ALLUSERS makes the flag 0 and the program then keeps everything in
C:\\ProgramData\\Flowtab itself, and a later plain upgrade keeps that choice."""

import os

import flowtab_e2e as e2e
import installs

PROGRAM_FILES = ("Options.dcf", "App0.dcf", "Running.dcf", "LAN.flt", "Internet.flt", "LAN.sts",
                 "Internet.sts")


def check_written(folder, label):
    missing = [n for n in PROGRAM_FILES if not os.path.isfile(os.path.join(folder, n))]
    e2e.check(not missing, "%s: the program wrote no %s in %s (there: %s)"
              % (label, missing, folder, sorted(os.listdir(folder))))


def body(s):
    common, user = s.common_dir(), s.user_dir()
    installs.check_record(s, per_user=1)
    e2e.check(os.path.isdir(user), "the installer made no folder of the user's own")

    installs.run_program(s, first_start=True)
    check_written(user, "per user")
    e2e.check(os.path.isfile(os.path.join(common, "Service.dcf")),
              "no Service.dcf in the common folder")
    stray = [n for n in PROGRAM_FILES if os.path.exists(os.path.join(common, n))]
    e2e.check(not stray, "per user, the common folder holds %s" % stray)
    before = installs.files_under(common)

    installs.setup(s)
    installs.check_record(s, per_user=1)
    after = installs.files_under(common)
    installs.check_files_kept(before, after, "upgrade")
    e2e.check(after.keys() == before.keys(), "the upgrade added %s"
              % sorted(after.keys() - before.keys()))

    installs.setup(s, "/ALLUSERS")
    installs.check_record(s, per_user=0)
    installs.check_files_kept(before, installs.files_under(common), "upgrade with /ALLUSERS")

    # The shared folder has no settings of its own yet: a first start again.
    installs.run_program(s, first_start=True)
    check_written(common, "all users")
    installs.check_files_kept({k: v for k, v in before.items() if k.startswith(s.user + os.sep)},
                              installs.files_under(common), "the per-user files, all users now")

    shared = installs.files_under(common)
    installs.setup(s)
    installs.check_record(s, per_user=0)
    installs.check_files_kept(shared, installs.files_under(common), "plain upgrade of all users")


if __name__ == "__main__":
    e2e.main(body)
