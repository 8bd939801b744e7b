#!/usr/bin/env bash
# Walks the running program through seeded sequences of what a user does and checks the user's data
# after every step; builds the walker first when needed (the CI build: sanitizers on).
#
#   scripts/walk.sh --seed S --steps N         one walk (a failing walk prints this line to replay it)
#   scripts/walk.sh --replay H1,H2,...         the shortened steps a failing walk printed
#   scripts/walk.sh --seeds S1,S2,... --steps N
#   scripts/walk.sh --long [--seed S]          a nightly-length walk (2000 steps)
# Other options: --verbose (every step), --keep (keep a failing walk's folder), --unreached
# (list the commands no walk reached), --shrink-runs R (0: do not shorten a failing walk), --share K/N
# (lean toward the K-th of N shares of the commands not reached yet), --reached-file F (write what the
# walks reached); --merge F1,F2,... counts such files together and fails when a command is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$here/build/ci}"
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
  bash "$here/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_SANITIZE=ON -DVX_WERROR=ON
fi
cmake --build "$build" --target vexor_walk VXtoWave VideoToWave VXtoAAC mp4tags
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/scripts/lsan.supp:print_suppressions=0}"
args=()
long=0
for a in "$@"; do
  if [ "$a" = "--long" ]; then long=1; else args+=("$a"); fi
done
if [ "$long" = 1 ]; then
  case " ${args[*]-} " in *" --seed "*|*" --seeds "*) ;; *) args+=(--seed "$(date +%Y%m%d)") ;; esac
  args+=(--steps 2000)
fi
exec "$build/src/app/vexor_walk" "${args[@]}"
