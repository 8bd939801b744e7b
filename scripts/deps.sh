#!/usr/bin/env bash
# Installs the Debian packages Vexor needs, only those that are missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  # clang alone cannot link the fuzzers: its sanitizer and libFuzzer runtimes are a separate package.
  clang libclang-rt-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  zlib1g-dev libogg-dev libvorbis-dev libflac-dev libflac++-dev libsoundtouch-dev libsox-dev libid3-3.8.3-dev
  libasound2-dev libpulse-dev libjack-jackd2-dev uuid-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  libcurl4-openssl-dev libpugixml-dev libexpat1-dev libzip-dev libfftw3-dev libmp3lame-dev libmpg123-dev
  libburn-dev libisofs-dev libcdio-dev libcdio-paranoia-dev nlohmann-json3-dev
  # Fixed fonts (metric-compatible sans and serif, and DejaVu) so dialogs look the same on every machine.
  fonts-liberation2 fonts-dejavu-core
  # The freedesktop icon theme that answers for the toolbar and task icons where the desktop has none.
  adwaita-icon-theme
  tzdata sox libsox-fmt-all flac vorbis-tools lame twolame mpg123 ffmpeg pulseaudio jackd2 xvfb xauth desktop-file-utils
  espeak-ng
  # Peers that read and write the preset archives in the tests.
  zip unzip
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
