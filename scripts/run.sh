#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and opens its window. With no Nelvar logger
# on USB the window starts the demo capture, so there is something to see at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target nelvar-tracelet manual udev_rule

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No desktop session found (DISPLAY and WAYLAND_DISPLAY are unset)."
  echo "Run this from a terminal inside your desktop, or start the built program: build/nelvar-tracelet --demo"
  exit 1
fi

# A logger is attached when a USB device carries one of the IDs of the generated access rule.
rule=build/packaging/60-nelvar-tracelet.rules
attached=no
if [ -f "$rule" ]; then
  for dev in /sys/bus/usb/devices/*; do
    [ -f "$dev/idVendor" ] || continue
    vendor=$(cat "$dev/idVendor"); product=$(cat "$dev/idProduct")
    if grep -q "idVendor}==\"$vendor\", TAG" "$rule" ||
       grep -q "idVendor}==\"$vendor\", ATTR{idProduct}==\"$product\"" "$rule"; then
      attached=yes
    fi
  done
fi

if [ "$attached" = yes ]; then
  echo "Nelvar logger found on USB: opening the window. Click Scan USB, choose the device, then Start."
  if [ ! -e /usr/lib/udev/rules.d/60-nelvar-tracelet.rules ] && [ ! -e /etc/udev/rules.d/60-nelvar-tracelet.rules ]; then
    echo "Note: the device-access rule is not installed. Install it once with"
    echo "  sudo install -m 644 $rule /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger"
    echo "then replug the logger."
  fi
  exec build/nelvar-tracelet
fi
echo "No Nelvar logger on USB: opening the window with the demo capture running."
exec build/nelvar-tracelet --demo
