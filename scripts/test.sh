#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzz run.
# The last line counts the whole run, "N passed, M failed" (every unit test,
# transcript and shell test of both builds and every fuzz run; a build that
# fails counts as one failure); the exit status is 1 when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
if ! scripts/setup.sh; then
  echo "setup failed"
  echo "0 passed, 1 failed"
  exit 1
fi
jobs=${KX_JOBS:-$(nproc)}
fuzz_seconds=${KX_FUZZ_SECONDS:-60}
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
passed=0
failed=0

# A step that has no count of its own adds one failure when it fails.
step() {
  "$@" && return 0
  echo "FAILED: $*"
  failed=$((failed + 1))
  return 1
}

build() {  # build-dir, cmake options...
  local dir=$1
  shift
  step cmake -S . -B "$dir" "$@" >/dev/null && step cmake --build "$dir" -j"$jobs"
}

# Adds the counts of ctest's summary line "... M tests failed out of N".
run_ctest() {
  ctest --test-dir "$1" --output-on-failure -j"$jobs" 2>&1 | tee "$log/ctest"
  local counts f n
  counts=$(sed -n 's/.* tests passed, \([0-9][0-9]*\) tests\{0,1\} failed out of \([0-9][0-9]*\).*/\1 \2/p' \
    "$log/ctest" | tail -n 1)
  if [ -z "$counts" ]; then
    echo "FAILED: ctest in $1 reported no result"
    failed=$((failed + 1))
    return
  fi
  read -r f n <<< "$counts"
  passed=$((passed + n - f))
  failed=$((failed + f))
}

if build build -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  run_ctest build
fi
if build build-asan -DKX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug; then
  run_ctest build-asan
fi
if [ -f tests/fuzz/CMakeLists.txt ]; then
  if build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_TESTS=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
    ran=0
    for f in build-fuzz/fuzz_*; do
      [ -f "$f" ] && [ -x "$f" ] || continue
      ran=$((ran + 1))
      echo "fuzzing ${f##*/} for $fuzz_seconds s"
      # Inputs that once failed start the run (read only, never written to).
      # Absolute paths: targets that work on files run in a scratch directory.
      seeds=$PWD/tests/fuzz/seeds/${f##*/} extra=()
      [ -d "$seeds" ] && extra=(-seed_inputs="$(ls -d "$seeds"/* | paste -sd, -)")
      # A crashing input is kept in build-fuzz/ beside the target.
      if "$f" -max_total_time="$fuzz_seconds" -max_len=2048 -artifact_prefix="$PWD/build-fuzz/" "${extra[@]}" \
          > "$log/fuzz" 2>&1; then
        tail -n 3 "$log/fuzz"
        passed=$((passed + 1))
      else
        tail -n 40 "$log/fuzz"
        echo "FAILED: fuzz run of ${f##*/}"
        failed=$((failed + 1))
      fi
    done
    if [ "$ran" -eq 0 ]; then
      echo "FAILED: no fuzz target was built"
      failed=$((failed + 1))
    fi
  fi
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
