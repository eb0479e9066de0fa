#!/bin/sh
# Runs the live-view benchmarks from a build tree: bench_viewer (Play to first picture over the
# floor per codec on every transport, median and 90th percentile with both cores kept busy, next
# to FFmpeg's API and GStreamer in process; CPU; Stop) and
# bench_startup (exec to the main window mapped, next to a bare Qt window). Needs root (both build
# namespace networks) and Xvfb. The sanitizer build of the test preset slows our side; a tree
# configured with CMAKE_BUILD_TYPE=Release and the tests on gives the figures worth comparing.
#   tests/bench/viewer_bench.sh [BUILD_DIR] [bench_viewer options...]
set -eu
build=${1:-build/test}
[ $# -gt 0 ] && shift
for target in bench_viewer bench_startup; do
    if [ ! -x "$build/bin/$target" ]; then
        echo "viewer_bench: build the target $target in $build first" >&2
        exit 2
    fi
done
"$build/bin/bench_viewer" "$@"
echo
exec "$build/bin/bench_startup"
