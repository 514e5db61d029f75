#!/bin/sh
# Builds the tests with the address and undefined-behaviour sanitizers in
# their own build directory and runs them.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELK_SANITIZE_BUILD:-$top/build-sanitize}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_SANITIZE=ON
cmake --build "$build"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
