#!/usr/bin/env bash
# Whole-program speed and memory of MPEG conversion: 400 frames of 720x576
# (a Y4M made by ffmpeg: its moving test pattern with grain, pixels of PAL's
# 16:15 as camera footage has them) to DVD and to VCD, next to ffmpeg's own
# encoders on one thread with -target pal-dvd and pal-vcd on the same file.
# Prints the median wall and processor seconds of each, their ratios and each
# one's peak memory. The machine being shared, compare processor time too.
#   bench/bench_mpeg_convert.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
program=$(realpath "$build/src/cli/tovik-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source="$work/source.y4m"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25 -vf noise=alls=6:allf=t,setsar=16/15 \
  -frames:v 400 -pix_fmt yuv420p "$source"

source "$(dirname "$0")/measure_runs.sh"

printf '%-5s %9s %9s %7s %9s %9s %7s %9s %9s\n' type "ours s" "ffmpeg s" ratio "ours cpu" "ff cpu" "ratio" \
  "ours MB" "ff MB"
for type in dvd vcd; do
  read -r ours oursCpu oursPeak < <(measure "$program" "$source" -t "$type" --pal -y -q -o "$work/ours.mpg")
  read -r theirs theirsCpu theirsPeak < <(measure ffmpeg -nostdin -v error -threads 1 -i "$source" \
    -target "pal-$type" -y "$work/theirs.mpg")
  awk -v t="$type" -v a="$ours" -v b="$theirs" -v ca="$oursCpu" -v cb="$theirsCpu" -v pa="$oursPeak" \
    -v pb="$theirsPeak" 'BEGIN { printf "%-5s %9.2f %9.2f %7.2f %9.2f %9.2f %7.2f %9.1f %9.1f\n",
      t, a, b, a / b, ca, cb, ca / cb, pa / 1024, pb / 1024 }'
done
