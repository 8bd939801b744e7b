#!/usr/bin/env bash
# configure.sh <build-dir> [cmake options...]: installs what is missing, then configures with Ninja.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"; shift
bash "$here/scripts/deps.sh"
# Let ccache share results between clones of the repository in different folders.
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
