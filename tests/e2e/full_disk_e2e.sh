#!/bin/bash
# Snapshots on a nearly full disk lose nothing: an installed folder on a small tmpfs, filled up
# to leave a little room, then one snapshot per amount of room. Each either succeeds or fails
# with its message; every report, archive, events and state file stays whole (the previous
# version or a complete new one) and no temporary file is left. Needs to mount a tmpfs, which
# only root may do: skipped elsewhere.
# Usage: full_disk_e2e.sh BUILD_DIR
set -u
BUILD=$1
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }
WORK=$(mktemp -d)
DISK="$WORK/disk"
mkdir "$DISK"
# The disk holds the installed programs and 16 MB for the data: programs built with the
# sanitizers are many times the usual size.
cmake --install "$BUILD" --prefix "$WORK/measure" >/dev/null 2>&1 || { echo "FAIL: install"; exit 1; }
disk_kb=$(($(du -sk "$WORK/measure" | cut -f1) + 16 * 1024))
rm -rf "$WORK/measure"
if ! mount -t tmpfs -o size=${disk_kb}k tmpfs "$DISK" 2>"$WORK/mount.err"; then
  echo "SKIP: cannot mount a tmpfs here ($(cat "$WORK/mount.err")); run as root to test a full disk"
  rm -rf "$WORK"
  exit 77
fi
cleanup() {
  cd /
  umount "$DISK"
  rm -rf "$WORK"
}
trap cleanup EXIT
source "$(dirname "$0")/desktop_lib.sh"
FILES="$(cd "$(dirname "$0")" && pwd)/snapshot_files.py"

INSTALLED="$DISK/Hushlog"
install_to "$BUILD" "$INSTALLED" || exit 1
cd "$INSTALLED"
# A week of history with many kinds of events makes the weekly report several pages long, as a
# busy machine's is; more kinds before each snapshot make it grow, so that a disk with a little
# room left fills up while the report is written.
add_history() {  # add_history FIRST COUNT
  python3 "$FILES" history "$(date +%F)" "$1" "$2" >"$WORK/history.json"
  ./hushlog --events "$WORK/history.json" --db Data/hushlog.db --output "$WORK/seed.md" >/dev/null
}
add_history 0 300
check "a snapshot with room" 0 "$(./hushlog-snapshot >/dev/null 2>&1; echo $?)"
check "the first files are whole" "" "$(python3 "$FILES" check "$INSTALLED" "$WORK/saved" --save)"

free_bytes() { echo $(($(stat -f -c '%a' "$DISK") * $(stat -f -c '%S' "$DISK"))); }
# Fills the disk up to `room` free bytes (tmpfs hands out whole pages).
fill_to() {
  local size=$(($(free_bytes) - $1))
  [ "$size" -gt 0 ] && fallocate -l "$size" "$DISK/filler"
}

failed_runs=0
report_stage=0
round=0
for room in 0 4096 8192 12288 16384 24576 32768 65536; do
  round=$((round + 1))
  add_history $((300 + 100 * round)) 100
  fill_to "$room"
  ./hushlog-snapshot >"$WORK/out" 2>"$WORK/err"
  status=$?
  rm -f "$DISK/filler"
  message=$(cat "$WORK/err")
  echo "room $room bytes: status $status ${message:+($message)}"
  if [ "$status" -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
    check "room $room: the failure has its message" yes \
      "$(grep -Eq '^hushlog-snapshot: .+: .+' <<<"$message" && echo yes || echo no)"
    grep -Eq 'cannot write (daily|weekly) report' <<<"$message" && report_stage=$((report_stage + 1))
  fi
  check "room $room: every written file is whole, no temporary file left" "" \
    "$(python3 "$FILES" check "$INSTALLED" "$WORK/saved" --save)"
done
echo "$failed_runs snapshots ran out of room, $report_stage of them writing a report or archive"
check_true "a snapshot ran out of room while writing a report or archive" test "$report_stage" -gt 0
check "a snapshot with room again" 0 "$(./hushlog-snapshot >/dev/null 2>&1; echo $?)"
check "everything whole afterwards" "" "$(python3 "$FILES" check "$INSTALLED" "$WORK/saved")"
finish
