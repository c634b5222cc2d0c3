#!/usr/bin/env bash
# layer_check_test.sh CMAKE CHECK_SCRIPT TABLE: the include check of the build
# passes the real tree and fails on an include that climbs above its layer,
# while any layer may include a state header.
set -u
cmake=$1; script=$2; table=$3
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { "$cmake" -DSRC="$1" -DTABLE="$2" -DSTAMP="$work/stamp" -P "$script" > "$work/out" 2>&1; }

check "$(dirname "$script")/../src" "$table" || { cat "$work/out"; fail "the tree itself does not pass"; }

mkdir -p "$work/src/low" "$work/src/high"
printf 'low low\nhigh high low\n' > "$work/table"
printf '#include "low/a.h"\n#include "high/state.h"\n' > "$work/src/low/ok.cpp"
printf '#include "high/a.h"\n#include "low/a.h"\n' > "$work/src/high/b.cpp"
check "$work/src" "$work/table" || { cat "$work/out"; fail "allowed includes rejected"; }

printf '#include <cstdint>\n#include "high/b.h"\n' > "$work/src/low/climb.h"
if check "$work/src" "$work/table"; then
  fail "a climbing include passed"
elif ! grep -q 'src/low/climb.h: includes high/b.h' "$work/out"; then
  cat "$work/out"; fail "the failure does not name the file and the include"
fi
# A state header belongs to the bottom: it may not include from above either.
rm "$work/src/low/climb.h"
printf '#include "high/x.h"\n' > "$work/src/low/state.h"
printf 'base low\nlow low\nhigh high low\n' > "$work/table"
check "$work/src" "$work/table" && fail "a state header including from above passed"

[ "$failures" = 0 ] && echo "layer check: ok"
exit $((failures > 0))
