#!/usr/bin/env bash
# Makes the seed corpora of the fuzz harnesses in tests/fuzz/corpus/<Harness>/ (the result is committed):
#   scripts/make-fuzz-corpus.sh [build-folder]
# The program's own file forms (session records, settings files, tags, the Discogs model) come from
# the seed writer of the normal build; the audio and picture seeds are a few milliseconds of generated
# tones and blank pictures made by sox, flac, lame, ffmpeg and mid3v2 (when installed). Never real music.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=tests/fuzz/corpus
cmake --build "$build" --target fuzz_make_seeds >/dev/null
rm -rf "$out"
mkdir -p "$out"
ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/make-seeds" "$out"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"/{WaveDecoder,FlacDecoder,Mp3Decoder,ApeDecoder,Id3Tag,ApeTag,CoverPicture}
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# WAVE: plain 8/16-bit, extensible 24-bit and float (sox writes that header above 16 bits), an INFO
# list and a lower-case "id3 " chunk from ffmpeg.
sox -R -n -r 8000 -b 16 -c 2 "$out/WaveDecoder/sox-16bit-stereo.wav" synth 0.01 sine 440
sox -R -n -r 8000 -b 8 -c 1 "$out/WaveDecoder/sox-8bit-mono.wav" synth 0.01 sine 440
sox -R -n -r 8000 -b 24 -c 2 "$out/WaveDecoder/sox-24bit-extensible.wav" synth 0.01 sine 440
sox -R -n -r 8000 -e floating-point -b 32 -c 1 "$out/WaveDecoder/sox-float.wav" synth 0.01 sine 440
ff -f lavfi -i "sine=f=440:r=8000:d=0.01" -c:a pcm_s16le -metadata title="Café" -metadata artist=A \
    "$out/WaveDecoder/ffmpeg-info.wav"
ff -f lavfi -i "sine=f=440:r=8000:d=0.01" -c:a pcm_s16le -write_id3v2 1 -metadata title="Ελλάδα" \
    "$out/WaveDecoder/ffmpeg-id3.wav"

# FLAC: tagged, with a picture block, 24-bit.
ff -f lavfi -i "color=c=red:s=4x3" -frames:v 1 "$work/p.png"
sox -R -n -r 8000 -b 16 -c 2 "$work/t16.wav" synth 0.05 sine 440
sox -R -n -r 8000 -b 24 -c 1 "$work/t24.wav" synth 0.05 sine 440
flac -s -f --no-padding -T TITLE=Title -T "ARTIST=Ελλάδα" --picture="$work/p.png" -o "$out/FlacDecoder/tagged.flac" "$work/t16.wav"
flac -s -f --no-padding -o "$out/FlacDecoder/plain-24bit.flac" "$work/t24.wav"

# MP3: lame with an ID3v2.3 tag and a Xing header, without the Xing header, ffmpeg with ID3v2.4.
lame --quiet -b 8 --tt Title --ta Artist --add-id3v2 "$work/t16.wav" "$out/Mp3Decoder/lame-id3v23.mp3"
lame --quiet -b 8 -t "$work/t16.wav" "$out/Mp3Decoder/lame-no-xing.mp3"
ff -i "$work/t16.wav" -c:a libmp3lame -b:a 8k -metadata title="Café" -metadata TXXX="x" \
    "$out/Mp3Decoder/ffmpeg-id3v24.mp3"
if command -v mid3v2 >/dev/null; then
    cp "$out/Mp3Decoder/lame-no-xing.mp3" "$work/m.mp3"
    mid3v2 -t "Ελλάδα" -a Artist -c "desc:Comment:eng" --TXXX "REPLAYGAIN_TRACK_GAIN:-1.0 dB" "$work/m.mp3"
    cp "$work/m.mp3" "$out/Mp3Decoder/mid3v2-id3v24.mp3"
fi

# APE: the smallest decoder fixture, with its tag cut off and with an APEv2 tag appended.
cp tests/fixtures/ape/mono24-c4000.ape "$out/ApeDecoder/mono24.ape"
cat tests/fixtures/ape/mono24-c4000.ape "$out/ApeTag/apev2.bin" > "$out/ApeDecoder/mono24-apev2.ape"

# ID3v2 tags alone, taken from the head of the MP3 seeds.
for f in "$out"/Mp3Decoder/*.mp3; do
    python3 - "$f" "$out/Id3Tag/$(basename "${f%.mp3}").id3" <<'PY'
import sys
b = open(sys.argv[1], 'rb').read()
if b[:3] == b'ID3':
    size = (b[6] << 21) | (b[7] << 14) | (b[8] << 7) | b[9]
    open(sys.argv[2], 'wb').write(b[:10 + size])
PY
done

# Pictures: the four formats the header reader knows.
for ext in png jpg gif bmp; do
    ff -f lavfi -i "color=c=blue:s=5x3" -frames:v 1 "$out/CoverPicture/blank.$ext"
done

du -sh "$out"
