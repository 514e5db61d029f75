#!/bin/sh
# Builds velk and starts it on a ready home directory: $DORV when set,
# otherwise ./home, made from the shipped defaults when missing (in the
# language of the locale, or the one of --lang ja|en). Other arguments go
# to the launcher (--pctcp) and the program (-b).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELK_BUILD:-$top/build}
"$top/dev/packages.sh" start
lang=
if [ "${1:-}" = --lang ]; then
    lang="--lang ${2:?--lang takes ja or en}"
    shift 2
fi
echo "Building velk in $build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target velk-pd velk-pctcp velk-dump velk_defaults velk_stage
DORV=${DORV:-$top/home}
# shellcheck disable=SC2086
"$top/dev/make-home.sh" $lang "$DORV"
export DORV
exec "$build/velk" "$@"
