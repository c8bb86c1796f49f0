"""Shared machinery of the end-to-end tests: the whole product as a user gets it.

One template Wine prefix per test run has FlowtabSetup.exe installed in it
(make_template.py). Every test copies it into a prefix of its own and runs there
with its own Xvfb display and its own wineserver, both ended when the test ends,
also when it fails. The program is driven from outside with flowtab_ctl.exe.

Paths come from the environment that tests/e2e/e2e.cmake sets:
  FLOWTAB_SETUP     the installer           FLOWTAB_EXE      the built Flowtab.exe
  FLOWTAB_SERVICE_EXE  the built Service.exe
  FLOWTAB_TEST_BUILD_EXE  the program's test build (it reads FLOWTAB_TEST_CLOCK)
  FLOWTAB_CTL       flowtab_ctl.exe         FLOWTAB_TOOLS    the tools/ folder
  FLOWTAB_E2E_ROOT  where prefixes go       FLOWTAB_SCREENS  where screenshots go
"""

import ctypes
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import time
import traceback

INSTALLED_EXE = r"C:\Program Files\Flowtab\Flowtab.exe"
SCREEN_SIZE = (1024, 768)
# Each test ends itself before CTest's TIMEOUT would kill it, so that it can
# still take down its display and wineserver.
DEFAULT_DEADLINE_S = 240
# How long one step may take to show its effect (a menu opening, a dialog coming to
# the front, the keyboard reaching a window). Generous on purpose: on a busy
# two-core machine one poll alone, a Wine process of its own, can take seconds,
# and a step that is done returns at once.
STEP_DEADLINE_S = 30
# The exit status of a test that cannot run here; e2e.cmake names it to CTest as
# SKIP_RETURN_CODE, so the run counts it as skipped, not passed or failed.
SKIP_EXIT_CODE = 77

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # Runs in the child before exec: when the test process dies, however it dies,
    # the child gets SIGTERM. Keeps Xvfb and wineserver from outliving a killed test.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def env_path(name):
    value = os.environ.get(name)
    if not value:
        raise TestFailure("%s is not set; run the end-to-end tests through ctest" % name)
    return value


def wait_until(predicate, timeout_s, interval_s=0.1):
    """Polls predicate until it returns a true value; returns that value, or None."""
    end = time.monotonic() + timeout_s
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(interval_s)


def base_wine_env(prefix):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEARCH="win64",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("WAYLAND_DISPLAY", None)
    return env


def stop_wineserver(env, timeout_s=10):
    """Ends every process of the prefix and its server; waits until the server is gone,
    which is also when the registry is on disk."""
    subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout_s)
    try:
        subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout_s)
    except subprocess.TimeoutExpired:
        pass


class Display:
    """A private Xvfb server on the first free display number."""

    def __init__(self, log_path):
        read_end, write_end = os.pipe()
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % SCREEN_SIZE, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self.log,
            stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)
        os.close(write_end)
        number = b""
        end = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < end:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.close()
            raise TestFailure("Xvfb did not start (see %s)" % log_path)
        self.name = ":" + number.decode().strip()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


class Launch:
    """Flowtab.exe started through flowtab_ctl run, which reports the whole exit
    code (wine's own exit status keeps only its low 8 bits)."""

    def __init__(self, session, label, args):
        self.session = session
        self.out_path = os.path.join(session.dir, "%s.out" % label)
        out = open(self.out_path, "wb")
        self.process = subprocess.Popen(
            session.command(["wine", session.ctl_exe, "run", INSTALLED_EXE] + list(args)),
            env=session.env, cwd=session.dir, stdin=subprocess.DEVNULL, stdout=out,
            stderr=subprocess.STDOUT)
        out.close()

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout_s):
        """The program's exit code, or None when it is still running after timeout_s."""
        try:
            self.process.wait(timeout_s)
        except subprocess.TimeoutExpired:
            return None
        with open(self.out_path, "r", errors="replace") as f:
            for line in f:
                if line.startswith("exit "):
                    return int(line.split()[1])
        raise TestFailure("flowtab_ctl run ended without an exit code: %s" % self.output())

    def output(self):
        with open(self.out_path, "r", errors="replace") as f:
            return f.read().strip()


