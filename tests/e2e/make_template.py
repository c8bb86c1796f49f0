#!/usr/bin/env python3
"""Makes the template prefix of one test run: a fresh Wine prefix prepared by
tools/wine-prefix with FlowtabSetup.exe /S installed in it. Every end-to-end test
copies it. Fails at once, saying so, when the installer has not been built."""

import os
import shutil
import subprocess
import sys
import time

import flowtab_e2e as e2e


def make_template():
    setup = e2e.env_path("FLOWTAB_SETUP")
    exe = e2e.env_path("FLOWTAB_EXE")
    tools = e2e.env_path("FLOWTAB_TOOLS")
    root = e2e.env_path("FLOWTAB_E2E_ROOT")
    e2e.check(os.path.isfile(setup),
              "%s is missing: build the installer first (cmake --build --preset windows "
              "--target installer; make test does it)" % setup)
    e2e.check(not os.path.isfile(exe) or os.path.getmtime(exe) <= os.path.getmtime(setup),
              "%s is older than %s: rebuild the installer target" % (setup, exe))

    template = os.path.join(root, "template")
    os.makedirs(root, exist_ok=True)
    env = e2e.base_wine_env(template)
    if os.path.isdir(template):
        e2e.stop_wineserver(env)
        shutil.rmtree(template)
    display = e2e.Display(os.path.join(root, "template-xvfb.log"))
    env["DISPLAY"] = display.name
    log_path = os.path.join(root, "template.log")
    try:
        with open(log_path, "wb") as log:
            started = time.monotonic()

            def step(args, timeout_s):
                code = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                      stderr=subprocess.STDOUT, timeout=timeout_s).returncode
                return code

            e2e.check(step([os.path.join(tools, "wine-prefix"), template], 180) == 0,
                      "tools/wine-prefix failed (see %s)" % log_path)
            prepared = time.monotonic()
            code = step(["wine", setup, "/S"], 120)
            e2e.check(code == 0, "FlowtabSetup.exe /S ended with %d (see %s)" % (code, log_path))
            installed = os.path.join(template, "drive_c", "Program Files", "Flowtab", "Flowtab.exe")
            e2e.check(os.path.isfile(installed), "the installer put no Flowtab.exe in place")
            # Everything ends and the registry reaches the disk before tests copy it.
            e2e.stop_wineserver(env, 30)
            print("template prefix %s: prepared in %.1f s, installed in %.1f s"
                  % (template, prepared - started, time.monotonic() - prepared))
    finally:
        e2e.stop_wineserver(env)
        display.close()
    open(os.path.join(template, ".flowtab-e2e-ready"), "w").close()


def main():
    try:
        make_template()
    except (e2e.TestFailure, subprocess.TimeoutExpired) as e:
        print("FAIL template: %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
