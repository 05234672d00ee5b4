#!/usr/bin/env bash
# clang-tidy (the checks in .clang-tidy) over the platform-free libraries and the command-line tools,
# with the compile commands of a configured build folder (default: build). Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
root=$(pwd)
run-clang-tidy -quiet -j "$(nproc)" -p "$build" -extra-arg=-Wno-unknown-warning-option \
  "^$root/(core|decode|engine|cli|usb|sim|analysis|trigger)/" > "$build/clang-tidy.log" 2>&1 || {
  grep -E "(warning|error):" "$build/clang-tidy.log" | sort -u
  echo "clang-tidy found problems (all of them in $build/clang-tidy.log)"
  exit 1
}
echo "clang-tidy: clean"
