#!/usr/bin/env bash
# The bunnymark beside LÖVE in one X server without a screen: for each round, 1,000, 10,000 and
# 50,000 sprites in turn (ours, the bare program, then LÖVE when installed), so that the figures of
# one N are taken close together. LÖVE is a comparison only: `apt-get install love` to include it.
# Then, when valgrind is installed, the instruction counts per sprite of our script and engine
# phases at 10,000 and 50,000 sprites (callgrind.sh: repeatable on a loaded machine too);
# QF_COMPARE_CALLGRIND=0 leaves them out.
#   bench/bunnymark/compare.sh [build-dir] [rounds]
set -euo pipefail
build=${1:-build-rel}
rounds=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
program="$build/bench/bunnymark/bench_bunnymark"
[ -x "$program" ] || { echo "no $program: build the bench_bunnymark target first" >&2; exit 1; }
if [ -z "${QF_COMPARE_IN_SERVER:-}" ]; then
  QF_COMPARE_IN_SERVER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$rounds"
fi
for round in $(seq 1 "$rounds"); do
  for sprites in 1000 10000 50000; do
    echo "# round $round, $sprites sprites"
    "$program" --sprites "$sprites"
  done
done
if [ "${QF_COMPARE_CALLGRIND:-1}" != 0 ]; then
  if command -v valgrind >/dev/null; then
    for sprites in 10000 50000; do
      "$here/callgrind.sh" "$build" "$sprites" 10
    done
  else
    echo "callgrind: not run (valgrind is not installed)"
  fi
fi
