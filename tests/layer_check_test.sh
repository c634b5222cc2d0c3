#!/usr/bin/env bash
# layer_check_test.sh CMAKE CHECK_SCRIPT TABLE: the include check of the build
# passes the real tree and fails on an include that climbs above its layer,
# state headers included; only base/interp.h and base/core.h gather the state
# headers of every layer, and a layer that sees only its own state may not
# include base/interp.h.
set -u
cmake=$1; script=$2; table=$3
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { "$cmake" -DSRC="$1" -DTABLE="$2" -DSTAMP="$work/stamp" -P "$script" > "$work/out" 2>&1; }

check "$(dirname "$script")/../src" "$table" || { cat "$work/out"; fail "the tree itself does not pass"; }

fixture() {
  rm -rf "$work/src"; mkdir -p "$work/src/base" "$work/src/low" "$work/src/high"
  printf 'base base\nlow low base\nhigh high low base\n@own_state low\n' > "$work/table"
  printf '#include "low/a.h"\n#include "base/core.h"\n' > "$work/src/low/ok.cpp"
  printf '#include "high/a.h"\n#include "low/a.h"\n#include "low/state.h"\n#include "base/interp.h"\n' > "$work/src/high/b.cpp"
  printf '#include "base/memmap.h"\n' > "$work/src/low/state.h"
  printf '#include "low/state.h"\n#include "high/state.h"\n' > "$work/src/base/interp.h"
}
fixture
check "$work/src" "$work/table" || { cat "$work/out"; fail "allowed includes rejected"; }

# Each planted file must fail, and the message must name it and the include.
while IFS='|' read -r file include; do
  fixture
  printf '#include <cstdint>\n#include "%s"\n' "$include" > "$work/src/$file"
  if check "$work/src" "$work/table"; then
    fail "passed: $file including $include"
  elif ! grep -q "src/$file: includes $include" "$work/out"; then
    cat "$work/out"; fail "not named: $file including $include"
  fi
done <<'CASES'
low/climb.h|high/b.h
low/reads.cpp|high/state.h
low/state.h|high/x.h
low/state.h|low/a.h
low/all.cpp|base/interp.h
CASES

[ "$failures" = 0 ] && echo "layer check: ok"
exit $((failures > 0))
