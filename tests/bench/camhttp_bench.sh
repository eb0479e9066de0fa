#!/bin/sh
# Runs the camera HTTP benchmark (target bench_camhttp) from a build tree: one CheckCameraLogin
# against a simulated camera next to curl fetching the same paths, for Digest, the Basic fallback
# and HTTPS. Needs root. The sanitizer build of the test preset slows our side; a tree configured
# with CMAKE_BUILD_TYPE=Release and the tests on gives the figures worth comparing.
#   tests/bench/camhttp_bench.sh [BUILD_DIR] [--repeat N]
set -eu
build=${1:-build/test}
[ $# -gt 0 ] && shift
if [ ! -x "$build/bin/bench_camhttp" ]; then
    echo "camhttp_bench: build the target bench_camhttp in $build first" >&2
    exit 2
fi
exec "$build/bin/bench_camhttp" "$@"
