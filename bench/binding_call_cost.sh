#!/usr/bin/env bash
# Instructions per script-to-native call, by kind (see binding_call_cost.cpp): each case counted by
# callgrind at FRAMES and 2 x FRAMES frames of 2,000 calls, the difference divided by the calls
# added. Each bound kind is followed by its bare reference and the ratio (target: at most 1.15);
# objects made from script come last, alone.
#   bench/binding_call_cost.sh [build-dir] [frames]
set -euo pipefail
build=${1:-build-rel}
frames=${2:-10}
program="$build/bench/bench_binding_call_cost"
[ -x "$program" ] || { echo "no $program: build the bench_binding_call_cost target first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "binding_call_cost.sh needs valgrind (Debian package valgrind)" >&2; exit 1; }
count() {
  # The machine compiles on this thread, so no compiler thread runs into the counted frames.
  JSC_useConcurrentJIT=false SDL_VIDEODRIVER=offscreen GALLIUM_NOOP=1 LP_NUM_THREADS=0 valgrind --tool=callgrind --instr-atstart=no \
    --callgrind-out-file=/dev/null "$program" "$1" "$2" 2>&1 | awk '/Collected/ { gsub(",", "", $4); print $4 }'
}
per_call() {
  local a b
  a=$(count "$1" "$frames"); b=$(count "$1" $((frames * 2)))
  echo $(( (b - a) / (frames * 2000) ))
}
printf "%-24s %8s %8s %6s\n" kind bound bare ratio
for kind in setter-numbers object-argument getter-record static accessor extended; do
  bare_kind=$kind
  [ "$kind" = extended ] && bare_kind=setter-numbers
  bound=$(per_call "bound-$kind"); bare=$(per_call "bare-$bare_kind")
  printf "%-24s %8d %8d %6.2f\n" "$kind" "$bound" "$bare" "$(echo "$bound / $bare" | bc -l)"
done
printf "%-24s %8s %8d\n" "floor (empty function)" - "$(per_call bare-nothing)"
# Objects made from script, collections included: no bare reference.
for kind in new create; do
  printf "%-24s %8d\n" "$kind" "$(per_call "bound-$kind")"
done
