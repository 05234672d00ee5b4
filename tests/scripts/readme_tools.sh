#!/usr/bin/env bash
# Every build/tracelet-NAME command the README shows is built by the targets scripts/run.sh builds.
# Arguments: the source folder and a Ninja build folder.
set -euo pipefail
source_dir=$1
build_dir=$2
targets=$(grep -o -- '--target .*' "$source_dir/scripts/run.sh" | head -1 | sed 's/--target //')
# The inputs of a target, and of the phony targets among them (a custom target is one).
inputs() {
  { ninja -C "$build_dir" -t query "$1" 2>/dev/null || true; } |
    awk '/^  input:/ {on=1; next} /^  [a-z]+:/ {on=0} on && $1 != "|" && $1 != "||" {print $1}'
}
built=""
for target in $targets; do
  built+=" $target"
  for input in $(inputs "$target"); do
    built+=" $input $(inputs "$input" | tr '\n' ' ')"
  done
done
status=0
for tool in $(grep -o 'build/tracelet-[a-z-]*' "$source_dir/README.md" | sort -u | sed 's|build/||'); do
  case " $built " in
    *" $tool "*) ;;
    *) echo "README shows build/$tool, which scripts/run.sh does not build"; status=1 ;;
  esac
done
exit $status
