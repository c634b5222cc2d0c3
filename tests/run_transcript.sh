#!/usr/bin/env bash
# run_transcript.sh KALRIX NAME.in: pipes NAME.in into "KALRIX -q" in a scratch
# copy of tests/transcripts/files and compares standard output with NAME.out.
# Optional NAME.args replaces the arguments (-q), NAME.rc is the expected exit status,
# NAME.prn the expected printer output (KALRIX_PRINTER points into the scratch copy),
# NAME.err the expected standard error.
# NAME.sed, when present, edits the output before the comparison (figures of the host).
set -u
kx=$1; in=$2
base=${in%.in}; dir=$(dirname "$in")
args=(-q); [ -f "$base.args" ] && read -r -a args < "$base.args"
want_rc=; [ -f "$base.rc" ] && want_rc=$(cat "$base.rc")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cp -r "$dir/files/." "$work/" 2>/dev/null || true
cd "$work"
export KALRIX_PRINTER="$work/printer.txt"
timeout 60 "$kx" "${args[@]}" < "$in" > "$work/actual.out" 2> "$work/stderr"
rc=$?
[ -f "$base.sed" ] && sed -i -f "$base.sed" "$work/actual.out"
if ! diff -u "$base.out" "$work/actual.out"; then
  echo "transcript differs: $in"; cat "$work/stderr"; exit 1
fi
if [ -n "$want_rc" ] && [ "$rc" != "$want_rc" ]; then
  echo "exit status $rc, expected $want_rc"; exit 1
fi
if [ -f "$base.err" ] && ! diff -u "$base.err" "$work/stderr"; then
  echo "standard error differs: $in"; exit 1
fi
if [ -f "$base.prn" ] && ! diff -u "$base.prn" "$work/printer.txt"; then
  echo "printer output differs: $in"; exit 1
fi
exit 0
