#!/bin/bash
# Runs each browser test where it cannot go through, without a Chromium (a skip) and with one
# that fails at once (a failure), and checks that neither leaves a server or a folder behind.
# Usage: browser_cleanup_e2e.sh NODE HUSHLOG_DESKTOP SOURCE_DIR
set -u
NODE=$1
DESKTOP=$2
SOURCE_DIR=$3
WORK=$(mktemp -d)
# The tests make their folders under TMPDIR, so a server of theirs runs from under $WORK/tmp.
leftovers() { pgrep -f "^$WORK/tmp/"; }
trap 'pkill -KILL -f "^$WORK/tmp/"; rm -rf "$WORK"' EXIT
source "$SOURCE_DIR/tests/e2e/check_lib.sh"

for script in dashboard timeline; do
  for chromium in "$WORK/no-chromium" /bin/false; do
    name="$script.test.mjs with $chromium"
    mkdir -p "$WORK/tmp"
    TMPDIR="$WORK/tmp" HUSHLOG_CHROMIUM="$chromium" "$NODE" \
      "$SOURCE_DIR/tests/e2e/browser/$script.test.mjs" "$DESKTOP" "$SOURCE_DIR" "$WORK/artifacts" \
      >"$WORK/out.txt" 2>&1
    status=$?
    # Without playwright-core every run skips; with it, a broken Chromium fails the test.
    check "$name: skipped or failed" "yes" \
      "$( ( [ $status -eq 77 ] || { [ $status -eq 1 ] && [ "$chromium" == /bin/false ]; } ) &&
        echo yes || echo "no ($status): $(tail -3 "$WORK/out.txt")")"
    # A killed server may take a moment to go.
    for _ in $(seq 50); do leftovers >/dev/null || break; sleep 0.1; done
    check "$name: no server left" "" "$(leftovers)"
    check "$name: no folder left" "" "$(ls "$WORK/tmp")"
  done
done

finish
