#!/usr/bin/env bash
# token_code_check_test.sh PYTHON CHECK_SCRIPT SRC: the raw token code check
# passes the real tree and byte literals that are no token codes, and fails on
# each way of testing a token byte against a raw code, naming the line.
set -u
python=$1; script=$2; src=$3
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { "$python" "$script" "$1" > "$work/out" 2>&1; }
. "$(dirname "$0")/planted_cases.sh"

check "$src" || { cat "$work/out"; fail "the tree itself does not pass"; }

fixture() {
  rm -rf "$work/src"; mkdir -p "$work/src/base" "$work/src/text" "$work/src/platform"
  cp "$src/base/tokens.def" "$work/src/base/tokens.def"
  printf 'enum Item : uint8_t { kEol = 0x0D };\n' > "$work/src/base/token_codes.h"
  # Masks, limits, character ranges, bytes in comments and strings, names.
  cat > "$work/src/text/fine.cpp" <<'CODE'
// PeekTok() == 0xC2 in a comment
/* case 0x8D: */
const char* s = "t == 0xBE";
bool F(uint8_t c, uint8_t t, unsigned k, Word w) {
  if ((w & 0xFF) == 0 || k > 0xFF || (w >> 8 & 0x80) || k < 200) return false;
  if (c >= 0x80 && c <= 0xFC) return true;
  if (PeekTok() == tok::kComma || t >= tok::kVarFirst) return true;
  constexpr uint8_t kSjisPi[2] = {0x83, 0xCE};
  constexpr uint8_t kScreen = 0x01;
  return table[0x9A] == 1;
}
CODE
  printf 'bool G(int b) { return b == 0xF0; }  // an opcode\n' > "$work/src/platform/cpu.cpp"
}

fixture
check "$work/src" || { cat "$work/out"; fail "byte literals that are no token codes rejected"; }

# Each planted line must fail, and the message must name the file and line.
planted_cases "$work/src/text/planted.cpp" 'void H() {\n  %s\n}\n' '^src/text/planted.cpp:2: ' <<'CASES'
if (PeekTok() == 0xC2) Advance();
if (0xD1 != PeekTok(1)) return;
switch (t) { case 0xA4: break; }
if (*DS(p) == 0x80 && DS(p)[1] == 0xF5) return;
if (t >= 0x81 && t <= 0x86) return;
if (kind < 0x83) return;
if (PeekTok() == 194) Advance();
if (Accept(0xBA)) return;
Expect(209);
constexpr uint8_t kComma = 0xC2;
CASES

# An allowed comparison passes in its own file only, and an entry whose
# comparison is gone is reported.
fixture
mkdir -p "$work/src/screen"
printf 'void P(uint8_t ch) {\n  if (ch == 0xFF) return;\n}\n' > "$work/src/screen/screen.cpp"
check "$work/src" || { cat "$work/out"; fail "the allowed comparison rejected"; }
cp "$work/src/screen/screen.cpp" "$work/src/text/planted.cpp"
check "$work/src" && fail "an allowed comparison passed in another file"
fixture
mkdir -p "$work/src/screen"
printf 'void P() {}\n' > "$work/src/screen/screen.cpp"
check "$work/src" && fail "a stale allow-list entry passed"

[ "$failures" = 0 ] && echo "token code check: ok"
exit $((failures > 0))
