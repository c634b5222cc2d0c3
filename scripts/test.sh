#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
cmake -S . -B build-asan -DKX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
if [ -f tests/fuzz/CMakeLists.txt ]; then
  CXX=clang++ cmake -S . -B build-fuzz -DKX_FUZZ=ON -DKX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz -j"$jobs"
  ran=0
  for f in build-fuzz/fuzz_*; do
    [ -f "$f" ] && [ -x "$f" ] || continue
    echo "fuzzing ${f##*/} for ${KX_FUZZ_SECONDS:-60} s"
    # Inputs that once failed start the run (read only, never written to).
    seeds=tests/fuzz/seeds/${f##*/} extra=()
    [ -d "$seeds" ] && extra=(-seed_inputs="$(ls -d "$seeds"/* | paste -sd, -)")
    "$f" -max_total_time="${KX_FUZZ_SECONDS:-60}" -max_len=2048 "${extra[@]}" 2>&1 | tail -n 3
    ran=$((ran + 1))
  done
  [ "$ran" -gt 0 ] || { echo "no fuzz target was built"; exit 1; }
fi
echo "all tests passed"
