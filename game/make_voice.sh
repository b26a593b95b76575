#!/usr/bin/env bash
# The sample game's voices, spoken by espeak-ng and encoded as small mono Ogg Vorbis files under
# data/voice. Run by hand when a line changes (needs espeak-ng and vorbis-tools); the results
# are committed.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p data/voice
speak() {  # name voice text
  local wav
  wav=$(mktemp --suffix=.wav)
  espeak-ng -v "$2" -s 150 -w "$wav" "$3"
  oggenc -Q -q 0 --resample 22050 -o "data/voice/$1.ogg" "$wav"
  rm -f "$wav"
}
speak hanako_001 ja "大きな声で挨拶しましょう。"
# The extra screen's after-story: a short spoken drama under data/extra.
mkdir -p data/extra
wav=$(mktemp --suffix=.wav)
espeak-ng -v ja -s 140 -w "$wav" "庭の花が咲きました。花子は朝の光の中で、静かに水をやります。また明日、ここで会いましょう。"
oggenc -Q -q 0 --resample 22050 -o data/extra/afterstory.ogg "$wav"
rm -f "$wav"
