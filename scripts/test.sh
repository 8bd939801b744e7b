#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Vexor with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs the whole test suite.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$here/build/ci}"
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
# The benchmarks are built too (not run: their figures mean something only in a Release build), so
# that a change that breaks one fails here.
bash "$here/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_SANITIZE=ON -DVX_WERROR=ON -DVX_BUILD_BENCH=ON
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# LeakSanitizer reports the graphics drivers' caches as leaks; the suppressions name only those.
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
cd "$here"
# Every parser of outside input also runs briefly under libFuzzer.
bash "$here/scripts/fuzz.sh"
