#!/usr/bin/env python3
"""Flowtab.exe /report against statistics files with known hours: every period
kind in CSV and in JSON gives the rows the Statistics page builds (its period
starts, its first row at the earliest record of any Filter, its last at the end
of the Filter's file), with their sums: one Filter alone, every Filter ("*") in a
section each, and every Filter summed (/sum); /from and /to cut the rows; an unknown
Filter and a bad date end with a message on standard error and their exit codes.
The reports change no file of the data folder, and they also run beside the
running program, whose own saves then only add rows after the known ones."""

import csv
import datetime
import hashlib
import io
import json
import os
import struct
import subprocess
import time

import flowtab_e2e as e2e
import traffic as t

KINDS = ["hourly", "daily", "weekly", "monthly", "yearly"]

# (Filter, hour, upload, download); the default Filters' periods start at midnight,
# on Mondays, on the 1st and in January.
RECORDS = [
    ("Internet", datetime.datetime(2025, 12, 31, 22), 5, 50),
    ("LAN", datetime.datetime(2025, 12, 31, 23), 1, 1000),
    ("LAN", datetime.datetime(2026, 1, 1, 0), 2, 2000),
    ("Internet", datetime.datetime(2026, 1, 4, 12), 7, 70),
    ("LAN", datetime.datetime(2026, 1, 5, 10), 4, 4000),
    ("LAN", datetime.datetime(2026, 2, 15, 12), 8, 8000),
    ("Internet", datetime.datetime(2026, 2, 28, 23), 9, 90),
    ("LAN", datetime.datetime(2026, 3, 1, 0), 16, 16000),
]


def key_of(when):
    return ((when.year - 2000) << 24) | (when.month << 16) | (when.day << 8) | when.hour


def write_statistics(directory, name):
    with open(os.path.join(directory, name + ".sts"), "wb") as f:
        for filter_name, when, upload, download in RECORDS:
            if filter_name == name:
                f.write(struct.pack("<IQQ", key_of(when), upload, download))


def period_start(when, kind):
    when = when.replace(minute=0, second=0, microsecond=0)
    if kind == "hourly":
        return when
    day = when.replace(hour=0)
    if kind == "daily":
        return day
    if kind == "weekly":
        return day - datetime.timedelta(days=day.weekday())
    if kind == "monthly":
        return day.replace(day=1)
    return day.replace(month=1, day=1)


