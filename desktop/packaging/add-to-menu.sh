#!/bin/sh
# Adds Hushlog to the current user's application menu: the entry and its icon, pointing at the
# installed folder that holds this script's folder. Run it again after moving the folder.
# Usage: desktop/add-to-menu.sh [--remove]
set -eu
HERE=$(cd "$(dirname "$0")" && pwd -P)
HUSHLOG_DIR=$(dirname "$HERE")
DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}
ENTRY=$DATA_HOME/applications/hushlog.desktop
ICON=$DATA_HOME/icons/hicolor/scalable/apps/hushlog.svg

if [ "${1:-}" = "--remove" ]; then
  rm -f "$ENTRY" "$ICON"
  echo "Removed Hushlog from the application menu."
  exit 0
fi
# A desktop entry quotes its command in double quotes, where these characters would need escapes
# that not every menu reads alike; a folder name without them is the simple, portable answer.
case $HUSHLOG_DIR in
  *[\"\`\$\\%]*) echo "add-to-menu: the folder '$HUSHLOG_DIR' has a \", \`, \$, \\ or %; move it to a plainer path" >&2
       exit 1 ;;
esac
if [ ! -x "$HUSHLOG_DIR/hushlog-desktop" ]; then
  echo "add-to-menu: no hushlog-desktop in '$HUSHLOG_DIR'" >&2
  exit 1
fi

mkdir -p "$(dirname "$ENTRY")" "$(dirname "$ICON")"
cp "$HERE/hushlog.svg" "$ICON"
# The folder goes in as sed replacement text, where only \, & and | are special.
REPLACEMENT=$(printf '%s' "$HUSHLOG_DIR" | sed 's/[\\&|]/\\&/g')
sed "s|@HUSHLOG_DIR@|$REPLACEMENT|g" "$HERE/hushlog.desktop" >"$ENTRY.tmp"
mv "$ENTRY.tmp" "$ENTRY"
command -v update-desktop-database >/dev/null && update-desktop-database "$DATA_HOME/applications" 2>/dev/null || true
echo "Added Hushlog to the application menu: $ENTRY"
