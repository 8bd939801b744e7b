#!/usr/bin/env bash
# Walks the running program through seeded sequences of what a user does and checks the user's data
# after every step; builds the walker first when needed (the CI build: sanitizers on).
#
#   scripts/walk.sh --seed S --steps N         one walk (a failing walk prints this line to replay it)
#   scripts/walk.sh --replay H1,H2,...         the shortened steps a failing walk printed
#   scripts/walk.sh --seeds S1,S2,... --steps N
#   scripts/walk.sh --long [--seed BASE] [--walks W] [--steps N] [--seeds S1,...] [--jobs J]
#                                              a batch: W walks (50) of N steps (2000), seeds BASE,
#                                              BASE+1, ... (BASE: today's date) or those listed, J side
#                                              by side (half the processors); run as root, every other
#                                              walk runs as the user nobody. Ends with a summary and
#                                              exits 1 when a walk failed.
# Other options: --verbose (every step), --keep (keep a failing walk's folder), --unreached
# (list the commands no walk reached), --shrink-runs R (0: do not shorten a failing walk; a batch's
# default), --share K/N (lean toward the K-th of N shares of the commands not reached yet),
# --reached-file F (write what the walks reached); --merge F1,F2,... counts such files together and
# fails when a command is missing.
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
walker="$build/src/app/vexor_walk"

args=()
long=0 base="" seeds="" steps=2000 walks=50 jobs="" shrink=0
while [ $# -gt 0 ]; do
  case "$1" in
    --long) long=1 ;;
    --seed) base="$2"; args+=("$1" "$2"); shift ;;
    --seeds) seeds="$2"; args+=("$1" "$2"); shift ;;
    --steps) steps="$2"; args+=("$1" "$2"); shift ;;
    --walks) walks="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    --shrink-runs) shrink="$2"; args+=("$1" "$2"); shift ;;
    *) args+=("$1") ;;
  esac
  shift
done
[ "$long" = 1 ] || exec "$walker" "${args[@]}"

# The batch: each walk on its own, its output in a log, what it reached in a file for --merge.
extra=()
for ((i = 0; i < ${#args[@]}; ++i)); do
  case "${args[i]}" in
    --seed|--seeds|--steps|--shrink-runs|--reached-file) ((++i)) ;;
    *) extra+=("${args[i]}") ;;
  esac
done
if [ -n "$seeds" ]; then
  IFS=, read -r -a list <<< "$seeds"
else
  base="${base:-$(date +%Y%m%d)}"
  list=()
  for ((i = 0; i < walks; ++i)); do list+=($((base + i))); done
fi
if [ -z "$jobs" ]; then jobs=$(($(nproc) / 2)); [ "$jobs" -ge 1 ] || jobs=1; fi
out="$(mktemp -d "${TMPDIR:-/tmp}/vexor-walks-XXXXXX")"
# The ordinary user writes its walk's reached file here and its walk folders under TMPDIR.
chmod 0755 "$out"
other="nobody"
started=$(date +%s)
echo "walks: ${#list[@]} seeds of $steps steps, $jobs side by side; logs in $out"

run_one() {  # seed user
  local seed="$1" user="$2" log="$out/$1.log" reached="$out/$1.reached"
  local cmd=("$walker" --seed "$seed" --steps "$steps" --shrink-runs "$shrink" --reached-file "$reached" --verbose "${extra[@]}")
  local t0=$(date +%s) rc=0
  if [ "$user" = root ] || [ "$user" = "$(id -un)" ]; then
    "${cmd[@]}" > "$log" 2>&1 || rc=$?
  else
    : > "$reached"
    chown "$user" "$reached"
    # A fresh HOME of the user's own for the sound server; TMPDIR stays as it is (the walk's
    # folders are made there, sticky and open to everyone as /tmp is).
    setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups env HOME=/tmp "${cmd[@]}" > "$log" 2>&1 || rc=$?
  fi
  echo "$rc $(( $(date +%s) - t0 )) $user" > "$out/$seed.status"
}

users=()
for ((i = 0; i < ${#list[@]}; ++i)); do
  user="$(id -un)"
  [ "$(id -u)" = 0 ] && [ $((i % 2)) = 1 ] && user="$other"
  users+=("$user")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "${list[i]}" "$user" &
done
wait

failed=0 walked=0 files=()
echo
echo "summary"
for ((i = 0; i < ${#list[@]}; ++i)); do
  seed="${list[i]}"
  read -r rc secs user < "$out/$seed.status" || { rc=99 secs=0 user="${users[i]}"; }
  files+=("$out/$seed.reached")
  fail="$(grep -m1 '^  FAILED at step' "$out/$seed.log" || true)"
  if [ "$rc" = 0 ]; then
    walked=$((walked + steps))
    echo "  seed $seed ($user): passed $steps steps in ${secs}s"
  else
    failed=$((failed + 1))
    if [ -n "$fail" ]; then
      at="$(sed -E 's/^  FAILED at step ([0-9]+).*/\1/' <<< "$fail")"
      walked=$((walked + at))
      echo "  seed $seed ($user): FAILED in ${secs}s:$(cut -c1-300 <<< "${fail#  FAILED}")"
      grep -m1 '^  replay:' "$out/$seed.log" | sed 's/^  replay:/    replay:/'
      if [ "$shrink" != 0 ]; then grep -m1 '^  shortest failing walk' "$out/$seed.log" | sed 's/^  /    /' || true; fi
    else
      echo "  seed $seed ($user): FAILED in ${secs}s (exit $rc, no failing step named): see $out/$seed.log"
      tail -5 "$out/$seed.log" | sed 's/^/    /'
    fi
  fi
done
IFS=,
merged="$("$walker" --merge "${files[*]}" | tail -1 || true)"
unset IFS
echo "walks ${#list[@]}, steps walked $walked, seeds ${list[*]}"
echo "users: $(printf '%s\n' "${users[@]}" | sort | uniq -c | awk '{printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2}')"
echo "failures: $failed"
echo "$merged"
echo "time: $(( $(date +%s) - started ))s"
if [ "$failed" = 0 ]; then rm -rf "$out"; else echo "logs of the failing walks: $out"; fi
[ "$failed" = 0 ]
