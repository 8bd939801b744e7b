#!/usr/bin/env bash
# Builds the libFuzzer programs with clang and runs each on its seed corpus for a few seconds.
# An input that hangs fails its fuzzer after two minutes rather than libFuzzer's twenty.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_FUZZ_BUILD_DIR:-$here/build/fuzz}"
seconds="${VX_FUZZ_SECONDS:-10}"
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, skipping"
  exit 0
fi
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVX_BUILD_FUZZ=ON -DVX_BUILD_TESTS=OFF -DVX_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target fuzzers
export ASAN_OPTIONS="detect_leaks=1"
status=0
for fuzzer in "$build"/tests/fuzz/*_fuzz; do
  name="$(basename "$fuzzer" _fuzz)"
  corpus="$here/tests/fuzz/corpus/$name"
  work="$(mktemp -d)"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  if "$fuzzer" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2048 -print_final_stats=0 "$work" >"$work.log" 2>&1; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED"; tail -40 "$work.log"; status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status
