#!/usr/bin/env bash
# Builds the project and runs the whole test suite.
#   scripts/test.sh                 Release build in build/release
#   QUOR_SANITIZE=1 scripts/test.sh AddressSanitizer + UBSan build in build/sanitize
# Extra arguments are passed to ctest (for instance -L geometry).
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS="${JOBS:-$(nproc)}"
if [ "${QUOR_SANITIZE:-0}" = "1" ]; then
  BUILD_DIR="${BUILD_DIR:-build/sanitize}"
  CONFIG=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOR_SANITIZE=ON -DQUOR_BUILD_BENCH=OFF)
  # Any sanitizer report fails the test that produced it.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
else
  BUILD_DIR="${BUILD_DIR:-build/release}"
  CONFIG=(-DCMAKE_BUILD_TYPE=Release)
fi

GENERATOR=()
if command -v ninja >/dev/null 2>&1; then GENERATOR=(-G Ninja); fi

cmake -S . -B "$BUILD_DIR" "${GENERATOR[@]}" "${CONFIG[@]}"
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "$@"
