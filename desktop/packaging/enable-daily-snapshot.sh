#!/bin/sh
# Installs and starts the current user's systemd timer that takes one Hushlog snapshot a day,
# catching up at the next login when the computer was off at the planned time.
# Usage: desktop/enable-daily-snapshot.sh [--no-start | --disable]
#   --no-start  only write the units (for a machine without a running user manager)
#   --disable   stop the timer and remove the units
set -eu
HERE=$(cd "$(dirname "$0")" && pwd -P)
HUSHLOG_DIR=$(dirname "$HERE")
UNIT_DIR=${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user

if [ "${1:-}" = "--disable" ]; then
  systemctl --user disable --now hushlog-snapshot.timer 2>/dev/null || true
  rm -f "$UNIT_DIR/hushlog-snapshot.timer" "$UNIT_DIR/hushlog-snapshot.service"
  systemctl --user daemon-reload 2>/dev/null || true
  echo "Disabled the daily Hushlog snapshot."
  exit 0
fi
# systemd reads % as a specifier, $ as a variable and \ as an escape in a command; " would end it.
case $HUSHLOG_DIR in
  *[\"\\%\$]*) echo "enable-daily-snapshot: the folder '$HUSHLOG_DIR' has a \", \\, % or \$; move it to a plainer path" >&2
       exit 1 ;;
esac
if [ ! -x "$HUSHLOG_DIR/hushlog-snapshot" ]; then
  echo "enable-daily-snapshot: no hushlog-snapshot in '$HUSHLOG_DIR'" >&2
  exit 1
fi

mkdir -p "$UNIT_DIR"
REPLACEMENT=$(printf '%s' "$HUSHLOG_DIR" | sed 's/[\\&|]/\\&/g')
sed "s|@HUSHLOG_DIR@|$REPLACEMENT|g" "$HERE/hushlog-snapshot.service" >"$UNIT_DIR/hushlog-snapshot.service"
cp "$HERE/hushlog-snapshot.timer" "$UNIT_DIR/hushlog-snapshot.timer"
echo "Wrote the units to $UNIT_DIR"
if [ "${1:-}" = "--no-start" ]; then
  exit 0
fi
if systemctl --user daemon-reload && systemctl --user enable --now hushlog-snapshot.timer; then
  echo "Enabled the daily Hushlog snapshot; see it with: systemctl --user list-timers hushlog-snapshot.timer"
else
  echo "enable-daily-snapshot: the user's systemd manager did not answer; after logging in, run:" >&2
  echo "  systemctl --user daemon-reload && systemctl --user enable --now hushlog-snapshot.timer" >&2
  exit 1
fi
