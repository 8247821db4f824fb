#!/bin/bash
# Runs the real hushlog-snapshot, with the real collectors of this machine, in both run modes:
# from a build tree (development) and from a `cmake --install` folder (packaged), each started
# from a working directory of its own.
# Usage: snapshot_e2e.sh BIN_DIR SOURCE_DIR BUILD_DIR
#
# The development run does not touch the checkout: a development run's runtime root is the
# folder its build tree names, so the test copies the two programs into a throw-away project
# folder whose build tree names that folder. Detection, the child engine and every path are the
# same as in the checkout, and concurrent work in the checkout is left alone.
set -u
BIN_DIR=$1
SOURCE_DIR=$2
BUILD_DIR=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
CLOSING="Snapshot completed. If something earns attention, it will appear in the report."
source "$(dirname "$0")/check_lib.sh"

as_day() {  # replaces the days BEFORE and AFTER in stdin by DAY
  sed -e "s/$1/DAY/g" -e "s/$2/DAY/g"
}

sunday_of() {  # the Sunday on or after day $1
  date -d "$1 + $((7 - $(date -d "$1" +%u))) days" +%F
}

# Checks one snapshot's files under ROOT, run between days BEFORE and AFTER (a run across
# midnight may name its archives by either day).
check_outputs() {  # check_outputs MODE ROOT BEFORE AFTER
  local mode=$1 root=$2 before=$3 after=$4 day sunday
  day=$before
  [ -e "$root/Data/reports/daily/$day.md" ] || day=$after
  sunday=$(sunday_of "$day")
  for file in Data/hushlog.db Data/logs/snapshot.log "Data/reports/daily/$day.md" \
    "Data/reports/weekly/$sunday.md" daily_report.md weekly_report.md tools/events.empty.json; do
    check "$mode: $file exists" yes "$([ -s "$root/$file" ] && echo yes || echo no)"
  done
  check "$mode: daily archive is the daily report" yes \
    "$(cmp -s "$root/daily_report.md" "$root/Data/reports/daily/$day.md" && echo yes || echo no)"
  check "$mode: weekly archive is the weekly report" yes \
    "$(cmp -s "$root/weekly_report.md" "$root/Data/reports/weekly/$sunday.md" && echo yes || echo no)"
  check "$mode: events file" "{
  \"date\": \"DAY\",
  \"events\": []
}" "$(as_day "$before" "$after" <"$root/tools/events.empty.json"
    [ "$(tail -c1 "$root/tools/events.empty.json")" == "}" ] || echo ' <- line break at the end')"
  check "$mode: log titles" "SNAPSHOT START
$5 --events $root/tools/events.empty.json --db $root/Data/hushlog.db --output $root/daily_report.md
$5 --events $root/tools/events.empty.json --db $root/Data/hushlog.db --output $root/weekly_report.md --weekly
SNAPSHOT END" "$(grep -E '^\[[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\] ' \
    "$root/Data/logs/snapshot.log" | cut -d' ' -f2-)"
  check "$mode: the weekly run wrote its report" 1 \
    "$(grep -c '^Wrote: weekly_report.md$' "$root/Data/logs/snapshot.log")"
}

# Runs PROGRAM once from the current (empty) working directory and checks its answer, the log's
# start entry and every file the snapshot writes under ROOT.
check_run() {  # check_run MODE PROGRAM ROOT FROZEN ENGINE_TITLE
  local mode=$1 program=$2 root=$3 before after status
  before=$(date +%F)
  "$program" >out.txt 2>err.txt
  status=$?
  after=$(date +%F)
  check "$mode status" 0 $status
  check "$mode stdout" "$CLOSING" "$(cat out.txt)"
  check "$mode stderr" "" "$(cat err.txt)"
  check "$mode start entry" "date=DAY root=$root frozen=$4" \
    "$(grep -A1 '] SNAPSHOT START$' "$root/Data/logs/snapshot.log" | tail -1 | as_day "$before" "$after")"
  check_outputs "$mode" "$root" "$before" "$after" "$5"
  # Only the collectors' working-directory state file lands outside the runtime root.
  check "$mode working directory" ".hushlog_state.json
err.txt
out.txt" "$(ls -A)"
}

# --- Development mode: a project folder whose build tree holds the real programs.
PROJECT="$WORK/project"
mkdir -p "$PROJECT/build/bin" "$WORK/dev-cwd"
cp "$BIN_DIR/hushlog" "$BIN_DIR/hushlog-snapshot" "$PROJECT/build/bin/"
echo "$PROJECT" >"$PROJECT/build/bin/hushlog-project-folder.txt"
cd "$WORK/dev-cwd"
check_run dev "$PROJECT/build/bin/hushlog-snapshot" "$PROJECT" False "ENGINE RUN:"

# Everything a development snapshot writes into a project folder is ignored by git.
if git -C "$SOURCE_DIR" rev-parse --git-dir >/dev/null 2>&1; then
  unignored=$(cd "$PROJECT" && find . -path ./build -prune -o -type f -print | sed 's|^\./||' |
    while read -r file; do
      git -C "$SOURCE_DIR" check-ignore -q --no-index "$file" || echo "$file"
    done)
  check "dev outputs ignored by git" "" "$unignored"
  # The collectors' state file follows the working directory, which may be any folder inside.
  check "state file ignored in any folder" yes \
    "$(git -C "$SOURCE_DIR" check-ignore -q --no-index ui/.hushlog_state.json && echo yes || echo no)"
fi

# Verbose: each engine run's output is echoed before the closing line.
HUSHLOG_SNAPSHOT_VERBOSE=" 1 " "$PROJECT/build/bin/hushlog-snapshot" >out.txt 2>err.txt
check "verbose status" 0 $?
check "verbose echoes both runs" "Date: ...
Week: ...
$CLOSING" "$(grep -E '^(Date|Week): ' out.txt | sed -E 's/^(Date|Week): .*/\1: .../'; tail -1 out.txt)"
check "two snapshots, two sequences" 2 "$(grep -c '] SNAPSHOT END$' "$PROJECT/Data/logs/snapshot.log")"

# --- Packaged mode: an installed folder, started from elsewhere.
PKG="$WORK/pkg"
cmake --install "$BUILD_DIR" --prefix "$PKG" >install.txt 2>&1
check "install status" 0 $?
check "installed folder has no build-tree marker" no \
  "$([ -e "$PKG/hushlog-project-folder.txt" ] && echo yes || echo no)"
mkdir -p "$WORK/pkg-cwd"
cd "$WORK/pkg-cwd"
check_run packaged "$PKG/hushlog-snapshot" "$PKG" True "ENGINE RUN (in-process):"

# A failure ends with the message on standard error and status 1: a database folder where the
# database file belongs fails the first collector.
rm "$PKG/Data/hushlog.db"
mkdir "$PKG/Data/hushlog.db"
"$PKG/hushlog-snapshot" >out.txt 2>err.txt
check "failure status" 1 $?
check "failure stdout" "" "$(cat out.txt)"
check "failure message" "1 hushlog-snapshot: history database" \
  "$(wc -l <err.txt) $(cut -d' ' -f1-3 err.txt)"
check "failure entry" "] COLLECTORS ERROR" \
  "$(tail -2 "$PKG/Data/logs/snapshot.log" | head -1 | grep -o '] COLLECTORS ERROR$')"
"$PKG/hushlog-snapshot" --help >out.txt 2>err.txt
check "argument status" 2 $?

finish
