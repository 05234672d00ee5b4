#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the program need. Quick when they are there.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev locales
  libusb-1.0-0-dev libudev-dev umockdev libumockdev-dev zlib1g-dev
  qt6-base-dev fonts-dejavu-core xvfb xauth clang-format clang-tidy
)
# Extra packages listed by other parts of the tree, one per line.
for list in scripts/packages-*.txt; do
  [ -e "$list" ] || continue
  while read -r p; do [[ -n "$p" && "$p" != \#* ]] && packages+=("$p"); done < "$list"
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
