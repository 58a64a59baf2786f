#!/usr/bin/env bash
# Builds the fuzzers with clang in build-fuzz and runs each of them at the same time for
# FUZZ_SECONDS (60 by default), from the committed seeds in tests/fuzz/seeds (FUZZ_RESEED=1
# writes them anew with the seed generator first). A crash, a leak, a memory bomb or a hang
# fails the run; its reproducer is left in build-fuzz/findings/<target>.
# Usage: scripts/fuzz.sh [target ...]   (default: every target)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-60}
# A fixed seed keeps a run repeatable; FUZZ_SEED=0 lets libFuzzer pick one.
seed=${FUZZ_SEED:-1}
all=(bitmap mask buffer16 jpeg png tiff properties jpeg2000 raw)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; run scripts/install-deps.sh" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTARVISSO_FUZZ=ON \
  -DTARVISSO_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" fuzz_make_seeds "${targets[@]/#/fuzz_}"

export XDG_DATA_HOME
XDG_DATA_HOME=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$XDG_DATA_HOME" "$work"' EXIT
seeds="$root/tests/fuzz/seeds"
if [ "${FUZZ_RESEED:-0}" = 1 ]; then
  rm -rf "$seeds"
  ASAN_OPTIONS=detect_leaks=0 "$build/tests/fuzz/fuzz_make_seeds" "$seeds"
fi

pids=()
for t in "${targets[@]}"; do
  rm -rf "$build/findings/$t"
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  # -timeout: one input may take 10 s; the limits catch memory bombs.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -seed="$seed" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t/" \
    "$build/corpus/$t" "$seeds/$t" >"$work/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t.log" | grep -o '[0-9]*$' || true)
    echo "fuzz $t: ok, ${runs:-?} inputs in ${seconds} s"
  else
    failed=1
    echo "fuzz $t: FAILED, reproducer in $build/findings/$t/" >&2
    grep -E 'ERROR|SUMMARY|runtime error|out-of-memory|timeout' "$work/$t.log" | head -20 >&2 || true
  fi
done
exit $failed
