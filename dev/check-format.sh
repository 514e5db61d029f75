#!/bin/sh
# Checks that every C++ source is laid out as .clang-format says; names each
# file that is not and exits 1. Changes nothing.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
status=0
for f in $(find src fuzz bench -name '*.cc' -o -name '*.h' | sort); do
  if ! clang-format --dry-run --Werror "$f" 2>/dev/null; then
    echo "not formatted: $f"
    status=1
  fi
done
exit $status
