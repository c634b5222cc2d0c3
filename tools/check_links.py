#!/usr/bin/env python3
"""Fails when a layer's library uses a symbol that only a library it does not
depend on defines: an upward call that no include shows (a local prototype,
an extern declaration) is caught at the link level.

TABLE has one line per library: its name, the archive, then the names of the
libraries it may use (its dependencies and theirs). Symbols that no library of
the table defines (the C and C++ runtimes, curses, libpng, ...) are not ours
to check.
  check_links.py NM TABLE
"""
import subprocess
import sys

DEFINED = set('TDBRVWuiGSC')


def symbols(nm, archive):
    """The global symbols an archive defines and those it leaves undefined."""
    out = subprocess.run([nm, '-g', '-P', archive], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        # "archive[member.o]:" headers and blank lines carry no symbol.
        if len(parts) < 2 or parts[0].endswith(':'):
            continue
        name, kind = parts[0], parts[1]
        if kind in DEFINED:
            defined.add(name)
        elif kind == 'U':
            undefined.add(name)
    return defined, undefined - defined


def demangle(names):
    try:
        out = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True, text=True).stdout
        return out.splitlines() if out else names
    except OSError:
        return names


def main():
    nm, table = sys.argv[1], sys.argv[2]
    libs = {}
    for line in open(table):
        parts = line.split()
        if parts:
            libs[parts[0]] = (parts[1], set(parts[2:]))
    defs, undefs = {}, {}
    for name, (archive, _) in libs.items():
        defs[name], undefs[name] = symbols(nm, archive)
    failures = 0
    for name, (_, reach) in sorted(libs.items()):
        for sym in sorted(undefs[name]):
            owners = sorted(o for o in libs if sym in defs[o])
            if not owners or any(o in reach for o in owners):
                continue
            failures += 1
            shown = demangle([sym])[0]
            print(f'{name} uses {shown}, defined in {", ".join(owners)}, which {name} does not depend on')
    if failures:
        print(f'{failures} symbol(s) used above their layer')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
