#!/bin/sh
# Takes pictures under a virtual X display: the UI kit's sample dialog and progress dialogs, the
# filter-dialog base in its skins, the main view's waveform, spectrogram and histogram of a sweep
# with noise and a clipped stretch (view-*.png), the VU meter, XY display, cursor window and the
# Tasks, Fast Edit History and properties panes with a tone playing, the edit dialogs of the audio
# document in the running program (fade-in.png, normalize.png, chop.png ...), the recording dialog
# while it records, Timer Recording with a timer set and the Volume Control (record-file.png,
# timer-record.png, volume-control.png), the CD burners with their dialogs over a scripted image
# drive (cd-burner*.png, data-burner*.png, import-session.png), the workstation's
# main window with a generated WAV file open (vexor.png), and every window and dialog of its menus, of
# the command table and of the tune library window's own menus at
# a doubled font on a 1366x768 screen (font192/), which fails the script when one is not whole or a
# text in it is cut or overlaps another, and
# the effect dialogs and Make Waves at the normal font (effects/), and the tune library window
# over a generated library with its dialogs (library*.png).
# Usage: tests/ui/screenshots.sh <build dir> [output dir]
set -eu
build=${1:?usage: screenshots.sh <build dir> [output dir]}
out=${2:-$build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ -x "$build/tests/ui/test_ui" ]; then
  QT_QPA_PLATFORM=xcb VX_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1600x1200x24" \
    "$build/tests/ui/test_ui" --gtest_filter='Screenshots.*'
fi
if [ -x "$build/tests/filters/dialogs/test_filters_dialogs" ]; then
  QT_QPA_PLATFORM=xcb VX_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1600x1200x24" \
    "$build/tests/filters/dialogs/test_filters_dialogs" --gtest_filter='Screenshots.*:ForensicScreenshots.*'
fi
if [ -x "$build/tests/views/test_views" ]; then
  QT_QPA_PLATFORM=xcb VX_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1600x1200x24" \
    "$build/tests/views/test_views" --gtest_filter='*Screenshots.*'
fi
if [ -x "$build/tests/devices/gui/test_devices_gui" ]; then
  QT_QPA_PLATFORM=xcb VX_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1366x768x24" \
    "$build/tests/devices/gui/test_devices_gui" --gtest_filter='Screenshots.*'
fi
if [ -x "$build/tests/cd/gui/test_cd_gui" ]; then
  QT_QPA_PLATFORM=xcb VX_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1366x768x24" \
    "$build/tests/cd/gui/test_cd_gui" --gtest_filter='CdScreenshots.*'
fi
if [ -x "$build/tests/library/gui/test_library_gui" ]; then
  QT_QPA_PLATFORM=xcb VX_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1366x768x24" \
    "$build/tests/library/gui/test_library_gui" --gtest_filter='Screenshots.*'
fi
if [ -x "$build/tests/app/test_app" ]; then
  QT_QPA_PLATFORM=xcb VX_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1366x768x24" \
    "$build/tests/app/test_app" --gtest_filter='EditDialogScreenshots.*:WaveFileDialogScreenshots.*'
fi
if [ -x "$build/tests/codecs/gui/test_codecs_gui" ]; then
  # The codec option dialogs of Save As and the MP3 Encoder preferences page (codec-*.png).
  QT_QPA_PLATFORM=xcb VX_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1366x768x24" \
    "$build/tests/codecs/gui/test_codecs_gui" --gtest_filter='CodecScreenshots.*'
