#!/bin/sh
# "vexor <file>" started as a user starts it, the file's name not UTF-8 (byte 0xFF), under a UTF-8
# locale and under none (LANG and LC_ALL unset): the recording opens, which its peak file made
# beside it under the very same bytes shows, and nothing appears under another spelling of the name.
# Usage: byte_name_start.sh <vexor>
set -eu
vexor=${1:?usage: byte_name_start.sh <vexor>}
if ! command -v python3 >/dev/null; then
  echo "python3 is not installed: no test recording"
  exit 77
fi
home=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$home"' EXIT
name=$(printf 'a\377')
failed=0
for locale in C.UTF-8 none; do
  dir="$home/$locale/evidence"
  mkdir -p "$dir"
  python3 - "$dir" <<'PY'
import os, struct, sys, wave, math
path = os.path.join(os.fsencode(sys.argv[1]), b"a\xff.wav")
with wave.open(open(path, "wb"), "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 10))) for i in range(22050)))
PY
  if [ "$locale" = none ]; then
    set -- env -u LANG -u LC_ALL -u LC_CTYPE
  else
    set -- env LANG="$locale" LC_ALL="$locale"
  fi
  # A private home and profile; the tip of the day stays away.
  mkdir -p "$home/$locale/config/Vexmont Zizuriveruz"
  printf '[Tip]\nStartUp=1\n' >"$home/$locale/config/Vexmont Zizuriveruz/VX Forensics11.ini"
  "$@" HOME="$home/$locale" XDG_CONFIG_HOME="$home/$locale/config" XDG_CACHE_HOME="$home/$locale/cache" \
    XDG_DATA_HOME="$home/$locale/data" QT_QPA_PLATFORM=offscreen "$vexor" -nosplash "$dir/$name.wav" \
    >"$home/$locale/out.txt" 2>&1 &
  pid=$!
  # Waits for the peak file (the hang limit only ends a test whose program never gets there).
  waited=0
  while [ ! -e "$dir/$name.pkf" ] && kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 1200 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if [ -e "$dir/$name.pkf" ]; then
    echo "$locale: the recording opened"
  else
    echo "$locale: FAIL: no peak file beside the recording: it did not open"
    cat "$home/$locale/out.txt"
    failed=1
  fi
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  # Every name in the folder is the recording's own bytes (its peak and session files beside it).
  for file in "$dir"/*; do
    case "${file##*/}" in
      "$name".*) ;;
      *)
        echo "$locale: FAIL: another name appeared: $(printf '%s' "${file##*/}" | od -An -c)"
        failed=1
        ;;
    esac
  done
done
exit $failed
