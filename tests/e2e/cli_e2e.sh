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

# Help goes to standard output with status 0; an unknown option is a usage error (2).
"$HUSHLOG" --help >out.txt 2>err.txt
check "help status" 0 $?
check "help first line" "usage: hushlog [-h] [--events EVENTS] [--driftmark DRIFTMARK]" "$(head -1 out.txt)"
"$HUSHLOG" --verbose >out.txt 2>err.txt
check "unknown option status" 2 $?
check "unknown option message" "hushlog: error: unrecognized arguments: --verbose" "$(tail -1 err.txt)"
check "unknown option stdout" "" "$(cat out.txt)"

# Input failures: status 1, one message naming the file, nothing written.
printf '\xef\xbb\xbf{"events": []}' >bom.json
"$HUSHLOG" --events bom.json --output r.md >out.txt 2>err.txt
check "bom status" 1 $?
check "bom message" "hushlog: cannot read events file 'bom.json': starts with a byte-order mark" "$(cat err.txt)"
check "bom wrote nothing" "no" "$([ -e r.md ] && echo yes || echo no)"
"$HUSHLOG" --events missing.json --output r.md >out.txt 2>err.txt
check "missing status" 1 $?
check "missing message" "hushlog: cannot read events file 'missing.json': No such file or directory" "$(cat err.txt)"
python3 -c 'print("{\"events\": " + "[" * 100000 + "]" * 100000 + "}")' >deep.json
"$HUSHLOG" --events deep.json --output r.md >out.txt 2>err.txt
check "deep nesting status" 1 $?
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
