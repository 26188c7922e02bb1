#!/usr/bin/env bash
# Whole-program speed and memory of AVI output: 400 frames of 720x576 at 25
# frames/s with stereo sound (raw pictures and PCM in Matroska, made by ffmpeg)
# to an Xvid-compatible MPEG-4 + MP3 AVI, next to ffmpeg on one thread making
# the same codecs at the same rates (1800 kbit/s video, a key frame every 15,
# no B-frames; 192 kbit/s MP3) from the same file. Prints the median wall and
# processor (user + system) times of each, their ratios and each one's peak
# memory. On a busy machine the processor times are the steadier figures.
#   bench/bench_avi_convert.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
program=$(realpath "$build/src/cli/tovik-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source="$work/source.mkv"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 \
  -frames:v 400 -ac 2 -c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le -shortest "$source"

# The encoder ours uses for xvid: libxvid when this ffmpeg has it, else mpeg4.
video_encoder=mpeg4
ffmpeg -hide_banner -encoders 2>/dev/null | grep -q ' libxvid ' && video_encoder=libxvid

source "$(dirname "$0")/measure_runs.sh"

read -r ours oursCpu oursPeak < <(measure "$program" "$source" -t avi --pal --codec xvid --video-bitrate 1800 --keyint 15 \
  --audio mp3 --mp3-bitrate 192 --volume none -y -q -o "$work/ours.avi")
read -r theirs theirsCpu theirsPeak < <(measure ffmpeg -nostdin -v error -threads 1 -i "$source" -s 720x576 \
  -c:v "$video_encoder" -vtag XVID -b:v 1800k -g 15 -bf 0 -c:a libmp3lame -b:a 192k -ar 44100 -y "$work/theirs.avi")
printf '%-9s %7s %9s %6s %9s %11s %6s %8s %10s\n' output "ours s" "ffmpeg s" ratio "ours cpu" "ffmpeg cpu" ratio \
  "ours MB" "ffmpeg MB"
awk -v a="$ours" -v b="$theirs" -v ca="$oursCpu" -v cb="$theirsCpu" -v pa="$oursPeak" -v pb="$theirsPeak" \
  'BEGIN { printf "%-9s %7.2f %9.2f %6.2f %9.2f %11.2f %6.2f %8.1f %10.1f\n", "xvid+mp3", a, b, a / b, ca, cb,
           ca / cb, pa / 1024, pb / 1024 }'
