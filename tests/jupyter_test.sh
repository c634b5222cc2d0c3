#!/usr/bin/env bash
# jupyter_test.sh KALRIX SOURCE_DIR: installs the Jupyter kernel into a scratch
# prefix as a user would, checks that `jupyter kernelspec list` shows it, runs
# the client tests (tests/jupyter/kernel_test.py) and executes the example
# notebook with `jupyter nbconvert --execute`. Missing Jupyter packages fail.
set -u
kx=$(realpath "$1"); src=$(realpath "$2")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The Python that has the Jupyter packages (Debian's, when another python3
# comes first on PATH).
py=
for p in python3 /usr/bin/python3; do
  if "$p" -c 'import ipykernel, jupyter_client, nbconvert, nbformat' 2>/dev/null; then py=$p; break; fi
done
if [ -z "$py" ]; then
  echo "FAIL: no Python with ipykernel, jupyter_client and nbconvert (scripts/setup.sh installs them)"
  exit 1
fi
command -v jupyter >/dev/null || { echo "FAIL: no jupyter command (scripts/setup.sh installs it)"; exit 1; }

# The markers are the same while the graphics window is open (the display
# libraries' own allocations are no leak of ours).
want=$'M\nM\nM#0\nDivision by 0 \nM\n? M?\n\nM\n 5 \nM'
got=$(cd "$work" && printf 'screen 23\nprint 1/0\ninput a\n5\nprint a\n' |
      KALRIX_VIDEO= ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      timeout 120 xvfb-run -a "$kx" -q --lang en --marker M 2> "$work/window.err")
[ "$got" = "$want" ] || fail "markers with the graphics window: '$got'"

# Everything Jupyter writes stays in the scratch directory.
export JUPYTER_PATH="$work/prefix/share/jupyter" JUPYTER_CONFIG_DIR="$work/config"
export JUPYTER_RUNTIME_DIR="$work/runtime" JUPYTER_DATA_DIR="$work/data" IPYTHONDIR="$work/ipython"
export KALRIX_LANG=en PYDEVD_DISABLE_FILE_VALIDATION=1
unset KALRIX_INTERPRETER

"$py" "$src/jupyter/install.py" --prefix "$work/prefix" --interpreter "$kx" > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "install.py"; }
jupyter kernelspec list 2>/dev/null | grep -q '^ *kalrix ' || fail "kalrix not in jupyter kernelspec list"

(cd "$work" && timeout 900 "$py" "$src/tests/jupyter/kernel_test.py" -v) || fail "kernel client tests"

# The example notebook end to end; its outputs are checked cell by cell.
cp "$src/examples/notebook.ipynb" "$work/"
if (cd "$work" && timeout 600 jupyter nbconvert --to notebook --execute \
      --ExecutePreprocessor.timeout=300 --output executed.ipynb notebook.ipynb > nbconvert.log 2>&1); then
  "$py" - "$work/executed.ipynb" <<'EOF' || fail "example notebook outputs"
import sys, nbformat
nb = nbformat.read(sys.argv[1], 4)
cells = [c for c in nb.cells if c.cell_type == "code"]
got = ["".join(o.get("text", "") for o in c.outputs) for c in cells]
want = [
    " 340282366920938463463374607431768211456 \n 3026 \n",
    " 55835135//15519504 \n",
    "",
    "D= 61 x= 1766319049 y= 226153980 \nD= 63 x= 8 y= 1 \nD= 65 x= 129 y= 16 \nD= 67 x= 48842 y= 5967 \n",
    " 69 \n",
    "",
]
if got != want:
    print("notebook outputs", got, "expected", want)
    sys.exit(1)
# The drawing cell, and only it, shows the screen.
pictures = [any("image/png" in o.get("data", {}) for o in c.outputs) for c in cells]
if pictures != [False] * 5 + [True]:
    print("pictures in cells", pictures)
    sys.exit(1)
EOF
else
  cat "$work/nbconvert.log"; fail "jupyter nbconvert --execute examples/notebook.ipynb"
fi

# A notebook whose cell fails stops nbconvert with the interpreter's message.
"$py" - "$work/failing.ipynb" <<'EOF'
import sys, nbformat
from nbformat.v4 import new_notebook, new_code_cell
nb = new_notebook(cells=[new_code_cell("10 print 1/0\nrun")])
nb.metadata["kernelspec"] = {"name": "kalrix", "display_name": "Kalrix", "language": "kalrix"}
nbformat.write(nb, sys.argv[1])
EOF
if (cd "$work" && timeout 600 jupyter nbconvert --to notebook --execute --output f.ipynb failing.ipynb > f.log 2>&1); then
  fail "nbconvert succeeded on a failing cell"
else
  grep -q "Division by 0 in 10" "$work/f.log" || { cat "$work/f.log"; fail "nbconvert's error lacks the message"; }
fi

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "jupyter kernel: all passed"
