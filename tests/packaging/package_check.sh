#!/usr/bin/env bash
# Builds the .deb from the install rules, unpacks it into a fresh root and runs the programs
# from there, from a folder that holds none of their files.
#   package_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "$build/package-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "package check: $*" >&2; exit 1; }
# Output is caught whole before it is searched: with pipefail, a grep -q that stops reading at
# its first match fails the pipeline when the writer then dies of SIGPIPE.
holds() { grep -q -- "$1" <<<"$2"; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >cpack.log 2>&1 || { cat cpack.log; fail "cpack failed"; }
deb=$(ls out/*.deb)
holds libqt6widgets6 "$(dpkg-deb -f "$deb" Depends)" || fail "the package does not depend on Qt"
holds fonts-wqy-microhei "$(dpkg-deb -f "$deb" Recommends)" || fail "the package does not recommend a CJK font"
mkdir root
dpkg -x "$deb" root
usr=$work/root/usr

for file in bin/tarnwell share/tarnwell/Tarnwell.conf libexec/tarnwell/tarnwell-launch \
            share/man/man1/tarnwell.1 share/man/man1/quenmark.1 share/man/man1/pellbrook.1 \
            share/applications/quenmark.desktop share/applications/pellbrook.desktop \
            share/polkit-1/actions/org.tarnwell.quenmark.policy share/icons/hicolor/48x48/apps/quenmark.png \
            share/icons/hicolor/256x256/apps/pellbrook.png; do
  [ -e "$usr/$file" ] || fail "missing /usr/$file"
done
grep -q 'Exec=/usr/libexec/tarnwell/tarnwell-launch quenmark' "$usr/share/applications/quenmark.desktop" \
  || fail "the desktop entry does not start the installed launcher"
grep -q '>/usr/bin/quenmark<' "$usr/share/polkit-1/actions/org.tarnwell.quenmark.policy" \
  || fail "the policy does not name the installed program"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$usr/share/applications/quenmark.desktop" "$usr/share/applications/pellbrook.desktop"
fi

# Our libraries come from the unpacked tree, not from the build folder.
libraries=$(ldd "$usr/bin/tarnwell")
holds "=> $usr/bin/../lib/tarnwell/libtarnwell_platform.so" "$libraries" \
  || { echo "$libraries"; fail "tarnwell does not load its libraries from lib/tarnwell"; }

mkfs.fat -C -n PACKAGED "$work/disk.img" 8192 >/dev/null
mkdir elsewhere
cd elsewhere
holds '^tarnwell [0-9]' "$("$usr/bin/tarnwell" --version)" || fail "no version"
holds PACKAGED "$("$usr/bin/tarnwell" volumes --disks "$work/disk.img")" || fail "tarnwell volumes did not list the image"
"$usr/bin/tarnwell" scan 1 --deep --verbose --disks "$work/disk.img" >/dev/null 2>trace.txt || true
grep -q "$usr/share/tarnwell/Tarnwell.conf" trace.txt || { cat trace.txt; fail "the installed Tarnwell.conf was not used"; }

for program in quenmark pellbrook; do
  [ -x "$usr/bin/$program" ] || continue
  [ -e "$usr/share/tarnwell/language.ini" ] || fail "missing /usr/share/tarnwell/language.ini"
  mkdir -p "$work/runtime-$program" && chmod 700 "$work/runtime-$program"
  XDG_RUNTIME_DIR="$work/runtime-$program" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
    "$usr/bin/$program" >"$program.out" 2>&1 &
  pid=$!
  # The window runs until closed: wait for its language line (a loaded machine is slow), then end it.
  for _ in $(seq 240); do
    grep -q "language file" "$program.out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  grep -q "language file $usr/share/tarnwell/language.ini" "$program.out" \
    || { cat "$program.out"; fail "$program did not load the installed language file"; }
done
echo "package check: $(basename "$deb") installs and runs"
