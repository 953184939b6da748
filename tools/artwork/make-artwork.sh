#!/usr/bin/env bash
# Remakes every picture under resources/ from the generator (build it first with
# scripts/build.sh). The fonts it needs come with scripts/install-deps.sh.
#   tools/artwork/make-artwork.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
"$build/tools/artwork/make_artwork" resources
echo "pictures written under resources/"
