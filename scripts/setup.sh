#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, test (and, with --bench,
# benchmark) the interpreter. Safe to run again.
set -euo pipefail
pkgs=(g++ cmake make libgtest-dev libgmock-dev libgmp-dev libncurses-dev python3 clang libclang-rt-14-dev tmux)
if [ "${1:-}" = "--bench" ]; then
  pkgs+=(libbenchmark-dev pari-gp lua5.4 bc)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
