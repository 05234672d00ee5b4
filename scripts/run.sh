#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and opens its window. With no Nelvar logger
# on USB the window starts the demo capture, so there is something to see at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target nelvar-tracelet manual udev_rule command_line_tools

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No desktop here (a server, a container, a remote shell): the window still runs, on a virtual
  # screen, so the build can be checked; run this from a terminal inside a desktop to see it.
  echo "No desktop session found (DISPLAY and WAYLAND_DISPLAY are unset): starting the demo on a virtual"
  echo "screen (Xvfb). Run this from a terminal inside your desktop to see the window. Ctrl-C ends it."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" build/nelvar-tracelet --demo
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
