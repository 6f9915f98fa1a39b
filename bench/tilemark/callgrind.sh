#!/usr/bin/env bash
# Instruction counts of one tilemark frame, ours beside the bare program's, under callgrind in an X
# server without a screen, with Mesa's software rasteriser as in compare.sh:
#   main    the program's main thread: for us the script update, the scene's visit and render and
#           the driver's vertex and triangle work; for both the copy of the frame to the window;
#   raster  the rasteriser's threads: clears and fragments.
# Only the measured frames are counted (the runners start instrumentation after the warm-up), so the
# figures repeat from run to run on a loaded machine, where compare.sh's times spread widely; they
# leave out what costs time without instructions (cache misses, waits for the X server).
#   bench/tilemark/callgrind.sh [build-dir] [side] [frames]
set -euo pipefail
build=${1:-build-rel}
side=${2:-256}
frames=${3:-10}
program="$build/bench/tilemark/bench_tilemark"
[ -x "$program" ] || { echo "no $program: build the bench_tilemark target first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "callgrind.sh needs valgrind (Debian package valgrind)" >&2; exit 1; }
if [ -z "${QF_COMPARE_IN_SERVER:-}" ]; then
  QF_COMPARE_IN_SERVER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$side" "$frames"
fi
out=$(mktemp -d /tmp/qf_tilemark_callgrind.XXXXXX)
trap 'rm -rf "$out"' EXIT
# The bare program runs in a child; LÖVE, which has no marks, is left untraced.
valgrind --tool=callgrind --instr-atstart=no --separate-threads=yes --smc-check=all-non-file \
  --trace-children=yes --trace-children-skip-by-arg='*tilemark/love*' --callgrind-out-file="$out/cg.%p" \
  "$program" --side "$side" --frames "$frames" >/dev/null 2>&1
for file in "$out"/cg.*-01; do
  process=${file%-01}
  name=$(grep -q -- '--bare' "$file" && echo bare || echo tilemark)
  main=$(awk '/^totals:/ { print $2 }' "$file")
  all=$(cat "$process"-* | awk '/^totals:/ { sum += $2 } END { print sum + 0 }')
  [ "${all:-0}" -gt 0 ] || continue
  awk -v name="$name" -v side="$side" -v frames="$frames" -v main="$main" -v all="$all" 'BEGIN {
    printf "callgrind %s side=%d frames=%d main_mir_per_frame=%.3f raster_mir_per_frame=%.3f total_mir_per_frame=%.3f\n",
           name, side, frames, main / frames / 1e6, (all - main) / frames / 1e6, all / frames / 1e6 }'
done | sort
