#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Vexor and starts the workstation.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$here/build/release}"
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
bash "$here/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF
cmake --build "$build"
if [ -x "$build/src/app/vexor" ]; then
  exec "$build/src/app/vexor" "$@"
fi
echo "The workstation program was not built (is qt6-base-dev installed?); the libraries are in $build." >&2
exit 1
