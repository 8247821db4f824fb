#!/usr/bin/env python3
"""Runs two builds of the engine program over the same inputs and reports any difference.

Usage: compare_engines.py OLD_PROGRAM NEW_PROGRAM SOURCE_DIR [MUTATIONS]

Each input runs as a daily run with --debug and a history database, then as a weekly run on
that database; the console text, exit status, both reports and every stored row must match
byte for byte. Inputs: the engine's fixture files, generated days and MUTATIONS random edits of
them. Kept for checking a change of the engine's internals against the build before it.
"""
import json
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile


def run(program, workdir, args):
    result = subprocess.run([program] + args, cwd=workdir, capture_output=True, timeout=300)
    return result.returncode, result.stdout, result.stderr


def rows(db_path):
    if not os.path.exists(db_path):
        return None
    with sqlite3.connect(db_path) as db:
        return db.execute("SELECT rowid, * FROM events ORDER BY rowid").fetchall()


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def outcome(program, workdir, events_bytes):
    with open(os.path.join(workdir, "events.json"), "wb") as f:
        f.write(events_bytes)
    daily = run(program, workdir, ["--events", "events.json", "--output", "daily.md",
                                   "--db", "history.db", "--debug"])
    weekly = run(program, workdir, ["--events", "events.json", "--db", "history.db", "--weekly"])
    plain = run(program, workdir, ["--events", "events.json", "--output", "plain.md"])
    return (daily, weekly, plain, read(os.path.join(workdir, "daily.md")),
            read(os.path.join(workdir, "weekly_report.md")), read(os.path.join(workdir, "plain.md")),
            rows(os.path.join(workdir, "history.db")))


def generated_day(rng, count):
    types = ["network_disconnect", "disk_usage_change", "config_change", "reboot_detected",
             "startup_setting_changed", "resource_warning", "uptime_issue", "app_installed",
             "disk_pressure_detected"]
    sources = ["manual", "pulsewell", "driftmark", "collector"]
    severities = ["info", "notice", "warning", "", "Warning", 3, None]
    events = []
    for i in range(count):
        event = {"id": "evt-%d" % rng.randrange(count * 2), "timestamp": "2024-05-02T%02d:00:00" %
                 rng.randrange(24), "source": rng.choice(sources), "type": rng.choice(types),
                 "summary": rng.choice(["Dropped.", " Dropped. ", "Disk at 91%.", "Caf\u00e9", ""]),
                 "severity": rng.choice(severities)}
        data = {"interface": rng.choice(["Wi-Fi", " Wi-Fi ", "LAN", None, 3]),
                "count": rng.choice([1, 3, 2.0, "4", True]),
                "current_percent": rng.choice([79, 85, 91, 85.0]),
                "delta_percent": rng.choice([3, -1, "3"]), "category": rng.choice(["startup", "x"]),
                "reason": rng.choice(["Windows Update", "  ", 5]), "type": rng.choice(["cpu_high",
                                                                                       "memory_high"])}
        keys = rng.sample(sorted(data), rng.randrange(len(data) + 1))
        if rng.random() < 0.9:
            event["data"] = {k: data[k] for k in keys}
        if rng.random() < 0.05:
            del event[rng.choice(sorted(event))]
        events.append(event)
    return json.dumps({"date": "2024-05-02", "events": events},
                      ensure_ascii=rng.random() < 0.5).encode()


def mutated(rng, text):
    alphabet = b'{}[]",:\\u0123456789-+.eEtrufalsn \t\r\n\x01\xc3\xa9'
    data = bytearray(text)
    for _ in range(rng.randrange(1, 4)):
        at = rng.randrange(len(data) + 1)
        c = alphabet[rng.randrange(len(alphabet))]
        kind = rng.randrange(3)
        if kind == 0:
            data.insert(at, c)
        elif at < len(data):
            if kind == 1:
                del data[at]
            else:
                data[at] = c
    return bytes(data)


def main():
    old, new, source = sys.argv[1], sys.argv[2], sys.argv[3]
    mutations = int(sys.argv[4]) if len(sys.argv) > 4 else 2000
    rng = random.Random(20261215)
    inputs = []
    for folder in ["examples", "fuzz/corpus/manual_events"]:
        for name in sorted(os.listdir(os.path.join(source, folder))):
            if name.endswith(".json") and "driftmark" not in name and "pulsewell" not in name:
                with open(os.path.join(source, folder, name), "rb") as f:
                    inputs.append(f.read())
    inputs += [generated_day(rng, n) for n in (0, 1, 2, 5, 20, 200, 2000)]
    seeds = list(inputs)
    inputs += [mutated(rng, rng.choice(seeds[:-1])) for _ in range(mutations)]
    differences = 0
    for number, events in enumerate(inputs):
        results = []
        for program in (old, new):
            workdir = tempfile.mkdtemp(prefix="hushlog-compare-")
            try:
                results.append(outcome(program, workdir, events))
            finally:
                shutil.rmtree(workdir)
        if results[0] != results[1]:
            differences += 1
            print("difference on input %d: %r" % (number, events[:300]))
    print("%d inputs, %d differences" % (len(inputs), differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
