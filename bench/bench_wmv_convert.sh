#!/usr/bin/env bash
# Whole-program speed and memory of Windows Media output: 60 s of 720x576 at
# 25 frames/s with stereo sound (MJPEG and PCM in an AVI made by ffmpeg) to
# the highest profile, next to ffmpeg on one thread with the same codecs,
# frame size, key-frame interval and bit rates. Prints the median wall time
# of each, their ratio, the processor time (user + system) of each and its
# ratio (steadier than wall time on a busy machine), and each one's peak memory.
#   bench/bench_wmv_convert.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
program=$(realpath "$build/src/cli/tovik-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source="$work/source.avi"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 \
  -t 60 -c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2 "$source"

source "$(dirname "$0")/measure_runs.sh"

# The highest profile: 640x480, 2840 kbit/s video with a key frame every 4 s,
# 160 kbit/s stereo sound at 44.1 kHz.
read -r ours oursCpu oursPeak < <(measure "$program" "$source" -t wmv --profile 7 --rate 25 -y -q -o "$work/ours.wmv")
read -r theirs theirsCpu theirsPeak < <(measure ffmpeg -nostdin -v error -threads 1 -i "$source" -s 640x480 -r 25 \
  -c:v wmv2 -b:v 2840k -g 100 -c:a wmav2 -b:a 160k -ar 44100 -ac 2 -y "$work/theirs.wmv")
printf '%-8s %9s %9s %6s %9s %9s %6s %9s %9s\n' profile "ours s" "ffmpeg s" ratio "ours cpu" "ffm cpu" ratio \
  "ours MB" "ffm MB"
awk -v a="$ours" -v b="$theirs" -v ca="$oursCpu" -v cb="$theirsCpu" -v pa="$oursPeak" -v pb="$theirsPeak" \
  'BEGIN { printf "%-8s %9.2f %9.2f %6.2f %9.2f %9.2f %6.2f %9.1f %9.1f\n", "7", a, b, a / b, ca, cb, ca / cb, pa / 1024, pb / 1024 }'
