#!/usr/bin/env bash
# Whole-program speed and memory of Windows Media output: 60 s of 720x576 at
# 25 frames/s with stereo sound (MJPEG and PCM in an AVI made by ffmpeg) to
# the highest profile, next to ffmpeg on one thread with the same codecs,
# frame size, key-frame interval and bit rates. Prints the median wall time
# of each, their ratio and each one's peak memory.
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

# Median wall seconds and the largest peak memory (KiB) over the runs.
measure() {
  local times=() peak=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r wall memory <"$work/time"
    times+=("$wall")
    ((memory > peak)) && peak=$memory
  done
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")" "$peak"
}

# The highest profile: 640x480, 2840 kbit/s video with a key frame every 4 s,
# 160 kbit/s stereo sound at 44.1 kHz.
read -r ours oursPeak < <(measure "$program" "$source" -t wmv --profile 7 --rate 25 -y -q -o "$work/ours.wmv")
read -r theirs theirsPeak < <(measure ffmpeg -nostdin -v error -threads 1 -i "$source" -s 640x480 -r 25 \
  -c:v wmv2 -b:v 2840k -g 100 -c:a wmav2 -b:a 160k -ar 44100 -ac 2 -y "$work/theirs.wmv")
printf '%-8s %12s %12s %7s %14s %14s\n' profile "ours s" "ffmpeg s" ratio "ours peak MB" "ffmpeg peak MB"
awk -v a="$ours" -v b="$theirs" -v pa="$oursPeak" -v pb="$theirsPeak" \
  'BEGIN { printf "%-8s %12.2f %12.2f %7.2f %14.1f %14.1f\n", "7", a, b, a / b, pa / 1024, pb / 1024 }'
