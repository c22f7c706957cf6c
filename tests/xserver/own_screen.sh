#!/bin/sh
# Runs a command on a virtual X server of its own, of the given size:
#   own_screen.sh 1024x600 command [args...]
# The command finds the display in DISPLAY and the size in FM_OWN_SCREEN; it starts its
# window manager itself (tests/xserver/managed_screen.h). Skips (exit 77) without Xvfb.
set -u
size="$1"
shift
command -v Xvfb >/dev/null 2>&1 || exit 77
scratch=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -screen 0 "${size}x24" 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
# Xvfb writes its display number once it takes connections.
for _ in $(seq 1 200); do
  [ -s "$scratch/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "Xvfb did not start:"
  cat "$scratch/xvfb.log"
  exit 1
fi
DISPLAY=":$(head -n 1 "$scratch/display")" FM_OWN_SCREEN="$size" "$@"
