#!/usr/bin/env bash
# Whole-program timings: each workload of bench/programs in this interpreter
# and, where installed, in Python 3 (Debian's /usr/bin/python3, the code
# inside functions), Python with gmpy2 (big-number workloads), PARI/GP,
# Lua 5.4 (small-integer workloads) and bc (start-up). Every figure is the
# median CPU time (user + system) of several rounds; each round runs every
# command of a workload once after the other, so a drift of the machine's
# speed hits all of them alike. Ratios are kalrix/peer from this one run
# (below 1.00: kalrix is faster); with --baseline a second interpreter is
# timed in the same rounds and kalrix/baseline printed too.
#
# Usage: bench/run_programs.sh [options] [build-dir] [workload ...]
#   --kalrix PATH     interpreter under test (default: build-dir/kalrix,
#                     build/kalrix without one)
#   --baseline PATH   a second interpreter, e.g. /work/baseline/kalrix
#   --rounds N        rounds per workload (default 5)
#   --runs N          runs of each command per round (default 1; start-up 20)
#   --wall            medians of wall-clock time instead of CPU time
#   --list            print the workloads and exit
# Needs hyperfine (scripts/setup.sh --bench installs it and the peers).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
progs=$here/programs
kx=$here/../build/kalrix
base=
rounds=5
runs=1
metric=cpu
interp_loads=(empty_for sum_squares primes gosub_calls strings array_sum nested_fn)
big_loads=(fact900 fib12000 machin_pi harmonic gcd_fib isqrt miller_rabin square_multiply)
all_loads=("${interp_loads[@]}" "${big_loads[@]}" startup)
chosen=()
while [ $# -gt 0 ]; do
  case $1 in
    --kalrix) kx=$2; shift 2 ;;
    --baseline) base=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --wall) metric=wall; shift ;;
    --list) printf '%s\n' "${all_loads[@]}"; exit 0 ;;
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) if [ -d "$1" ]; then kx=$1/kalrix; else chosen+=("$1"); fi; shift ;;
  esac
