#!/usr/bin/env bash
# link_check_test.sh CXX AR NM CHECK_SCRIPT TABLE: the link check passes the
# real libraries, and fails on a library that calls into one it does not
# depend on through a local prototype, which no include check can see.
set -u
cxx=$1; ar=$2; nm=$3; script=$4; table=$5
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { python3 "$script" "$nm" "$1" > "$work/out" 2>&1; }

check "$table" || { cat "$work/out"; fail "the real libraries do not pass"; }

archive() {  # archive NAME SOURCE...: compiles each source into libNAME.a
  local name=$1; shift
  local objects=()
  for src in "$@"; do
    "$cxx" -c -x c++ - -o "$work/$name-${#objects[@]}.o" <<< "$src" || return 1
    objects+=("$work/$name-${#objects[@]}.o")
  done
  rm -f "$work/lib$name.a"; "$ar" rcs "$work/lib$name.a" "${objects[@]}"
}
printf 'low %s\nhigh %s low\n' "$work/liblow.a" "$work/libhigh.a" > "$work/table"
archive high 'int LowValue(); int HighValue() { return LowValue() + 1; }' || fail "cannot build the fixture"
archive low 'int LowValue() { return 1; }' 'int LowValue(); int Twice() { return 2 * LowValue(); }'
check "$work/table" || { cat "$work/out"; fail "calls down and within a library rejected"; }

archive low 'int LowValue() { return 1; }' 'int HighValue(); int Climb() { return HighValue(); }'
if check "$work/table"; then
  fail "a call into a higher library passed"
elif ! grep -q '^low uses HighValue(), defined in high' "$work/out"; then
  cat "$work/out"; fail "the failure does not name the library and the symbol"
fi

[ "$failures" = 0 ] && echo "link check: ok"
exit $((failures > 0))
