#!/usr/bin/env bash
# Instruction counts of the bunnymark's two CPU phases per sprite and frame, under callgrind:
#   script  the scheduler's update (the script update and the native calls it makes);
#   engine  the frame clear, the scene's visit and the renderer's render (batching, vertex writing,
#           upload and the GL calls).
# Only the measured frames are instrumented (the runner starts instrumentation after the warm-up),
# and Mesa's no-op driver (GALLIUM_NOOP=1) takes the pixel work away, so the counts are those of the
# engine and the GL calls it makes; they repeat from run to run within a fraction of a per cent.
#   bench/bunnymark/callgrind.sh [build-dir] [sprites] [frames]
# QF_CALLGRIND_OUT=file keeps the profile for callgrind_annotate.
set -euo pipefail
build=${1:-build-rel}
sprites=${2:-50000}
frames=${3:-10}
program="$build/bench/bunnymark/bench_bunnymark"
[ -x "$program" ] || { echo "no $program: build the bench_bunnymark target first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "callgrind.sh needs valgrind (Debian package valgrind)" >&2; exit 1; }
if [ -n "${QF_CALLGRIND_OUT:-}" ]; then
  out=$QF_CALLGRIND_OUT
else
  out=$(mktemp /tmp/qf_bunnymark_callgrind.XXXXXX)
  trap 'rm -f "$out"' EXIT
fi
GALLIUM_NOOP=1 LP_NUM_THREADS=0 valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" \
  "$program" --sprites "$sprites" --headless --frames "$frames" --only-ours >/dev/null 2>&1
callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null | awk -v sprites="$sprites" -v frames="$frames" '
  function count(line) { gsub(",", "", line); split(line, fields, " "); return fields[1] + 0 }
  function keep(name, value) { if (value > phase[name]) phase[name] = value }
  /PROGRAM TOTALS/ { keep("total", count($0)) }
  # Whichever way the build names it (a clone, another source path, no debug information).
  /[: ]qf::Scheduler::update\(float\)( \[clone [^]]*\])*( \[.*)?$/ { keep("script", count($0)) }
  /:qf::GLView::renderScene\(/ { keep("scene", count($0)) }
  /:qf::Renderer::render\(\) \[/ { keep("render", count($0)) }
  /:qf::Renderer::clear\(\) \[/ { keep("clear", count($0)) }
  END {
    per = sprites * frames
    # The scene render holds the render of the renderer: the engine phase is the scene render and the clear.
    engine = phase["scene"] + phase["clear"]
    printf "callgrind sprites=%d frames=%d script_ir_per_sprite=%.1f engine_ir_per_sprite=%.1f", sprites, frames,
           phase["script"] / per, engine / per
    printf " visit_ir_per_sprite=%.1f render_ir_per_sprite=%.1f total_ir_per_sprite=%.1f\n",
           (phase["scene"] - phase["render"]) / per, phase["render"] / per, phase["total"] / per
  }'
