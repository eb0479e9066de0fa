#!/bin/sh
# Runs the camera HTTP benchmark from a build tree: one CheckCameraLogin against a simulated
# camera next to curl fetching the same paths (Digest, Basic fallback, HTTPS). Needs root.
#   tests/bench/camhttp_bench.sh [BUILD_DIR] [--repeat N]
set -eu
build=${1:-build/run}
[ $# -gt 0 ] && shift
if [ ! -x "$build/bin/bench_camhttp" ]; then
    echo "camhttp_bench: build the target bench_camhttp in $build first" >&2
    exit 2
fi
exec "$build/bin/bench_camhttp" "$@"
