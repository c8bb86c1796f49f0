#!/usr/bin/env python3
"""The data folder's rights as the installer sets them (installer/flowtab.nsi,
SetDataFolderRights). Wine's icacls does nothing, so the commands are read from
the script and what they grant is worked out here: per principal, the rights on
the folder itself and what files and folders inside inherit.

Both modes: the inherited rights of the common application data folder are
dropped, the system and the administrators have full control everywhere, and no
/T rewrites the files below (it would give the private notification files the
folder's rights). Shared: every user may modify, but never holds the right to
delete others' files through the folder (delete-child, part of full control) or
to change rights. Per user: a user may make a folder and read, nothing more; what
a user makes is theirs alone (creator owner, inherit only)."""

import pathlib
import re
import shlex
import sys

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "installer" / "flowtab.nsi"
SYSTEM, ADMINS, USERS, CREATOR = "S-1-5-18", "S-1-5-32-544", "S-1-5-32-545", "S-1-3-0"
# icacls' simple rights as sets of the specific ones that matter here.
WRITES = {"WD", "AD", "WA", "WEA", "DE", "DC", "WDAC", "WO"}
SIMPLE = {"F": WRITES | {"R", "X"}, "M": {"WD", "AD", "WA", "WEA", "DE", "R", "X"},
          "RX": {"R", "X"}, "R": {"R"}, "W": {"WD", "AD", "WA", "WEA"}, "D": {"DE"}}


def commands(script):
    """{mode: icacls arguments} of the function, mode "shared" or "per user"."""
    text = script.read_text()
    body = re.search(r"^Function SetDataFolderRights$(.*?)^FunctionEnd$", text, re.S | re.M)
    assert body, "no SetDataFolderRights in %s" % script
    lines = [l.strip() for l in body.group(1).splitlines()]
    calls = [l for l in lines if l.startswith("nsExec::ExecToLog") and '"$DataDir"' in l]
    assert len(calls) == 2, calls
    parse = lambda line: shlex.split(line.split(None, 1)[1].strip("'"))
    return {"shared": parse(calls[0]), "per user": parse(calls[1])}


def grants(arguments):
    """{sid: [(flags, rights)]} from the /grant:r entries."""
    result = {}
    for argument in arguments:
        match = re.fullmatch(r"\*(S-[0-9-]+):((?:\([A-Z]+\))*)\(?([A-Z,]+)\)?", argument)
        if not match:
            continue
        flags = set(re.findall(r"\(([A-Z]+)\)", match.group(2)))
        rights = set()
        for right in match.group(3).split(","):
            rights |= SIMPLE.get(right, {right})
        result.setdefault(match.group(1), []).append((flags, rights))
    return result


def rights_on(entries, target):
    """Rights an entry list gives on "folder", "files" (directly in it) or "below"."""
    rights = set()
    for flags, granted in entries:
        if target == "folder" and "IO" not in flags:
            rights |= granted
        if target == "files" and "OI" in flags:
            rights |= granted
        if target == "below" and ("CI" in flags or "OI" in flags) and "NP" not in flags:
            rights |= granted
    return rights


def main():
    failures = []

    def check(condition, text):
        if not condition:
            failures.append(text)

    script = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else SCRIPT
    for mode, arguments in commands(script).items():
        given = grants(arguments)
        check("/inheritance:r" in arguments, "%s: the folder keeps its inherited rights" % mode)
        check("/T" not in [a.upper() for a in arguments], "%s: /T rewrites every file" % mode)
        for sid in (SYSTEM, ADMINS):
            for target in ("folder", "files", "below"):
                check(rights_on(given.get(sid, []), target) >= SIMPLE["F"],
                      "%s: %s lacks full control on %s" % (mode, sid, target))
        users = given.get(USERS, [])
        for target in ("folder", "files", "below"):
            check(not rights_on(users, target) & {"DC", "WDAC", "WO"},
                  "%s: users may delete others' files or change rights (%s)" % (mode, target))
        if mode == "shared":
            for target in ("folder", "files", "below"):
                check(rights_on(users, target) >= SIMPLE["M"],
                      "%s: users cannot modify on %s" % (mode, target))
        else:
            check(rights_on(users, "folder") == {"R", "X", "AD"},
                  "per user: users hold %s on the folder" % sorted(rights_on(users, "folder")))
            check(not rights_on(users, "files") & WRITES and not rights_on(users, "below") & WRITES,
                  "per user: users may write what they did not make")
            creator = given.get(CREATOR, [])
            check(rights_on(creator, "folder") == set() and rights_on(creator, "below") >= SIMPLE["F"],
                  "per user: what a user makes is not theirs alone")
    for failure in failures:
        print("FAIL " + failure)
    print("installer rights: %d problem(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
