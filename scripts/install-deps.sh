#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Fenmoor needs.
# Idempotent and quiet when everything is already there. With --fuzz it also installs
# clang and its sanitizer and libFuzzer runtimes (scripts/fuzz.sh); the normal build and
# CI do not need them.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang-format
  # tests (lsdvd reads the images the DVD tests make)
  libgtest-dev libgmock-dev lsdvd
  # the C library's locale sources, from which the tests compile a decimal-comma locale
  # (localedef -i de_DE -f UTF-8)
  locales
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl-dev
  # FFmpeg 5.1 libraries and tools (fixtures are generated with them)
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libavfilter-dev libavdevice-dev ffmpeg
  # the X window list of the screen and window recorders
  libxcb1-dev
  # photos decoded by libjpeg (the one Qt's JPEG plugin uses)
  libjpeg62-turbo-dev
  # property lists, audio, discs
  libplist-dev libplist-utils libsdl2-dev libburn-dev libdvdread-dev dvdauthor genisoimage
  # system-audio capture (pactl) and the private sound server of its tests
  pulseaudio pulseaudio-utils
  # fonts and a headless display for screenshots, with a window manager for the tests of
  # where windows open
  fonts-dejavu-core xvfb xauth xdotool openbox
)

if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