def next_start(start, kind):
    if kind == "hourly":
        return start + datetime.timedelta(hours=1)
    if kind == "daily":
        return start + datetime.timedelta(days=1)
    if kind == "weekly":
        return start + datetime.timedelta(days=7)
    if kind == "monthly":
        return start.replace(year=start.year + start.month // 12, month=start.month % 12 + 1)
    return start.replace(year=start.year + 1)


def expected_rows(names, kind):
    """[(first hour, last hour, download, upload)] as the page lays them out."""
    earliest = min(when for _, when, _, _ in RECORDS)
    last = max(when for name, when, _, _ in RECORDS if name in names)
    rows = []
    start = period_start(earliest, kind)
    while start <= last:
        end = next_start(start, kind) - datetime.timedelta(hours=1)
        inside = [r for r in RECORDS if r[0] in names and start <= r[1] <= end]
        rows.append((start, end, sum(r[3] for r in inside), sum(r[2] for r in inside)))
        start = next_start(start, kind)
    return rows


def report(s, *words):
    """(exit code, standard output, standard error) of Flowtab.exe /report."""
    out_path, error_path = (os.path.join(s.dir, "report.%s" % part) for part in ("out", "err"))
    # As in Session.wine: a start that the loader ended at once, printing nothing,
    # is made again.
    for attempt in range(3):
        started = time.monotonic()
        with open(out_path, "wb") as out, open(error_path, "wb") as error:
            code = subprocess.run(["wine", e2e.INSTALLED_EXE, "/report"] + list(words),
                                  env=s.env, cwd=s.dir, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=error, timeout=60).returncode
        if (code == 0 or os.path.getsize(out_path) or os.path.getsize(error_path)
                or time.monotonic() - started >= 0.1):
            break
    with open(out_path, "rb") as f:
        output = f.read().decode("latin-1")
    with open(error_path, "rb") as f:
        # Wine's own warnings about the missing 32-bit loader come first.
        errors = [l for l in f.read().decode("latin-1").splitlines()
                  if not l.startswith(("it looks like wine32", "multiarch needs", "execute \"dpkg"))]
    return code, output, "\n".join(errors).strip()


def csv_rows(text):
    lines = text.split("\r\n")
    e2e.check(lines[-1] == "", "the CSV does not end with CR LF: %r" % text[-20:])
    header = lines[0]
    separator = header[len("Period")]
    e2e.check(header == separator.join(["Period", "Download", "Upload", "Sum"]),
              "CSV header %r" % header)
    rows = []
    for fields in csv.reader(io.StringIO("\n".join(lines[1:-1])), delimiter=separator):
        first, last = (datetime.datetime.strptime(p.strip(), "%d.%m.%Y %H:%M")
                       for p in fields[0].split(" - "))
        e2e.check(int(fields[3]) == int(fields[1]) + int(fields[2]), "sum of %s" % fields)
        rows.append((first, last.replace(minute=0), int(fields[1]), int(fields[2])))
    return rows


def csv_sections(text):
    """{name: rows} of a report of every Filter: a "[name]" line before each
    Filter's export text, an empty line between them."""
    sections = {}
    for part in text.split("\r\n\r\n") if text else []:
        head, _, rest = part.partition("\r\n")
        e2e.check(head.startswith("[") and head.endswith("]") and head[1:-1] not in sections,
                  "section head %r in %r" % (head, text))
        sections[head[1:-1]] = csv_rows(rest if rest.endswith("\r\n") else rest + "\r\n")
    return sections


def json_sections(text):
    """{name: (object, rows)} of a JSON report of every Filter: an array of the
    one-Filter objects."""
    data = json.loads(text)
    e2e.check(isinstance(data, list), "not an array: %r" % text[:80])
    sections = {}
    for item in data:
        e2e.check(len(item["filters"]) == 1, "a section of several Filters: %s" % item["filters"])
        sections[item["filters"][0]] = json_rows(item)
    return sections


def json_rows(text):
    data = json.loads(text) if isinstance(text, str) else text
    rows = []
    for row in data["rows"]:
        first = datetime.datetime.fromisoformat(row["start"])
        last = datetime.datetime.fromisoformat(row["end"])
        e2e.check(first.minute == 0 and last.minute == 59 and last.second == 59,
                  "row times %s" % row)
        e2e.check(row["total"] == row["download"] + row["upload"], "total of %s" % row)
        rows.append((first, last.replace(minute=0, second=0), row["download"], row["upload"]))
    return data, rows


def check_json_head(data, kind, names, want):
    e2e.check(data["period"] == kind and sorted(data["filters"]) == sorted(names),
              "json head %s" % {k: data[k] for k in ("period", "filters")})
    e2e.check(data["sum"] == {"download": sum(r[2] for r in want),
                              "upload": sum(r[3] for r in want),
                              "total": sum(r[2] + r[3] for r in want)},
              "json sum %s" % data["sum"])


def data_files(directory):
    """Every file of the data folder with a hash of its bytes."""
    found = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                found[name] = (hashlib.sha256(f.read()).hexdigest(), os.stat(path).st_mtime_ns)
    return found


def body(s):
    t.keep_clear_of_hour_change(120)
    # A first start makes the default Filters' files; the statistics come after.
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window: %s" % launch.output())
    s.close_first_start_dialog()
    s.ctl("quit")
    e2e.check(launch.wait(e2e.STEP_DEADLINE_S) == 0, "the first start did not end cleanly")
    for name in ("LAN", "Internet"):
        write_statistics(s.user_dir(), name)
    before = data_files(s.user_dir())

    every = ["LAN", "Internet"]
    for kind in KINDS:
        for names, words in ((["LAN"], ["lan"]), (["Internet"], ["Internet"]),
                             (every, ["*", "/sum"])):
            want = expected_rows(names, kind)
            code, output, errors = report(s, *words, "/" + kind, "/csv")
            e2e.check(code == 0 and not errors, "%s %s csv: %d %s" % (words, kind, code, errors))
            got = csv_rows(output)
            e2e.check(got == want, "%s %s csv:\n%s\nexpected\n%s" % (words, kind, got, want))
            code, output, errors = report(s, *words, "/" + kind, "/json")
            e2e.check(code == 0 and not errors, "%s %s json: %d %s" % (words, kind, code, errors))
            data, got = json_rows(output)
            e2e.check(got == want, "%s %s json:\n%s\nexpected\n%s" % (words, kind, got, want))
            check_json_head(data, kind, names, want)
        # Every Filter, each with its own rows (its own file's end), in both formats.
        want = {name: expected_rows([name], kind) for name in every}
        code, output, errors = report(s, "*", "/" + kind)
        got = csv_sections(output)
        e2e.check(code == 0 and not errors and got == want,
                  "* %s csv: %d %s\n%s\nexpected\n%s" % (kind, code, errors, got, want))
        code, output, errors = report(s, "*", "/" + kind, "/json")
        e2e.check(code == 0 and not errors, "* %s json: %d %s" % (kind, code, errors))
        sections = json_sections(output)
        e2e.check({name: rows for name, (_, rows) in sections.items()} == want,
                  "* %s json: %s\nexpected\n%s" % (kind, sections, want))
        for name, (data, rows) in sections.items():
            check_json_head(data, kind, [name], rows)

    # The days asked for: the rows that overlap them.
    code, output, errors = report(s, "LAN", "/daily", "/from", "2026-01-01", "/to", "05.01.2026")
    got = csv_rows(output)
    e2e.check(code == 0 and [r[0].day for r in got] == [1, 2, 3, 4, 5]
              and sum(r[2] for r in got) == 6000, "LAN 1-5 January: %d %s %s" % (code, got, errors))
    # Without a Filter every Filter, daily, as CSV.
    code, output, errors = report(s)
    e2e.check(code == 0 and csv_sections(output) ==
              {name: expected_rows([name], "daily") for name in every},
              "a bare /report: %d %s" % (code, errors))

    for words, want_code, want_text in ((["WAN"], 2, 'Unknown Filter: "WAN".'),
                                        (["LAN", "/from", "2026-02-30"], 1, "Not a date"),
                                        (["/fortnightly"], 1, "Unknown switch: /fortnightly")):
        code, output, errors = report(s, *words)
        e2e.check(code == want_code and output == "" and errors.startswith(want_text),
                  "%s: exit %d, out %r, error %r" % (words, code, output, errors))

    after = data_files(s.user_dir())
    e2e.check(after == before, "the reports changed the data folder: %s"
              % sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n)))

    # Beside the running program: its own saves add the running hour (and whatever
    # traffic this computer has) to the files, so the rows up to the known records
    # must stay the same and the program must go on undisturbed.
    launch = s.start_flowtab()
    e2e.check(s.main_window() is not None, "no main window: %s" % launch.output())
    for words, want in ((["*", "/daily"], {n: expected_rows([n], "daily") for n in every}),
                        (["*", "/sum", "/daily"], {"": expected_rows(every, "daily")}),
                        (["LAN", "/monthly", "/json"], {"": expected_rows(["LAN"], "monthly")})):
        code, output, errors = report(s, *words)
        e2e.check(code == 0 and not errors, "%s beside the program: %d %s" % (words, code, errors))
        if words == ["*", "/daily"]:
            got = csv_sections(output)
        else:
            got = {"": json_rows(output)[1] if "/json" in words else csv_rows(output)}
        e2e.check(set(got) == set(want) and all(got[n][:len(want[n])] == want[n] for n in want),
                  "%s beside the program: %s" % (words, got))
    e2e.check(launch.running(), "the running program ended: %s" % launch.output())
    s.ctl("quit")
    e2e.check(launch.wait(e2e.STEP_DEADLINE_S) == 0, "the program did not end cleanly")


if __name__ == "__main__":
    e2e.main(body)