fi
if [ -x "$build/src/app/vexor_pictures" ]; then
  # A private profile and working folder, so the picture shows a first start and no user setting.
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  sox -n -r 44100 -b 16 -c 2 "$home/Interview.wav" synth 4 pinknoise vol 0.3
  run_program() {
    rm -rf "$home/config" "$home/cache" "$home/data"
    XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
      QT_QPA_PLATFORM=xcb ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" "$@"
  }
  run_program xvfb-run -a -s "-screen 0 1600x1000x24" "$build/src/app/vexor_pictures" "$out" "$home/Interview.wav"
  # The Tools menu's windows (the Multi-Filter, the Batch Editor) on the smallest screen.
  run_program xvfb-run -a -s "-screen 0 1366x768x24" "$build/src/app/vexor_pictures" "$out" \
    --dialogs "Tools" "$home/Interview.wav"
  # A video file in its own window with its first picture, on the smallest screen (video/).
  mkdir -p "$out/video"
  ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=25:duration=4 -f lavfi -i sine=duration=4 \
    -c:v libx264 -pix_fmt yuv420p "$home/Clip.mp4"
  run_program xvfb-run -a -s "-screen 0 1366x768x24" "$build/src/app/vexor_pictures" "$out/video" "$home/Clip.mp4"
  # The burners as the File menu opens them in the running program (no recorder here).
  run_program xvfb-run -a -s "-screen 0 1366x768x24" "$build/src/app/vexor_pictures" "$out" \
    --dialogs "File/Burn" "$home/Interview.wav"
  # The CD ripper as the File menu opens it (no drive here: it says so and stays empty).
  run_program xvfb-run -a -s "-screen 0 1366x768x24" "$build/src/app/vexor_pictures" "$out" \
    --dialogs "File/Rip" "$home/Interview.wav"
  # Print Setup as the File menu opens it (dialog-file-printsetup.png).
  run_program xvfb-run -a -s "-screen 0 1366x768x24" "$build/src/app/vexor_pictures" "$out" \
    --dialogs "File/Print Setup" "$home/Interview.wav"
  # The effect dialogs and Make Waves at the normal font, on a 1366x768 screen (effects/).
  mkdir -p "$out/effects"
  run_program xvfb-run -a -s "-screen 0 1366x768x24" "$build/src/app/vexor_pictures" "$out/effects" \
    --dialogs "Effects" "$home/Interview.wav"
  # The VST windows with the test plug-ins in the first two slots (vst/): the X11 editor embedded and
  # fitted, and the plug-in list.
  plugins="$build/tests/vst-plugins"
  if [ -e "$plugins/vxtest_editor.so" ]; then
    mkdir -p "$out/vst"
    run_program sh -c 'mkdir -p "$1" && printf "[VSTHost]\nVSTPath0=%s\nVSTName0=Test Editor\nVSTPath1=%s\nVSTName1=Test Gain\n" "$2" "$3" >"$1/VX Forensics11.ini" && shift 3 && exec "$@"' \
      sh "$home/config/Vexmont Zizuriveruz" "$plugins/vxtest_editor.so" "$plugins/vxtest_gain.so" \
      xvfb-run -a -s "-screen 0 1366x768x24" "$build/src/app/vexor_pictures" "$out/vst" \
      --dialogs "Effects" "$home/Interview.wav"
  fi
  # The forensic tool windows and filter dialogs at the normal font (forensics/), the Whisper
  # Enhancer (dialog-forensics-whisperenhancer.png) among them.
  mkdir -p "$out/forensics"
  run_program xvfb-run -a -s "-screen 0 1366x768x24" "$build/src/app/vexor_pictures" "$out/forensics" \
    --dialogs "Forensics" "$home/Interview.wav"
  # Every window and dialog of every menu with the font doubled, on the smallest screen the program
  # supports: each must open whole on it with no text cut or overlapping (the tool fails and names
  # the ones that do not; tests/ui/font192.sh runs the same pass offscreen under ctest).
  mkdir -p "$out/font192"
  run_program env QT_FONT_DPI=192 QT_ENABLE_HIGHDPI_SCALING=0 \
    xvfb-run -a -s "-screen 0 1366x768x24" "$build/src/app/vexor_pictures" "$out/font192" \
    --dialogs "*" "$home/Interview.wav"
fi
ls -l "$out"
