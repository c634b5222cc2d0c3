#!/usr/bin/env bash
# run_regress.sh KALRIX NAME.in: an input that once crashed, hung or tripped a
# sanitizer. Pipes NAME.in into "KALRIX -q" in a scratch copy of NAME.files/;
# the interpreter must end within the time limit with status 0 or 1 and
# nothing from a sanitizer on standard error (what it prints is not compared).
# NAME.timeout, when present, holds a tighter time limit in seconds.
set -u
kx=$(realpath "$1"); in=$(realpath "$2")
base=${in%.in}
limit=60; [ -f "$base.timeout" ] && limit=$(cat "$base.timeout")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
[ -d "$base.files" ] && cp -r "$base.files/." "$work/"
chmod -R u+w "$work"
cd "$work"
export KALRIX_PRINTER="$work/printer.txt"
timeout "$limit" "$kx" -q < "$in" > "$work/stdout" 2> "$work/stderr"
rc=$?
if [ "$rc" != 0 ] && [ "$rc" != 1 ]; then
  echo "exit status $rc: $in"; head -c 2000 "$work/stderr"; exit 1
fi
if grep -qE 'Sanitizer|runtime error:' "$work/stderr"; then
  echo "sanitizer report: $in"; head -c 4000 "$work/stderr"; exit 1
fi
exit 0
