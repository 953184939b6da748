#!/usr/bin/env bash
# Takes the screenshots of the program under a real X server (Xvfb, no window manager) into a
# folder (default build/screenshots). Uses $DISPLAY when it is set, else starts Xvfb.
#   tools/screenshots/take-screenshots.sh [BUILD_DIR] [OUT_DIR] [PATTERN]
# A page lists its pictures in a file of its own, tools/screenshots/shots_PAGE.sh, of lines
# `shot EDITION FILE LANGUAGE OPERATION...` (operations: driver --list). With PATTERN only the
# pictures whose file name matches it (a shell pattern such as '*recovery*') are taken.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=${2:-$build/screenshots}
pattern=${3:-*}
mkdir -p "$out"
driver="$build/tools/screenshots/screenshot_driver"
demo=$build/demo/demo-disk.img
[ -f "$demo" ] || tools/demo/make-demo-disk.sh "$demo" "$build/tools/demo/make_demo_ntfs" >/dev/null
export TARNWELL_DISKS=$PWD/$demo

xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { echo "Xvfb is missing: scripts/install-deps.sh installs it" >&2; exit 1; }
  for n in $(seq 90 120); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break; done
  # Room for the window at 200 % scaling (the shot with QT_SCALE_FACTOR=2).
  Xvfb ":$n" -screen 0 1920x1440x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
fi
unset QT_QPA_PLATFORM

shot() {  # edition file language operations...
  local edition=$1 file=$2 language=$3
  shift 3
  # shellcheck disable=SC2053
  [[ $file == $pattern ]] || return 0
  "${driver}_$edition" --out "$out/$file" --language "$language" "$@"
}

shot quenmark quenmark-home-en.png English home
shot quenmark quenmark-home-de.png Deutsch home
shot quenmark quenmark-home-jp.png "日本語" home
shot quenmark quenmark-home-pt.png "Português" home
shot quenmark quenmark-menu-en.png English menu
shot quenmark quenmark-hover-fr.png "Français" hover-top
shot pellbrook pellbrook-home-en.png English home
shot pellbrook pellbrook-home-cn.png "简体中文" home
# At 200 % scaling: the pictures drawn at twice the pixels ("@2x"), crisp, not enlarged.
QT_SCALE_FACTOR=2 shot quenmark quenmark-home-en-200.png English home
for page_shots in tools/screenshots/shots_*.sh; do
  [ -e "$page_shots" ] || continue
  # shellcheck source=/dev/null
  . "$page_shots"
done
