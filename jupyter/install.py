#!/usr/bin/env python3
"""Installs the Kalrix Jupyter kernel ("kalrix" in `jupyter kernelspec list`).

    python3 jupyter/install.py --user [--interpreter PATH]
    python3 jupyter/install.py --prefix DIR [--interpreter PATH]

The kernel runs the interpreter named by --interpreter (default: build/kalrix
of this source tree); KALRIX_INTERPRETER, when set while the kernel starts,
names another one.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def python_with_jupyter():
    """This Python when it has ipykernel and jupyter_client, else the system's
    (a Python of another installation may lack the Debian packages)."""
    probe = "import ipykernel, jupyter_client"
    for py in (sys.executable, "/usr/bin/python3"):
        if py and os.path.exists(py) and subprocess.run([py, "-c", probe],
                                                        capture_output=True).returncode == 0:
            return py
    return None


def main():
    ap = argparse.ArgumentParser(description="Install the Kalrix Jupyter kernel.")
    where = ap.add_mutually_exclusive_group()
    where.add_argument("--user", action="store_true", help="install for the current user")
    where.add_argument("--prefix", help="install under PREFIX/share/jupyter/kernels")
    where.add_argument("--sys-prefix", action="store_true", help="install into sys.prefix")
    ap.add_argument("--interpreter", default=os.path.join(os.path.dirname(HERE), "build", "kalrix"),
                    help="the kalrix executable (default: %(default)s)")
    args = ap.parse_args()

    py = python_with_jupyter()
    if py is None:
        sys.exit("install: no Python with ipykernel and jupyter_client; run scripts/setup.sh")
    if py != sys.executable:
        os.execv(py, [py, os.path.abspath(__file__)] + sys.argv[1:])

    from jupyter_client.kernelspec import KernelSpecManager

    interpreter = os.path.abspath(args.interpreter)
    if not os.access(interpreter, os.X_OK):
        print("install: warning: %s is not an executable yet (build it, or set "
              "KALRIX_INTERPRETER)" % interpreter, file=sys.stderr)
    spec = {
        "argv": [py, "{resource_dir}/kalrix_kernel.py", "--interpreter", interpreter,
                 "-f", "{connection_file}"],
        "display_name": "Kalrix",
        "language": "kalrix",
        "interrupt_mode": "signal",
        # ipykernel's debugger warns on every start of Python 3.11 otherwise.
        "env": {"PYDEVD_DISABLE_FILE_VALIDATION": "1"},
    }
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "kernel.json"), "w") as f:
            json.dump(spec, f, indent=1)
        shutil.copy(os.path.join(HERE, "kalrix_kernel.py"), tmp)
        dest = KernelSpecManager().install_kernel_spec(
            tmp, "kalrix", user=args.user, prefix=args.prefix or (sys.prefix if args.sys_prefix else None))
    print("installed the kalrix kernel in %s (interpreter %s)" % (dest, interpreter))


if __name__ == "__main__":
    main()
