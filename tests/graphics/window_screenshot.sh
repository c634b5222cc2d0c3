#!/usr/bin/env bash
# window_screenshot.sh KALRIX: draws into the graphics window on a virtual X
# display (Xvfb), takes a screenshot of the display and checks the window's
# pixels. Fails, never skips, when Xvfb or the screenshot tool is missing.
set -u
kx=$1
for tool in xvfb-run xwd python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)"; exit 1; }
done
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cat > "$work/check.py" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
hdr = struct.unpack('>25I', data[:100])
header_size, width, height = hdr[0], hdr[4], hdr[5]
byte_order, bpp, bpl, ncolors = hdr[7], hdr[11], hdr[12], hdr[19]
off = header_size + 12 * ncolors
if bpp not in (24, 32):
    sys.exit(f"unexpected {bpp} bits per pixel")
step = bpp // 8
counts = {}
for y in range(height):
    row = data[off + y * bpl: off + y * bpl + width * step]
    for x in range(0, len(row), step):
        px = row[x:x + 3]
        v = int.from_bytes(px, 'little' if byte_order == 0 else 'big')
        counts[v] = counts.get(v, 0) + 1
blue, yellow, red = counts.get(0x0000AA, 0), counts.get(0xFFFF55, 0), counts.get(0xFF5555, 0)
print(f"window pixels: blue {blue}, yellow {yellow}, light red {red}")
ok = yellow == 100 * 50 and 7000 < red < 8500 and blue == 640 * 480 - yellow - red
sys.exit(0 if ok else "the window does not show the picture")
PY
# The display libraries (D-Bus under SDL) keep allocations to the end of the
# process; a sanitizer build would report them as leaks of this session.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
cat > "$work/draw.sh" <<'INNER'
set -u
kx=$1; work=$2
unset KALRIX_VIDEO
mkfifo "$work/in"
"$kx" -q < "$work/in" > "$work/out" 2> "$work/err" &
pid=$!
exec 3> "$work/in"
printf 'line (0,0)-(639,479),1,"bf"\nline (100,100)-(199,149),14,"bf"\ncircle (400,300),50,12,"f"\n' >&3
# A loaded machine (or a sanitizer build) may take a while to map the window:
# poll the screen until it shows the picture or 40 s have passed.
ok=1
for _ in $(seq 80); do
  sleep 0.5
  xwd -root -silent > "$work/shot.xwd" 2>/dev/null || continue
  if python3 "$work/check.py" "$work/shot.xwd" > "$work/check.out" 2>&1; then ok=0; break; fi
done
cat "$work/check.out"
echo $ok > "$work/status"
printf 'system\n' >&3
exec 3>&-
wait $pid
INNER
if ! timeout 80 xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/draw.sh" "$kx" "$work"; then
  echo "Xvfb or the drawing session failed"; cat "$work/err" 2>/dev/null; exit 1
fi
[ "$(cat "$work/status" 2>/dev/null)" = 0 ] || { echo "the window does not show the picture"; exit 1; }
