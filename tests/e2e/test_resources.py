#!/usr/bin/env python3
"""The installed Flowtab.exe carries what the program loads at start: icons
100-113 with 16x16 and 32x32 images (and the 16-colour image in icon 100), the
version 1.8.0 and the manifest asking for common controls 6."""

import flowtab_e2e as e2e


def body(s):
    code, lines = s.ctl_call("resources", e2e.INSTALLED_EXE)
    e2e.check(code == 0, "flowtab_ctl resources found faults:\n" + "\n".join(lines))
    icons = [l for l in lines if l.startswith("icon ")]
    e2e.check(len(icons) == 14, "expected 14 icons: %s" % icons)
    e2e.check("version 1.8.0.0" in lines, "wrong version: %s" % lines)


if __name__ == "__main__":
    e2e.main(body, deadline_s=120)
