#!/usr/bin/env bash
# freeze_melt_test.sh KALRIX: memory images across two processes. One
# interpreter freezes in directory a/, a second one started in b/ melts the
# image and goes on; refused images leave the running state as it was.
set -u
kx=$(realpath "$1")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run DIR INPUT: the interpreter in DIR with INPUT as its lines; output in $out.
run() {
  out=$(cd "$work/$1" && printf '%b' "$2" | KALRIX_VIDEO=none "$kx" -q 2> "$work/stderr"); rc=$?
}
# same NAME WANT: the output of the last run is WANT.
same() {
  [ "$out" = "$2" ] || fail "$1: output
$out
expected
$2"
}
# a/ lies inside b/: DOS-style names have no "..".
fresh() { rm -rf "$work/b"; mkdir -p "$work/b/a"; }

# --- a program stopped inside a gosub inside a for loop, and the settings ---
fresh
run b/a 'point 2\nschool\n5 modulus 7\n10 s=0\n20 for i=1 to 10\n30 gosub 100\n40 next\n50 print "sum";s\n60 end\n100 s=s+i\n110 if i=4 then stop\n120 return\nrun\nfreeze\n'
same "stop before the freeze" "小数部のワード数は 2 (10進での表示桁数は 9)
Break in 110"
[ -f "$work/b/a/KX.ICE" ] || fail "freeze wrote no KX.ICE"
# Standard output carries nothing of the restored screen.
run b 'melt "a/kx"\n'
same "melt repaints nothing on standard output" ""
run b 'melt "a/kx"\nprint i;s\nprint modulus\nprint 1/3.0\nlist 10-20\ncont\n'
same "gosub and for loop resumed" " 4  10 
 7 
 0.3333333333 
   10   S=0
   20   for I=1 to 10
sum 55 "
# The image is not changed by melt: it melts again.
run b 'melt "a/KX.ICE"\ncont\n'
same "second melt of the same image" "sum 55 "

# --- data files: one half read, one being written ---
fresh
run b/a '10 rem\nopen "nums" for output as #1\nfor k=1 to 5 : print #1, k*k : next\nclose #1\nopen "nums" for input as #2\ninput #2, x : input #2, y\nprint x;y\nopen "log.txt" for output as #3\nprint #3, "first"\nfreeze\n'
same "reading before the freeze" " 1  4 "
run b 'melt "a/kx"\ninput #2, z\nprint z\ninput #2, z\nprint z;eof(2)\nprint #3, "second"\nclose\n'
same "input # goes on at the frozen position" " 9 
 16  0 "
