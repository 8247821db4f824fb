#!/usr/bin/env python3
"""Checks the files a snapshot writes under a packaged folder's runtime root.

  snapshot_files.py check ROOT DIR [--after-kill] [--save]
  snapshot_files.py history DAY [FIRST COUNT]

check: checks the files against the copy saved in DIR (none when DIR is missing): each saved one
is still there, and each is either the saved version or a complete new one (a report with all
its sections, an events or state file that is a JSON object); the database passes its integrity
check; no temporary file of a replacement is left, except after a kill (--after-kill), which may
leave one. Prints each problem and exits 1 when there is one. With --save, then copies every
report, archive, events and state file to DIR for the next check.

history: prints a manual events file for DAY with COUNT events (300 unless given) of as many
kinds, numbered from FIRST (0), which make the weekly report several pages long, as a busy
machine's is.
"""
import json
import os
import re
import shutil
import sqlite3
import sys

TEMPORARY = re.compile(r"^\..+\.tmp-[0-9a-f]{8}$")
DAILY_HEADERS = ["# Hushlog Daily Report \u2014 ", "## Today\u2019s Story", "## Notable Events",
                 "## Suggested Actions"]
WEEKLY_HEADERS = ["# Hushlog Weekly Report \u2014 ", "## Week\u2019s Story", "## Notable Patterns",
                  "## Suggested Actions"]


def watched(root):
    """The runtime root's files that readers rely on, as paths relative to it."""
    files = ["daily_report.md", "weekly_report.md", "tools/events.empty.json",
             ".hushlog_state.json"]
    for folder in ("Data/reports/daily", "Data/reports/weekly"):
        if os.path.isdir(os.path.join(root, folder)):
            files += [folder + "/" + name for name in sorted(os.listdir(os.path.join(root, folder)))
                      if not TEMPORARY.match(name)]
    return [name for name in files if os.path.isfile(os.path.join(root, name))]


def report_problem(text, weekly):
    """Why `text` is not a complete report, or None."""
    headers = WEEKLY_HEADERS if weekly else DAILY_HEADERS
    lines = text.split("\n")
    if not text.endswith("\n"):
        return "does not end with a line break"
    found = [line for line in lines if line.startswith("#")]
    if len(found) != 4 or not all(line.startswith(h) for line, h in zip(found, headers)):
        return "headers %r" % found
    actions = lines[lines.index("## Suggested Actions") + 1:-1]
    if not actions or not all(line.startswith("- ") for line in actions):
        return "no complete action section"
    return None


def file_problem(name, data):
    """Why the bytes `data` of the watched file `name` are not a complete version, or None."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return "not UTF-8"
    if name.endswith(".json"):
        try:
            value = json.loads(text)
        except ValueError:
            return "not JSON"
        if not isinstance(value, dict):
            return "not a JSON object"
        if name.endswith("events.empty.json") and (
                list(value) != ["date", "events"] or value["events"] != []):
            return "not an empty events file"
        return None
    weekly = name.startswith("weekly") or "/weekly/" in name
    return report_problem(text.replace("\r\n", "\n"), weekly)


def save(root, copy):
    shutil.rmtree(copy, ignore_errors=True)
    for name in watched(root):
        os.makedirs(os.path.dirname(os.path.join(copy, name)), exist_ok=True)
        shutil.copyfile(os.path.join(root, name), os.path.join(copy, name))


def history(day, first=0, count=300):
    events = [{"id": "seed-%04d" % i, "timestamp": day + "T08:00:00", "source": "manual",
               "type": "custom_kind_%04d" % i, "summary": "Seeded event %d." % i,
               "severity": "info"} for i in range(first, first + count)]
    return json.dumps({"date": day, "events": events})


def problems_of(root, copy, after_kill):
    """What is wrong with the written files under `root`, against the copy saved in `copy`."""
    problems = []
    if not after_kill:
        problems += ["%s: temporary file left behind" % name for name in temporaries(root)]
    saved = [] if not os.path.isdir(copy) else [
        os.path.relpath(os.path.join(d, f), copy) for d, _, fs in os.walk(copy) for f in fs]
    for name in sorted(set(saved) | set(watched(root))):
        path = os.path.join(root, name)
        if not os.path.isfile(path):
            problems.append("%s: lost" % name)
            continue
        with open(path, "rb") as f:
            data = f.read()
        old = os.path.join(copy, name)
        if os.path.isfile(old):
            with open(old, "rb") as f:
                if f.read() == data:
                    continue
        problem = file_problem(name, data)
        if problem:
            problems.append("%s: %s (%d bytes)" % (name, problem, len(data)))
    db = os.path.join(root, "Data/hushlog.db")
    if os.path.exists(db):
        # Read and write, as the next snapshot opens it: a kill may leave a journal to roll back.
        connection = sqlite3.connect(db)
        result = connection.execute("PRAGMA integrity_check").fetchall()
        connection.close()
        if result != [("ok",)]:
            problems.append("Data/hushlog.db: integrity check %r" % result)
    return problems


def temporaries(root):
    return [os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names if TEMPORARY.match(name)]


def main(argv):
    if len(argv) in (3, 5) and argv[1] == "history":
        print(history(argv[2], *[int(n) for n in argv[3:]]))
        return 0
    flags = set(argv[4:])
    if len(argv) < 4 or argv[1] != "check" or not flags <= {"--after-kill", "--save"}:
        print(__doc__, file=sys.stderr)
        return 2
    problems = problems_of(argv[2], argv[3], "--after-kill" in flags)
    for problem in problems:
        print(problem)
    if "--save" in flags:
        save(argv[2], argv[3])
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
