#!/usr/bin/env bash
# Installs what is missing, builds into build/, makes the demo disk image if it is not there
# yet and shows what the program sees on it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build
demo=build/demo/demo-disk.img
[ -f "$demo" ] || tools/demo/make-demo-disk.sh "$demo" build/tools/demo/make_demo_ntfs
echo
echo "Volumes of the demo disk:"
build/cli/tarnwell volumes --disks "$demo"
echo
echo "Drives:"
build/cli/tarnwell drives --disks "$demo"
echo
# The window: on the demo disk, from a folder of its own so its settings stay beside it.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  mkdir -p build/run
  echo "Starting quenmark on the demo disk (TARNWELL_DISKS=$PWD/$demo)"
  cd build/run
  exec env TARNWELL_DISKS="$OLDPWD/$demo" "$OLDPWD/build/app/quenmark"
else
  echo "No display: to see the window, run on a desktop (or under Xvfb, e.g. xvfb-run):"
  echo "  TARNWELL_DISKS=$PWD/$demo build/app/quenmark"
  echo "Screenshots without a display: tools/screenshots/take-screenshots.sh"
fi
