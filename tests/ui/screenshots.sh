#!/bin/sh
# Takes pictures of the UI kit's sample dialog and progress dialogs under a virtual X display.
# Usage: tests/ui/screenshots.sh <build dir> [output dir]
set -eu
build=${1:?usage: screenshots.sh <build dir> [output dir]}
out=${2:-$build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
QT_QPA_PLATFORM=xcb VX_SCREENSHOT_DIR="$out" \
  xvfb-run -a -s "-screen 0 1600x1200x24" \
  "$build/tests/ui/test_ui" --gtest_filter='Screenshots.*'
ls -l "$out"
