#!/usr/bin/env python3
"""Crash safety: Flowtab.exe killed by SIGKILL of its Wine process (what a power
cut or a crash does to it) at random moments, 200 times, loses and corrupts
nothing it had saved.

Several workers run side by side, each in its own prefix, display and
wineserver. A cycle starts the program on a paced replay (its counts grow all the
time), asks it to save with WM_QUERYENDSESSION (answered only once everything is
saved) until the counts have grown past what the previous kill left, reads every
file as the baseline B, then does one of these and kills it at a random moment:

  save    a second start of Flowtab.exe, which makes the running copy save
  hours   run on the test clock (FLOWTAB_TEST_CLOCK, one hour per real second,
          from an hour later than any before), so that every tick closes an hour
  import  the Statistics page's "Import..." of a CSV file of the test's making
          (tens of thousands of hours: B's records of "Internet" and older ones)
  apply   the main dialog's Apply, which puts everything into effect and saves

Each worker's prefix runs the program's test build (the installed Flowtab.exe
replaced by it), since only that build reads FLOWTAB_TEST_CLOCK.

Most kills (AIMED_SHARE) wait for the program's own writes after the trigger
(inotify on the data folder) and strike after a random number of them, inside a
save; the others strike after a random wait. Every Flowtab.exe process of the
worker's prefix is killed (a second start that got past the handshake too), and
only those: each is signalled through a process handle. Then, with B the baseline
of that cycle:

  corrupt       a record file (.flt, .gph, .alt, .ntf, .dcf) whose size is not
                its record's, or a statistics file (.sts) that is not a whole
                number of 20-byte records or whose keys are not strictly
                ascending (one file counts once)
  lost_records  a record file of B that is gone, or an hour key of a statistics
                file of B that is gone or holds less upload or less download
                than in B. Counts only ever grow: the running hour is rewritten
                with a counter that only grows (resumed from its record at a
                start), a closed hour is never written again, an insert rewrites
                the whole file beside the old one, and the imported file holds
                every record of B.
  over_counted  the statistics files hold more than the kill before left plus
                what the replay could have played since this cycle's start (its
                packets, each counted by LAN and Internet): an hour counted twice,
                a resumed hour added to its own record, a closed one written
                again into the next. Import cycles, which add hours of the test's
                own, are not weighed.

The next cycle's start is the proof that the program starts again and counts:
its counts must grow past those left by the kill. At the end the test prints
"crash kills=<n> corrupt=<n> lost_records=<n> over_counted=<n>" and fails unless
the last three are 0.
FLOWTAB_CRASH_SEED repeats a run's choices (the timing of Wine does not repeat);
FLOWTAB_CRASH_KILLS and FLOWTAB_CRASH_WORKERS change the size."""

import ctypes
import datetime
import os
import random
import select
import shutil
import signal
import struct
import sys
import threading
import time
import traceback

import flowtab_e2e as e2e
from flowtab_e2e import click, dialog_open, wait_front
import traffic as t

KILLS = int(os.environ.get("FLOWTAB_CRASH_KILLS", "200"))
WORKERS = int(os.environ.get("FLOWTAB_CRASH_WORKERS", "4"))
DEADLINE_S = 390

REPLAY_FILE = r"C:\e2e data\crash traffic.pcap"
IMPORT_FILE = r"C:\e2e data\crash import.csv"
REPLAY_PACKETS = 30000
REPLAY_GAP_S = 0.01
IMPORT_HOURS = 40000
SNAP_BYTES = 256
REMOTE = "203.0.113.7"
UDP_PAYLOAD_BYTES = 372
PACKET_BYTES = 20 + 8 + UDP_PAYLOAD_BYTES  # the IPv4 total length each Filter counts
COUNTING_FILTERS = 2  # a packet to this computer: LAN's upload, Internet's download

