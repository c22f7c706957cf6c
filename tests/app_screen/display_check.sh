#!/bin/sh
# Starts the program on the X server of $DISPLAY in a scratch home folder and checks
# that its main window comes up at its size for that screen, with nothing written on the
# console while it starts. Skips (exit 77) without a display.
set -u
app="$1"
expect="$2"
[ -n "${DISPLAY:-}" ] || exit 77
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb "$app" >"$home/out.txt" 2>&1 &
pid=$!
geometry=""
for _ in $(seq 1 100); do
  window=$(xdotool search --name ' - Fenmoor$' 2>/dev/null | head -n 1)
  if [ -n "$window" ]; then
    geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
    [ "$geometry" = "$expect" ] && break
  fi
  sleep 0.1
done
sleep 1
# What the start wrote, before the end is asked for (an end on SIGTERM says so).
cp "$home/out.txt" "$home/start.txt"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "window: ${geometry:-none}"
if [ -s "$home/start.txt" ]; then
  echo "console output:"
  cat "$home/start.txt"
  exit 1
fi
[ "$geometry" = "$expect" ]