[ "$(tr -d '\r' < "$work/b/a/log.txt")" = "first
second" ] || fail "output file after melt: $(cat -A "$work/b/a/log.txt")"
# A data file gone since the freeze is reported after the state is back.
rm "$work/b/a/nums.KXD"
run b 'melt "a/kx"\nprint x;y\nprint eof(2)\n'
same "a vanished data file" "nums.KXD ファイルがありません
 1  4 
パラメータが不適当です "

# --- `input =` half read, `print =` being written, the time counted ---
fresh
printf '11\r\n22\r\n33\r\n' > "$work/b/a/IN.TXT"
out=$(cd "$work/b/a" && { printf '10 input = "in.txt"\n20 input x : print x\n30 stop\n40 input y : print y\nrun\nprint = "out.txt" + print\n'; sleep 1.2; printf 'print "frozen"\nfreeze\n'; } | KALRIX_VIDEO=none "$kx" -q)
same "input = before the freeze" " 11 
Break in 30
frozen"
run b 'melt "a/kx"\nprint time\ncont\nprint = print\n'
same "input = and time after melt" "  0:00:01
 22 "
[ "$(tr -d '\r' < "$work/b/a/out.txt")" = "frozen
  0:00:01
 22 " ] || fail "print = file after melt: $(cat -A "$work/b/a/out.txt")"

# --- a stop inside an fn routine: its evaluation stays with the old process ---
fresh
run b/a '10 a = fn r(3) + 1\n20 print a\n30 end\n100 *r(n)\n110 stop\n120 return(n*2)\nrun\nfreeze\n'
same "stop in fn" "Break in 110"
run b 'melt "a/kx"\nprint n\ncont\n'
same "cont into a frozen fn evaluation is refused" " 3 
できません "

# --- refusals: message, and the running state unchanged ---
fresh
run b/a 'freeze\n'
same "freeze without a program" "save するプログラムがありません "
[ -f "$work/b/a/KX.ICE" ] && fail "freeze without a program wrote a file"
run b/a 'useema\n10 a=1\nfreeze\n'
same "freeze with EMA held" "ＥＭＡ配列使用中はfreezeできません"
[ -f "$work/b/a/KX.ICE" ] && fail "freeze with EMA held wrote a file"
run b/a '10 print "old"\na=5\nfreeze\nfreeze "nodir/x"\n'
same "freeze into a missing directory" "ディスク関係のエラーです "
ln -s /dev/full "$work/b/a/FULL.ICE"
run b/a '10 rem\nfreeze "full"\n'
same "freeze onto a full device" "ディスクが一杯です "
size=$(stat -c %s "$work/b/a/KX.ICE")

# Damaged copies of a good image: each is refused and the state stays.
python3 - "$work/b/a" <<'EOF'
import sys, os
d = sys.argv[1]
img = open(os.path.join(d, "KX.ICE"), "rb").read()
def put(name, data):
    open(os.path.join(d, name), "wb").write(data)
put("TRUNC.ICE", img[: len(img) // 2])
put("SHORT.ICE", img[:20])
body = bytearray(img); body[len(img) // 3] ^= 0x40; put("FLIP.ICE", bytes(body))
other = bytearray(img); other[8] ^= 1; put("LAYOUT.ICE", bytes(other))
geo = bytearray(img); geo[12] = 100; put("GEO.ICE", bytes(geo))
put("EMPTY.ICE", b"")
EOF
for name in TRUNC SHORT FLIP LAYOUT EMPTY; do
  run b/a "20 print \"new\"\\nb=7\\nmelt \"$name\"\\nlist\\nprint b\\n"
  same "melt of $name" "melt できません 
   20   print \"new\"
 7 "
done
run b/a '20 print "new"\nmelt "geo"\nlist\n'
same "melt of another screen geometry" "video mode が違います 
   20   print \"new\""
run b/a 'melt "none"\n'
same "melt of a missing image" "ファイルがありません "
run b/a 'open "d" for output as #1\nb=3\nmelt\nprint b\n'
same "melt with a data file open" "open 中のファイルがあります 
 3 "
[ "$(stat -c %s "$work/b/a/KX.ICE")" = "$size" ] || fail "a refused command changed the image"
# A disk that fills up (here a file size limit) keeps the old image whole.
out=$(cd "$work/b/a" && trap '' XFSZ && ulimit -f 64 && printf '20 print "new"\nfreeze\nprint "on"\n' |
  KALRIX_VIDEO=none "$kx" -q 2> "$work/stderr")
same "freeze onto a full disk" "ディスクが一杯です 
on"
[ "$(stat -c %s "$work/b/a/KX.ICE")" = "$size" ] || fail "a full disk changed the old image"
ls -A "$work/b/a" | grep -q '^\.' && fail "a full disk left a partial file: $(ls -A "$work/b/a")"
# The good image still melts after all that.
run b 'melt "a/kx"\nprint a\nrun\n'
same "the good image" " 5 
old"

# --- a stop while the screen shows graphics: framebuffer and settings ---
fresh
run b/a '10 screen 3 : pset (100,50),5 : view (10,10)-(200,200)\n20 stop\nrun\nfreeze\n'
run b 'melt "a/kx"\nprint dot(90,40)\n'
same "graphics framebuffer" " 5 "

# --- on a terminal: melt shows the frozen screen again ---
command -v tmux >/dev/null || fail "tmux is missing"
if command -v tmux >/dev/null; then
  fresh
  sock="kxmelt$$"
  tmux -L "$sock" new-session -d -x 100 -y 30 -c "$work/b/a" "TERM=xterm KALRIX_VIDEO=none $kx; sleep 30"
  pane() { tmux -L "$sock" capture-pane -p; }
  wait_for() {
    for _ in $(seq 50); do pane | grep -q -- "$1" && return 0; sleep 0.1; done
    fail "terminal: not on the screen: $1"; pane
  }
  keys() { tmux -L "$sock" send-keys "$@"; }
  wait_for 'OK'
  keys '10 rem' Enter 'print "mark-of-the-freeze"' Enter
  wait_for '^mark-of-the-freeze'
  keys 'freeze' Enter
  wait_for '^freeze'
  sleep 0.3
  keys 'cls' Enter
  sleep 0.3
  pane | grep -q 'mark-of-the-freeze' && fail "terminal: cls left the mark"
  keys 'melt' Enter
  wait_for '^mark-of-the-freeze'
  tmux -L "$sock" kill-server 2>/dev/null
fi

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "freeze/melt: all passed"