WM_QUERYENDSESSION = 0x11
FRAMEWORK_COMMAND = 0x83ED
OPTIONS_COMMAND = 1040
STATISTICS_COMMAND = 1060
APPLY = 201
FILTER_LIST = 1038
IMPORT = 4307
HOUR_RECORD_BYTES = 20
RATE = 3600  # test-clock seconds per real second: every tick a new hour

RECORD_BYTES = {"flt": 9730, "gph": 62921, "alt": 33608, "ntf": 2868}
SETTINGS_BYTES = {"options": 435, "app0": 25, "running": 4}
WINDOW_SETTINGS_BYTES = 12
SERVICE_BYTES = 1
TEMPORARY_ENDINGS = (".new", ".tmp")

# (name, weight, how many of the program's writes an aimed kill lets pass at most:
# a save makes about 20 events, a tick on the test clock about 40, an import one
# per block of its temporary file and then a save)
SCENARIOS = (("save", 35, 20), ("hours", 35, 40), ("import", 10, 60), ("apply", 20, 20))
# A save writes its files in a few milliseconds, so a kill at an arbitrary time
# almost never lands inside one. Most kills therefore wait for the program's writes
# (inotify on the data folder) and come after a random number of them; the rest
# come at whatever moment the scenario's random wait ends.
AIMED_SHARE = 0.8

WINE_LOADERS = (b"wine", b"wine64", b"wine64-preloader", b"wine-preloader")

_libc = ctypes.CDLL(None, use_errno=True)
IN_MODIFY = 0x2
IN_MOVED_TO = 0x80
IN_CREATE = 0x100
IN_NONBLOCK = 0o4000
# Room for one event with a long name; a read returns whole events only.
EVENT_READ_BYTES = 16 + 256


def settings_bytes(name):
    """The size of a settings file by its name, or None for one the program never
    writes."""
    stem = name[:-len(".dcf")].lower()
    if stem in SETTINGS_BYTES:
        return SETTINGS_BYTES[stem]
    if stem.startswith("win") and stem[3:].isdigit():
        return WINDOW_SETTINGS_BYTES
    return None


def read_statistics(data):
    """{key: (upload, download)} of whole records and whether the file is sound."""
    sound = len(data) % HOUR_RECORD_BYTES == 0
    records = {}
    previous = 0
    for key, upload, download in struct.iter_unpack(
            "<IQQ", data[:len(data) - len(data) % HOUR_RECORD_BYTES]):
        sound = sound and key > previous
        previous = key
        records[key] = (upload, download)
    return records, sound


class Files:
    """What the data folder holds: record files with their sizes, statistics files
    with their records, and the problems seen."""

    def __init__(self, session):
        self.sizes = {}
        self.statistics = {}
        self.corrupt = []
        self.temporary = []
        folder = session.user_dir()
        names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        for name in names:
            path = os.path.join(folder, name)
            extension = name.rsplit(".", 1)[-1].lower()
            if name.endswith(TEMPORARY_ENDINGS):
                # A running program (a tick's save on the test clock) may have put
                # it in its file's place since the folder was listed.
                try:
                    self.temporary.append((name, os.stat(path).st_mtime))
                except FileNotFoundError:
                    pass
                continue
            with open(path, "rb") as f:
                data = f.read()
            if extension == "sts":
                records, sound = read_statistics(data)
                self.statistics[name] = records
                if not sound:
                    self.corrupt.append("%s: %d bytes, keys not strictly ascending or "
                                        "a record cut short" % (name, len(data)))
                continue
            want = RECORD_BYTES.get(extension)
            if extension == "dcf":
                want = settings_bytes(name)
            if want is None:
                continue
            self.sizes[name] = len(data)
            if len(data) != want:
                self.corrupt.append("%s: %d bytes, not %d" % (name, len(data), want))
        service = os.path.join(session.common_dir(), "Service.dcf")
        if os.path.isfile(service) and os.path.getsize(service) != SERVICE_BYTES:
            self.corrupt.append("Service.dcf: %d bytes" % os.path.getsize(service))

    def total_counts(self):
        return sum(u + d for records in self.statistics.values() for u, d in records.values())

    def lost_since(self, baseline):
        """What of baseline is not here: record files, and hour records missing or
        holding less."""
        lost = ["%s is gone" % name for name in baseline.sizes if name not in self.sizes]
        for name, records in baseline.statistics.items():
            now = self.statistics.get(name)
            if now is None:
                lost.append("%s is gone (%d records)" % (name, len(records)))
                continue
            for key, (upload, download) in records.items():
                kept = now.get(key)
                if kept is None or kept[0] < upload or kept[1] < download:
                    lost.append("%s hour %08x: %s, was %s" % (name, key, kept, (upload, download)))
        return lost