class Session:
    """One test's own copy of the template prefix, display and wineserver."""

    def __init__(self, name):
        self.name = name
        self.root = env_path("FLOWTAB_E2E_ROOT")
        self.ctl_exe = env_path("FLOWTAB_CTL")
        self.screens = env_path("FLOWTAB_SCREENS")
        self.template = os.path.join(self.root, "template")
        self.dir = os.path.join(self.root, name)
        self.prefix = os.path.join(self.dir, "prefix")
        self.display = None
        self.server = None
        self.launches = []
        self._ctl_calls = 0
        self.env = None
        self.user = None
        # A network namespace the whole session runs in (its server and every
        # program), so that Wine's capture library and adapter list see its links.
        self.netns = None

    def command(self, args):
        """args as run in the session's network namespace, if it has one."""
        return ["ip", "netns", "exec", self.netns] + list(args) if self.netns else list(args)

    def start(self):
        check(os.path.isfile(os.path.join(self.template, ".flowtab-e2e-ready")),
              "no template prefix at %s: the e2e_template test makes it" % self.template)
        check(os.path.isfile(self.ctl_exe), "%s is missing: build the windows preset" % self.ctl_exe)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        os.makedirs(self.screens, exist_ok=True)
        for stale in (self.name, self.name + "-failed"):
            path = os.path.join(self.screens, stale + ".png")
            if os.path.exists(path):
                os.remove(path)
        subprocess.run(["cp", "-a", self.template, self.prefix], check=True)
        self.display = Display(os.path.join(self.dir, "xvfb.log"))
        self.env = base_wine_env(self.prefix)
        self.env["DISPLAY"] = self.display.name
        self._start_server()
        self.user = self.ctl("user").strip()
        check(self.user, "no user name in the prefix")

    def install_test_build(self):
        """Puts the program's test build over the installed Flowtab.exe of this
        prefix: the same program, whose calendar FLOWTAB_TEST_CLOCK can set."""
        test_build = env_path("FLOWTAB_TEST_BUILD_EXE")
        check(os.path.isfile(test_build), "%s is missing: build the windows preset" % test_build)
        shutil.copyfile(test_build, self.unix_path(INSTALLED_EXE))

    def _start_server(self):
        # The prefix's own server, in the foreground as our child so that its PID is
        # ours to end; persistent, so that it outlives gaps between programs.
        self.server = subprocess.Popen(self.command(["wineserver", "-f", "-p"]), env=self.env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        check(wait_until(lambda: self._server_ready() or self.server.poll() is not None, 10)
              and self.server.poll() is None, "wineserver did not start")

    def restart_session(self):
        """Ends every process of the prefix and its server, then starts a new server:
        the next program begins a new session, as a new start of Windows would (the
        service manager reads its entries then and starts the automatic ones)."""
        stop_wineserver(self.env)
        try:
            self.server.wait(10)
        except subprocess.TimeoutExpired:
            raise TestFailure("wineserver did not end")
        self._start_server()

    def _server_ready(self):
        # The server works in its own directory and makes its socket there; where
        # that directory lives differs between Wine builds, so ask the process.
        try:
            return os.path.exists(os.path.join(os.readlink("/proc/%d/cwd" % self.server.pid),
                                               "socket"))
        except OSError:
            return False

    # ---- running things in the prefix ----

    def run(self, args, timeout_s=30):
        """Runs a command with the prefix's environment; returns (code, output).
        Output goes through a file: Wine's background processes may keep a pipe open."""
        self._ctl_calls += 1
        path = os.path.join(self.dir, "call%03d.out" % self._ctl_calls)
        with open(path, "wb") as out:
            try:
                code = subprocess.run(self.command(args), env=self.env, cwd=self.dir,
                                      stdin=subprocess.DEVNULL,
                                      stdout=out, stderr=subprocess.STDOUT,
                                      timeout=timeout_s).returncode
            except subprocess.TimeoutExpired:
                raise TestFailure("timed out after %d s: %s" % (timeout_s, " ".join(args)))
        with open(path, "r", errors="replace") as f:
            return code, f.read()

    def wine(self, *args, timeout_s=30):
        # Once in about a thousand starts on a busy machine the loader ends with
        # code 1 at once, printing nothing and running nothing: a Windows program
        # takes a good tenth of a second before its first line of its own. Such a
        # start is made again; any failure of the program itself is kept.
        for attempt in range(3):
            started = time.monotonic()
            code, output = self.run(["wine"] + list(args), timeout_s)
            if code == 0 or output or time.monotonic() - started >= 0.1:
                break
            sys.stderr.write("wine ended at once without a word (%s); starting it again\n"
                             % " ".join(args[:2]))
        return code, output

    def ctl_call(self, *args, timeout_s=30):
        """flowtab_ctl with its exit code and its output lines (Wine's own noise left out)."""
        code, output = self.wine(self.ctl_exe, *args, timeout_s=timeout_s)
        # Wine's own lines start with "wine: ": seen once on two busy cores, a
        # process of the prefix's first start (it shares the output) crashed and
        # its report came before flowtab_ctl's answer. flowtab_ctl prints none.
        lines = [l.rstrip("\r") for l in output.splitlines()
                 if not l.startswith(("it looks like wine32", "multiarch needs", "execute \"dpkg",
                                      "wine: "))]
        for line in output.splitlines():
            if line.startswith("wine: "):
                sys.stderr.write("flowtab_ctl %s: %s\n" % (" ".join(args[:1]), line.rstrip("\r")))
        return code, lines

    def ctl(self, *args, timeout_s=30):
        code, lines = self.ctl_call(*args, timeout_s=timeout_s)
        check(code == 0, "flowtab_ctl %s failed (%d): %s" % (" ".join(args), code, "\n".join(lines)))
        return "\n".join(lines)

    def start_flowtab(self, *args, label=None):
        launch = Launch(self, label or "flowtab%d" % (len(self.launches) + 1), args)
        self.launches.append(launch)
        return launch

    def close_first_start_dialog(self):
        """A first start opens the main dialog; tests about something else cancel
        it so that it covers nothing."""
        check(self.ctl_call("dialog-command", "2", "15000")[0] == 0,
              "the first start opened no main dialog")
        wait_until(lambda: self.ctl_call("maindialog")[0] != 0, 10, 0.2)

    def main_window(self, wait_ms=STEP_DEADLINE_S * 2000):
        """The handle of Flowtab's main window, or None."""
        started = time.monotonic()
        code, lines = self.ctl_call("find", str(wait_ms), timeout_s=wait_ms / 1000 + 20)
        if code == 0 and lines and lines[-1].isdigit():
            return int(lines[-1])
        # What the failure report needs to tell a slow start from a stuck one.
        running = [os.path.basename(l.out_path) for l in self.launches if l.running()]
        sys.stderr.write("no main window after %.0f s; still running: %s; load %s\n%s\n"
                         % (time.monotonic() - started, ", ".join(running) or "none",
                            " ".join(open("/proc/loadavg").read().split()[:3]),
                            self.diagnostics()))
        return None

    # ---- files ----

    def unix_path(self, windows_path):
        drive, rest = windows_path[0].lower(), windows_path[2:].replace("\\", "/").lstrip("/")
        return os.path.join(self.prefix, "drive_%s" % drive, rest)

    def record(self):
        """The installation record's fields as flowtab_ctl record prints them."""
        code, lines = self.ctl_call("record")
        fields = dict(l.split(" ", 1) for l in lines if " " in l)
        fields["present"] = code == 0
        return fields

    def common_dir(self):
        return self.unix_path(r"C:\ProgramData\Flowtab")

    def user_dir(self):
        return os.path.join(self.common_dir(), self.user)

    # ---- the screen ----

    def screenshot(self, name=None, rect=None):
        """The screen, or only rect (x, y, width, height) of it, as build/screens/NAME.png."""
        path = os.path.join(self.screens, "%s.png" % (name or self.name))
        crop = ["-crop", "%dx%d+%d+%d" % (rect[2], rect[3], rect[0], rect[1]), "+repage"] \
            if rect else []
        code, output = self.run(["import", "-display", self.display.name, "-window", "root"]
                                + crop + [path])
        check(code == 0, "screenshot failed: %s" % output)
        return path

    def window_rect(self, caption, class_name="#32770"):
        """(x, y, width, height) of the visible top-level window with this caption and
        class, or None."""
        _, lines = self.ctl_call("windows")
        for line in lines:
            if ('class "%s"' % class_name) in line and line.endswith('text "%s"' % caption) \
                    and " visible 1 " in line:
                fields = line.split()
                left, top, right, bottom = (int(v) for v in fields[fields.index("rect") + 1:][:4])
                return (left, top, right - left, bottom - top)
        return None

    def screen_pixels(self):
        """The screen as (width, height, bytes of RGB)."""
        path = os.path.join(self.dir, "screen.ppm")
        code, output = self.run(["import", "-display", self.display.name, "-window", "root",
                                 "-depth", "8", "ppm:" + path])
        check(code == 0, "screen capture failed: %s" % output)
        pixels = read_ppm(path)
        os.remove(path)
        return pixels

    def x_windows(self):
        """Mapped top-level X windows: list of (name, x, y, width, height)."""
        code, output = self.run(["xwininfo", "-display", self.display.name, "-root", "-children"])
        check(code == 0, "xwininfo failed: %s" % output)
        windows = []
        for line in output.splitlines():
            line = line.strip()
            if not line.startswith("0x") or '"' not in line:
                continue
            name = line.split('"')[1]
            geometry = line.rsplit(")", 1)[-1].split()[0]  # WxH+X+Y
            size, _, position = geometry.partition("+")
            width, height = (int(v) for v in size.split("x"))
            x, y = (int(v) for v in position.split("+")[:2])
            windows.append((name, x, y, width, height))
        return windows

    # ---- the end ----

    def diagnostics(self):
        lines = []
        try:
            code, out = self.ctl_call("windows", timeout_s=15)
            lines.append("top-level windows:\n" + "\n".join(out))
        except Exception as e:  # the session may be half gone
            lines.append("no window list: %s" % e)
        for launch in self.launches:
            lines.append("%s: %s" % (os.path.basename(launch.out_path), launch.output() or "(no output)"))
        return "\n".join(lines)

    def close(self):
        if self.server is not None and self.env is not None:
            stop_wineserver(self.env)
            if self.server.poll() is None:
                self.server.terminate()
                try:
                    self.server.wait(5)
                except subprocess.TimeoutExpired:
                    self.server.kill()
                    self.server.wait()
        for launch in self.launches:
            if launch.process.poll() is None:
                launch.process.kill()
            launch.process.wait()
        if self.display is not None:
            self.display.close()


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # P6 <width> <height> <maxval> <one whitespace> <pixels>
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos : pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos : pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    check(fields[0] == b"P6" and fields[3] == b"255", "unexpected screen capture format")
    return int(fields[1]), int(fields[2]), data[pos + 1 :]


def count_colour(pixels, rect, colour, tolerance=48):
    """How many pixels inside rect (x, y, width, height) are close to colour."""
    width, height, data = pixels
    x0, y0, w, h = rect
    hits = 0
    for y in range(max(0, y0), min(height, y0 + h)):
        row = y * width * 3
        for x in range(max(0, x0), min(width, x0 + w)):
            i = row + x * 3
            if (abs(data[i] - colour[0]) <= tolerance and abs(data[i + 1] - colour[1]) <= tolerance
                    and abs(data[i + 2] - colour[2]) <= tolerance):
                hits += 1
    return hits


# Two colours of the program icon (tools/make_icons.py): the green download area
# and the red upload line. Only our icon puts both into the tray.
ICON_GREEN = (0x2F, 0xD3, 0x4A)
ICON_RED = (0xFF, 0x3A, 0x2E)


def tray_icon_rect(s):
    """The tray's client rectangle (x, y, width, height) when the tray shows and
    holds the program icon, else None."""
    code, lines = s.ctl_call("tray")
    if code != 0 or not lines or not lines[-1].startswith("tray "):
        return None
    fields = lines[-1].split()
    left, top, right, bottom = (int(v) for v in fields[fields.index("client") + 1 :][:4])
    rect = (left, top, right - left, bottom - top)
    pixels = s.screen_pixels()
    green = count_colour(pixels, rect, ICON_GREEN)
    red = count_colour(pixels, rect, ICON_RED)
    return rect if green >= 6 and red >= 3 else None


# ---- the framework's popup menus and the mouse ----

def open_menus(s):
    """The open menus' popup and row lines, as flowtab_ctl menus prints them."""
    code, lines = s.ctl_call("menus")
    return [l for l in lines if l.startswith(("popup ", "row "))] if code == 0 else []


def keyboard_state(s):
    """(class of the foreground window, its X window, the X window with the X
    input focus), or None when no window is in front."""
    code, lines = s.ctl_call("keyboard")
    front = [l for l in lines if l.startswith("foreground ")]
    if code != 0 or not front:
        return None
    code, output = s.run(["xdotool", "getwindowfocus"])
    focus = int(output.strip()) if code == 0 and output.strip().isdigit() else None
    return front[0].split('"')[1], int(front[0].split()[-1]), focus


def wait_keyboard(s, class_name=None):
    """Waits until the window in front (of this class, when given) gets the keys.

    On Windows the keys go to the foreground window's thread. Under Wine on a bare
    X server they go to the X window with the X input focus. After a click on the
    tray, on a busy machine, the menu's popup became Windows' foreground window
    while the X focus stayed on the tray's window and did not follow (Wine moves
    it with a time stamp of its own, which the X server ignores when another
    client set the focus later). Once the program has made its window the
    foreground one, which is what a Windows program can do, the X focus is handed
    to that window here, as a window manager would."""
    def in_front():
        state = keyboard_state(s)
        return state if state and state[1] and class_name in (None, state[0]) else None

    state = wait_until(in_front, STEP_DEADLINE_S, 0.1)
    if not state:
        raise TestFailure("no window%s came to the front within %d s: %s (see %s)"
                          % (" of class " + class_name if class_name else "", STEP_DEADLINE_S,
                             s.ctl_call("keyboard")[1], s.screenshot(test_name() + "-failed")))
    if state[2] == state[1] or wait_until(lambda: (lambda t: t and t[2] == t[1])(in_front()),
                                          2, 0.2):
        return
    xdotool(s, "windowfocus", "--sync", str(state[1]))
    state = in_front()
    check(state and state[2] == state[1],
          "the X input focus did not follow the window in front: %s" % (state,))


def open_menu_by_click(s, x, y, keyboard_class):
    """Right-clicks at (x, y) for a menu and returns its lines once it is open with
    the keyboard on keyboard_class (the owner window, or the root popup of a hidden
    owner's menu). The click is made again only while no menu is open."""
    end = time.monotonic() + STEP_DEADLINE_S
    while True:
        xdotool(s, "mousemove", str(x), str(y), "click", "3")
        if wait_until(lambda: open_menus(s), min(10, max(end - time.monotonic(), 1)), 0.2):
            break
        if time.monotonic() >= end:
            raise TestFailure("no menu opened on a right click at %d, %d within %d s (see %s)"
                              % (x, y, STEP_DEADLINE_S, s.screenshot(test_name() + "-failed")))
        sys.stderr.write("no menu after a right click at %d, %d; clicking again\n" % (x, y))
    wait_keyboard(s, keyboard_class)
    menu = open_menus(s)
    if not menu:  # the screenshot only when it shows a failure
        raise TestFailure("the menu closed as it took the keyboard (see %s)"
                          % s.screenshot(test_name() + "-failed"))
    return menu


def open_tray_menu(s, rect):
    """The menu of the tray icon at the left of the tray's client rect, open with
    the keyboard on its root popup (the menu's owner, the main window, is hidden)."""
    x, y, w, h = rect
    return open_menu_by_click(s, x + 8, y + h // 2, "TovAppMenuPopup")


def menu_rows(lines):
    """(text, centre x, centre y) of each row line."""
    result = []
    for line in lines:
        if not line.startswith("row "):
            continue
        fields = line.split(" ", 5)
        left, top, right, bottom = (int(v) for v in fields[1:5])
        result.append((fields[5].strip('"'), (left + right) // 2, (top + bottom) // 2))
    return result


def graph_windows(s):
    """{title: (x, y, width, height)} of the graph windows LAN and Internet that show."""
    shown = {}
    for line in s.ctl_call("windows")[1]:
        if 'class "TovWindow"' not in line or "visible 1" not in line:
            continue
        title = line.rsplit('text "', 1)[1].rstrip('"')
        fields = line.split()
        left, top, right, bottom = (int(v) for v in fields[fields.index("rect") + 1:][:4])
        if title in ("LAN", "Internet"):
            shown[title] = (left, top, right - left, bottom - top)
    return shown


def bounding_rect(rects, margin=0):
    """The smallest (x, y, width, height) around all rects, widened by margin and kept
    on the screen."""
    left = max(0, min(r[0] for r in rects) - margin)
    top = max(0, min(r[1] for r in rects) - margin)
    right = min(SCREEN_SIZE[0], max(r[0] + r[2] for r in rects) + margin)
    bottom = min(SCREEN_SIZE[1], max(r[1] + r[3] for r in rects) + margin)
    return (left, top, right - left, bottom - top)


def xdotool(s, *args):
    code, output = s.run(["xdotool"] + list(args))
    check(code == 0, "xdotool %s failed: %s" % (" ".join(args), output))



def check_shown(s, condition, message, shot):
    """check(), with a screenshot named shot taken only when the check fails."""
    if not condition:
        raise TestFailure("%s (see %s)" % (message, s.screenshot(shot)))


# ---- driving dialogs from outside, by control id ----

def control_rect(s, control_id, wait_ms=5000, enabled=False):
    """(x, y, width, height) on the screen of visible control control_id in the
    dialog in front (else the main dialog); when enabled, once it takes input."""
    code, lines = s.ctl_call("control-rect", str(control_id), str(wait_ms),
                             *(["enabled"] if enabled else []),
                             timeout_s=wait_ms / 1000 + 30)
    if code != 0 or not lines:
        raise TestFailure("control %d is not on the screen%s (see %s)"
                          % (control_id, " and enabled" if enabled else "",
                             s.screenshot(test_name() + "-failed")))
    return tuple(int(v) for v in lines[-1].split())


def click(s, control_id, dx=None, dy=None):
    """A real mouse click on the control, at its centre or dx, dy into it, once the
    control and its dialog take input."""
    x, y, w, h = control_rect(s, control_id, STEP_DEADLINE_S * 1000, enabled=True)
    xdotool(s, "mousemove", str(x + (w // 2 if dx is None else dx)),
            str(y + (h // 2 if dy is None else dy)), "click", "1")


def keys(s, *names):
    """Presses the keys once the keyboard reaches the window in front."""
    wait_keyboard(s)
    for name in names:
        xdotool(s, "key", name)


def type_text(s, text):
    wait_keyboard(s)
    xdotool(s, "type", text)


def wait_front(s, caption):
    """Waits until the window in front has this caption and gets the keys."""
    front = lambda: (lambda r: r[0] == 0 and r[1] and r[1][-1] == caption)(s.ctl_call("front"))
    if not wait_until(front, STEP_DEADLINE_S, 0.2):
        raise TestFailure("%r did not come to the front within %d s (see %s)"
                          % (caption, STEP_DEADLINE_S, s.screenshot(test_name() + "-failed")))
    wait_keyboard(s)


def dialog_open(s):
    return s.ctl_call("maindialog")[0] == 0


def read_u32(path):
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) == 4, "%s holds %d bytes, not 4" % (path, len(data)))
    return struct.unpack("<I", data)[0]


def file_size(path):
    return os.path.getsize(path) if os.path.isfile(path) else None


def run_test(name, body, deadline_s=DEFAULT_DEADLINE_S, netns=None):
    """Runs body(session) in a fresh session (inside network namespace netns when
    given) and ends everything afterwards. Exit status 0 on success, 1 on failure;
    the failure text says what was seen."""

    def on_deadline(signum, frame):
        raise TestFailure("the test did not finish within %d s" % deadline_s)

    signal.signal(signal.SIGALRM, on_deadline)
    signal.signal(signal.SIGTERM, on_deadline)
    signal.alarm(deadline_s)
    session = None
    failed = None
    try:
        session = Session(name)
        session.netns = netns
        session.start()
        body(session)
    except TestFailure as e:
        failed = str(e)
    except Exception:
        failed = traceback.format_exc()
    finally:
        signal.alarm(0)
        if failed and session is not None and session.env is not None:
            try:
                signal.alarm(30)
                shot = session.screenshot(name + "-failed")
                failed += "\nscreen at failure: %s\n%s" % (shot, session.diagnostics())
            except Exception as e:
                failed += "\n(no diagnostics: %s)" % e
            finally:
                signal.alarm(0)
        if session is not None:
            session.close()
            if not failed:
                # Passing tests leave their logs but not their 700 MB prefix.
                shutil.rmtree(session.prefix, ignore_errors=True)
    if failed:
        print("FAIL %s: %s" % (name, failed))
        if session is not None:
            print("prefix and logs kept in %s" % session.dir)
        return 1
    print("PASS %s" % name)
    return 0


def test_name():
    name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    return name[len("test_"):] if name.startswith("test_") else name


def skip(reason):
    """Ends a test that cannot run here, before it has started anything."""
    print("SKIP %s: %s" % (test_name(), reason))
    sys.exit(SKIP_EXIT_CODE)


def main(body, deadline_s=DEFAULT_DEADLINE_S, netns=None):
    sys.exit(run_test(test_name(), body, deadline_s, netns))
