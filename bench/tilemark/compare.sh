#!/usr/bin/env bash
# The tilemark beside LÖVE in one X server without a screen: for each round, maps of 64, 256, 1024 and
# 4096 tiles a side in turn (ours, the bare program, then LÖVE's view-sized batches when installed,
# and its static batches up to 1024), so that the figures of one size are taken close together. Then
# a table of the medians over the rounds: frame times (ms) with our ratios to the bare program and to
# LÖVE, and the load times (ms) of ours (main.js's line) and LÖVE's. LÖVE is a comparison only:
# `apt-get install love` to include it.
#   bench/tilemark/compare.sh [build-dir] [rounds]
set -euo pipefail
build=${1:-build-rel}
rounds=${2:-3}
program="$build/bench/tilemark/bench_tilemark"
[ -x "$program" ] || { echo "no $program: build the bench_tilemark target first" >&2; exit 1; }
if [ -z "${QF_COMPARE_IN_SERVER:-}" ]; then
  QF_COMPARE_IN_SERVER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$rounds"
fi
sides="64 256 1024 4096"
log=$(mktemp /tmp/qf_tilemark_compare.XXXXXX)
trap 'rm -f "$log"' EXIT
for round in $(seq 1 "$rounds"); do
  for side in $sides; do
    echo "# round $round, side $side"
    static=$([ "$side" -le 1024 ] && echo --love-static || true)
    "$program" --side "$side" $static 2>/dev/null | sed "s/^JS: tilemark-load /tilemark-load side=$side /" |
      grep -E '^(tilemark|tilemark-load|bare|love|ratio) ' | tee -a "$log"
  done
done
awk -v order="$sides" '
  function median(list,    n, values, i, j, swap) {
    n = split(list, values, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (values[j] + 0 < values[i] + 0) {
      swap = values[i]; values[i] = values[j]; values[j] = swap
    }
    return n ? values[int((n + 1) / 2)] : 0
  }
  function field(name,    i) { for (i = 2; i <= NF; i++) if (index($i, name "=") == 1) return substr($i, length(name) + 2) }
  /^tilemark / { ours[field("side")] = ours[field("side")] " " field("median_frame_ms") }
  /^bare / { bare[field("side")] = bare[field("side")] " " field("median_frame_ms") }
  /^love / { love[field("side"), field("mode")] = love[field("side"), field("mode")] " " field("median_frame_ms")
             loveLoad[field("side"), field("mode")] = loveLoad[field("side"), field("mode")] " " field("load_ms")
             loveBytes[field("side"), field("mode")] = loveBytes[field("side"), field("mode")] " " field("rss_bytes_per_cell") }
  /^tilemark-load / { load[field("side")] = load[field("side")] " " field("load_ms") }
  END {
    count = split(order, names, " ")
    printf "\n%-6s %8s %8s %9s %10s %7s %9s %11s %9s %10s %11s\n", "side", "ours_ms", "bare_ms", "love_view",
           "love_static", "/bare", "/love_view", "/love_static", "load_ms", "love_load", "love_B/cell"
    for (i = 1; i <= count; i++) {
      s = names[i]
      o = median(ours[s]); b = median(bare[s]); lv = median(love[s, "view"]); ls = median(love[s, "static"])
      printf "%-6s %8.2f %8.2f %9s %10s %7.2f %9s %11s %9s %10s %11s\n", s, o, b,
             lv ? sprintf("%.2f", lv) : "-", ls ? sprintf("%.2f", ls) : "-", b ? o / b : 0,
             lv ? sprintf("%.2f", o / lv) : "-", ls ? sprintf("%.2f", o / ls) : "-", median(load[s]),
             median(loveLoad[s, "view"]) ? median(loveLoad[s, "view"]) : "-",
             median(loveBytes[s, "static"]) ? median(loveBytes[s, "static"]) : "-"
    }
  }' "$log"
