#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the stitch benchmark, on a
# generated set of overlapping views unless photo files or options are given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
if [ $# -eq 0 ]; then
  set -- --generate 5 --view 1600x1200 --output panorama.jpg
fi
exec "$root/build/bench/stitch_bench" "$@"
