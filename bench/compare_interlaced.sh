#!/usr/bin/env bash
# Interlaced pictures at equal size: our DVD video next to ffmpeg's mpeg2video
# with its interlaced tools (-flags +ilme+ildct, the source's field order), run
# in two passes at the size of our elementary video stream with the same GOP
# (15 pictures, 2 B pictures between anchors), peak rate and buffer. Sources
# are DV-like interlaced Y4M files at the output's size and 4:3 shape, bottom
# field first: PAL 720x576 and NTSC 720x480, ffmpeg's moving test pattern
# panned 6 pels a field, with a little grain, woven from 50 (60000/1001)
# pictures a second; and a 1080i50 one (top field first, panned 16 pels a
# field) that our conversion resizes field by field to 720x576 16:9, ffmpeg
# getting the same pictures from bench_field_resize. Prints both video sizes
# and the mean PSNR of Y, U and V against the pictures coded, frame i against
# frame i (both re-stamped, so that the psnr filter pairs them by their
# order), and ours minus ffmpeg's. Then the whole conversion's wall and
# processor time of the PAL source as a DV AVI (the decoder's planes, as a
# camcorder's file comes), ours (tovik-convert -t dvd) and ffmpeg's
# (-threads 1 -target pal-dvd +ilme+ildct -top 0), in paired runs, medians.
#   bench/compare_interlaced.sh [BUILD_DIR] [FRAMES] [RUNS]
set -euo pipefail
build=${1:-build}
frames=${2:-100}
runs=${3:-5}
program=$(realpath "$build/src/cli/tovik-convert")
fieldResize=$(realpath "$build/bench/bench_field_resize")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/measure_runs.sh"

declare -A size=([pal]=720x576 [ntsc]=720x480 [1080i]=1920x1080)
declare -A rate=([pal]=25 [ntsc]=30000/1001 [1080i]=25)
declare -A fieldRate=([pal]=50 [ntsc]=60000/1001 [1080i]=50)
declare -A sar=([pal]=16/15 [ntsc]=8/9 [1080i]=1)
declare -A pan=([pal]=6 [ntsc]=6 [1080i]=16)
declare -A order=([pal]=bff [ntsc]=bff [1080i]=tff)

# make_source NAME: $work/NAME.y4m, what our conversion reads, and
# $work/NAME.coded.y4m, the pictures it codes (ffmpeg's input and the PSNR's
# reference).
make_source() {
  local w=${size[$1]%x*} h=${size[$1]#*x} weave=interleave_bottom
  [[ ${order[$1]} == tff ]] && weave=interleave_top
  ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=$((2 * w))x$h:rate=${fieldRate[$1]}" \
    -vf "crop=$w:$h:x='mod(n*${pan[$1]}\,$w)':y=0,noise=alls=2:allf=t,tinterlace=$weave,setfield=${order[$1]},\
setsar=${sar[$1]}" \
    -frames:v "$frames" -pix_fmt yuv420p -y "$work/$1.y4m"
  if [[ $1 == 1080i ]]; then
    "$fieldResize" 720 576 64:45 <"$work/$1.y4m" >"$work/$1.coded.y4m"
  else
    ln -sf "$work/$1.y4m" "$work/$1.coded.y4m"
  fi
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
  local top=0
  [[ ${order[$2]} == tff ]] && top=1
  local common=(-nostdin -v error -i "$1" -c:v mpeg2video -flags +ilme+ildct -top "$top" -g 15 -bf 2
    -sc_threshold 1000000000 -maxrate 9800k -bufsize 1835008 -passlogfile "$work/pass" -an)
  ffmpeg "${common[@]}" -b:v "$bitrate" -pass 1 -f null -y /dev/null
  ffmpeg "${common[@]}" -b:v "$bitrate" -pass 2 -f mpeg2video -y "$4"
  made=$(($(stat -c %s "$4") * 8))
  bitrate=$(awk -v r="$bitrate" -v b="$3" -v m="$made" 'BEGIN { printf "%d", r * b / m }')
  ffmpeg "${common[@]}" -b:v "$bitrate" -pass 2 -f mpeg2video -y "$4"
}

printf '%-5s %10s %10s | %6s %6s %6s | %6s %6s %6s | %6s %6s %6s\n' source "ours B" "ffmpeg B" \
  "Y" "U" "V" "ff Y" "ff U" "ff V" "dY" "dU" "dV"
for name in pal ntsc 1080i; do
  make_source "$name"
  "$program" -y -q -t dvd --field-order "${order[$name]}" "$work/$name.y4m" -o "$work/ours.mpg" >/dev/null
  ffmpeg -nostdin -v error -i "$work/ours.mpg" -map 0:v -c copy -f mpeg2video -y "$work/ours.m2v"
  ours=$(stat -c %s "$work/ours.m2v")
  ffmpeg_two_pass "$work/$name.coded.y4m" "$name" $((ours * 8)) "$work/ffmpeg.m2v"
  theirs=$(stat -c %s "$work/ffmpeg.m2v")
  read -r y u v <<<"$(psnr "$work/ours.m2v" "$work/$name.coded.y4m")"
  read -r fy fu fv <<<"$(psnr "$work/ffmpeg.m2v" "$work/$name.coded.y4m")"
  printf '%-5s %10d %10d | %6.2f %6.2f %6.2f | %6.2f %6.2f %6.2f | %+6.2f %+6.2f %+6.2f\n' "$name" "$ours" "$theirs" \
    "$y" "$u" "$v" "$fy" "$fu" "$fv" "$(awk -v a="$y" -v b="$fy" 'BEGIN { print a - b }')" \
    "$(awk -v a="$u" -v b="$fu" 'BEGIN { print a - b }')" "$(awk -v a="$v" -v b="$fv" 'BEGIN { print a - b }')"
done

# Speed: the PAL source as a DV AVI with its sound into a DVD file, each side
# once per pair.
ffmpeg -nostdin -v error -i "$work/pal.y4m" -f lavfi -i "sine=frequency=1000:sample_rate=48000" \
  -map 0:v -map 1:a -shortest -c:v dvvideo -c:a pcm_s16le -y "$work/pal.avi"
printf '\n%-8s %8s %8s\n' "DV->DVD" "wall s" "cpu s"
oursWall=() oursCpu=() theirsWall=() theirsCpu=()
for _ in $(seq "$runs"); do
  read -r w c _ <<<"$(runs=1 measure "$program" -y -q -t dvd "$work/pal.avi" -o "$work/ours.mpg")"
  oursWall+=("$w") oursCpu+=("$c")
  read -r w c _ <<<"$(runs=1 measure ffmpeg -nostdin -v error -threads 1 -i "$work/pal.avi" -target pal-dvd \
    -flags +ilme+ildct -top 0 -y "$work/ffmpeg.mpg")"
  theirsWall+=("$w") theirsCpu+=("$c")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
printf '%-8s %8s %8s\n%-8s %8s %8s\n' ours "$(median "${oursWall[@]}")" "$(median "${oursCpu[@]}")" \
  ffmpeg "$(median "${theirsWall[@]}")" "$(median "${theirsCpu[@]}")"
