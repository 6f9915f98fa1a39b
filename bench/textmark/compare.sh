#!/usr/bin/env bash
# The textmark beside LÖVE in one X server without a screen: for each round, every workload in turn
# (ours, the bare program, then LÖVE when installed), so that the figures of one workload are taken
# close together. Then a table of the medians over the rounds (ms per frame) with the ratios the
# workloads are held to: changing TrueType labels against LÖVE's print and against the same labels
# with fixed text, shadowed bitmap-font labels against the same without a shadow, particles against
# LÖVE, and the engine's own time for the changing TrueType labels (engine_ms) against LÖVE's drawing
# of them with its batch handed to GL (draw_ms + submit_ms), which is the same work per label. LÖVE is
# a comparison only: `apt-get install love` to include it.
#   bench/textmark/compare.sh [build-dir] [rounds]
set -euo pipefail
build=${1:-build-rel}
rounds=${2:-3}
program="$build/bench/textmark/bench_textmark"
[ -x "$program" ] || { echo "no $program: build the bench_textmark target first" >&2; exit 1; }
if [ -z "${QF_COMPARE_IN_SERVER:-}" ]; then
  QF_COMPARE_IN_SERVER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$rounds"
fi
workloads="ttf-changing ttf-fixed bmfont-changing bmfont-fixed bmfont-shadow particles"
log=$(mktemp /tmp/qf_textmark_compare.XXXXXX)
trap 'rm -f "$log"' EXIT
for round in $(seq 1 "$rounds"); do
  for workload in $workloads; do
    echo "# round $round, $workload"
    "$program" --workload "$workload" 2>/dev/null | grep -E '^(textmark|bare|love|ratio) ' | tee -a "$log"
  done
done
awk -v order="$workloads" '
  function median(list,    n, values, i, j, swap) {
    n = split(list, values, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (values[j] + 0 < values[i] + 0) {
      swap = values[i]; values[i] = values[j]; values[j] = swap
    }
    return n ? values[int((n + 1) / 2)] : 0
  }
  function field(name,    i) { for (i = 2; i <= NF; i++) if (index($i, name "=") == 1) return substr($i, length(name) + 2) }
  /^(textmark|bare|love) / { times[$1, field("workload")] = times[$1, field("workload")] " " field("median_frame_ms") }
  /^textmark / { own[field("workload")] = own[field("workload")] " " field("engine_ms") }
  /^love / { loveOwn[field("workload")] = loveOwn[field("workload")] " " (field("draw_ms") + field("submit_ms")) }
  END {
    count = split(order, names, " ")
    printf "\n%-16s %9s %9s %9s %9s %9s\n", "workload", "ours_ms", "bare_ms", "love_ms", "/bare", "/love"
    for (i = 1; i <= count; i++) {
      w = names[i]
      ours[w] = median(times["textmark", w]); bare = median(times["bare", w]); love[w] = median(times["love", w])
      printf "%-16s %9.2f %9.2f %9s %9.2f %9s\n", w, ours[w], bare, love[w] ? sprintf("%.2f", love[w]) : "-",
             bare ? ours[w] / bare : 0, love[w] ? sprintf("%.2f", ours[w] / love[w]) : "-"
    }
    printf "\nttf-changing / love:        %s (at most 1.0)\n", love["ttf-changing"] ? sprintf("%.2f", ours["ttf-changing"] / love["ttf-changing"]) : "-"
    printf "ttf-changing / ttf-fixed:   %.2f (at most 1.5)\n", ours["ttf-changing"] / ours["ttf-fixed"]
    printf "bmfont-shadow / bmfont-fixed: %.2f (at most 2.0)\n", ours["bmfont-shadow"] / ours["bmfont-fixed"]
    printf "particles / love:           %s (at most 1.0)\n", love["particles"] ? sprintf("%.2f", ours["particles"] / love["particles"]) : "-"
    engine = median(own["ttf-changing"]); drawing = median(loveOwn["ttf-changing"])
    printf "ttf-changing per label, engine_ms %.3f / love draw+submit %.3f: %s (at most 2.0)\n", engine / 200, drawing / 200,
           drawing ? sprintf("%.2f", engine / drawing) : "-"
  }' "$log"
