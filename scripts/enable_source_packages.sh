#!/bin/sh
# Lets `apt-get source` fetch Debian source packages: adds a deb-src twin of every deb822 entry in
# the machine's own apt sources (same archives, suites and keys), then refreshes the lists.
set -e
target=/etc/apt/sources.list.d/hushlog-deb-src.sources
if apt-cache showsrc --only-source sqlite3 >/dev/null 2>&1; then exit 0; fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Source package entries are missing. Run as root: $0"
  exit 1
fi
found=""
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] && [ "$file" != "$target" ] || continue
  grep -q '^Types:.*\bdeb\b' "$file" || continue
  found="$found $file"
done
if [ -z "$found" ]; then
  echo "No deb822 apt sources to derive source entries from (/etc/apt/sources.list.d/*.sources)"
  exit 1
fi
# Only the entries that name binary archives get a twin; a stanza ends at an empty line.
awk 'BEGIN { RS = ""; ORS = "\n\n" }
     /(^|\n)Types:([^\n]*[ \t])?deb([ \t\n]|$)/ {
       sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' $found >"$target"
apt-get update -qq -o DPkg::Lock::Timeout=600
