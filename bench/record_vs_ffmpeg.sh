#!/usr/bin/env bash
# Times `zedoriay --record` against FFmpeg's command line encoding the same
# frames and sound with the same settings, in turns (A B A B ...), and
# prints each run's wall time and peak memory, the ratio of each pair and
# the medians.
#
#   bench/record_vs_ffmpeg.sh [mp4|mkv|both] [RUNS]     (default: both 3)
#
# The frames come from the program itself (--dump-frames: every retrace as
# a 640 x 400 rgb24 picture, graphics pixels doubled, and the sound as
# s16le), written once to a scratch directory; the command line scales
# them to 1600 x 1200 with point sampling as the recorder does. Needs a
# built tree (scripts/build.sh), ffmpeg and GNU time; the scratch files
# take about 7 GB ($SCRATCH, default a new directory under $TMPDIR).
#
# Where the recorder's peak goes (valgrind's massif over the first 60
# retraces of an .mp4, the peak coming within the first frames): of about
# 428 MiB of heap, x264 holds 406 (its pictures for its 10 frame threads,
# each with its reconstruction and half-pel planes, the 10 of the
# look-ahead, the B-frames and references: 299; the threads' work buffers:
# 55), the recorder 21 (the 1600 x 1200 canvas, the converted picture, the
# scaler's slices, the sound), the muxer under 1; no frame waits in a queue
# for the encoder. The peak follows x264's frame threads: see
# docs/performance.md for the figures per setting.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
formats="${1:-both}"
runs="${2:-3}"
[ "$formats" = both ] && formats="mp4 mkv"
scratch="${SCRATCH:-$(mktemp -d)}"
mkdir -p "$scratch"

if [ ! -s "$scratch/show.rgb" ]; then
  (cd "$build" && ./zedoriay --dump-frames "$scratch/show")
fi

# The settings of src/platform/media/media_formats.cpp, spelled for the command line.
input=(-f rawvideo -pix_fmt rgb24 -s 640x400 -framerate 25175000/359200 -i "$scratch/show.rgb"
       -f s16le -ar 48000 -ac 2 -i "$scratch/show.pcm")
ffmpeg_mp4=(ffmpeg -nostdin -y -loglevel error "${input[@]}"
  -vf scale=1600:1200:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p
  -c:v libx264 -profile:v high -preset medium -crf 16 -threads 10 -rc-lookahead 10
  -x264-params sliced-threads=0:lookahead-threads=2
  -color_primaries bt709 -color_trc bt709 -colorspace bt709
  -c:a aac -b:a 256k -movflags +faststart "$scratch/cli.mp4")
ffmpeg_mkv=(ffmpeg -nostdin -y -loglevel error "${input[@]}"
  -vf scale=1600:1200:flags=neighbor,format=bgr0
  -c:v ffv1 -level 3 -g 1 -slices 16 -slicecrc 1 -coder rice -context 0
  -c:a flac "$scratch/cli.mkv")

# Prints "wall_seconds peak_kB" of one run.
timed() {
  /usr/bin/time -f '%e %M' -o "$scratch/time" "$@" >/dev/null 2>/dev/null
  cat "$scratch/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for f in $formats; do
  if [ "$f" = mp4 ]; then cli=("${ffmpeg_mp4[@]}"); else cli=("${ffmpeg_mkv[@]}"); fi
  : >"$scratch/$f.runs"
  echo "$f: run, zedoriay wall s, zedoriay peak MiB, ffmpeg wall s, ffmpeg peak MiB, wall ratio"
  for i in $(seq 1 "$runs"); do
    read -r a_wall a_peak < <(cd "$build" && timed ./zedoriay --record "$scratch/zedoriay.$f")
    read -r b_wall b_peak < <(timed "${cli[@]}")
    ratio="$(awk -v a="$a_wall" -v b="$b_wall" 'BEGIN { printf "%.3f", a / b }')"
    echo "$i $a_wall $((a_peak / 1024)) $b_wall $((b_peak / 1024)) $ratio" | tee -a "$scratch/$f.runs"
  done
  echo "$f median: zedoriay $(cut -d' ' -f2 "$scratch/$f.runs" | median) s, $(cut -d' ' -f3 "$scratch/$f.runs" | median) MB;" \
    "ffmpeg $(cut -d' ' -f4 "$scratch/$f.runs" | median) s, $(cut -d' ' -f5 "$scratch/$f.runs" | median) MB;" \
    "ratio $(cut -d' ' -f6 "$scratch/$f.runs" | median)"
  ls -l "$scratch/zedoriay.$f" "$scratch/cli.$f" | awk '{ print "  " $5 " bytes  " $NF }'
done
