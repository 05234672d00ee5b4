#!/usr/bin/env bash
# tracelet-convert beside can-utils and python-can doing the same conversion of the same 1,000,000-frame
# candump log (the file bench/text_formats_bench writes below the build directory), timed as whole
# commands with /usr/bin/time: wall seconds and peak memory of each.
#   bash bench/convert_peers.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
convert="$build/tracelet-convert"
log="$build/bench/text_formats_bench.log"
[ -f "$log" ] || "$build/bench/text_formats_bench" --benchmark_filter=CandumpReadFile --benchmark_min_time=0.01 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$convert" --quiet "$log" "$work/big.asc"
"$convert" --quiet "$log" "$work/big.trc"
job() {
    local name=$1
    shift
    /usr/bin/time -f "$name: %e s wall, %M KB peak" "$@" >/dev/null
}
job "tracelet-convert log->asc" "$convert" --quiet "$log" "$work/ours.asc"
job "log2asc        log->asc" log2asc -I "$log" -O "$work/peer.asc" can0 can1
job "tracelet-convert asc->log" "$convert" --quiet "$work/big.asc" "$work/ours.log"
job "asc2log        asc->log" asc2log -I "$work/big.asc" -O "$work/peer.log"
job "tracelet-convert log->trc" "$convert" --quiet "$log" "$work/ours.trc"
job "python-can     log->trc" /usr/bin/python3 -m can.logconvert "$log" "$work/peer.trc"
job "tracelet-convert trc->log" "$convert" --quiet "$work/big.trc" "$work/ours2.log"
job "python-can     trc->log" /usr/bin/python3 -m can.logconvert "$work/big.trc" "$work/peer2.log"
job "tracelet-convert log->asc" "$convert" --quiet "$log" "$work/ours3.asc"
job "python-can     log->asc" /usr/bin/python3 -m can.logconvert "$log" "$work/peer3.asc"
