#!/usr/bin/env bash
# Installs what is missing, builds the engine (release) and the sample game into
# build/release/game, and starts it (./run.sh SAVEFILE starts from that save file). Without a
# display it runs under Xvfb and saves a screenshot.
set -euo pipefail
# A file named on the command line (a save file to start from) keeps pointing at it after the
# change of folder below and the game's own change to its folder.
args=()
for arg in "$@"; do
  if [[ -f "$arg" ]]; then args+=("$(realpath "$arg")"); else args+=("$arg"); fi
done
set -- "${args[@]}"
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/install-deps.sh scripts/packages-run.txt

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target varne game
game=$PWD/$build/game
if [[ ! -f "$game/data/system/exec.dat" ]]; then
  echo "Note: $game/data/system/exec.dat does not exist yet: the game reports that its scenario"
  echo "cannot be read and ends."
fi

# Without a sound card, play into SDL's silent driver instead of probing ALSA.
if [[ ! -d /dev/snd && -z "${SDL_AUDIODRIVER:-}" ]]; then
  export SDL_AUDIODRIVER=dummy
fi

if [[ -n "${DISPLAY:-}" ]]; then
  exec "$game/varne" "$@"
fi

echo "No display: running the game under Xvfb."
shot=$PWD/build/screenshot.png
# Xvfb picks a free display itself and writes its number once it accepts connections.
displayfile=$(mktemp)
exec 3>"$displayfile"
Xvfb -displayfd 3 -screen 0 1280x800x24 -wr -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill $xvfb 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do
  [[ -s "$displayfile" ]] && break
  sleep 0.1
done
display=:$(head -n1 "$displayfile")
DISPLAY=$display "$game/varne" "$@" &
game_pid=$!
# The screenshot is taken once the game has drawn its picture and it has stood still for a
# second and a half (the window's fade-in is over), however long the
# start takes on a busy machine; at the latest after VARNE_SCREENSHOT_TIMEOUT seconds (120), or
# after exactly VARNE_SCREENSHOT_DELAY seconds when that is set.
dump=$(mktemp)
trap 'kill $xvfb 2>/dev/null || true; rm -f "$displayfile" "$dump"' EXIT
if [[ -n "${VARNE_SCREENSHOT_DELAY:-}" ]]; then
  sleep "$VARNE_SCREENSHOT_DELAY"
  xwd -root -silent -display "$display" >"$dump" 2>/dev/null || true
else
  # Still means fewer than 1000 pixels changed in half a second (the click-wait mark blinks).
  previous=$(mktemp)
  trap 'kill $xvfb 2>/dev/null || true; rm -f "$displayfile" "$dump" "$previous"' EXIT
  xwd -root -silent -display "$display" >"$previous" 2>/dev/null || true
  empty=$(md5sum <"$previous")
  still=0
  deadline=$((SECONDS + ${VARNE_SCREENSHOT_TIMEOUT:-120}))
  while ((SECONDS < deadline)) && kill -0 "$game_pid" 2>/dev/null; do
    sleep 0.5
    xwd -root -silent -display "$display" >"$dump" 2>/dev/null || continue
    sum=$(md5sum <"$dump")
    changed=$(compare -metric AE xwd:"$previous" xwd:"$dump" null: 2>&1 || true)
    cp "$dump" "$previous"
    if [[ "$sum" != "$empty" && "$changed" =~ ^[0-9]+$ ]] && ((changed < 1000)); then
      still=$((still + 1))
      # Drawn means more than a few colours (a black or plain window is still starting).
      if ((still >= 3)) && (($(convert xwd:"$dump" -format '%k' info: 2>/dev/null || echo 0) > 16)); then
        break
      fi
    else
      still=0
    fi
  done
fi
if kill -0 "$game_pid" 2>/dev/null; then
  [[ -s "$dump" ]] || xwd -root -silent -display "$display" >"$dump"
  convert xwd:"$dump" "$shot"
  echo "Screenshot saved to $shot"
  kill "$game_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$game_pid" 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
else
  wait "$game_pid" && status=0 || status=$?
  echo "The game ended by itself (exit status $status) before a screenshot was taken."
fi
