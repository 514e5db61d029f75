#!/bin/sh
# dev/make-home.sh [--lang ja|en] DIRECTORY: makes a ready velk home directory
# from the shipped defaults (rc/string.rc, rc/config.rc, an empty netdata/),
# in the language of the locale unless --lang says. Existing files are kept;
# one line names the files it made.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
lang=
if [ "${1:-}" = --lang ]; then
    lang=${2:?usage: make-home.sh [--lang ja|en] DIRECTORY}
    shift 2
fi
home=${1:?usage: make-home.sh [--lang ja|en] DIRECTORY}
if [ -z "$lang" ]; then
    case ${LC_ALL:-${LC_MESSAGES:-${LANG:-}}} in
        ja*) lang=ja ;;
        *) lang=en ;;
    esac
fi
case $lang in
    en) src=$top/rc ;;
    ja) src=$top/rc/ja ;;
    *) echo "make-home.sh: --lang takes ja or en" >&2; exit 2 ;;
esac
made=
mkdir -p "$home/rc" "$home/netdata"
for f in string.rc config.rc; do
    if [ ! -e "$home/rc/$f" ]; then
        cp "$src/$f" "$home/rc/$f"
        made="$made rc/$f"
    fi
done
[ -z "$made" ] || echo "made$made ($lang) in the home directory $home"
