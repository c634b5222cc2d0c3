#!/usr/bin/env bash
# cli_test.sh KALRIX BUILD_DIR CMAKE: the command line as a user meets it —
# programs named by host paths, option errors and exit statuses, the
# constants file found from an installed layout, printer write failures,
# KALRIX_LANG.
set -u
kx=$(realpath "$1"); build=$(realpath "$2"); cmake=$3
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect NAME WANT_RC WANT_STDOUT CMD...: runs CMD with empty input.
expect() {
  local name=$1 want_rc=$2 want_out=$3; shift 3
  local out rc
  out=$("$@" < /dev/null 2> "$work/stderr"); rc=$?
  [ "$rc" = "$want_rc" ] || fail "$name: exit status $rc, expected $want_rc"
  [ "$out" = "$want_out" ] || fail "$name: output '$out', expected '$want_out'"
}

# --- programs named by host paths ---------------------------------------------
mkdir -p "$work/top/sub dir" "$work/top/here"
printf '10 print "ran"\n' > "$work/top/p.kx"
printf '10 print "blank"\n' > "$work/top/sub dir/my prog.kx"
printf '10 print "upper"\n' > "$work/top/UP.KX"
# A program's own file names stay relative to the current directory.
printf '10 save "made"\n20 print "saved"\n' > "$work/top/sub dir/w.kx"
cd "$work/top/here"
expect "./ path" 0 "ran" "$kx" -q ../p.kx
expect "../ path" 0 "ran" "$kx" -q ./../p.kx
expect "absolute path" 0 "ran" "$kx" -q "$work/top/p.kx"
expect "path with blanks" 0 "blank" "$kx" -q "../sub dir/my prog.kx"
expect "blanks as separate words" 0 "blank" "$kx" -q ../sub dir/my prog.kx
expect "upper-case extension" 0 "upper" "$kx" -q ../UP.KX
expect "name in another case" 0 "ran" "$kx" -q ../P.KX
expect "after --" 0 "ran" "$kx" -q -- ../p.kx
printf '10 print "quote"\n' > "$work/top/say \"hi\".kx"
expect "path with a double quote" 0 "quote" "$kx" -q '../say "hi".kx'
expect "quoted direct-mode line" 1 "ファイルがありません " "$kx" -q 'load "none.kx'
expect "relative file names" 0 "saved" "$kx" -q "../sub dir/w.kx"
[ -f made.KX ] || fail "save in a program named by a path did not write ./made.KX"
expect "missing program" 1 "ファイルがありません " "$kx" -q ../none.kx
expect "direct-mode line" 0 " 6 " "$kx" -q 'print 2*3'

# --- options and exit statuses -------------------------------------------------
while IFS='|' read -r name rc args; do
  read -r -a a <<< "$args"
  expect "$name" "$rc" "" "$kx" "${a[@]}"
  if [ "$rc" = 2 ]; then
    grep -q '^usage: kalrix' "$work/stderr" || fail "$name: no usage on standard error"
  fi
done <<'EOF'
unknown long option|2|--bogus
unknown short option|2|-x
option after another|2|-q -z print 1
lone dash|2|-
unknown language|2|--lang xx
language without argument|2|--lang
end of input|0|-q
EOF
help=$("$kx" --help); rc=$?
[ "$rc" = 0 ] || fail "--help: exit status $rc"
for word in KALRIX_PRINTER KALRIX_LANG KALRIX_CONSTANTS KALRIX_VIDEO "exit status" --version --lang; do
  grep -q -- "$word" <<< "$help" || fail "--help does not name $word"
done
expect "-h" 0 "$help" "$kx" -h
expect "--lang=en" 1 "Division by 0 " "$kx" -q --lang=en 'print 1/0'
expect "KALRIX_LANG=en" 1 "Division by 0 " env KALRIX_LANG=en "$kx" -q 'print 1/0'
expect "--lang ja over KALRIX_LANG" 1 "0 で除算をしました " env KALRIX_LANG=en "$kx" -q --lang ja 'print 1/0'

# --- printer output that cannot be written ------------------------------------
for target in "$work/missing/printer.txt" /dev/full; do
  out=$(printf 'lprint 1\nlprint 2\nprint 3\n' | KALRIX_PRINTER=$target "$kx" -q 2> "$work/stderr"); rc=$?
  [ "$rc" = 0 ] && [ "$out" = " 3 " ] || fail "printer $target: session did not go on ($rc, '$out')"
  [ "$(grep -c "printer output to '$target' is lost" "$work/stderr")" = 1 ] ||
    fail "printer $target: not said exactly once: $(cat "$work/stderr")"
done

# --- the constants file --------------------------------------------------------
"$cmake" --install "$build" --prefix "$work/inst" > /dev/null || fail "cmake --install failed"
[ -f "$work/inst/share/kalrix/KXCONST7.DAT" ] || fail "install put no share/kalrix/KXCONST7.DAT"
cd "$work"
expect "installed layout" 0 " 3.1415926535897932384 " "$work/inst/bin/kalrix" -q 'print pi(1)'
mkdir -p "$work/alone"
cp "$kx" "$work/alone/kalrix"
expect "no constants file" 1 $'\n\n                    KXCONST7.DAT がありません。' "$work/alone/kalrix" -q 'print 1'
expect "constants in the current directory" 0 " 1 " sh -c "cd '$work/inst/share/kalrix' && '$work/alone/kalrix' -q 'print 1'"
expect "KALRIX_CONSTANTS" 0 " 1 " env KALRIX_CONSTANTS="$work/inst/share/kalrix/KXCONST7.DAT" "$work/alone/kalrix" -q 'print 1'

[ "$failures" = 0 ] || { echo "$failures failed"; exit 1; }
exit 0
