#!/usr/bin/env bash
# Our AVI Xvid and H.264 against ffmpeg's own libxvid and libx264 at equal
# size, on real footage: the street scene vtest.avi of Debian's opencv-doc
# package (fetched with apt-get download into a temporary folder, never
# committed; FOOTAGE=FILE uses a copy at hand), its first FRAMES frames taken
# at 25 frames/s and scaled to 352x288, the AVI type's size, so that neither
# side resizes. Per compressor and rate it prints the kbit/s and luma PSNR of
# our one pass and two passes and of ffmpeg's, which is given our file's
# measured rate (GOP 15, no B frames, one thread, as ours).
#   bench/compare_avi_codecs.sh [BUILD_DIR] [FRAMES] [KBITS...]
set -euo pipefail
build=${1:-build}
frames=${2:-750}
shift $(($# > 2 ? 2 : $#))
rates=("$@")
((${#rates[@]})) || rates=(400 1500)
program=$(realpath "$build/src/cli/tovik-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/street_footage.sh"
source="$work/source.y4m"
ffmpeg -nostdin -v error -r 25 -i "$footage" -frames:v "$frames" -vf scale=352:288 -pix_fmt yuv420p -an -y "$source"
seconds=$(awk -v f="$frames" 'BEGIN { print f / 25 }')

# measure FILE: "KBITS PSNR_Y" of the file's video against the source
measure() {
  local bytes psnr
  bytes=$(ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 "$1" | awk '{ s += $1 } END { print s }')
  psnr=$(ffmpeg -nostdin -i "$1" -i "$source" -lavfi '[0:v][1:v]psnr=shortest=1' -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1)
  awk -v b="$bytes" -v s="$seconds" -v p="$psnr" 'BEGIN { printf "%7.1f %6.2f", b * 8 / s / 1000, p }'
}

declare -A library=([xvid]=libxvid [h264]=libx264)
printf '%-5s %5s  %-15s %-15s %-15s %-15s\n' codec kbit "ours 1 pass" "ffmpeg 1 pass" "ours 2 passes" "ffmpeg 2 passes"
for codec in xvid h264; do
  for rate in "${rates[@]}"; do
    line=$(printf '%-5s %5s ' "$codec" "$rate")
    for passes in 1 2; do
      args=(); ((passes == 2)) && args=(--two-pass)
      "$program" -q -y -t avi --codec "$codec" --video-bitrate "$rate" "${args[@]}" --audio none "$source" -o "$work/ours.avi"
      ours=$(measure "$work/ours.avi")
      made=$(awk '{ printf "%d", $1 * 1000 }' <<<"$ours")
      common=(-nostdin -v error -i "$source" -c:v "${library[$codec]}" -b:v "$made" -g 15 -bf 0 -threads 1 -an)
      # libxvid stops at quantiser 2, short of a high rate on this footage
      [[ $codec == xvid ]] && common+=(-qmin 1)
      if ((passes == 1)); then
        ffmpeg "${common[@]}" -y "$work/theirs.avi"
      else
        (cd "$work" && ffmpeg "${common[@]}" -pass 1 -f avi -y /dev/null && ffmpeg "${common[@]}" -pass 2 -y theirs.avi)
      fi
      line+=$(printf ' %-15s %-15s' "$ours" "$(measure "$work/theirs.avi")")
    done
    echo "$line"
  done
done
