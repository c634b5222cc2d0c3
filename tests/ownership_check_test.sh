#!/usr/bin/env bash
# ownership_check_test.sh PYTHON CHECK_SCRIPT SRC: the ownership check passes
# the real tree, lets a subsystem change its own state and read anyone's, and
# fails on each kind of write to another subsystem's state, naming the line.
set -u
python=$1; script=$2; src=$3
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { "$python" "$script" "$1" > "$work/out" 2>&1; }
. "$(dirname "$0")/planted_cases.sh"

check "$src" || { cat "$work/out"; fail "the tree itself does not pass"; }

fixture() {
  rm -rf "$work/src"; mkdir -p "$work/src/base" "$work/src/num" "$work/src/screen" "$work/src/files"
  printf 'struct Interp {\n  Memory mem;\n  NumState num;\n};\nstruct Host {\n  OutputHost out;\n};\n' > "$work/src/base/interp.h"
  cat > "$work/src/num/own.h" <<'CODE'
inline void SetPoint(uint16_t p) { g.num.point = p; }
inline uint16_t& Point() { return g.num.point; }
CODE
  cat > "$work/src/files/reads.cpp" <<'CODE'
// g.num.point = 1; in a comment, and "g.num.point = 2" in a string
void F() {
  if (g.num.point == 4 && g.num.word <= 540) x = g.num.word;
  const NumState& n = g.num;
  const uint16_t* p = &g.num.point;
  SetPoint(5);
  g.mem.Bytes()[3] = 1;
  uint16_t q = Point();
}
CODE
}

fixture
check "$work/src" || { cat "$work/out"; fail "own writes, reads or memory writes rejected"; }

# Each planted line must fail, and the message must name the file and line.
planted_cases "$work/src/files/write.cpp" 'void G() {\n  %s\n}\n' '^src/files/write.cpp:2: .*num' <<'CASES'
g.num.point = 3;
g.num.calc_top -= 2;
++g.num.word;
g.num.word++;
std::memcpy(&g.num, &saved, sizeof saved);
auto& n = g.num;
NumState* n = &g.num;
Restore(&g.num.point);
Point() = 6;
Point() += 1;
Num().word = 3;
CASES

fixture
printf 'void H() { host.out.print_file.reset(); }\n' > "$work/src/files/write.cpp"
check "$work/src" && fail "a mutating call on another's host state passed"
fixture
printf 'struct Interp {\n  Memory mem;\n  NumState num;\n  NewState extra;\n};\n' > "$work/src/base/interp.h"
if check "$work/src"; then
  fail "a state member without an owner passed"
elif ! grep -q 'g.extra has no owner' "$work/out"; then
  cat "$work/out"; fail "the member without an owner is not named"
fi

[ "$failures" = 0 ] && echo "ownership check: ok"
exit $((failures > 0))
