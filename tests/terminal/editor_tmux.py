#!/usr/bin/env python3
"""The full-screen editor on a real terminal: tmux runs the interpreter, keys
go in with send-keys and the screen comes back with capture-pane.

usage: editor_tmux.py KALRIX [CASE...]

Each case of CASES starts a fresh interpreter in a terminal of its own size and
runs its steps in order:
  "text"               typed literally
  "<Key>"              one key by its tmux name (<Enter>, <Up>, <C-s>, <NPage>, ...)
  ("rows", {r: re})    waits until every row r (negative from the bottom)
                       matches its regular expression (re.search)
  ("screen", re)       waits until the whole screen (rows joined by newlines) matches
  ("no", re)           the screen does not match, now (follow it with a wait)
  ("same", seconds)    the screen stays unchanged for that long (output paused)
  ("paste", text)      pastes text as a terminal does (bracketed when asked for)
  ("alive", seconds)   after that time the interpreter still runs
  ("mark",)            starts a clock for the next step
  ("slow", re, s)      waits for the screen to match, at least s seconds after the mark
  ("resize", c, r)     the terminal changes its size
  ("styled", row, re)  the row with its colour escapes (capture-pane -e) matches
A case without a size runs on a bare pseudo-terminal instead and reads what
the interpreter sends to it: ("send", bytes) and ("sent", re) on those bytes.
Waits poll the screen until a generous deadline, so a loaded machine only
makes the run slower. Files named in FILES are put in the working directory.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

DEADLINE = float(os.environ.get("KX_TMUX_WAIT", "60"))  # seconds for one wait
POLL = 0.05


def program(lines):
    return "".join(l + "\r\n" for l in lines)


FILES = {
    # 60 short lines: enough for a window and a half of listing.
    "roll.kx": program(f"{n} print {n}" for n in range(10, 610, 10)),
    # A listing that takes a while at the listing pace.
    "long.kx": program(f"{n} '" for n in range(1, 3001)),
}

LABELS = r"^   load \" dir \"\* auto   list"

CASES = [
    ("insert mode ends with the line", (80, 25), [
        'print "ac"', "<Left>", "<Left>", "<IC>", "b", "<Enter>",
        ("rows", {1: r"^abc$"}),
        'print "12"', "<Left>", "<Left>", "X", "<Enter>",
        ("rows", {3: r"^1X$"}),
    ]),
    ("Enter on an earlier answer row answers with it", (80, 25), [
        '10 input "N";a,b:print a*b', "<Enter>",
        'print "N? 6,7"', "<Enter>",
        ("rows", {2: r"^N\? 6,7$"}),
        "run", "<Enter>",
        ("rows", {4: r"^N\?$"}),
        "<Up>", "<Up>", "<Enter>",
        ("rows", {3: r"^ 42$", 4: r"^N\?$"}),
        ("no", "入力ミス"),
    ]),
    ("single-step prompt: Ctrl-C reopens the editor", (80, 25), [
        "10 print 11", "<Enter>", "20 print 22", "<Enter>",
        "tron stop:run", "<Enter>",
        ("rows", {3: r"^\$   10   print 11$"}),
        "<C-c>",
        ("no", "エラー"),
        "<Enter>",
        ("rows", {5: r"^ 11$", 6: r"^\$   20   print 22$"}),
        "troff", "<Enter>", "<Enter>",
        ("screen", r"\n 22\n"),
        ("no", "エラー"),
    ]),
    ("console and the label line", (80, 25), [
        ("rows", {-1: LABELS}),
        "console ,,0", "<Enter>",
        ("rows", {-1: r"^$"}),
        "console", "<Enter>",
        ("rows", {-1: LABELS}),
        "console 0,*", "<Enter>",
        ("rows", {-1: r"^$"}),
        "for i=1 to 30:print i:next", "<Enter>",
        ("rows", {-2: r"^ 30$", -1: "^$"}),
        "console", "<Enter>",
        ("rows", {-1: LABELS}),
    ]),
    ("Ctrl-\\ and Ctrl-Z while a program runs are keys, not signals", (80, 25), [
        "for i=1 to 10^9:next", "<Enter>",
        "<C-\\>", "<C-z>",
        ("alive", 1.0),
        "<C-c>",  # the break discards both keys
        ("rows", {1: r"^Break$"}),
        "print 4", "<Enter>",
        ("rows", {2: r"^print 4$", 3: r"^ 4$"}),
    ]),
    ("keys typed while a program runs go at a break", (80, 25), [
        "for i=1 to 10^9:next", "<Enter>",
        "print 99",
        "<C-c>",
        ("rows", {1: r"^Break$", 2: r"^$"}),
        "print 5", "<Enter>",
        ("rows", {2: r"^print 5$", 3: r"^ 5$"}),
    ]),
    ("Ctrl-S pauses print until a key, which is consumed; Ctrl-C then breaks", (80, 25), [
        "10 for i=1 to 10^6:print i:next", "<Enter>", "run", "<Enter>",
        ("rows", {-2: r"^ \d{4,}$"}),
        "<C-s>",
        ("same", 1.0),
        "x",
        ("screen", r"^(?![\s\S]*\bx\b)"),
        "<C-s>",
        ("same", 0.5),
        "<C-c>",
        ("rows", {-3: r"^Break$", -2: r"^$"}),
        "cont", "<Enter>",
        ("rows", {-4: r"^cont$", -3: r"^できません"}),
    ]),
    ("listing roll: PgUp, Ctrl-W, Ctrl-Z, Ctrl-C and PgDn at the prompt", (80, 25), [
        'load "roll"', "<Enter>", "list 300-", "<Enter>",
        ("rows", {0: r"^  380   print 380$", 22: r"^  600   print 600$"}),
        "<PPage>",
        ("rows", {0: r"^  170   print 170$", 21: r"^  380   print 380$", 22: r"^$"}),
        "<C-w>",
        ("rows", {0: r"^  160   print 160$", 22: r"^  380   print 380$"}),
        "<C-z>",
        ("rows", {0: r"^  160   print 160$", 23: r"^  390   print 390$"}),
        "<C-c>",
        ("rows", {0: r"^  390   print 390$", 21: r"^  600   print 600$", 22: r"^$"}),
        "<C-r>",
        ("rows", {0: r"^  180   print 180$", 21: r"^  390   print 390$"}),
        "<NPage>",
        ("rows", {0: r"^  390   print 390$"}),
    ]),
    ("a long listing paces, pauses with Ctrl-S and stops with Ctrl-C", (80, 25), [
        'load "long"', "<Enter>", "list", "<Enter>",
        ("rows", {-3: r"^ +\d+   '$"}),
        "<C-s>",
        ("same", 1.0),
        ("no", r"  3000   '"),
        "<C-c>",
        "print 8", "<Enter>",
        ("rows", {-3: r"^ 8$"}),
        ("no", r"  3000   '"),
    ]),
    ("Ctrl-C stops a listing without a break and rolls forward at the prompt", (80, 25), [
        'load "long"', "<Enter>", "list", "<Enter>",
        ("rows", {-3: r"^ +\d+   '$"}),
        "<C-c>",
        # the whole window rolled: its last row, the cursor's while listing, too
        ("rows", {0: r"^ +\d+   '$", 23: r"^ +\d+   '$"}),
        ("no", r"Break|  3000   '"),
    ]),
    ("listings pass at a readable pace: 2,400 lines take more than a second", (80, 25), [
        'load "long"', "<Enter>",
        ("mark",), "list 1-2400", "<Enter>",
        ("slow", r"\n 2400   '\n", 1.0),
    ]),
    ("the screen takes the terminal's size", (100, 40), [
        ("rows", {39: LABELS}),
        "print 10^94", "<Enter>",
        ("rows", {1: r"^ 1" + "0" * 94 + r"$", 2: r"^$"}),
    ]),
    ("80 x 24: the label line is the last row", (80, 24), [
        ("rows", {23: LABELS}),
        "for i=1 to 40:print i:next", "<Enter>",
        ("rows", {21: r"^ 40$", 23: LABELS}),
    ]),
    ("a small terminal shows the default screen around the cursor", (60, 15), [
        # a wide character cut by the right edge shows as a blank, not "?"
        ("rows", {0: r"^端末が 80 x 20 より小さい.*表示し$"}),
        "for i=1 to 30:print i:next", "<Enter>",
        ("rows", {13: r"^ 30$"}),
        "print 10^70", "<Enter>",
        ("screen", r"0000000000\n"),
    ]),
    ("a resize keeps the geometry and the cursor in view", (100, 30), [
        "for i=1 to 25:print i:next", "<Enter>",
        ("rows", {25: r"^ 25$"}),
        "for i=1 to 3*10^6:next:print 77", "<Enter>",
        ("resize", 70, 12),
        ("rows", {10: r"^ 77$", 9: r"^for i=1 to 3\*10"}),
        ("resize", 100, 30),
        ("rows", {27: r"^ 77$", 29: LABELS}),
    ]),
    ("attribute 0 hides the text, 8 is dark grey", (80, 25), [
        'color 0:print "hidden";:color 8:print "grey";:color 7:print "white"', "<Enter>",
        ("rows", {1: r"^ {6}greywhite$"}),
        ("styled", 1, r"\x1b\[90mgrey"),
    ]),
    ("Ctrl-J moves down; pasted line ends enter lines; unmappable characters show", (80, 25), [
        "print 1", "<C-j>", "print 2", "<Enter>",
        ("rows", {1: r"^       print 2$", 2: r"^ 2$"}),
        ("paste", "print 3\nprint 4\n"),
        ("rows", {3: r"^print 3$", 4: r"^ 3$", 5: r"^print 4$", 6: r"^ 4$"}),
        'print "\U0001F600€x"', "<Enter>",
        ("rows", {8: r"^〓〓x$"}),
    ]),
    ("cursor shapes; input that is not UTF-8 shows as geta marks, nothing dropped", None, [
        ("sent", rb"\x1b\[3 q"),
        ("send", b"\x1b[2~"), ("sent", rb"\x1b\[1 q"),
        ("send", b"print 1\r"), ("sent", rb"\x1b\[3 q"),
        # a mark per byte that is not UTF-8, as in stream mode: 0xFF, the two
        # bytes of a broken three-byte sequence, "(" and b: 2 + 4 + 1 + 1 bytes
        ("send", b'a$="\xff\xe3\x81(b":print len(a$)*111\r'), ("sent", rb"888"),
        ("send", b"system\r"), ("sent", rb"\x1b\[2 q"),
    ]),
]


class Terminal:
    def __init__(self, kalrix, cols, rows, workdir, term="tmux-256color", seq=0):
        self.sock = f"kxed{os.getpid()}-{seq}"
        self.tmux = ["tmux", "-L", self.sock, "-f", "/dev/null"]
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("TMUX", None)
        self.env = env
        cmd = f"cd {workdir} && exec env TERM={term} {kalrix} -q"
        subprocess.run(self.tmux + ["new-session", "-d", "-x", str(cols), "-y", str(rows), cmd],
                       check=True, env=env)
        subprocess.run(self.tmux + ["set-option", "-g", "remain-on-exit", "on"], env=env)

    def run(self, *args, **kw):
        return subprocess.run(self.tmux + list(args), env=self.env, capture_output=True,
                              text=True, **kw)

    def send(self, step):
        if step.startswith("<") and step.endswith(">") and len(step) > 2:
            self.run("send-keys", "-t", "0", step[1:-1])
        else:
            self.run("send-keys", "-t", "0", "-l", step)

    def screen(self, styled=False):
        args = ["capture-pane", "-p", "-t", "0"] + (["-e"] if styled else [])
        return self.run(*args).stdout.split("\n")[:-1]

    def close(self):
        self.run("kill-server")


def row_of(lines, r):
    # capture-pane drops the blanks at the end of a row
    return lines[r] if -len(lines) <= r < len(lines) else ""


def wait(term, check, what):
    end = time.monotonic() + DEADLINE
    while True:
        lines = term.screen()
        if check(lines):
            return
        if time.monotonic() > end:
            raise AssertionError(f"{what}\n--- screen ---\n" + "\n".join(lines))
        time.sleep(POLL)


def run_on_pty(kalrix, steps):
    import pty
    import select
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.execv(kalrix, [kalrix, "-q"])
    seen = b""
    try:
        for kind, arg in steps:
            if kind == "send":
                os.write(fd, arg)
                continue
            end = time.monotonic() + DEADLINE
            while not re.search(arg, seen):
                if time.monotonic() > end:
                    raise AssertionError(f"not sent: {arg!r}; last bytes {seen[-200:]!r}")
                r, _, _ = select.select([fd], [], [], POLL)
                if r:
                    seen += os.read(fd, 65536)
            seen = seen[re.search(arg, seen).end():]
    finally:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        os.close(fd)


def run_case(kalrix, case, seq):
    if case[1] is None:
        return run_on_pty(kalrix, case[2])
    name, (cols, rows), steps = case[:3]
    opts = case[3] if len(case) > 3 else {}
    work = tempfile.mkdtemp(prefix="kxed")
    for f, text in FILES.items():
        with open(os.path.join(work, f), "w") as out:
            out.write(text)
    term = Terminal(kalrix, cols, rows, work, opts.get("term", "tmux-256color"), seq)
    mark = time.monotonic()
    try:
        wait(term, lambda l: any(x.strip() for x in l), "no start-up screen")
        for step in steps:
            if isinstance(step, str):
                term.send(step)
                continue
            kind = step[0]
            if kind == "rows":
                want = step[1]
                wait(term, lambda l: all(re.search(p, row_of(l, r)) for r, p in want.items()),
                     f"rows {want}")
            elif kind == "screen":
                wait(term, lambda l: re.search(step[1], "\n".join(l)), f"screen {step[1]!r}")
            elif kind == "no":
                lines = term.screen()
                if re.search(step[1], "\n".join(lines)):
                    raise AssertionError(f"unexpected {step[1]!r}\n--- screen ---\n" + "\n".join(lines))
            elif kind == "same":
                # Once the key has reached the interpreter the screen stands still.
                end = time.monotonic() + DEADLINE
                first = term.screen()
                while True:
                    time.sleep(0.3)
                    now = term.screen()
                    if now == first:
                        break
                    if time.monotonic() > end:
                        raise AssertionError("the output does not pause")
                    first = now
                time.sleep(step[1])
                if term.screen() != first:
                    raise AssertionError("the screen changed while output was paused")
            elif kind == "mark":
                mark = time.monotonic()
            elif kind == "slow":
                wait(term, lambda l: re.search(step[1], "\n".join(l)), f"screen {step[1]!r}")
                if time.monotonic() - mark < step[2]:
                    raise AssertionError(f"{step[1]!r} came sooner than {step[2]} s")
            elif kind == "alive":
                time.sleep(step[1])
                if term.run("display-message", "-p", "-t", "0", "#{pane_dead}").stdout.strip() != "0":
                    raise AssertionError("the interpreter has gone")
            elif kind == "paste":
                term.run("set-buffer", "-b", "kx", step[1])
                term.run("paste-buffer", "-p", "-d", "-b", "kx", "-t", "0")
            elif kind == "resize":
                term.run("resize-window", "-t", "0", "-x", str(step[1]), "-y", str(step[2]))
            elif kind == "styled":
                end = time.monotonic() + DEADLINE
                while not re.search(step[2], row_of(term.screen(styled=True), step[1])):
                    if time.monotonic() > end:
                        raise AssertionError(f"styled row {step[1]}: {step[2]!r}\n" +
                                             repr(row_of(term.screen(styled=True), step[1])))
                    time.sleep(POLL)
            else:
                raise ValueError(kind)
    finally:
        term.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    kalrix = os.path.abspath(sys.argv[1])
    if not shutil.which("tmux"):
        print("tmux is not installed (scripts/setup.sh installs it)")
        sys.exit(1)
    only = sys.argv[2:]
    passed = failed = 0
    for seq, case in enumerate(CASES):
        if only and not any(o in case[0] for o in only):
            continue
        try:
            run_case(kalrix, case, seq)
            passed += 1
            print(f"ok   {case[0]}")
        except AssertionError as e:
            failed += 1
            print(f"FAIL {case[0]}: {e}")
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
