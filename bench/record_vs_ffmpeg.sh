#!/usr/bin/env bash
# Times `zedoriay --record` against FFmpeg's command line encoding the same
# frames and sound with the same settings, in turns (A B A B ...), and
# prints each run's wall time and peak memory, the ratio of each pair and
# the medians; for .mp4 also the quality of both files (luma PSNR against
# the source frames, bit rate) and where the recorder's peak goes.
#
#   bench/record_vs_ffmpeg.sh [mp4|mkv|both] [RUNS]     (default: both 3)
#
#   BASELINE=DIR   also times DIR/zedoriay (an earlier build: its program
#                  and its zedoriay-ffmpeg.so side by side) in each turn,
#                  and prints the ratio of this build to it
#
# The frames come from the program itself (--dump-frames: every retrace as
# a 640 x 400 rgb24 picture, graphics pixels doubled, and the sound as
# s16le), written once to a scratch directory; the command line scales
# them to 1600 x 1200 with point sampling as the recorder does. Needs a
# built tree (scripts/build.sh), ffmpeg and GNU time; the scratch files
# take about 7 GB ($SCRATCH, default a new directory under $TMPDIR).
#
# Quality: both files are decoded at the constant rate of the retraces
# (the recorder's .mp4 holds a repeated picture as one picture shown
# longer; the command line codes every retrace) and compared with their
# source frames converted as the command line converts them, from the end
# of the start-up screen on (it shows the command line, so it differs
# between any two runs): the command line's source is the dumped frames,
# the recorder's its own lossless .mkv of the show (its text screens are
# filtered, see docs/recording.md, the dumped ones are not).
#
# Where the peak goes: x264's share is measured on the command line (the
# same library with the same settings) over the first 1,500 frames, once
# with one frame thread fewer and once with a shorter look-ahead; what
# each frame thread and each look-ahead picture costs, times their
# number, is printed against the recorder's peak, and the rest (x264's
# references and state, the recorder's two pictures, the muxer's index)
# is the difference. The program's own part is a headless run's peak (the
# show and its sound without the encoders and FFmpeg's libraries).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
formats="${1:-both}"
runs="${2:-3}"
baseline="${BASELINE:-}"
[ "$formats" = both ] && formats="mp4 mkv"
scratch="${SCRATCH:-$(mktemp -d)}"
mkdir -p "$scratch"

if [ ! -s "$scratch/show.rgb" ]; then
  (cd "$build" && ./zedoriay --dump-frames "$scratch/show")
fi
rate=25175000/359200

# The settings of src/platform/media/media_formats.cpp, spelled for the
# command line. Frame threads: 1.5 per core the process may use, at most 5.
cores="$(nproc)"
threads=$(( cores * 3 / 2 )); [ "$threads" -gt 5 ] && threads=5; [ "$threads" -lt 1 ] && threads=1
lookahead=10
input=(-f rawvideo -pix_fmt rgb24 -s 640x400 -framerate "$rate" -i "$scratch/show.rgb"
       -f s16le -ar 48000 -ac 2 -i "$scratch/show.pcm")
x264_cli() {  # THREADS LOOKAHEAD
  echo -c:v libx264 -profile:v high -preset medium -crf 15 -threads "$1" -rc-lookahead "$2" \
    -x264-params sliced-threads=0:lookahead-threads=2:weightp=1:subme=0:me=umh:ref=5:partitions=all
}
to_yuv=scale=1600:1200:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p
# shellcheck disable=SC2207
ffmpeg_mp4=(ffmpeg -nostdin -y -loglevel error "${input[@]}" -vf "$to_yuv" $(x264_cli "$threads" "$lookahead")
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
column_median() { cut -d' ' -f"$2" "$1" | median; }

# Luma PSNR of a file against its source frames, past the start-up screen:
# FILE SOURCE_OPTIONS... (the source's input options and name).
startup_end="$(cd "$build" && ./zedoriay --headless --no-sound --trace /dev/stdout --quit-at 400 2>/dev/null |
  sed -n 's/.*"t":\([0-9]*\),.*"ev":"scene","n":1,.*/\1/p')"
psnr() {
  local file="$1"
  shift
  ffmpeg -nostdin -v info -i "$file" "$@" \
    -lavfi "[0:v]fps=$rate,trim=start_frame=$startup_end,setpts=PTS-STARTPTS[a];[1:v]fps=$rate,$to_yuv,trim=start_frame=$startup_end,setpts=PTS-STARTPTS[b];[a][b]psnr" \
    -f null - 2>&1 | sed -n 's/.*PSNR y:\([0-9.]*\).*/\1/p'
}
video_kbps() {
  ffprobe -v error -select_streams v -show_entries stream=bit_rate -of csv=p=0 "$1" | awk '{ printf "%.0f", $1 / 1000 }'
}
coded_pictures() { ffprobe -v error -select_streams v -show_entries stream=nb_frames -of csv=p=0 "$1"; }

