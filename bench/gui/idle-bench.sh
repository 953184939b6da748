#!/usr/bin/env bash
# Idle cost of the window: starts an edition under Xvfb (no window manager), lets it sit on
# the home page and reports the CPU time it used as a share of one core (target: under 2 %).
#   bench/gui/idle-bench.sh [BUILD_DIR] [SECONDS] [EDITION]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seconds=${2:-20}
edition=${3:-quenmark}
command -v Xvfb >/dev/null || { echo "Xvfb is missing: scripts/install-deps.sh installs it" >&2; exit 1; }
for n in $(seq 130 160); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break; done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
cleanup() { kill "${app:-}" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
cp app/language.ini "$work/"
(cd "$work" && DISPLAY=":$n" XDG_RUNTIME_DIR="$work" TARNWELL_DISKS="$work/none.img" \
   exec "$OLDPWD/$build/app/$edition" >/dev/null 2>&1) &
app=$!
sleep 3  # start-up and first paints are not idle
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks); s1=$(date +%s.%N)
awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" 'BEGIN {
  cpu = t / hz; wall = b - a;
  printf "idle window: %.3f s CPU in %.1f s = %.2f %% of one core (target < 2 %%)\n", cpu, wall, 100 * cpu / wall }'
