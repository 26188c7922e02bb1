#!/usr/bin/env bash
# Picture quality on real camera footage that nobody here made: the street
# scene vtest.avi that Debian's opencv-doc package ships (768 x 576, fetched
# with apt-get download and unpacked into a temporary folder, never
# committed; FOOTAGE=FILE uses a copy at hand). Its first FRAMES frames,
# taken at 25 frames/s, become a Y4M source at each type's frame size and
# pixel shape, so that neither encoder resizes. Per type it prints our one
# pass and our two passes, ffmpeg's one pass (its -target for vcd, svcd and
# dvd) and ffmpeg's two passes at the size of our two-pass video with the
# same GOP (15, 2 B pictures), peak and buffer and its best macroblock
# decisions (VCD: both constant-rate at 1150 kbit/s); PSNR of Y, U and V
# and SSIM, frame i against frame i; and the seconds each of ours took.
#   bench/compare_real_footage.sh [BUILD_DIR] [FRAMES] [TYPE...]   (types: vcd mpeg1 svcd mpeg2 dvd)
set -euo pipefail
build=${1:-build}
frames=${2:-400}
shift $(($# > 2 ? 2 : $#))
types=("$@")
((${#types[@]})) || types=(vcd mpeg1 svcd mpeg2 dvd)
program=$(realpath "$build/src/cli/tovik-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/street_footage.sh"

# type: size, pixel shape for a 4:3 display, rate and peak kbit/s, buffer (16 kbit units), ffmpeg encoder, -target
declare -A size=([dvd]=720x576 [mpeg2]=720x576 [svcd]=480x576 [mpeg1]=352x288 [vcd]=352x288)
declare -A sar=([dvd]=16/15 [mpeg2]=16/15 [svcd]=8/5 [mpeg1]=12/11 [vcd]=12/11)
declare -A rate=([dvd]=9800 [mpeg2]=6000 [svcd]=2300 [mpeg1]=1800 [vcd]=1150)
declare -A peak=([dvd]=9800 [mpeg2]=7000 [svcd]=2376 [mpeg1]=2600 [vcd]=1150)
declare -A buffer=([dvd]=112 [mpeg2]=112 [svcd]=112 [mpeg1]=23 [vcd]=20)
declare -A codec=([dvd]=mpeg2video [mpeg2]=mpeg2video [svcd]=mpeg2video [mpeg1]=mpeg1video [vcd]=mpeg1video)
declare -A target=([dvd]=pal-dvd [svcd]=pal-svcd [vcd]=pal-vcd)
best=(-mbd rd -trellis 2 -cmp 2 -subcmp 2 -qmin 1)

# quality FILE SOURCE TYPE: prints "BYTES Y U V SSIM" of the file's video
quality() {
  ffmpeg -nostdin -v error -i "$1" -map 0:v:0 -c copy -f "${codec[$3]}" -y "$work/video.es"
  ffmpeg -nostdin -v error -i "$work/video.es" -f rawvideo -pix_fmt yuv420p -fps_mode passthrough -y "$work/decoded.yuv"
  local out
  out=$(ffmpeg -nostdin -f rawvideo -pix_fmt yuv420p -s "${size[$3]}" -r 25 -i "$work/decoded.yuv" -i "$2" \
    -lavfi '[0:v]split[a][b];[1:v]split[c][d];[a][c]psnr=shortest=1;[b][d]ssim=shortest=1' -f null - 2>&1)
  echo "$(stat -c %s "$work/video.es")" \
    "$(sed -n 's/.*PSNR y:\([0-9.inf]*\) u:\([0-9.inf]*\) v:\([0-9.inf]*\).*/\1 \2 \3/p' <<<"$out" | tail -1)" \
    "$(sed -n 's/.*SSIM .*All:\([0-9.]*\).*/\1/p' <<<"$out" | tail -1)"
}

# ffmpeg_two_pass SOURCE TYPE BITS OUT: two passes aimed at BITS of video; a
# variable-rate second pass is repeated once with the rate corrected by how far it missed.
ffmpeg_two_pass() {
  local seconds bps made limits
  seconds=$(awk -v f="$frames" 'BEGIN { print f / 25 }')
  bps=$(awk -v b="$3" -v s="$seconds" 'BEGIN { printf "%d", b / s }')
  limits=(-maxrate "${peak[$2]}k" -bufsize "$((buffer[$2] * 16384))")
  [[ $2 == vcd ]] && bps=1150000 && limits+=(-minrate 1150k)
  local common=(-nostdin -v error -i "$1" -c:v "${codec[$2]}" -g 15 -bf 2 -sc_threshold 1000000000 "${limits[@]}"
    "${best[@]}" -passlogfile "$work/pass" -an)
  ffmpeg "${common[@]}" -b:v "$bps" -pass 1 -f null -y /dev/null
  ffmpeg "${common[@]}" -b:v "$bps" -pass 2 -f "${codec[$2]}" -y "$4"
  [[ $2 == vcd ]] && return
  made=$(($(stat -c %s "$4") * 8))
  bps=$(awk -v r="$bps" -v b="$3" -v m="$made" -v p="${peak[$2]}" 'BEGIN { r = r * b / m; printf "%d", (r > p * 1000 ? p * 1000 : r) }')
  ffmpeg "${common[@]}" -b:v "$bps" -pass 2 -f "${codec[$2]}" -y "$4"
}

ffmpeg_one_pass() {  # ffmpeg_one_pass SOURCE TYPE OUT
  if [[ -n ${target[$2]:-} ]]; then
    ffmpeg -nostdin -v error -i "$1" -target "${target[$2]}" -an -y "$3"
  else
    ffmpeg -nostdin -v error -i "$1" -c:v "${codec[$2]}" -g 15 -bf 2 -b:v "${rate[$2]}k" -maxrate "${peak[$2]}k" \
      -bufsize "$((buffer[$2] * 16384))" -an -f "${codec[$2]}" -y "$3"
  fi
}

ours() {  # ours SOURCE TYPE PASSES OUT [OPTION...]: prints the seconds it took
  local start end
  start=$(date +%s.%N)
  "$program" "$1" -t "$2" --pal -y -q --passes "$3" -o "$4" "${@:5}" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

row() {  # row TYPE WHAT "BYTES Y U V SSIM" SECONDS
  read -r bytes y u v ssim <<<"$3"
  printf '%-6s %-20s %10d | %6.2f %6.2f %6.2f | %7.4f | %6s\n' "$1" "$2" "$bytes" "$y" "$u" "$v" "$ssim" "$4"
}

printf '%-6s %-20s %10s | %6s %6s %6s | %7s | %6s\n' type coding "video B" Y U V SSIM seconds
for type in "${types[@]}"; do
  source="$work/street-$type.y4m"
  ffmpeg -nostdin -v error -i "$footage" -vf "setpts=N/25/TB,scale=${size[$type]}:flags=lanczos,setsar=${sar[$type]}" \
    -r 25 -frames:v "$frames" -pix_fmt yuv420p -y "$source"
  one=$(ours "$source" "$type" 1 "$work/ours1.mpg")
  row "$type" "ours, one pass" "$(quality "$work/ours1.mpg" "$source" "$type")" "$one"
  two=$(ours "$source" "$type" 2 "$work/ours2.mpg")
  q2=$(quality "$work/ours2.mpg" "$source" "$type")
  row "$type" "ours, two passes" "$q2" "$two ($(awk -v a="$two" -v b="$one" 'BEGIN { printf "%.2fx", a / b }'))"
  ffmpeg_one_pass "$source" "$type" "$work/theirs1.mpg"
  row "$type" "ffmpeg, one pass" "$(quality "$work/theirs1.mpg" "$source" "$type")" ""
  ours2=$(cut -d' ' -f1 <<<"$q2")
  ffmpeg_two_pass "$source" "$type" $((ours2 * 8)) "$work/theirs2.es"
  theirs2=$(stat -c %s "$work/theirs2.es")
  row "$type" "ffmpeg, two passes" "$(quality "$work/theirs2.es" "$source" "$type")" ""
  # Where ffmpeg's rules kept it from our size, ours again at its size.
  if awk -v a="$ours2" -v b="$theirs2" 'BEGIN { exit !((a - b) / a > 0.03 || (b - a) / a > 0.03) }'; then
    kbps=$(awk -v r="${rate[$type]}" -v a="$ours2" -v b="$theirs2" 'BEGIN { printf "%d", r * b / a }')
    ours "$source" "$type" 2 "$work/ours3.mpg" --video-bitrate "$kbps" >/dev/null
    row "$type" "ours, 2p at its size" "$(quality "$work/ours3.mpg" "$source" "$type")" ""
  fi
done
