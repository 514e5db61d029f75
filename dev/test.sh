#!/bin/sh
# Builds everything and runs every test: unit tests, adapter tests, the
# end-to-end sessions through a pseudo-terminal, the package and the manual
# pages.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELK_BUILD:-$top/build}
"$top/dev/packages.sh" test
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
