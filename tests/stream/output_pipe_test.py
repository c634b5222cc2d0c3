#!/usr/bin/env python3
"""Standard output is never lost: a reader that stalls while SIGINTs arrive gets every
line in order, and a write that fails for good (closed pipe, full device) ends the session
with exit status 1 and a message on standard error.  usage: output_pipe_test.py KALRIX"""
import os, signal, subprocess, sys, tempfile, time

kx = sys.argv[1]
env = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')
failures = []


def check(name, ok, detail):
    print(('ok   ' if ok else 'FAIL ') + name + ('' if ok else ': ' + detail))
    if not ok:
        failures.append(name)


def slow_reader_with_breaks(rounds):
    prog = b'10 for i=1 to 300000: print i: next\nrun\nprint "tail"\n'
    for rnd in range(rounds):
        with tempfile.TemporaryFile() as f:
            f.write(prog)
            f.seek(0)
            p = subprocess.Popen([kx, '-q'], stdin=f, stdout=subprocess.PIPE, env=env)
        time.sleep(0.3)  # the pipe fills and write() blocks
        chunks = []
        for k in range(40):
            chunks.append(os.read(p.stdout.fileno(), 100))
            if k % 4 == 1:
                p.send_signal(signal.SIGINT)
            time.sleep(0.001)
        chunks.append(p.stdout.read())
        p.wait()
        lines = b''.join(chunks).split(b'\n')
        nums = [int(x) for x in lines if x.strip().isdigit()]
        gaps = [(a, b) for a, b in zip(nums, nums[1:]) if b != a + 1]
        other = [x.decode('utf-8', 'replace') for x in lines if x.strip() and not x.strip().isdigit()]
        ok = not gaps and nums[:1] == [1] and other == ['Break in 10', 'tail'] and p.returncode == 0
        check(f'slow reader, SIGINTs, round {rnd}', ok,
              f'status {p.returncode}, {len(nums)} numbers, gaps {gaps[:3]}, other {other}')


def closed_pipe():
    r, w = os.pipe()
    with tempfile.TemporaryFile() as f:
        f.write(b'for i=1 to 300000: print i: next\nprint "tail"\n')
        f.seek(0)
        p = subprocess.Popen([kx, '-q'], stdin=f, stdout=w, stderr=subprocess.PIPE, env=env)
    os.close(w)
    os.read(r, 10)
    os.close(r)  # the reader goes away while output is still coming
    _, err = p.communicate(timeout=60)
    check('closed pipe', p.returncode == 1 and b'standard output' in err,
          f'status {p.returncode}, stderr {err[:200]!r}')


def full_device():
    if not os.path.exists('/dev/full'):
        return
    with open('/dev/full', 'wb') as out:
        p = subprocess.run([kx, '-q'], input=b'print 2^100\n', stdout=out, stderr=subprocess.PIPE,
                           env=env, timeout=60)
    check('full device', p.returncode == 1 and b'standard output' in p.stderr,
          f'status {p.returncode}, stderr {p.stderr[:200]!r}')


slow_reader_with_breaks(3)
closed_pipe()
full_device()
sys.exit(1 if failures else 0)
