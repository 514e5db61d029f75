#!/bin/sh
# Makes a ready velk home directory from the shipped defaults:
# rc/string.rc, rc/config.rc and an empty netdata/. Existing files are kept.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
home=${1:?usage: make-home.sh DIRECTORY}
mkdir -p "$home/rc" "$home/netdata"
for f in string.rc config.rc; do
  [ -e "$home/rc/$f" ] || cp "$top/rc/$f" "$home/rc/$f"
done
echo "$home"
