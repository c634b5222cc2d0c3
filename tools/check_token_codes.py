#!/usr/bin/env python3
"""Fails when a source under src/ tests a token byte against a raw code.

Token codes have names (base/tokens.def, base/token_codes.h); everywhere else
a token byte is compared with those names. Caught, outside those two files,
with comments, strings and character literals left out:
  - `case LIT:` with LIT a hex literal 0x80..0xFF (a switch on a token byte);
  - `==` or `!=` with such a literal on either side;
  - `<`, `<=`, `>`, `>=` with such a literal against a token read;
  - a decimal 128..255 compared (or a case) against a token read;
  - Accept(LIT), Expect(LIT), Put(LIT) with a literal of the token range;
  - a private copy of a named code (`kComma = 0xC2`).
A token read is PeekTok(...), Tok(...), *DS(...), DS(...)[...], B(...) of the
lister, or a variable named t, tok, code or kind (and c for == and !=). Masks (`& 0xFF`), limits on
other values and byte tables are not comparisons of this kind and pass.

Places whose bytes are no tokens at all (x86 opcodes, Shift-JIS, UTF-8, key
codes, screen cells) are listed in ALLOWED_* with the reason.

  check_token_codes.py SRC_DIR   (exit status 1 and one line per code found)
"""
import os
import re
import sys

# Places whose byte literals are no token codes, and why.
ALLOWED_DIRS = {
    'platform/': 'the host layer under the token table: opcodes, UTF-8, Shift-JIS, key codes',
}
ALLOWED_FILES = {
    'builtins/strings.cpp': 'Shift-JIS and half-width kana conversion',
}
ALLOWED_LINES = [  # (file, text of the comparison, reason)
    ('screen/screen.cpp', 'ch == 0xFF', 'the filler cell behind a double-width character'),
    ('shell/machine_services.cpp', 'r.dl() != 0xFF', 'a register value of an emulated service call'),
]
SKIPPED = {'base/tokens.def', 'base/token_codes.h'}

HEX = r'0[xX][89a-fA-F][0-9a-fA-F]\b'
DEC = r'\b(?:1[3-9][0-9]|12[89]|2[0-4][0-9]|25[0-5])\b'
# Token reads. A byte named c is often a character of typed text (Shift-JIS,
# non-ASCII ranges), so it counts for == and != only.
READ_BASE = (r'\bPeekTok\s*\([^()]*\)|\bTok\s*\([^()]*\)|\*\s*DS\s*\([^()]*(?:\([^()]*\)[^()]*)*\)'
             r'|\bDS\s*\([^()]*(?:\([^()]*\)[^()]*)*\)\s*\[[^\]]*\]|\bB\s*\([^()]*\)')
READ_REL = r'(?:' + READ_BASE + r'|\b(?:t|tok|code|kind)\b(?!\s*[.(\[]))'
READ_EQ = r'(?:' + READ_BASE + r'|\b(?:c|t|tok|code|kind)\b(?!\s*[.(\[]))'
EQ = r'(?:==|!=)'
REL = r'(?:<=|>=|<(?![<=])|>(?![>=]))'
PATTERNS = [
    ('case on a raw code', re.compile(r'\bcase\s+(' + HEX + r')\s*:')),
    ('compares with a raw code', re.compile(EQ + r'\s*(' + HEX + r')|(' + HEX + r')\s*' + EQ)),
    ('compares a token with a raw code',
     re.compile(READ_REL + r'\s*' + REL + r'\s*(' + HEX + r')|(' + HEX + r')\s*' + REL + r'\s*' + READ_REL)),
    ('compares a token with a decimal code',
     re.compile(READ_EQ + r'\s*' + EQ + r'\s*(' + DEC + r')|(' + DEC + r')\s*' + EQ + r'\s*' + READ_EQ + '|' +
                READ_REL + r'\s*' + REL + r'\s*(' + DEC + r')|(' + DEC + r')\s*' + REL + r'\s*' + READ_REL)),
    ('case on a decimal code', re.compile(r'\bcase\s+(' + DEC + r')\s*:')),
    ('reads a raw code', re.compile(r'\b(?:Accept|Expect|Put)\s*\(\s*(' + HEX + '|' + DEC + r')\s*\)')),
]


def strip(text):
    """Blanks comments, string and character literals, keeping line breaks."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            while i < n and text[i] != '\n':
                i += 1
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(')' + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c in '"\'' and not (c == "'" and i > 0 and text[i - 1].isalnum()):  # 1'000 digit separators
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + ' ' * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def token_codes(src):
    """Name -> code of every row of tokens.def."""
    codes = {}
    with open(os.path.join(src, 'base', 'tokens.def'), encoding='utf-8') as f:
        for m in re.finditer(r'^KX_TOKEN\(\s*\w\s*,\s*(\w+)\s*,\s*(0[xX][0-9a-fA-F]+)', f.read(), re.M):
            codes[m.group(1)] = int(m.group(2), 16)
    return codes


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else 'src'
    codes = token_codes(src)
    copies = re.compile(r'\b(' + '|'.join(sorted(codes)) + r')\s*=\s*(0[xX][0-9a-fA-F]+|\d+)\b')
    found = 0
    used = set()
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(('.cpp', '.h', '.def', '.inc')):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, '/')
            if rel in SKIPPED or rel in ALLOWED_FILES or any(rel.startswith(d) for d in ALLOWED_DIRS):
                continue
            allowed = [snippet for file, snippet, _ in ALLOWED_LINES if file == rel]
            with open(path, encoding='utf-8', errors='replace') as f:
                text = strip(f.read())
            for number, line in enumerate(text.split('\n'), 1):
                hit = [snippet for snippet in allowed if snippet in line]
                if hit:
                    used.update((rel, snippet) for snippet in hit)
                    continue
                hits = [what for what, rx in PATTERNS if rx.search(line)]
                for m in copies.finditer(line):
                    if int(m.group(2), 16 if m.group(2)[1:2] in 'xX' else 10) == codes[m.group(1)]:
                        hits.append('repeats a token code under its name')
                for what in hits[:1]:
                    print(f'src/{rel}:{number}: {what} (use the tok:: name): {line.strip()}')
                    found += 1
    for file, snippet, _ in ALLOWED_LINES:
        if (file, snippet) not in used and os.path.exists(os.path.join(src, file)):
            print(f'src/{file}: allowed comparison "{snippet}" no longer occurs; drop it from ALLOWED_LINES')
            found += 1
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
