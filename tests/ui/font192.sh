#!/bin/sh
# The workstation at a doubled font on the smallest screen it supports, on the offscreen platform: a
# 1366x768 screen at 192 dpi. The picture tool opens every window and dialog of the program (its
# menus, the command table, the tune library window's own menus) and fails, naming each, where one
# is not whole on the screen, a text in it is cut or overlaps another, a button is cut off, a scroll
# bar is too thin to take hold of, or a list's or tree's entry is cut short.
# Usage: font192.sh <vexor_pictures> [picture dir]
set -eu
tool=${1:?usage: font192.sh <vexor_pictures> [picture dir]}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
out=${2:-$home/pictures}
mkdir -p "$out"
if ! command -v sox >/dev/null; then
  echo "sox is not installed: no test recording"
  exit 77
fi
sox -n -r 44100 -b 16 -c 2 "$home/Interview.wav" synth 4 pinknoise vol 0.3
# The offscreen platform ignores QT_FONT_DPI (only the X11 one reads it); its screen takes the
# resolution from this description.
cat >"$home/screen.json" <<JSON
{ "screens": [ { "name": "Small", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 192 } ] }
JSON
# Windows whose faults are known and left to mend (printed as KNOWN), by picture name, comma-separated.
known=""
# A first start: a private home, profile and working folders.
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
  QT_QPA_PLATFORM="offscreen:configfile=$home/screen.json" QT_FONT_DPI=192 QT_ENABLE_HIGHDPI_SCALING=0 \
  "$tool" "$out" --dialogs "*" --known "$known" "$home/Interview.wav"
