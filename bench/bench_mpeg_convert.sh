#!/usr/bin/env bash
# Whole-program speed and memory of MPEG conversion: 400 frames of 720x576
# (a Y4M made by ffmpeg) to DVD and to VCD, next to ffmpeg's own encoders on
# one thread with -target pal-dvd and pal-vcd on the same file. Prints the
# median wall time of each, their ratio and each one's peak memory.
#   bench/bench_mpeg_convert.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
program=$(realpath "$build/src/cli/tovik-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source="$work/source.y4m"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 400 -pix_fmt yuv420p "$source"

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

printf '%-5s %12s %12s %7s %14s %14s\n' type "ours s" "ffmpeg s" ratio "ours peak MB" "ffmpeg peak MB"
for type in dvd vcd; do
  read -r ours oursPeak < <(measure "$program" "$source" -t "$type" --pal -y -q -o "$work/ours.mpg")
  read -r theirs theirsPeak < <(measure ffmpeg -nostdin -v error -threads 1 -i "$source" -target "pal-$type" -y "$work/theirs.mpg")
  awk -v t="$type" -v a="$ours" -v b="$theirs" -v pa="$oursPeak" -v pb="$theirsPeak" \
    'BEGIN { printf "%-5s %12.2f %12.2f %7.2f %14.1f %14.1f\n", t, a, b, a / b, pa / 1024, pb / 1024 }'
done
