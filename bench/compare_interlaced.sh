#!/usr/bin/env bash
# Interlaced pictures at equal size: our DVD video next to ffmpeg's mpeg2video
# with its interlaced tools (-flags +ilme+ildct, the source's field order), run
# in two passes at the size of our elementary video stream with the same GOP
# (15 pictures, 2 B pictures between anchors), peak rate and buffer. Sources
# are DV-like interlaced Y4M files at the output's size and 4:3 shape, bottom
# field first: PAL 720x576 and NTSC 720x480, ffmpeg's moving test pattern
# panned 6 pels a field, with a little grain, woven from 50 (60000/1001)
# pictures a second. Prints both video sizes and the mean PSNR of Y, U and V against the
# source, frame i against frame i (both re-stamped, so that the psnr filter
# pairs them by their order), and ours minus ffmpeg's. Then the whole
# conversion's wall time, ours (tovik-convert -t dvd) and ffmpeg's
# (-threads 1 -target pal-dvd / ntsc-dvd +ilme+ildct), in paired runs.
#   bench/compare_interlaced.sh [BUILD_DIR] [FRAMES] [RUNS]
set -euo pipefail
build=${1:-build}
frames=${2:-100}
runs=${3:-5}
program=$(realpath "$build/src/cli/tovik-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/measure_runs.sh"

declare -A size=([pal]=720x576 [ntsc]=720x480)
declare -A rate=([pal]=25 [ntsc]=30000/1001)
declare -A fieldRate=([pal]=50 [ntsc]=60000/1001)
declare -A sar=([pal]=16/15 [ntsc]=8/9)

make_source() {  # make_source NAME
  local h=${size[$1]#*x}
  ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1440x$h:rate=${fieldRate[$1]}" \
    -vf "crop=720:$h:x='mod(n*6\,720)':y=0,noise=alls=2:allf=t,tinterlace=interleave_bottom,setfield=bff,\
setsar=${sar[$1]}" \
    -frames:v "$frames" -pix_fmt yuv420p -y "$work/$1.y4m"
}

psnr() {  # psnr VIDEO SOURCE: prints "Y U V"
  ffmpeg -nostdin -i "$1" -i "$2" \
    -lavfi '[0:v]setpts=N/(25*TB)[a];[1:v]setpts=N/(25*TB)[b];[a][b]psnr=shortest=1' -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\) u:\([0-9.inf]*\) v:\([0-9.inf]*\).*/\1 \2 \3/p' | tail -1
}

# ffmpeg_two_pass SOURCE NAME BITS OUT: two passes aimed at BITS of video, the
# second repeated once with the rate corrected by how far it missed.
ffmpeg_two_pass() {
  local seconds bitrate made
  seconds=$(awk -v f="$frames" -v r="${rate[$2]}" 'BEGIN { split(r, q, "/"); print f / (q[1] / (q[2] ? q[2] : 1)) }')
  bitrate=$(awk -v b="$3" -v s="$seconds" 'BEGIN { printf "%d", b / s }')
  local common=(-nostdin -v error -i "$1" -c:v mpeg2video -flags +ilme+ildct -top 0 -g 15 -bf 2
    -sc_threshold 1000000000 -maxrate 9800k -bufsize 1835008 -passlogfile "$work/pass" -an)
  ffmpeg "${common[@]}" -b:v "$bitrate" -pass 1 -f null -y /dev/null
  ffmpeg "${common[@]}" -b:v "$bitrate" -pass 2 -f mpeg2video -y "$4"
  made=$(($(stat -c %s "$4") * 8))
  bitrate=$(awk -v r="$bitrate" -v b="$3" -v m="$made" 'BEGIN { printf "%d", r * b / m }')
  ffmpeg "${common[@]}" -b:v "$bitrate" -pass 2 -f mpeg2video -y "$4"
}

printf '%-5s %10s %10s | %6s %6s %6s | %6s %6s %6s | %6s %6s %6s\n' source "ours B" "ffmpeg B" \
  "Y" "U" "V" "ff Y" "ff U" "ff V" "dY" "dU" "dV"
for name in pal ntsc; do
  make_source "$name"
  "$program" -y -q -t dvd --field-order bff "$work/$name.y4m" -o "$work/ours.mpg" >/dev/null
  ffmpeg -nostdin -v error -i "$work/ours.mpg" -map 0:v -c copy -f mpeg2video -y "$work/ours.m2v"
  ours=$(stat -c %s "$work/ours.m2v")
  ffmpeg_two_pass "$work/$name.y4m" "$name" $((ours * 8)) "$work/ffmpeg.m2v"
  theirs=$(stat -c %s "$work/ffmpeg.m2v")
  read -r y u v <<<"$(psnr "$work/ours.m2v" "$work/$name.y4m")"
  read -r fy fu fv <<<"$(psnr "$work/ffmpeg.m2v" "$work/$name.y4m")"
  printf '%-5s %10d %10d | %6.2f %6.2f %6.2f | %6.2f %6.2f %6.2f | %+6.2f %+6.2f %+6.2f\n' "$name" "$ours" "$theirs" \
    "$y" "$u" "$v" "$fy" "$fu" "$fv" "$(awk -v a="$y" -v b="$fy" 'BEGIN { print a - b }')" \
    "$(awk -v a="$u" -v b="$fu" 'BEGIN { print a - b }')" "$(awk -v a="$v" -v b="$fv" 'BEGIN { print a - b }')"
done

# Speed: the PAL source into a DVD file, each side runs once per pair.
printf '\n%-8s %8s %8s %10s\n' "DV->DVD" "wall s" "cpu s" "peak KiB"
ours=() theirs=()
for _ in $(seq "$runs"); do
  read -r w _ _ <<<"$(runs=1 measure "$program" -y -q -t dvd --field-order bff "$work/pal.y4m" -o "$work/ours.mpg")"
  ours+=("$w")
  read -r w _ _ <<<"$(runs=1 measure ffmpeg -nostdin -v error -threads 1 -i "$work/pal.y4m" -target pal-dvd \
    -flags +ilme+ildct -top 0 -y "$work/ffmpeg.mpg")"
  theirs+=("$w")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
printf '%-8s %8s\n%-8s %8s\n' ours "$(median "${ours[@]}")" ffmpeg "$(median "${theirs[@]}")"
