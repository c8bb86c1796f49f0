#!/usr/bin/env python3
"""A second start while the program runs ends the new process with exit code 0
and no message; the running instance saves and goes on, and Running.dcf still
names its first framework window, the graph window with id 0 ("Internet", the
first graph file found)."""

import os

import flowtab_e2e as e2e


def body(s):
    first = s.start_flowtab(label="first")
    window = s.main_window()
    e2e.check(window is not None, "the first instance shows no main window")
    running = os.path.join(s.user_dir(), "Running.dcf")
    e2e.check(e2e.wait_until(lambda: os.path.isfile(running) and e2e.read_u32(running), 10),
              "the first instance wrote no Running.dcf")
    options = os.path.join(s.user_dir(), "Options.dcf")
    before = os.stat(options).st_mtime_ns if os.path.isfile(options) else None

    second = s.start_flowtab(label="second")
    code = second.wait(15)
    e2e.check(code is not None, "the second Flowtab.exe still runs after 15 s")
    e2e.check(code == 0, "the second Flowtab.exe ended with %d, not 0" % code)
    code, lines = s.ctl_call("msgbox")
    e2e.check(code != 0, "the second start showed a message: %s" % lines)

    saved = e2e.wait_until(
        lambda: os.path.isfile(options)
        and (before is None or os.stat(options).st_mtime_ns > before), 5)
    e2e.check(saved, "the running instance did not save Options.dcf on the second start")
    e2e.check(e2e.file_size(options) == 435,
              "Options.dcf holds %s bytes, not 435" % e2e.file_size(options))

    e2e.check(first.running(), "the first instance ended: %s" % first.output())
    e2e.check(s.main_window(0) == window, "the first instance's main window changed")
    _, lines = s.ctl_call("windows")
    first_graph = [int(l.split()[0]) for l in lines if 'class "TovWindow"' in l
                   and l.endswith('text "Internet"')]
    e2e.check(first_graph and e2e.read_u32(running) == first_graph[0] & 0xFFFFFFFF,
              "Running.dcf holds %d, not the first instance's graph window %s after the second "
              "start" % (e2e.read_u32(running), first_graph))
    s.screenshot()


if __name__ == "__main__":
    e2e.main(body)
