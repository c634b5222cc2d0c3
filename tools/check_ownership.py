#!/usr/bin/env python3
"""Fails when a source under src/ changes another subsystem's state.

Each member of kx::Interp `g` and kx::Host `host` (src/base/interp.h) has an
owner: the directories whose code may change it. Everyone may read it; a write
from elsewhere is a call to a function of the owner. Caught, outside the owner:
  - an assignment, compound assignment, ++ or -- on g.<member>... or host.<member>...;
  - a mutating member call on it (store, exchange, fetch_*, assign, clear, ...);
  - memset/memcpy/memmove/strcpy/strncpy/snprintf/std::fill/std::swap into it;
  - a non-const reference or pointer bound to it (a declaration, or a function
    returning one), and its address passed on (&g.<member>...);
  - the same through an owner's accessor, a function of its headers that
    returns a non-const reference into its state (`Name() = ...`).
Not counted as writes:
  - g.mem: the emulated memory is the program's own store; every layer reads
    and writes it at the addresses of base/memmap.h;
  - the ProgramPointer (g.exec.pp) moved through text/reader.h (PP(), Advance,
    Accept, Expect): the reading register of every statement handler and of
    the evaluator, whose accessor PP() is the one exception by name;
  - the whole image replaced at once (`g = ...` by freeze/melt).

  check_ownership.py SRC_DIR   (exit status 1 and one line per write found)
"""
import os
import re
import sys

# Member of g / host -> directories that own it.
OWNERS = {
    'g': {
        'mem': None,  # the emulated memory: see above
        'text': {'text'},
        'num': {'num'},
        'exec': {'exec'},
        'flow': {'exec'},
        'vars': {'vars'},
        # The console's state holds the virtual screen and the output routing
        # (con.out), which screen/ keeps and console/'s print statements set.
        'con': {'console', 'screen'},
        'bi': {'builtins'},
        'files': {'files'},
        'gfx': {'graphics'},
    },
    'host': {
        'shell': {'shell'},
        'text': {'text'},
        'exec': {'exec'},
        'out': {'screen'},
    },
}

PATH = r'(?:\s*\.\s*\w+|\s*\[[^\]]*\])*'
REF = r'\b(g|host)\s*\.\s*(\w+)'
ASSIGN = r'(?:=(?!=)|\+=|-=|\*=|/=|%=|\|=|&=|\^=|<<=|>>=|\+\+|--)'
MUTATORS = r'(?:store|exchange|fetch_\w+|compare_exchange_\w+|assign|clear|fill|resize|push_back|swap|reset)'
WRITERS = r'(?:std::)?(?:memset|memcpy|memmove|strcpy|strncpy|strcat|snprintf|fill|fill_n|swap)'
PATTERNS = [
    ('assigns', re.compile(REF + PATH + r'\s*' + ASSIGN)),
    ('increments', re.compile(r'(?:\+\+|--)\s*' + REF)),
    ('mutates', re.compile(REF + PATH + r'\s*\.\s*' + MUTATORS + r'\s*\(')),
    ('writes into', re.compile(r'\b' + WRITERS + r'\s*\(\s*&?\s*' + REF)),
    ('binds a non-const reference to',
     re.compile(r'(?<![\w:])(?<!const )(?!const\b)[A-Za-z_][\w:<>]*\s*[&*]\s*\w+\s*=\s*&?\s*' + REF)),
    ('returns a non-const reference to',
     re.compile(r'(?<![\w:])(?<!const )(?!const\b)[A-Za-z_][\w:<>]*\s*[&*]\s*\w+\s*\([^()]*\)\s*\{\s*return\s+&?\s*' + REF)),
    ('passes the address of', re.compile(r'(?:^|[(,=]|\breturn)\s*&\s*' + REF)),
]
ACCESSOR = re.compile(r'(?<![\w:])(?<!const )(?!const\b)[A-Za-z_][\w:<>]*\s*[&*]\s*(\w+)\s*\([^()]*\)\s*\{\s*return\s+&?\s*' + REF)
ACCESSOR_EXEMPT = {'PP'}
# Accessors the pattern cannot see: base/core.h reaches g.num by its offset.
KNOWN_ACCESSORS = {'Num': ('g', 'num')}


def accessor_patterns(name):
    call = r'(?<![\w.>])' + name + r'\s*\([^()]*\)'
    return [
        ('assigns', re.compile(call + PATH + r'\s*' + ASSIGN)),
        ('increments', re.compile(r'(?:\+\+|--)\s*' + call)),
        ('mutates', re.compile(call + PATH + r'\s*\.\s*' + MUTATORS + r'\s*\(')),
        ('binds a non-const reference to',
         re.compile(r'(?<![\w:])(?<!const )(?!const\b)[A-Za-z_][\w:<>]*\s*[&*]\s*\w+\s*=\s*&?\s*' + call)),
    ]