def key_time(key):
    return datetime.datetime(2000 + (key >> 24), (key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF)


def time_key(when):
    return ((when.year - 2000) & 0xFF) << 24 | when.month << 16 | when.day << 8 | when.hour


def import_csv(records):
    """An hourly CSV file as an export writes it: every record given, and older
    hours before them up to IMPORT_HOURS lines, oldest first; the oldest hour's
    download one byte more than before, so that its record tells whether the
    import was done. Returns the file's bytes, that key and its record."""
    keys = sorted(records)
    first = key_time(keys[0]) if keys else datetime.datetime(2026, 1, 1)
    older = [time_key(first - datetime.timedelta(hours=n))
             for n in range(IMPORT_HOURS - len(keys), 0, -1)]
    lines = ["Period,Download,Upload,Sum"]
    marked = (older + keys)[0]
    for key in older + keys:
        upload, download = records.get(key, (1000, 2000))
        if key == marked:
            download += 1
            marker = (upload, download)
        start = key_time(key)
        period = "%s - %s" % (start.strftime("%d.%m.%Y %H:00"), start.strftime("%d.%m.%Y %H:59"))
        lines.append("%s,%d,%d,%d" % (period, download, upload, download + upload))
    return ("\r\n".join(lines) + "\r\n").encode(), marked, marker


class WriteWatch:
    """The writes, creations and renames in one folder, as they happen."""

    def __init__(self, folder):
        self.fd = _libc.inotify_init1(IN_NONBLOCK)
        e2e.check(self.fd >= 0, "inotify_init1 failed: errno %d" % ctypes.get_errno())
        watch = _libc.inotify_add_watch(self.fd, folder.encode(),
                                        IN_MODIFY | IN_CREATE | IN_MOVED_TO)
        e2e.check(watch >= 0, "cannot watch %s: errno %d" % (folder, ctypes.get_errno()))

    def drain(self):
        try:
            while os.read(self.fd, 65536):
                pass
        except BlockingIOError:
            pass

    def wait(self, events, timeout_s):
        """True once that many events have come (give or take the few of the last
        read), False when they have not within timeout_s."""
        end = time.monotonic() + timeout_s
        while events > 0:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return False
            try:
                data = os.read(self.fd, EVENT_READ_BYTES)
            except BlockingIOError:
                continue
            at = 0
            while at + 16 <= len(data):
                events -= 1
                at += 16 + struct.unpack_from("<I", data, at + 12)[0]
        return True

    def close(self):
        os.close(self.fd)


class Totals:
    def __init__(self):
        self.lock = threading.Lock()
        self.kills = 0
        self.corrupt = 0
        self.lost = 0
        self.over_counted = 0
        self.mid_write = 0
        self.cycles = {name: [] for name, _, _ in SCENARIOS}
        self.effects = {name: 0 for name, _, _ in SCENARIOS}
        self.mid_write_by = {name: 0 for name, _, _ in SCENARIOS}
        self.aimed = 0
        self.problems = []


class Worker:
    def __init__(self, number, session, kills, rng, totals, stop):
        self.number = number
        self.s = session
        self.kills = kills
        self.rng = rng
        self.totals = totals
        self.stop = stop
        self.launches = []
        self.clock_start = (int(time.time()) // 3600 + 48) * 3600
        self.launched_at = time.monotonic()
        self.screenshots = 0
        self.watch = None
        # Every call into the prefix goes into the worker's log, with what it printed.
        run = session.run

        def logged_run(args, timeout_s=30):
            began = time.monotonic()
            code, output = run(args, timeout_s)
            self.log("%s -> %d in %.2f s: %s" % (" ".join(args[1:3]), code,
                                                  time.monotonic() - began, output.strip()[:80]))
            return code, output
        session.run = logged_run

    # ---- the program's processes ----

    def log(self, text):
        with open(os.path.join(self.s.dir, "crash.log"), "a") as f:
            f.write("%.3f %s\n" % (time.monotonic(), text))

    def is_ours(self, pid, ending):
        """Whether process pid belongs to this worker's prefix and its program name
        ends so. A Wine process starts as the loader with the program's name after
        it ("/usr/lib/wine/wine64", "C:\\...\\Flowtab.exe") and takes that name a few
        milliseconds later, or seconds on a busy machine: both count."""
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                arguments = f.read().split(b"\0")
            program = arguments[0].lower()
            if os.path.basename(program) in WINE_LOADERS and len(arguments) > 1:
                program = arguments[1].lower()
            if not program.endswith(ending):
                return False
            with open("/proc/%d/environ" % pid, "rb") as f:
                return ("WINEPREFIX=" + self.s.prefix).encode() in f.read().split(b"\0")
        except OSError:
            return False

    def prefix_processes(self, ending):
        """The Linux processes of this worker's prefix whose program name ends so."""
        return [int(entry) for entry in os.listdir("/proc")
                if entry.isdigit() and self.is_ours(int(entry), ending)]

    def flowtab_pids(self):
        return self.prefix_processes(b"\\flowtab.exe")

    def flowtab_handles(self):
        """Process handles (pidfds) of the prefix's Flowtab.exe processes: a signal
        through one reaches that process or none, never one that took its number
        after it ended."""
        handles = []
        for pid in self.flowtab_pids():
            try:
                handle = os.pidfd_open(pid)
            except OSError:
                continue
            # Checked again with the handle held, so the handle is of the process checked.
            if self.is_ours(pid, b"\\flowtab.exe"):
                handles.append(handle)
            else:
                os.close(handle)
        return handles

    @staticmethod
    def kill_handles(handles):
        for handle in handles:
            try:
                signal.pidfd_send_signal(handle, signal.SIGKILL)
            except ProcessLookupError:
                pass
            finally:
                os.close(handle)

    def kill_all(self):
        """SIGKILL to every Flowtab.exe of the prefix, until the launchers have ended
        (a second start that got past the handshake runs on and is killed too)."""
        end = time.monotonic() + 15
        while True:
            self.kill_handles(self.flowtab_handles())
            if not any(launch.running() for launch in self.launches):
                break
            e2e.check(time.monotonic() < end, "worker %d: Flowtab.exe outlived SIGKILL" % self.number)
            time.sleep(0.05)
        self.launches = []
        e2e.check(e2e.wait_until(lambda: not self.flowtab_pids(), e2e.STEP_DEADLINE_S, 0.05),
                  "worker %d: a Flowtab.exe process is left" % self.number)

    def processes(self):
        """The prefix's processes, for the log."""
        names = []
        for pid in self.prefix_processes(b""):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    program = f.read().split(b"\0", 1)[0].decode(errors="replace")
                names.append("%d:%s" % (pid, program.replace("/", "\\").rsplit("\\", 1)[-1]))
            except OSError:
                continue
        return " ".join(names)

    def launch(self, test_clock):
        if test_clock:
            self.s.env["FLOWTAB_TEST_CLOCK"] = "%d:%d" % (self.clock_start, RATE)
        else:
            self.s.env.pop("FLOWTAB_TEST_CLOCK", None)
        launch = self.s.start_flowtab("/paced", "/replay", REPLAY_FILE)
        self.launches.append(launch)
        self.launched_at = time.monotonic()
        self.log("launched %s; processes %s" % (launch.out_path, self.processes()))
        return launch

    def saved(self):
        """A whole save the program has finished, then the files as it left them."""
        if self.s.ctl_call("send", str(WM_QUERYENDSESSION), "0", "0")[0] != 0:
            return None
        return Files(self.s)

    # ---- one cycle ----

    def start_and_count(self, test_clock, left_by_kill, first):
        """Starts the program; the files of a finished save whose counts exceed
        those the kill left."""
        launch = self.launch(test_clock)
        e2e.check(self.s.main_window() is not None,
                  "worker %d: no main window after a start: %s" % (self.number, launch.output()))
        if first:
            self.s.close_first_start_dialog()
        counted = lambda: (lambda f: f if f and f.total_counts() > left_by_kill else None)(
            self.saved())
        files = e2e.wait_until(lambda: counted() or not launch.running(), e2e.STEP_DEADLINE_S, 0.1)
        e2e.check(launch.running(), "worker %d: Flowtab.exe ended by itself: %s"
                  % (self.number, launch.output()))
        e2e.check(isinstance(files, Files), "worker %d: after a start the program did not count "
                  "past the %d bytes left by the kill" % (self.number, left_by_kill))
        return files

    def second_start(self):
        before = set(self.flowtab_pids())
        self.watch.drain()
        self.launches.append(self.s.start_flowtab("/paced", "/replay", REPLAY_FILE))
        e2e.wait_until(lambda: set(self.flowtab_pids()) - before, e2e.STEP_DEADLINE_S, 0.01)
        return 0.3

    def hours(self):
        time.sleep(self.rng.uniform(0.5, 2.5))
        self.watch.drain()
        return 1.0

    def apply(self):
        self.s.ctl("post", str(FRAMEWORK_COMMAND), str(OPTIONS_COMMAND), "0")
        e2e.check(e2e.wait_until(lambda: dialog_open(self.s), e2e.STEP_DEADLINE_S, 0.1),
                  "worker %d: Options opened no main dialog" % self.number)
        self.watch.drain()
        self.s.ctl("dialog-command", str(APPLY), "5000")
        return 0.6

    def kill_at_random(self, longest_wait_s, most_events):
        """SIGKILL to the program now, after a random wait, or after a random number
        of its writes; True for the last."""
        handles = self.flowtab_handles()
        aimed = self.rng.random() < AIMED_SHARE
        if aimed:
            aimed = self.watch.wait(self.rng.randint(1, most_events), 3)
        else:
            time.sleep(self.rng.uniform(0.0, longest_wait_s))
        self.kill_handles(handles)
        self.kill_all()
        return aimed

    def import_statistics(self, baseline):
        self.s.ctl("post", str(FRAMEWORK_COMMAND), str(STATISTICS_COMMAND), "0")
        e2e.check(e2e.wait_until(lambda: dialog_open(self.s), e2e.STEP_DEADLINE_S, 0.1),
                  "worker %d: Statistics opened no main dialog" % self.number)
        wait_front(self.s, "Flowtab")
        # A plain click on the first Filter, Internet, chooses it alone.
        click(self.s, FILTER_LIST, dx=30, dy=6)
        text, key, record = import_csv(baseline.statistics.get("Internet.sts", {}))
        with open(self.s.unix_path(IMPORT_FILE), "wb") as f:
            f.write(text)
        click(self.s, IMPORT)
        wait_front(self.s, "Open")
        e2e.keys(self.s, "ctrl+a")
        e2e.type_text(self.s, IMPORT_FILE)
        if self.screenshots == 0:
            self.s.screenshot("crash_safety_import")
            self.screenshots += 1
        self.watch.drain()
        e2e.keys(self.s, "Return")
        return key, record

    def run(self):
        this = t.local_addresses(self.s)[0]
        me, remote = t.parse_ipv4(this), t.parse_ipv4(REMOTE)
        frame = t.ethernet(t.ETHERTYPE_IPV4, t.ipv4(remote, me, t.PROTOCOL_UDP,
                                                   t.udp(53, 40001, UDP_PAYLOAD_BYTES)))
        t.write_pcap(self.s.unix_path(REPLAY_FILE), [frame] * REPLAY_PACKETS, SNAP_BYTES,
                     [n * REPLAY_GAP_S for n in range(REPLAY_PACKETS)])
        names = [name for name, _, _ in SCENARIOS]
        weights = [weight for _, weight, _ in SCENARIOS]
        events = {name: most for name, _, most in SCENARIOS}
        left_by_kill = -1
        for cycle in range(self.kills):
            if self.stop.is_set():
                return
            scenario = self.rng.choices(names, weights)[0] if cycle > 0 else "save"
            started = time.monotonic()
            wall = time.time()
            baseline = self.start_and_count(scenario == "hours", left_by_kill, cycle == 0)
            if self.watch is None:
                self.watch = WriteWatch(self.s.user_dir())
            if scenario == "save":
                longest_wait_s = self.second_start()
            elif scenario == "hours":
                longest_wait_s = self.hours()
            elif scenario == "apply":
                longest_wait_s = self.apply()
            else:
                imported = self.import_statistics(baseline)
                longest_wait_s = 0.8
            self.log("cycle %d %s: killing" % (cycle, scenario))
            aimed = self.kill_at_random(longest_wait_s, events[scenario])
            # Every packet the paced replay could have played since the launch, at
            # one per REPLAY_GAP_S from the first: more than it did, never less.
            played = min(REPLAY_PACKETS,
                         int((time.monotonic() - self.launched_at) / REPLAY_GAP_S) + 1)
            self.log("killed, %s" % ("after a random number of writes" if aimed else
                                     "after a random wait"))
            ran_s = time.monotonic() - started
            after = Files(self.s)
            lost = after.lost_since(baseline)
            fresh_temporary = [name for name, mtime in after.temporary if mtime >= wall - 1]
            effect = 0
            if scenario == "hours":
                effect = sum(len(set(records) - set(baseline.statistics.get(name, {})))
                             for name, records in after.statistics.items())
            elif scenario == "import":
                key, record = imported
                effect = after.statistics.get("Internet.sts", {}).get(key) == record
            over = []
            if scenario != "import":
                most = max(left_by_kill, 0) + played * PACKET_BYTES * COUNTING_FILTERS
                if after.total_counts() > most:
                    over.append("the files hold %d bytes, more than the %d left before and "
                                "%d packets replayed since allow (%d)"
                                % (after.total_counts(), max(left_by_kill, 0), played, most))
            with self.totals.lock:
                self.totals.kills += 1
                self.totals.over_counted += len(over)
                self.totals.corrupt += len(after.corrupt)
                self.totals.lost += len(lost)
                self.totals.mid_write += bool(fresh_temporary)
                self.totals.aimed += aimed
                self.totals.cycles[scenario].append(time.monotonic() - started)
                self.totals.effects[scenario] += effect
                self.totals.mid_write_by[scenario] += bool(fresh_temporary)
                for problem in after.corrupt + lost[:5] + over:
                    self.totals.problems.append("worker %d cycle %d (%s): %s"
                                                % (self.number, cycle, scenario, problem))
            if scenario == "hours":
                # The next run on the test clock starts after every hour this one saw.
                self.clock_start += (int(ran_s) + 30) * 3600
            left_by_kill = after.total_counts()


def main():
    seed = int(os.environ.get("FLOWTAB_CRASH_SEED", str(int(time.time()))))
    print("crash seed=%d workers=%d" % (seed, WORKERS))
    sys.stdout.flush()
    totals = Totals()
    stop = threading.Event()
    sessions = []
    failures = []

    def on_deadline(signum, frame):
        raise e2e.TestFailure("the test did not finish within %d s" % DEADLINE_S)

    signal.signal(signal.SIGALRM, on_deadline)
    signal.signal(signal.SIGTERM, on_deadline)
    signal.alarm(DEADLINE_S)
    began = time.monotonic()
    try:
        # Displays and servers start here, one after another: they are started with a
        # pre-exec hook, which is not for use while other threads run.
        for number in range(WORKERS):
            session = e2e.Session("crash_safety_%d" % number)
            sessions.append(session)
            session.start()
            # The test build, whose calendar the hours cycles set.
            session.install_test_build()
        print("crash sessions ready in %.1f s" % (time.monotonic() - began))
        sys.stdout.flush()
        workers = []
        for number, session in enumerate(sessions):
            kills = KILLS // WORKERS + (1 if number < KILLS % WORKERS else 0)
            workers.append(Worker(number, session, kills, random.Random(seed * 1000 + number),
                                  totals, stop))

        def work(worker):
            try:
                worker.run()
            except Exception as error:  # a failure of one worker ends them all
                text = str(error) if isinstance(error, e2e.TestFailure) else traceback.format_exc()
                try:
                    text += "\nscreen at failure: %s" % worker.s.screenshot(
                        "crash_safety_%d-failed" % worker.number)
                except Exception:
                    pass
                failures.append(text)
                stop.set()
            finally:
                if worker.watch is not None:
                    worker.watch.close()

        threads = [threading.Thread(target=work, args=(w,)) for w in workers]
        for thread in threads:
            thread.start()
        while any(thread.is_alive() for thread in threads):
            time.sleep(0.2)
        for worker in workers:
            try:
                worker.kill_all()
            except e2e.TestFailure as error:
                failures.append(str(error))
    except e2e.TestFailure as error:
        stop.set()
        failures.append(str(error))
    except Exception:
        stop.set()
        failures.append(traceback.format_exc())
    finally:
        signal.alarm(0)
        for session in sessions:
            session.close()
    total_s = time.monotonic() - began

    effects = {"hours": "hour records added", "import": "imports done before the kill"}
    for name, times in totals.cycles.items():
        if times:
            print("crash %s: %d cycles of %.2f s on average, %d killed while writing a file%s"
                  % (name, len(times), sum(times) / len(times), totals.mid_write_by[name],
                     ", %d %s" % (totals.effects[name], effects[name]) if name in effects else ""))
    times = [time_s for cycle_times in totals.cycles.values() for time_s in cycle_times]
    print("crash %d cycles of %.2f s on average in %d workers, %d kills after a random number "
          "of writes, %d killed while writing a file; %.1f s in all"
          % (len(times), sum(times) / max(len(times), 1), WORKERS, totals.aimed,
             totals.mid_write, total_s))
    for problem in totals.problems[:40]:
        print("crash problem: %s" % problem)
    print("crash kills=%d corrupt=%d lost_records=%d over_counted=%d"
          % (totals.kills, totals.corrupt, totals.lost, totals.over_counted))
    if totals.kills < KILLS and not failures:
        failures.append("only %d of %d kills were made" % (totals.kills, KILLS))
    # A run whose kills all missed the writes, or whose scenarios did nothing,
    # proves nothing: the clock seam, the import and the aim are checked too.
    if totals.kills >= 40 and totals.mid_write < totals.kills // 20:
        failures.append("only %d of %d kills came while a file was being written"
                        % (totals.mid_write, totals.kills))
    if len(totals.cycles["hours"]) >= 5 and totals.effects["hours"] == 0:
        failures.append("no hour was closed on the test clock")
    if len(totals.cycles["import"]) >= 5 and totals.effects["import"] == 0:
        failures.append("no import was done before its kill")
    if totals.corrupt or totals.lost:
        failures.append("the kills corrupted %d files and lost %d records"
                        % (totals.corrupt, totals.lost))
    if totals.over_counted:
        failures.append("%d kills left more counted than was replayed" % totals.over_counted)
    if failures:
        print("FAIL crash_safety: %s" % "\n".join(failures))
        for session in sessions:
            print("prefix and logs kept in %s" % session.dir)
        return 1
    for session in sessions:
        shutil.rmtree(session.prefix, ignore_errors=True)
    print("PASS crash_safety")
    return 0


if __name__ == "__main__":
    sys.exit(main())
