#!/bin/sh
# Builds the fuzz targets with clang (address and undefined-behaviour
# sanitizers) in their own build directory and runs each one over its seed
# inputs for a while: FUZZ_SECONDS each (default 10); FUZZ_TARGETS picks
# some. New inputs found go to a scratch corpus, not into the repository.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELK_FUZZ_BUILD:-$top/build-fuzz}
seconds=${FUZZ_SECONDS:-10}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="${CXX:-clang++}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_FUZZ=ON >/dev/null
targets=${FUZZ_TARGETS:-$(cd "$top/fuzz" && ls *_fuzz.cc | sed 's/\.cc$//')}
cmake --build "$build" --target $targets
for t in $targets; do
  name=${t%_fuzz}
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work"
  seeds=
  [ -d "$top/fuzz/corpus/$name" ] && seeds="$top/fuzz/corpus/$name"
  echo "== $t: ${seconds}s"
  (cd "$build" && "./$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -print_final_stats=1 "$work" $seeds)
done