# (file under src/, text of the write): the documented exceptions above.
EXCEPTIONS = [
    ('text/reader.h', 'return g.exec.pp;'),  # the ProgramPointer's accessor
]
CONST_POINTER = re.compile(r'\bconst\s+[\w:<>]+\s*\*\s*\w+\s*=\s*&\s*' + REF)


def strip(line, in_block):
    """The code of a line without comments and string literals."""
    out, i = [], 0
    while i < len(line):
        if in_block:
            end = line.find('*/', i)
            if end < 0:
                return ''.join(out), True
            i, in_block = end + 2, False
        elif line.startswith('//', i):
            break
        elif line.startswith('/*', i):
            in_block, i = True, i + 2
        elif line[i] in '"\'':
            q, i = line[i], i + 1
            while i < len(line) and line[i] != q:
                i += 2 if line[i] == '\\' else 1
            i += 1
            out.append('""')
        else:
            out.append(line[i])
            i += 1
    return ''.join(out), in_block


def interp_members(src):
    """The members of Interp and Host as declared in base/interp.h."""
    path = os.path.join(src, 'base', 'interp.h')
    members = {'g': set(), 'host': set()}
    if not os.path.exists(path):
        return members
    text = open(path, encoding='utf-8', errors='replace').read()
    for obj, struct in (('g', 'Interp'), ('host', 'Host')):
        m = re.search(r'struct\s+' + struct + r'\s*(?::[^{]*)?\{(.*?)\};', text, re.S)
        if m:
            members[obj] = set(re.findall(r'^\s*[\w:]+\s+(\w+)\s*;', m.group(1), re.M))
    return members


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else 'src'
    failures = []
    for obj, names in interp_members(src).items():
        for name in sorted(names - set(OWNERS[obj])):
            failures.append(f'src/base/interp.h: {obj}.{name} has no owner in tools/check_ownership.py')
    sources = []
    for root, _, files in os.walk(src):
        sources += [os.path.join(root, f) for f in sorted(files) if f.endswith(('.cpp', '.h', '.inc'))]
    # Accessors: name -> (member, owners, patterns).
    accessors = {}
    for path in sources:
        if not path.endswith('.h'):
            continue
        for line in open(path, encoding='utf-8', errors='replace'):
            for m in ACCESSOR.finditer(strip(line, False)[0]):
                name, obj, member = m.group(1), m.group(2), m.group(3)
                owners = OWNERS[obj].get(member)
                if owners and name not in ACCESSOR_EXEMPT:
                    accessors[name] = (f'{obj}.{member}', owners, accessor_patterns(name))
    for name, (obj, member) in KNOWN_ACCESSORS.items():
        accessors[name] = (f'{obj}.{member}', OWNERS[obj][member], accessor_patterns(name))
    for path in sources:
        layer = os.path.relpath(path, src).split(os.sep)[0]
        in_block = False
        for n, raw in enumerate(open(path, encoding='utf-8', errors='replace'), 1):
            code, in_block = strip(raw, in_block)
            found = set()
            for what, rx in PATTERNS:
                for m in rx.finditer(code):
                    obj, member = m.group(m.lastindex - 1), m.group(m.lastindex)
                    if member not in OWNERS[obj]:
                        continue
                    owners = OWNERS[obj][member]
                    if owners is None or layer in owners or (obj, member) in found:
                        continue
                    if what == 'passes the address of' and CONST_POINTER.search(code):
                        continue
                    rel = os.path.relpath(path, src)
                    if any(rel == f and text in code for f, text in EXCEPTIONS):
                        continue
                    found.add((obj, member))
                    failures.append(f'src/{rel}:{n}: {what} {obj}.{member}, which '
                                    f'{"/".join(sorted(owners))} owns: {raw.strip()}')
            for name, (state, owners, patterns) in accessors.items():
                if layer in owners or name not in code:
                    continue
                for what, rx in patterns:
                    if rx.search(code):
                        rel = os.path.relpath(path, src)
                        failures.append(f'src/{rel}:{n}: {what} {state} through {name}(), which '
                                        f'{"/".join(sorted(owners))} owns: {raw.strip()}')
                        break
    for line in failures:
        print(line)
    if failures:
        print(f'{len(failures)} write(s) to another subsystem\'s state')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
