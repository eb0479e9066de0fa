#!/bin/sh
# Checks the layout rules of CONTRIBUTING.md that the compiler does not: the pure logic of every
# subsystem (the files its CMakeLists.txt adds to seekmark_core, and their headers) includes no Qt
# and, of platform/, only the interface headers; handler files are compiled into the window only.
# Prints every breach and fails when there is one.
set -eu
cd "$(dirname "$0")/../.."

ports='platform/host_network.h platform/camera_network.h platform/https_request.h platform/wait_result.h'
status=0

# The files one target gets from a folder's CMakeLists.txt.
sources_of() { # folder target
    awk -v target="$2" '
        $0 ~ "target_sources\\(" target " " { inside = 1; next }
        inside { for (i = 1; i <= NF; i++) { f = $i; gsub(/[()]/, "", f); if (f ~ /\.(cpp|h)$/) print f } }
        inside && /\)/ { inside = 0 }
    ' "$1/CMakeLists.txt"
}

for folder in discovery hostnet camhttp lan wireless liveview cli; do
    [ -f "$folder/CMakeLists.txt" ] || continue
    for source in $(sources_of "$folder" seekmark_core); do
        for file in "$folder/$source" "$folder/${source%.cpp}.h"; do
            [ -f "$file" ] || continue
            grep -n '^#include' "$file" | while IFS= read -r line; do
                header=$(printf '%s\n' "$line" | sed -n 's/.*#include *[<"]\([^">]*\)[">].*/\1/p')
                case "$header" in
                Q*) echo "$file: pure logic includes Qt: $line" ;;
                platform/*)
                    case " $ports " in
                    *" $header "*) ;;
                    *) echo "$file: pure logic includes a platform implementation header: $line" ;;
                    esac
                    ;;
                esac
            done
        done
    done
    for target in seekmark_core seekmark_ops; do
        for source in $(sources_of "$folder" "$target"); do
            case "$source" in
            *_handlers.cpp) echo "$folder/$source: a handler file outside the window target ($target)" ;;
            esac
        done
    done
done > /tmp/seekmark-layout.$$ 2>&1 || true

if [ -s /tmp/seekmark-layout.$$ ]; then
    cat /tmp/seekmark-layout.$$
    status=1
else
    echo "layout: pure logic, operations and handlers are where CONTRIBUTING.md says"
fi
rm -f /tmp/seekmark-layout.$$
exit $status
