#!/usr/bin/env bash
# Installs what is missing, builds, and opens Tarvisso: bash scripts/run.sh [PHOTO...]; the
# photos are handed to it as the desktop's open-files request. Without a display it says so and
# runs the stitch benchmark headless instead, on a generated set of overlapping views unless
# photo files or options are given. bash scripts/run.sh --peltrane opens Peltrane, the mosaic
# program, instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
if [ "${1:-}" = "--peltrane" ]; then
  shift
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): Peltrane needs one." >&2
    exit 1
  fi
  exec "$root/build/mosaic/app/peltrane" "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/build/panorama/shell/tarvisso" "$@"
fi
echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): stitching headless with bench/stitch_bench instead." >&2
if [ $# -eq 0 ]; then
  set -- --generate 5 --view 1600x1200 --output panorama.jpg
fi
exec "$root/build/bench/stitch_bench" "$@"
