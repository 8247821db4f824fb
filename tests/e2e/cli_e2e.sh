#!/bin/bash
# Runs the real hushlog program on fixture files and checks whole outputs and exit statuses.
# Usage: cli_e2e.sh HUSHLOG_BINARY SOURCE_DIR
set -u
HUSHLOG=$1
SOURCE_DIR=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
source "$(dirname "$0")/check_lib.sh"

# The sample files give a run that speaks, and a report with the three sections.
"$HUSHLOG" --events "$SOURCE_DIR/examples/events.sample.json" \
  --driftmark "$SOURCE_DIR/examples/driftmark.sample.json" \
  --pulsewell "$SOURCE_DIR/examples/pulsewell.sample.json" --output report.md >out.txt 2>err.txt
check "sample run status" 0 $?
check "sample run stderr" "" "$(cat err.txt)"
check "sample run wrote line" "Wrote: report.md" "$(grep '^Wrote:' out.txt)"
check "sample report sections" "## Today’s Story
## Notable Events
## Suggested Actions" "$(grep '^## ' report.md)"

# Help goes to standard output with status 0.
"$HUSHLOG" --help >out.txt 2>err.txt
check "help status" 0 $?
check "help first line" "usage: hushlog [-h] [--events EVENTS] [--driftmark DRIFTMARK]" "$(head -1 out.txt)"

# A bad input stops the run: its status, the last line on standard error, nothing on standard
# output and no report.
refused() {  # refused NAME STATUS MESSAGE COMMAND...
  local name=$1 status=$2 message=$3
  shift 3
  rm -f r.md
  "$@" </dev/null >out.txt 2>err.txt
  check "$name status" "$status" $?
  check "$name message" "$message" "$(tail -1 err.txt)"
  check "$name stdout" "" "$(cat out.txt)"
  check "$name wrote nothing" "no" "$([ -e r.md ] && echo yes || echo no)"
}

# Options: a usage error (2), the usage first.
refused "unknown option" 2 "hushlog: error: unrecognized arguments: --verbose" "$HUSHLOG" --verbose
check "unknown option usage" "usage: hushlog [-h] [--events EVENTS] [--driftmark DRIFTMARK]" \
  "$(head -1 err.txt)"
refused "ambiguous option" 2 \
  "hushlog: error: ambiguous option: --d could match --driftmark, --db, --debug" "$HUSHLOG" --d x
refused "option without value" 2 "hushlog: error: argument --events: expected one argument" \
  "$HUSHLOG" --output r.md --events

# Input files: status 1, one message naming the file and the problem.
mkdir folder.json
printf '\xef\xbb\xbf{"events": []}' >bom.json
printf '{"date": "\xc3\x28"}' >latin.json
printf 'nope' >prose.json
printf '[1, 2]' >list.json
python3 -c 'print("{\"events\": " + "[" * 100000 + "]" * 100000 + "}")' >deep.json
# Sparse, so it costs no disk.
truncate -s 1025M huge.json
while read -r file problem; do
  refused "$file" 1 "hushlog: cannot read events file '$file': $problem" \
    "$HUSHLOG" --events "$file" --output r.md
done <<'ROWS'
missing.json No such file or directory
folder.json Is a directory
bom.json starts with a byte-order mark
latin.json not valid UTF-8
prose.json not valid JSON: parse error at line 1, column 2: syntax error while parsing value - invalid literal; last read: 'no'
list.json the top level is not a JSON object
deep.json nested deeper than 500 levels
huge.json too large (more than 1024 MiB)
ROWS
rm -f huge.json

# The history database: status 1 and the database's own words.
event() {  # event ID SUMMARY
  printf '{"id": "%s", "timestamp": "2024-05-02T01:00:00", "source": "manual", "type": "x", ' "$1"
  printf '"summary": "%s", "severity": "info"}' "$2"
}
printf '{"date": "2024-05-02", "events": [%s]}' "$(event a A.)" >one.json
long=$(head -c 2000 /dev/zero | tr '\0' S)
{
  printf '{"date": "2024-05-02", "events": [%s' "$(event e0 "$long")"
  for i in $(seq 100); do printf ", %s" "$(event "e$i" "$long$i")"; done
  printf ']}'
} >many.json
printf 'these are not the pages of a database, just some text\n' >notes.db
refused "not a database" 1 "hushlog: history database 'notes.db': file is not a database" \
  "$HUSHLOG" --events one.json --output r.md --db notes.db
