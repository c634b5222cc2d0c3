#!/usr/bin/env python3
"""Keys typed into the graphics window reach the editor like terminal keys.

Runs the interpreter on a pseudo-terminal (the full-screen editor), opens the
graphics window, then types a line into the window through the X test
extension and checks the interpreter's answer on the terminal. Needs a
display (run under xvfb-run)."""
import ctypes, os, pty, select, sys, time

kx = sys.argv[1]
x11 = ctypes.CDLL('libX11.so.6')
xtst = ctypes.CDLL('libXtst.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                          ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                          ctypes.POINTER(ctypes.c_uint)]
x11.XFree.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
dpy = x11.XOpenDisplay(None)
if not dpy:
    sys.exit('no display')

pid, fd = pty.fork()
if pid == 0:
    os.environ['TERM'] = 'xterm'
    os.environ.pop('KALRIX_VIDEO', None)
    os.execv(kx, [kx, '-q'])

out = b''
def read_for(seconds):
    global out
    end = time.time() + seconds
    while time.time() < end:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                out += os.read(fd, 65536)
            except OSError:
                return

def top_windows():
    root, parent, children, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x11.XQueryTree(dpy, x11.XDefaultRootWindow(dpy), ctypes.byref(root), ctypes.byref(parent),
                   ctypes.byref(children), ctypes.byref(n))
    if children:
        x11.XFree(children)
    return n.value

# A loaded machine (or a sanitizer build) is slow to start: wait for the
# window rather than for a fixed time.
read_for(1.0)
os.write(fd, b'screen\r')
deadline = time.time() + 40
while top_windows() == 0 and time.time() < deadline:
    read_for(0.2)
read_for(1.0)
# The window lies at the top-left corner; the pointer over it gives it the keys.
x11.XWarpPointer(dpy, 0, x11.XDefaultRootWindow(dpy), 0, 0, 0, 0, 200, 200)
x11.XFlush(dpy)
time.sleep(0.3)
names = {' ': 'space', '*': 'asterisk', '\r': 'Return', '"': 'quotedbl', ';': 'semicolon'}
def type_text(text):
    for ch in text:
        name = names.get(ch, ch)
        shift = ch in '*"'
        code = x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(name.encode()))
        shift_code = x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(b'Shift_L'))
        if shift:
            xtst.XTestFakeKeyEvent(dpy, shift_code, 1, 0)
        xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
        xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
        if shift:
            xtst.XTestFakeKeyEvent(dpy, shift_code, 0, 0)
        x11.XFlush(dpy)
        time.sleep(0.02)
type_text('print 6*7;1234*2\r')
deadline = time.time() + 40
while b'2468' not in out and time.time() < deadline:
    read_for(0.2)
os.write(fd, b'system\r')
read_for(1.0)
try:
    os.kill(pid, 9)
except ProcessLookupError:
    pass
text = out.decode('utf-8', 'replace')
if '42' in text and '2468' in text:
    print('the line typed into the window was executed')
    sys.exit(0)
sys.exit('no answer to the keys typed into the window; terminal output:\n' + text[-2000:])