for f in $formats; do
  if [ "$f" = mp4 ]; then cli=("${ffmpeg_mp4[@]}"); else cli=("${ffmpeg_mkv[@]}"); fi
  : >"$scratch/$f.runs"
  echo "$f: run, zedoriay wall s, zedoriay peak MiB, ffmpeg wall s, ffmpeg peak MiB, wall ratio" \
    "${baseline:+, baseline wall s, baseline peak MiB, zedoriay / baseline wall}"
  for i in $(seq 1 "$runs"); do
    read -r a_wall a_peak < <(cd "$build" && timed ./zedoriay --record "$scratch/zedoriay.$f")
    read -r b_wall b_peak < <(timed "${cli[@]}")
    line="$i $a_wall $((a_peak / 1024)) $b_wall $((b_peak / 1024)) $(awk -v a="$a_wall" -v b="$b_wall" 'BEGIN { printf "%.3f", a / b }')"
    if [ -n "$baseline" ]; then
      read -r c_wall c_peak < <(cd "$baseline" && timed ./zedoriay --record "$scratch/baseline.$f")
      line="$line $c_wall $((c_peak / 1024)) $(awk -v a="$a_wall" -v c="$c_wall" 'BEGIN { printf "%.3f", a / c }')"
    fi
    echo "$line" | tee -a "$scratch/$f.runs"
  done
  summary="$f median: zedoriay $(column_median "$scratch/$f.runs" 2) s, $(column_median "$scratch/$f.runs" 3) MiB;"
  summary="$summary ffmpeg $(column_median "$scratch/$f.runs" 4) s, $(column_median "$scratch/$f.runs" 5) MiB;"
  summary="$summary ratio $(column_median "$scratch/$f.runs" 6)"
  if [ -n "$baseline" ]; then
    summary="$summary; baseline $(column_median "$scratch/$f.runs" 7) s, $(column_median "$scratch/$f.runs" 8) MiB, ratio $(column_median "$scratch/$f.runs" 9)"
  fi
  echo "$summary"
  ls -l "$scratch/zedoriay.$f" "$scratch/cli.$f" ${baseline:+"$scratch/baseline.$f"} | awk '{ print "  " $5 " bytes  " $NF }'
  [ "$f" = mp4 ] || continue

  # The recorder's source frames are its own lossless recording (its text
  # screens are filtered, see docs/recording.md); the command line's are
  # the dumped frames.
  [ -s "$scratch/reference.mkv" ] || (cd "$build" && ./zedoriay --record "$scratch/reference.mkv")
  echo "mp4 quality past the start-up screen (retrace $startup_end on): luma PSNR dB, video kb/s, coded pictures"
  for name in zedoriay cli ${baseline:+baseline}; do
    if [ "$name" = cli ]; then
      source=(-f rawvideo -pix_fmt rgb24 -s 640x400 -framerate "$rate" -i "$scratch/show.rgb")
    else
      source=(-i "$scratch/reference.mkv")
    fi
    echo "  $name: $(psnr "$scratch/$name.mp4" "${source[@]}") dB, $(video_kbps "$scratch/$name.mp4") kb/s," \
      "$(coded_pictures "$scratch/$name.mp4") pictures"
  done

  # x264's memory per frame thread and per look-ahead picture, from the
  # command line over the first 1,500 frames.
  short() {  # THREADS LOOKAHEAD -> peak kB
    # shellcheck disable=SC2046
    timed ffmpeg -nostdin -y -loglevel error -f rawvideo -pix_fmt rgb24 -s 640x400 -framerate "$rate" \
      -i "$scratch/show.rgb" -frames:v 1500 -vf "$to_yuv" $(x264_cli "$1" "$2") -an "$scratch/short.mp4" | cut -d' ' -f2
  }
  full="$(short "$threads" "$lookahead")"
  per_thread=$(( (full - $(short $((threads - 1)) "$lookahead")) / 1024 ))
  per_lookahead=$(( (full - $(short "$threads" $((lookahead - 5)))) / 5 / 1024 ))
  ours="$(column_median "$scratch/$f.runs" 3)"
  program=$(( $(cd "$build" && timed ./zedoriay --headless | cut -d' ' -f2) / 1024 ))
  echo "mp4 peak: zedoriay ${ours} MiB beside the command line's $(column_median "$scratch/$f.runs" 5) MiB, of which:"
  echo "  x264's $threads frame threads, $per_thread MiB each (a picture being coded, its reconstruction, work buffers): $((threads * per_thread)) MiB"
  echo "  x264's look-ahead, $lookahead pictures with their quarter-size planes, $per_lookahead MiB each: $((lookahead * per_lookahead)) MiB"
  echo "  the program itself (a headless run's peak): $program MiB"
  echo "  the rest: $(awk -v o="$ours" -v t=$((threads * per_thread + lookahead * per_lookahead + program)) 'BEGIN { printf "%.0f", o - t }') MiB" \
    "(FFmpeg's and x264's libraries, about 30 MiB of their pages; x264's references and B-frames, its rate control" \
    "and state; the recorder's two yuv420p pictures, 5.5 MiB; the muxer's index, under 1 MiB);" \
    "frames queued for the encoder: none (the picture held and the one drawn)"
done
