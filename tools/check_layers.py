#!/usr/bin/env python3
"""Fails when a source file under src/ includes a header of a higher layer.

Layers, lowest first: the OS seam (platform), the portable helpers (base), the
engine units, the window framework, then the UI units and the program's top
(app, options) with the service program beside it (service). Engine units are ordered among themselves, so that two of them
never include each other. A file whose name ends in _page, _window, _dialog,
_tray or _painter is a UI unit wherever it stands; an engine file may not include one, even
beside it in its own folder.
"""
import pathlib
import re
import sys

ENGINE_UNITS = ["capture", "resolver", "filters", "statistics", "graphs", "alerts", "mail", "details", "metrics"]
UI_SUFFIXES = ("_page", "_window", "_dialog", "_tray", "_painter")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def rank(path):
    """(layer, order within the layer) of a path relative to src/."""
    parts = pathlib.PurePosixPath(path).parts
    folder = parts[0] if len(parts) > 1 else ""
    stem = pathlib.PurePosixPath(path).stem
    if any(stem.endswith(s) for s in UI_SUFFIXES) or folder in ("app", "options", "service"):
        return (4, 0)
    if folder == "platform":
        return (0, 0)
    if folder == "base":
        return (1, 0)
    if folder in ENGINE_UNITS:
        return (2, ENGINE_UNITS.index(folder))
    if folder == "framework":
        return (3, 0)
    return None


def check(src):
    problems = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        relative = file.relative_to(src).as_posix()
        own = rank(relative)
        if own is None:
            problems.append(f"{relative}: not in a known layer folder")
            continue
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if not (src / target).exists():
                continue  # a system header or a resource script's include
            theirs = rank(target)
            if theirs is None:
                problems.append(f"{relative}:{number}: includes {target}, which is in no layer")
            elif own[0] == 2 and theirs[0] == 2 and theirs[1] > own[1]:
                problems.append(f"{relative}:{number}: includes {target}, an engine unit after its own")
            elif theirs[0] > own[0] and own[0] != 4:
                problems.append(f"{relative}:{number}: includes {target} from a higher layer")
    return problems


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    problems = check(src)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} include(s) against the layer order; see ARCHITECTURE.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
