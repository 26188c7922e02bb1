#!/usr/bin/env bash
# Picture quality at equal size: our MPEG video next to ffmpeg's own encoder
# (mpeg2video, or mpeg1video for the MPEG-1 types) run in two passes at the
# size of our elementary video stream, with the same GOP (15 pictures, 2 B
# pictures between anchors), peak rate and buffer. Sources are Y4M files made
# by ffmpeg at the type's frame size and shape, so that neither side resizes:
# the moving test pattern with grain (camera-like) and without it (clean).
# Prints, per type and source, both video sizes and the PSNR of Y, U and V
# against the source (ffmpeg's psnr filter, from the mean squared error over
# all pictures), and ours minus ffmpeg's.
#   bench/compare_sharpness.sh [BUILD_DIR] [FRAMES] [TYPE...]   (types: dvd mpeg2 svcd mpeg1 vcd)
set -euo pipefail
build=${1:-build}
frames=${2:-200}
shift $(($# > 2 ? 2 : $#))
types=("$@")
((${#types[@]})) || types=(dvd)
program=$(realpath "$build/src/cli/tovik-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# type: size, pixel shape for a 4:3 display, peak kbit/s, buffer (16 kbit units), ffmpeg encoder
declare -A size=([dvd]=720x576 [mpeg2]=720x576 [svcd]=480x576 [mpeg1]=352x288 [vcd]=352x288)
declare -A sar=([dvd]=16/15 [mpeg2]=16/15 [svcd]=8/5 [mpeg1]=12/11 [vcd]=12/11)
declare -A peak=([dvd]=9800 [mpeg2]=7000 [svcd]=2376 [mpeg1]=2600 [vcd]=1150)
declare -A buffer=([dvd]=112 [mpeg2]=112 [svcd]=112 [mpeg1]=23 [vcd]=20)
declare -A codec=([dvd]=mpeg2video [mpeg2]=mpeg2video [svcd]=mpeg2video [mpeg1]=mpeg1video [vcd]=mpeg1video)

make_source() {  # make_source FILE SIZE SAR FILTERS
  ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=$2:rate=25" -vf "$4setsar=$3" -frames:v "$frames" \
    -pix_fmt yuv420p -y "$1"
}

# Decoded picture by picture (an elementary stream's own time stamps do not
# line up with the source's), then compared in order.
psnr() {  # psnr VIDEO SOURCE TYPE: prints "Y U V"
  ffmpeg -nostdin -v error -i "$1" -f rawvideo -pix_fmt yuv420p -fps_mode passthrough -y "$work/decoded.yuv"
  ffmpeg -nostdin -f rawvideo -pix_fmt yuv420p -s "${size[$3]}" -r 25 -i "$work/decoded.yuv" -i "$2" \
    -lavfi '[0:v][1:v]psnr=shortest=1' -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\) u:\([0-9.inf]*\) v:\([0-9.inf]*\).*/\1 \2 \3/p' | tail -1
}

# ffmpeg_two_pass SOURCE TYPE BITS OUT: two passes aimed at BITS of video, the
# second pass repeated once with the rate corrected by how far it missed.
ffmpeg_two_pass() {
  local seconds rate maxrate made
  seconds=$(awk -v f="$frames" 'BEGIN { print f / 25 }')
  rate=$(awk -v b="$3" -v s="$seconds" 'BEGIN { printf "%d", b / s }')
  # A constant-rate stream (VCD) may come out a little above its nominal peak.
  maxrate=$(awk -v p="${peak[$2]}" -v r="$rate" 'BEGIN { printf "%d", (r * 1.02 > p * 1000 ? r * 1.02 : p * 1000) }')
  local common=(-nostdin -v error -i "$1" -c:v "${codec[$2]}" -g 15 -bf 2 -sc_threshold 1000000000
    -maxrate "$maxrate" -bufsize "$((buffer[$2] * 16384))" -passlogfile "$work/pass" -an)
  ffmpeg "${common[@]}" -b:v "$rate" -pass 1 -f null -y /dev/null
  ffmpeg "${common[@]}" -b:v "$rate" -pass 2 -f "${codec[$2]}" -y "$4"
  made=$(($(stat -c %s "$4") * 8))
  rate=$(awk -v r="$rate" -v b="$3" -v m="$made" 'BEGIN { printf "%d", r * b / m }')
  ffmpeg "${common[@]}" -b:v "$rate" -pass 2 -f "${codec[$2]}" -y "$4"
}

printf '%-6s %-6s %10s %10s %7s | %6s %6s %6s | %6s %6s %6s | %6s %6s %6s\n' type source "ours B" "ffmpeg B" \
  "size %" "our Y" U V "ff Y" U V dY dU dV
for type in "${types[@]}"; do
  for kind in grainy clean; do
    source="$work/$kind-$type.y4m"
    filters=""
    [[ $kind == grainy ]] && filters="noise=alls=6:allf=t,"
    make_source "$source" "${size[$type]}" "${sar[$type]}" "$filters"
    "$program" "$source" -t "$type" --pal -y -q -o "$work/ours.mpg" >/dev/null
    ffmpeg -nostdin -v error -i "$work/ours.mpg" -map 0:v:0 -c copy -f "${codec[$type]}" -y "$work/ours.es"
    ours=$(stat -c %s "$work/ours.es")
    ffmpeg_two_pass "$source" "$type" $((ours * 8)) "$work/theirs.es"
    theirs=$(stat -c %s "$work/theirs.es")
    read -r oy ou ov < <(psnr "$work/ours.es" "$source" "$type")
    read -r ty tu tv < <(psnr "$work/theirs.es" "$source" "$type")
    awk -v t="$type" -v k="$kind" -v a="$ours" -v b="$theirs" -v oy="$oy" -v ou="$ou" -v ov="$ov" \
      -v ty="$ty" -v tu="$tu" -v tv="$tv" 'BEGIN {
        printf "%-6s %-6s %10d %10d %+7.2f | %6.2f %6.2f %6.2f | %6.2f %6.2f %6.2f | %+6.2f %+6.2f %+6.2f\n",
          t, k, a, b, 100 * (b - a) / a, oy, ou, ov, ty, tu, tv, oy - ty, ou - tu, ov - tv }'
  done
done
