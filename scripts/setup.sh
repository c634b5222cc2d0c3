#!/usr/bin/env bash
# Installs what a fresh Debian or Ubuntu machine lacks to build, test (and,
# with --bench, benchmark) the interpreter. Safe to run again.
set -euo pipefail

# Build, tests and their oracles (GMP, mpmath), the fuzz build's clang.
pkgs=(
  g++
  cmake
  make
  libgtest-dev
  libgmock-dev
  libgmp-dev
  libncurses-dev
  python3
  python3-mpmath
  python3-ipykernel
  python3-jupyter-client
  jupyter-client
  python3-nbconvert
  jupyter-nbconvert
  clang
  tmux
  # graphics: the window, PNG output, the font source, the window test
  libsdl2-dev
  libpng-dev
  unifont
  xvfb
  xauth
  x11-apps
  libxtst6
  # machine-code routines: the processor emulator
  libx86emu-dev
)
bench_pkgs=(
  libbenchmark-dev
  pari-gp
  lua5.4
  bc
  hyperfine
  python3-gmpy2
)
if [ "${1:-}" = "--bench" ]; then
  pkgs+=("${bench_pkgs[@]}")
fi

sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
updated=
update_lists() {
  [ -n "$updated" ] && return 0
  $sudo apt-get update -qq
  updated=1
}
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  update_lists
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}
install_missing "${pkgs[@]}"

# libFuzzer's runtime is packaged apart from clang, under clang's major
# version: libclang-rt-NN-dev on newer systems, part of
# libclang-common-NN-dev on older ones.
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
if [ -z "$clang_major" ]; then
  echo "setup: cannot tell the version of the installed clang" >&2
  exit 1
fi
runtimes=("libclang-rt-$clang_major-dev" "libclang-common-$clang_major-dev")
found=
for pass in 1 2; do
  for rt in "${runtimes[@]}"; do
    if apt-cache show "$rt" >/dev/null 2>&1; then
      found=$rt
      break 2
    fi
  done
  [ "$pass" = 1 ] && update_lists
done
if [ -z "$found" ]; then
  echo "setup: no package provides libFuzzer for clang $clang_major (tried ${runtimes[*]})" >&2
  exit 1
fi
install_missing "$found"
