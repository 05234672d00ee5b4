#!/usr/bin/env bash
# Writes the screenshots of the README and the manual (CAN demo, LIN demo, transport demo, frame details, dark
# theme, the window on a 2560x1440 screen at 200 %) into docs/images, drawn at twice the logical size
# so that they stay sharp in print, and the window on a 1366x768 screen at its own scale. Pass a scale factor
# and a folder to check the look at another scale: bash scripts/screenshots.sh 1.5 /tmp/shots
set -euo pipefail
cd "$(dirname "$0")/.."
scale=${1:-2}
out=${2:-docs/images}
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tracelet-screenshots
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR="$scale" build/ui/tracelet-screenshots "$out"
# The small screen at its own scale: one logical unit is one pixel there.
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 build/ui/tracelet-screenshots "$out" --screen
# A long trace in the main window, when one is named (bench/big_trace_files writes them).
if [ -n "${TVR_BIG_TRACE:-}" ]; then
  cmake --build build --target tracelet-big-trace-shot
  QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 build/ui/tracelet-big-trace-shot "$TVR_BIG_TRACE" "$out/big_trace.png"
fi
echo "screenshots written to $out"
