#!/usr/bin/env python3
"""Kills hushlog-snapshot at random moments and checks that nothing a user relies on is lost.

  kill_soak.py BUILD_DIR [KILLS]

Installs the build into a packaged folder (cmake --install), gives it a week of history, then
KILLS times (120 unless given): starts hushlog-snapshot, kills it (SIGKILL) after a random delay
within the length of a snapshot, and checks the database's integrity, that every state file is
JSON and that every report, archive and events file is its previous version or a complete new
one; then runs the next snapshot, which must succeed and leave every file whole with no
temporary file behind. Prints the figures; exits 1 when a check failed. Run by `make soak`.
"""
import datetime
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import snapshot_files  # noqa: E402


def run_snapshot(root):
    return subprocess.run([os.path.join(root, "hushlog-snapshot")], cwd=root,
                          capture_output=True, text=True)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    build = argv[1]
    kills = int(argv[2]) if len(argv) == 3 else 120
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "Hushlog")
        saved = os.path.join(work, "saved")
        subprocess.run(["cmake", "--install", build, "--prefix", root], check=True,
                       stdout=subprocess.DEVNULL)
        history = os.path.join(work, "history.json")
        with open(history, "w") as f:
            f.write(snapshot_files.history(datetime.date.today().isoformat()))
        subprocess.run([os.path.join(root, "hushlog"), "--events", history, "--db",
                        os.path.join(root, "Data", "hushlog.db"), "--output",
                        os.path.join(work, "seed.md")], check=True, stdout=subprocess.DEVNULL)

        lengths = []
        for _ in range(5):
            started = time.monotonic()
            if run_snapshot(root).returncode != 0:
                print("the first snapshots fail")
                return 1
            lengths.append(time.monotonic() - started)
        window = sorted(lengths)[len(lengths) // 2]
        snapshot_files.save(root, saved)

        failures = 0
        mid_run = 0
        started = time.monotonic()
        for kill in range(1, kills + 1):
            process = subprocess.Popen([os.path.join(root, "hushlog-snapshot")], cwd=root,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(random.uniform(0, window))
            process.send_signal(signal.SIGKILL)
            if process.wait() == -signal.SIGKILL:
                mid_run += 1
            problems = snapshot_files.problems_of(root, saved, after_kill=True)
            after = run_snapshot(root)
            if after.returncode != 0:
                problems.append("the next snapshot failed: " + after.stderr.strip())
            problems += snapshot_files.problems_of(root, saved, after_kill=False)
            if problems:
                failures += 1
                print("kill %d:" % kill, "; ".join(problems))
            snapshot_files.save(root, saved)
        elapsed = time.monotonic() - started
        print("%d kills (%d mid-run), a snapshot takes about %.0f ms: %d failures, %.0f s" %
              (kills, mid_run, window * 1000, failures, elapsed))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
