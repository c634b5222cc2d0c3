#!/usr/bin/env bash
# Whole-program timings: each program in bench/programs in this interpreter
# and, where installed, in Python 3, PARI/GP and Lua 5.4. Prints the times
# and the ratios kalrix/peer measured in this one run (below 1.0: kalrix is
# faster). Usage: bench/run_programs.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
kx=$build/kalrix
[ -x "$kx" ] || { echo "no interpreter at $kx" >&2; exit 1; }

now() { date +%s.%N; }
out=$(mktemp); trap 'rm -f "$out"' EXIT
# time_cmd cmd...: seconds of one run; its output's last line goes to $out
time_cmd() {
  local t0 t1
  t0=$(now)
  "$@" 2>&1 | tail -n 1 | tr -d ' \r' > "$out"
  t1=$(now)
  printf '%s' "$(echo "$t1 - $t0" | bc -l)"
}
run_kx() { { cat "$1"; echo run; } | "$kx" -q; }
run_gp() { gp -q -f --default parisizemax=0 < "$1"; }

peers=()
command -v python3 >/dev/null && peers+=(python3)
command -v gp >/dev/null && peers+=(gp)
if command -v lua5.4 >/dev/null; then peers+=(lua5.4); fi

printf '%-12s %9s' program kalrix
for p in "${peers[@]}"; do printf ' %9s' "$p"; done
for p in "${peers[@]}"; do printf ' %12s' "ratio/$p"; done
echo
for prog in empty_for sum_squares primes gosub_calls; do
  base=$here/programs/$prog
  tk=$(time_cmd run_kx "$base.kx.txt"); want=$(cat "$out")
  times=(); ratios=()
  for p in "${peers[@]}"; do
    case $p in
      python3) t=$(time_cmd python3 "$base.py") ;;
      gp) t=$(time_cmd run_gp "$base.gp") ;;
      lua5.4) t=$(time_cmd lua5.4 "$base.lua") ;;
    esac
    got=$(cat "$out")
    [ "$got" = "$want" ] || echo "warning: $prog: $p printed $got, kalrix $want" >&2
    times+=("$t"); ratios+=("$(echo "$tk / $t" | bc -l)")
  done
  printf '%-12s %9.3f' "$prog" "$tk"
  for t in "${times[@]}"; do printf ' %9.3f' "$t"; done
  for r in "${ratios[@]}"; do printf ' %12.2f' "$r"; done
  echo
done
