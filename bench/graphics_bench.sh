#!/usr/bin/env bash
# Drawing against the interpreter overhead, headless: each drawing loop of
# bench/programs/gfx_*.kx.txt and the same loop without drawing
# (gfx_*_base.kx.txt), whole-process times (the best of three runs each).
# Usage: bench/graphics_bench.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
kx=$build/kalrix
[ -x "$kx" ] || { echo "no interpreter at $kx" >&2; exit 1; }
export KALRIX_VIDEO=none
now() { date +%s.%N; }
run() {
  local t0 t1 t best=
  for _ in 1 2 3; do
    t0=$(now)
    { cat "$1"; echo run; } | "$kx" -q > /dev/null
    t1=$(now)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
printf '%-8s %10s %10s %10s %8s\n' loop draw_s base_s drawing_s ratio
for prog in pset line circle; do
  td=$(run "$here/programs/gfx_$prog.kx.txt")
  tb=$(run "$here/programs/gfx_${prog}_base.kx.txt")
  printf '%-8s %10.3f %10.3f %10.3f %8.2f\n' "$prog" "$td" "$tb" "$(echo "$td - $tb" | bc -l)" "$(echo "$td / $tb" | bc -l)"
done