# Another program holds the write lock past the 5 s that a run waits for it.
"$HUSHLOG" --events one.json --output r0.md --db held.db >/dev/null
mkfifo hold
sqlite3 held.db <hold >/dev/null 2>&1 &
holder=$!
exec 3>hold
echo "BEGIN EXCLUSIVE; DELETE FROM events;" >&3
for _ in $(seq 100); do
  sqlite3 -cmd ".timeout 0" held.db "SELECT 1" 2>&1 | grep -q locked && break
  sleep 0.1
done
refused "locked database" 1 "hushlog: history database 'held.db': database is locked" \
  "$HUSHLOG" --events one.json --output r.md --db held.db
exec 3>&-
wait "$holder"
# A full disk and a read-only one: a fresh 64 KiB file system on ./small in a mount namespace of
# the command's own, so nothing outlives it (root needs no user namespace for that). Skipped
# where no such namespace can be made.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
in_small_fs() {  # in_small_fs SETUP COMMAND...: runs the shell SETUP, then COMMAND
  unshare "${as_root[@]}" --mount \
    bash -c 'mount -t tmpfs -o size=64k tmpfs small && eval "$1" && shift && exec "$@"' _ "$@"
}
mkdir small
if in_small_fs true true 2>/dev/null; then
  refused "disk full" 1 "hushlog: history database 'small/h.db': database or disk is full" \
    in_small_fs true "$HUSHLOG" --events many.json --output r.md --db small/h.db
  export HUSHLOG
  refused "read-only database" 1 \
    "hushlog: history database 'small/h.db': attempt to write a readonly database" \
    in_small_fs '"$HUSHLOG" --events one.json --output r0.md --db small/h.db >/dev/null &&
      mount -o remount,ro small' "$HUSHLOG" --events one.json --output r.md --db small/h.db
else
  echo "SKIP: full and read-only databases: no mount namespace can be made here"
fi

echo '{"date": "2024-05-02", "events": []}' >ok.json
"$HUSHLOG" --events ok.json --output no/such/dir/r.md >out.txt 2>err.txt
check "unwritable report status" 1 $?
check "unwritable report summary" "" "$(cat out.txt)"
"$HUSHLOG" --events ok.json --driftmark missing-drift.json --pulsewell missing-pulse.json \
  --output r.md >out.txt 2>err.txt
check "companion failure status" 1 $?
check "companion failure names the Driftmark file" "1" "$(grep -c "missing-drift.json" err.txt)"

# Concurrent writers on one database lose nothing: several processes, different and equal dates.
for day in 01 02 03 04 05 06; do
  cat >"day$day.json" <<JSON
{"date": "2024-05-$day", "events": [
  {"id": "a-$day", "timestamp": "2024-05-${day}T01:00:00", "source": "manual", "type": "x", "summary": "A.", "severity": "info"},
  {"id": "b-$day", "timestamp": "2024-05-${day}T02:00:00", "source": "manual", "type": "y", "summary": "B.", "severity": "info"}]}
JSON
done
pids=()
for round in 1 2 3; do
  for day in 01 02 03 04 05 06; do
    "$HUSHLOG" --events "day$day.json" --output "r$round$day.md" --db shared/h.db \
      >"c$round$day.txt" 2>&1 &
    pids+=($!)
  done
done
statuses=0
for pid in "${pids[@]}"; do wait "$pid" || statuses=$((statuses + 1)); done
check "concurrent runs all succeed" 0 "$statuses"
"$HUSHLOG" --events day06.json --output r.md --db shared/h.db >out.txt 2>&1
check "concurrent rows all stored" "Total events in DB: 12" "$(grep '^Total events' out.txt)"

finish
