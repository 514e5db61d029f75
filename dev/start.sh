#!/bin/sh
# Builds velk and starts velk-pd on a ready home directory: $DORV when set,
# otherwise ./home, made from the shipped defaults when missing.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELK_BUILD:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target velk-pd velk-pctcp velk_defaults >/dev/null
DORV=${DORV:-$top/home}
"$top/dev/make-home.sh" "$DORV" >/dev/null
export DORV
PATH="$top/scripts:$PATH"
export PATH
exec "$build/${VELK_PROGRAM:-velk-pd}" "$@"