done
[ ${#chosen[@]} -gt 0 ] || chosen=("${all_loads[@]}")
[ -x "$kx" ] || { echo "no interpreter at $kx" >&2; exit 1; }
[ -z "$base" ] || [ -x "$base" ] || { echo "no baseline interpreter at $base" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/setup.sh --bench)" >&2; exit 1; }
py=/usr/bin/python3
[ -x "$py" ] || { echo "no $py" >&2; exit 1; }
kx=$(cd "$(dirname "$kx")" && pwd)/$(basename "$kx")
# An interpreter without a constants file beside it uses another's.
if [ -z "${KALRIX_CONSTANTS:-}" ]; then
  for c in "$(dirname "$kx")" ${base:+"$(dirname "$base")"} "$here/../build"; do
    [ -f "$c/KXCONST7.DAT" ] && { export KALRIX_CONSTANTS=$c/KXCONST7.DAT; break; }
  done
fi
export KALRIX_VIDEO=none

have_gmpy2=; "$py" -c 'import gmpy2' 2>/dev/null && have_gmpy2=1
have_gp=; command -v gp >/dev/null && have_gp=1
have_lua=; command -v lua5.4 >/dev/null && have_lua=1
have_bc=; command -v bc >/dev/null && have_bc=1

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

in_list() { local x=$1; shift; for y in "$@"; do [ "$x" = "$y" ] && return 0; done; return 1; }

# commands NAME: fills labels[] and cmds[] for one workload, kalrix first.
commands() {
  local w=$1 p=$progs/$1
  labels=(kalrix); cmds=()
  if [ "$w" = startup ]; then
    cmds+=("$kx -q")
    [ -n "$base" ] && { labels+=(baseline); cmds+=("$base -q"); }
    labels+=(python3); cmds+=("$py -")
    [ -n "$have_gp" ] && { labels+=(gp); cmds+=("gp -q -f"); }
    [ -n "$have_lua" ] && { labels+=(lua5.4); cmds+=("lua5.4 -"); }
    [ -n "$have_bc" ] && { labels+=(bc); cmds+=("bc -q"); }
    return
  fi
  cmds+=("$kx -q $p.kx")
  [ -n "$base" ] && { labels+=(baseline); cmds+=("$base -q $p.kx"); }
  labels+=(python3); cmds+=("$py $p.py")
  if in_list "$w" "${big_loads[@]}" && [ -n "$have_gmpy2" ]; then
    labels+=(gmpy2); cmds+=("$py $p.py gmpy2")
  fi
  [ -n "$have_gp" ] && [ -f "$p.gp" ] && { labels+=(gp); cmds+=("gp -q -f --default parisizemax=0 $p.gp"); }
  [ -n "$have_lua" ] && [ -f "$p.lua" ] && { labels+=(lua5.4); cmds+=("lua5.4 $p.lua"); }
  return 0
}

# What a command prints, blanks removed: every peer must print kalrix's result.
result() { { $1 </dev/null 2>&1 || echo "exit status $?"; } | tr -d ' \t\r' | sed '/^$/d' | tail -n 1; }

# Median over the rounds of each command's time; prints one figure per command.
medians() {
  "$py" - "$metric" "$@" <<'EOF'
import json, statistics, sys
metric, files = sys.argv[1], sys.argv[2:]
per = {}
for f in files:
    for i, r in enumerate(json.load(open(f))["results"]):
        if metric == "wall":
            per.setdefault(i, []).extend(r["times"])
        else:
            per.setdefault(i, []).append(r["user"] + r["system"])
print(" ".join("%.6f" % statistics.median(per[i]) for i in sorted(per)))
EOF
}

all_labels=(kalrix)
[ -n "$base" ] && all_labels+=(baseline)
all_labels+=(python3)
[ -n "$have_gmpy2" ] && all_labels+=(gmpy2)
[ -n "$have_gp" ] && all_labels+=(gp)
[ -n "$have_lua" ] && all_labels+=(lua5.4)
[ -n "$have_bc" ] && all_labels+=(bc)

echo "median $metric time in ms over $rounds rounds; ratio = kalrix / column"
printf '%-16s' workload
for l in "${all_labels[@]}"; do printf ' %9s' "$l"; done
for l in "${all_labels[@]:1}"; do printf ' %9s' "/$l"; done
echo
for w in "${chosen[@]}"; do
  in_list "$w" "${all_loads[@]}" || { echo "unknown workload $w (see --list)" >&2; exit 2; }
  commands "$w"
  n=$runs; [ "$w" = startup ] && [ "$n" -lt 20 ] && n=20
  if [ "$w" != startup ]; then
    want=$(result "${cmds[0]}")
    for i in "${!cmds[@]}"; do
      [ "$i" = 0 ] && continue
      got=$(result "${cmds[$i]}")
      [ "$got" = "$want" ] || echo "warning: $w: ${labels[$i]} printed '$got', kalrix '$want'" >&2
    done
  fi
  files=()
  for r in $(seq "$rounds"); do
    hyperfine -N -i --style none --warmup 0 --runs "$n" --export-json "$tmp/$w.$r.json" \
      "${cmds[@]}" >/dev/null 2>"$tmp/err" || { cat "$tmp/err" >&2; exit 1; }
    files+=("$tmp/$w.$r.json")
  done
  read -r -a t <<<"$(medians "${files[@]}")"
  declare -A at=()
  for i in "${!labels[@]}"; do at[${labels[$i]}]=${t[$i]}; done
  printf '%-16s' "$w"
  for l in "${all_labels[@]}"; do
    if [ -n "${at[$l]:-}" ]; then printf ' %9.1f' "$(echo "${at[$l]} * 1000" | bc -l)"; else printf ' %9s' -; fi
  done
  for l in "${all_labels[@]:1}"; do
    if [ -n "${at[$l]:-}" ]; then printf ' %9.2f' "$(echo "${at[kalrix]} / ${at[$l]}" | bc -l)"; else printf ' %9s' -; fi
  done
  echo
  unset at
done
