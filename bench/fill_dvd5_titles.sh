#!/usr/bin/env bash
# A real-size filled DVD of several films: three detailed sources of MINUTES
# minutes each (default 40; a moving pattern with film grain, a tone), made by
# ffmpeg as MPEG-4 files, then `--titles --fill DISC` (default dvd5) with the
# title menu and one or two passes. Prints the chosen rate, the image's size
# against the disc's and the time taken; the image must land between 97 and
# 100 % of the disc. Needs room for the sources, the titles and the image in
# the scratch folder (about 10 GB at the real size); not run by CI.
#   bench/fill_dvd5_titles.sh [BUILD_DIR] [MINUTES] [DISC] [PASSES]
set -euo pipefail
build=${1:-build}
minutes=${2:-40}
disc=${3:-dvd5}
passes=${4:-1}
program=$(realpath "$build/src/cli/tovik-convert")
work=$(mktemp -d "${TMPDIR:-/tmp}/tovik-fill-XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds=$((minutes * 60))
sources=()
for i in 1 2 3; do
  source="$work/film$i.avi"
  # A different pattern per film, so that the three need different rates.
  ffmpeg -nostdin -v error -y \
    -f lavfi -i "testsrc2=size=720x576:rate=25:d=$seconds,hue=H=$i*t/7,noise=alls=$((10 + 4 * i)):allf=t" \
    -f lavfi -i "sine=f=$((220 * i)):d=$seconds:sample_rate=48000" \
    -c:v mpeg4 -q:v 3 -c:a pcm_s16le -ac 2 "$source"
  sources+=("$source")
done

start=$(date +%s)
"$program" -y -t dvd "${sources[@]}" -o "$work/films.mpg" --titles --passes "$passes" --fill "$disc" \
  --menu-title "Fill $disc" --disc-image "$work/films" | grep -E "^(Fill|Title [0-9]+:|The image)"
echo "took $(($(date +%s) - start)) s for 3 x $minutes min, $passes pass(es)"
