#!/usr/bin/env bash
# Deep-scans a test disk with the CLI, recovers every file found and scores them:
#   run-score.sh TARNWELL IMAGE MANIFEST
set -euo pipefail
tarnwell=${1:?usage: run-score.sh TARNWELL IMAGE MANIFEST} image=${2:?} manifest=${3:?}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$tarnwell" recover 1 --deep --to "$out" --disks "$image" >/dev/null 2>"$out.err" || { cat "$out.err" >&2; exit 1; }
rm -f "$out.err"
python3 "$(dirname "$0")/score-carve.py" "$manifest" "$out"
