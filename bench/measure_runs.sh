# Shared by the whole-program benchmarks; expects $runs and $work.
# measure COMMAND...: prints the median wall seconds, the median processor
# seconds (user + system) and the largest peak memory (KiB) over $runs runs.
measure() {
  local walls=() cpus=() peak=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r wall user system memory <"$work/time"
    walls+=("$wall")
    cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
    ((memory > peak)) && peak=$memory
  done
  median() { printf '%s\n' "$@" | sort -n | sed -n "$(((runs + 1) / 2))p"; }
  printf '%s %s %s\n' "$(median "${walls[@]}")" "$(median "${cpus[@]}")" "$peak"
}
