#!/usr/bin/env bash
# A DV tape capture into a DVD: the whole conversion's wall time, ours
# (tovik-convert -t dvd) against ffmpeg's (-threads 1 -target pal-dvd /
# ntsc-dvd with its interlaced tools and the source's bottom field first), in
# paired runs, each side once per pair. The sources are what a DV capture
# writes: DV video in an AVI, bottom field first, 4:3 pixels (16:15 or 8:9),
# 48 kHz 16-bit sound; the picture is ffmpeg's moving test pattern woven from
# 50 (60000/1001) pictures a second, so both fields move.
# Prints each pair's times, their ratio, and the medians.
#   bench/compare_dv_footage.sh [BUILD_DIR] [SECONDS] [RUNS]
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
runs=${3:-5}
program=$(realpath "$build/src/cli/tovik-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/measure_runs.sh"

declare -A size=([pal]=720x576 [ntsc]=720x480)
declare -A fieldRate=([pal]=50 [ntsc]=60000/1001)
declare -A sar=([pal]=16/15 [ntsc]=8/9)

make_source() {  # make_source NAME
  ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=${size[$1]}:rate=${fieldRate[$1]}" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -vf "tinterlace=interleave_bottom,setfield=bff,setsar=${sar[$1]}" -t "$seconds" \
    -c:v dvvideo -pix_fmt "$([[ $1 == pal ]] && echo yuv420p || echo yuv411p)" -c:a pcm_s16le -ac 2 \
    -y "$work/$1.avi"
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

printf '%-5s %4s %8s %8s %7s\n' source pair "ours s" "ffmpeg s" ratio
for name in pal ntsc; do
  make_source "$name"
  ours=() theirs=() ratios=()
  for pair in $(seq "$runs"); do
    read -r o _ _ <<<"$(runs=1 measure "$program" -y -q -t dvd "$work/$name.avi" -o "$work/ours.mpg")"
    read -r t _ _ <<<"$(runs=1 measure ffmpeg -nostdin -v error -threads 1 -i "$work/$name.avi" \
      -target "$name-dvd" -flags +ilme+ildct -top 0 -y "$work/ffmpeg.mpg")"
    r=$(awk -v a="$o" -v b="$t" 'BEGIN { printf "%.3f", a / b }')
    ours+=("$o") theirs+=("$t") ratios+=("$r")
    printf '%-5s %4d %8s %8s %7s\n' "$name" "$pair" "$o" "$t" "$r"
  done
  printf '%-5s %4s %8s %8s %7s\n' "$name" median "$(median "${ours[@]}")" "$(median "${theirs[@]}")" \
    "$(median "${ratios[@]}")"
done
