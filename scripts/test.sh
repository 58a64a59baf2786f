#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then every suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer; then every fuzzer for a minute, all
# at once. Window tests need a display: without one (CI, a console) a virtual X server runs
# for the length of the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"

# Tests must never touch the user's own data folder.
export XDG_DATA_HOME
XDG_DATA_HOME=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$XDG_DATA_HOME"
}
trap cleanup EXIT

# Window tests run on X11; start Xvfb on a free display number when none is set.
if [ -z "${DISPLAY:-}" ]; then
  displayfile="$XDG_DATA_HOME/xvfb-display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$displayfile" 2>"$XDG_DATA_HOME/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$XDG_DATA_HOME/xvfb.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$displayfile" ] || { echo "test: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$displayfile")"
fi

bash "$root/scripts/build.sh" "$root/build" -DTARVISSO_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

# ctest gives every test a process of its own, which hides a test that needs what an earlier
# one left behind: run each suite once more whole, in an order shuffled by a printed seed
# (SHUFFLE_SEED repeats one), the suites side by side.
seed=${SHUFFLE_SEED:-$((RANDOM + 1))}
echo "test: every suite in a shuffled order, --gtest_random_seed=$seed"
pids=()
while IFS= read -r suite; do
  log="$XDG_DATA_HOME/$(basename "$suite").shuffled.log"
  ( QT_QPA_PLATFORM=xcb "$suite" --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1 ||
      { cat "$log"; exit 1; } ) &
  pids+=("$!")
done < <(find "$root/build/tests" -type f -name '*_tests' -perm -u+x | sort)
shuffled=0
for pid in "${pids[@]}"; do wait "$pid" || shuffled=1; done
[ "$shuffled" = 0 ] || { echo "test: a suite failed in shuffled order (seed $seed)" >&2; exit 1; }

bash "$root/scripts/build.sh" "$root/build-asan" -DTARVISSO_WERROR=ON -DTARVISSO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -L 'stitching|imageio|iicommon|mosaic'
# Qt suites: fontconfig, the GL driver and Qt itself keep caches for the life of the process, so
# no leak detection there (the editing suite counts the engine's blocks itself).
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -L 'ui|editing'

bash "$root/scripts/fuzz.sh"
