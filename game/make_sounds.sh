#!/usr/bin/env bash
# The sample game's music, sound effects, ambient sound, background voice, system sounds and system voices,
# made with sox (tones and noise) and espeak-ng (speech), encoded as small mono Ogg Vorbis
# files under data/. Run by hand when a sound changes (needs sox, espeak-ng and vorbis-tools);
# the results are committed. The voices of the lines come from make_voice.sh.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p data/bgm data/se data/env data/voice/hanako data/system
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# encode WAV OUT [RATE]
encode() { oggenc -Q -q 0 --resample "${3:-22050}" -o "$2" "$1"; }
# tone OUT SECONDS SYNTH-ARGS... (mono, 22050 Hz, peak at -6 dBFS)
tone() {
  local out=$1 seconds=$2
  shift 2
  sox -q -n -r 22050 -b 16 -c 1 "$tmp/t.wav" synth "$seconds" "$@" gain -n -6
  encode "$tmp/t.wav" "$out"
}
speak() {  # OUT VOICE TEXT
  espeak-ng -v "$2" -s 150 -w "$tmp/s.wav" "$3"
  oggenc -Q -q 0 --resample 22050 -o "$1" "$tmp/s.wav"
}

# BGM 1: a steady chord of 200, 300 and 400 Hz, eight seconds, whole periods so it loops
# without a seam (and every 50 ms holds whole periods of each tone).
sox -q -n -r 22050 -b 16 -c 3 "$tmp/tones.wav" synth 8 sine 200 sine 300 sine 400
sox -q "$tmp/tones.wav" -b 16 "$tmp/bgm.wav" remix 1-3 gain -n -6
encode "$tmp/bgm.wav" data/bgm/01.ogg
# BGM 2 to 4, the music room's other tracks: one tone each (330, 440, 550 Hz), six seconds.
for n in 2 3 4; do tone "data/bgm/0$n.ogg" 6 sine $((110 * (n + 1))); done
# Sound effect 2, looped: a soft rain of brown noise with a slow swell.
sox -q -n -r 22050 -b 16 -c 1 "$tmp/rain.wav" synth 3 brownnoise tremolo 0.5 40 gain -n -12
encode "$tmp/rain.wav" data/se/02.ogg
# Ambient sound 1 ([CONFIG] EnvTest, the sound tab's test): a soft wind of pink noise, looped.
mkdir -p data/env
sox -q -n -r 22050 -b 16 -c 1 "$tmp/wind.wav" synth 4 pinknoise lowpass 600 tremolo 0.3 60 gain -n -14
encode "$tmp/wind.wav" data/env/01.ogg
# Sound effect 3: a small bell.
tone data/se/03.ogg 0.6 pluck 1320 fade 0 0.6 0.5
# The background voice of Hanako: a hummed tone, four seconds, looping.
tone data/voice/hanako/v_hanako_bg.ogg 4 sine 2500
# [SYSTEMSE]: short blips.
tone data/se/sys_ok.ogg 0.08 sine 1760
tone data/se/sys_cancel.ogg 0.08 sine 880
tone data/se/sys_focus.ogg 0.04 sine 2640
tone data/se/sys_error.ogg 0.2 square 220
tone data/se/sys_check.ogg 0.05 sine 1320
tone data/se/sys_page.ogg 0.06 sine 1100
# The narrator's line and Hanako's system voices ("systemvoice.csv").
speak data/voice/narration_001.ogg en "A quiet morning in the garden."
speak data/voice/sv_title1.ogg ja "花子の庭へようこそ。"
speak data/voice/sv_skip.ogg ja "スキップします。"
speak data/voice/sv_qsave.ogg ja "セーブしました。"
printf 'key,花子\ntitle1,sv_title1\nskip,sv_skip\nqsave,sv_qsave\n' > data/system/systemvoice.csv
