"""Steps the installer and uninstaller tests share: running FlowtabSetup.exe and
Uninstall.exe silently, one run of the installed program, and the data folder's
files as they are on disk."""

import os

import flowtab_e2e as e2e
import traffic as t

INSTALL = r"C:\Program Files\Flowtab"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Flowtab"
SERVICE_KEY = r"HKLM\System\CurrentControlSet\Services\Flowtab"
REPLAY_FILE = r"C:\e2e data\a few packets.pcap"
REMOTE = "203.0.113.7"


def check_record(s, per_user, install_dir=INSTALL, data_dir=r"C:\ProgramData\Flowtab"):
    """The installation record as the program reads it: 540 bytes, the per-user
    flag at 14, the installation directory at 16 and the data directory at 276."""
    record = s.record()
    e2e.check(record["present"], "no installation record")
    expected = {"type": "3", "bytes": "540", "reserved_zero": "1", "per_user": str(per_user),
                "install_dir": install_dir, "install_dir_terminated": "1",
                "data_dir": data_dir, "data_dir_terminated": "1"}
    wrong = {k: (record.get(k), v) for k, v in expected.items() if record.get(k) != v}
    e2e.check(not wrong, "installation record fields (found, expected): %s" % wrong)


def setup(s, *switches):
    """FlowtabSetup.exe /S with the switches; waits for it to finish."""
    code, output = s.wine(e2e.env_path("FLOWTAB_SETUP"), "/S", *switches, timeout_s=90)
    e2e.check(code == 0, "FlowtabSetup.exe /S %s ended with %d: %s"
              % (" ".join(switches), code, output))


def uninstall(s, *switches):
    """Uninstall.exe /S with the switches. It copies itself away and returns at once;
    its last steps remove the installation folder, the record and the uninstall
    entry, so it is done when all three are gone."""
    code, output = s.wine(INSTALL + r"\Uninstall.exe", "/S", *switches)
    e2e.check(code == 0, "Uninstall.exe /S %s ended with %d: %s"
              % (" ".join(switches), code, output))
    folder = s.unix_path(INSTALL)
    done = lambda: (not os.path.exists(folder) and not s.record()["present"]
                    and s.wine("reg", "query", UNINSTALL_KEY)[0] != 0)
    e2e.check(e2e.wait_until(done, 40, 0.5),
              "the uninstaller did not finish: folder %s, record %s"
              % (os.listdir(folder) if os.path.exists(folder) else "gone", s.record()["present"]))


def run_program(s, first_start):
    """Starts the installed Flowtab on a few replayed packets, so that it has traffic
    to keep in its statistics, and quits it: it saves everything as it ends."""
    this = t.local_addresses(s)[0]
    me, remote = t.parse_ipv4(this), t.parse_ipv4(REMOTE)
    frames = [t.ethernet(t.ETHERTYPE_IPV4, t.ipv4(me, remote, t.PROTOCOL_UDP,
                                                  t.udp(40001, 53, 40 + 100 * i)))
              for i in range(3)]
    t.write_pcap(s.unix_path(REPLAY_FILE), frames, 256)
    launch = s.start_flowtab("/replay", REPLAY_FILE)
    e2e.check(s.main_window() is not None, "Flowtab did not start: %s" % launch.output())
    if first_start:
        s.close_first_start_dialog()
    s.ctl("quit")
    code = launch.wait(20)
    e2e.check(code == 0, "Flowtab ended with %s after Quit" % code)


def files_under(root):
    """{path relative to root: contents} of every file below root."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def check_files_kept(before, after, label):
    """Every file of before is in after with the same bytes."""
    missing = sorted(k for k in before if k not in after)
    changed = sorted(k for k in before if k in after and after[k] != before[k])
    e2e.check(not missing and not changed, "%s: files gone %s, files changed %s"
              % (label, missing, changed))


