#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then the engine
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer; then every fuzzer for a
# minute, all at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"

# Tests must never touch the user's own data folder.
export XDG_DATA_HOME
XDG_DATA_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_DATA_HOME"' EXIT

bash "$root/scripts/build.sh" "$root/build" -DTARVISSO_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

bash "$root/scripts/build.sh" "$root/build-asan" -DTARVISSO_WERROR=ON -DTARVISSO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -L 'stitching|imageio|iicommon'

bash "$root/scripts/fuzz.sh"
