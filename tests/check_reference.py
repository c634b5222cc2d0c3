#!/usr/bin/env python3
"""Runs every example of the language reference and compares what it shows.

check_reference.py KALRIX DOCDIR: in each DOCDIR/*.md a ```kalrix block is
piped into "KALRIX -q" in an empty scratch directory and its standard output
must equal the ```output block right behind it (trailing blanks of each line
ignored: the manual keeps none). Every topic file must be linked from the
index README.md.
"""
import os
import re
import subprocess
import sys
import tempfile


def examples(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() == "```kalrix":
            start = i + 1
            j = start
            while j < len(lines) and lines[j].strip() != "```":
                j += 1
            code = lines[start:j]
            k = j + 1
            while k < len(lines) and lines[k].strip() == "":
                k += 1
            if k >= len(lines) or lines[k].strip() != "```output":
                yield start, code, None
                i = j + 1
                continue
            m = k + 1
            while m < len(lines) and lines[m].strip() != "```":
                m += 1
            yield start, code, lines[k + 1:m]
            i = m + 1
        else:
            i += 1


def main():
    kx, docdir = os.path.abspath(sys.argv[1]), sys.argv[2]
    names = sorted(f for f in os.listdir(docdir) if f.endswith(".md"))
    index = open(os.path.join(docdir, "README.md"), encoding="utf-8").read()
    failed = 0
    count = 0
    for name in names:
        if name != "README.md" and "(" + name + ")" not in index:
            print(f"{name}: not linked from README.md")
            failed += 1
        for line, code, want in examples(os.path.join(docdir, name)):
            count += 1
            where = f"{name}:{line}"
            if want is None:
                print(f"{where}: example without an ```output block")
                failed += 1
                continue
            with tempfile.TemporaryDirectory() as work:
                # The printer file is the default one, in the scratch directory.
                env = {k: v for k, v in os.environ.items() if k != "KALRIX_PRINTER"}
                r = subprocess.run([kx, "-q"], input="\n".join(code) + "\n", capture_output=True,
                                   text=True, cwd=work, env=env, timeout=60)
            # The free space of the disk is the one figure of the host: shown as N.
            out = re.sub(r"＝ [0-9]+ バイト", "＝ N バイト", r.stdout)
            got = [l.rstrip() for l in out.split("\n")]
            while got and got[-1] == "":
                got.pop()
            exp = [l.rstrip() for l in want]
            while exp and exp[-1] == "":
                exp.pop()
            if got != exp:
                failed += 1
                print(f"{where}: shown output differs")
                print("  expected: " + "\n            ".join(exp))
                print("  got:      " + "\n            ".join(got))
    print(f"{count} examples, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
