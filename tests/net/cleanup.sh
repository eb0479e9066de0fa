#!/bin/sh
# Removes what interrupted test runs left of their namespace networks: every network namespace
# named smt-<pid>-... whose process <pid> is gone, after killing what still runs inside it, and
# the matching temporary folders. Namespaces of runs still alive are left alone, so this is safe
# while other test runs go on.
#
#   tests/net/cleanup.sh          sweep the namespaces of dead runs
#   tests/net/cleanup.sh --list   only show what would be removed
#
# Only our own namespaces are touched; the machine's interfaces and addresses are not.
set -u

list_only=0
case "${1:-}" in
    --list) list_only=1 ;;
    "") ;;
    *) echo "usage: $0 [--list]" >&2; exit 2 ;;
esac

if [ "$(id -u)" -ne 0 ] && [ "$list_only" -eq 0 ]; then
    echo "$0: removing network namespaces needs root" >&2
    exit 1
fi

# A process counts as gone when it no longer exists or is a zombie nobody reaps.
alive() {
    [ -r "/proc/$1/stat" ] || return 1
    state=$(sed 's/.*) \(.\).*/\1/' "/proc/$1/stat" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != "Z" ]
}

# The pid in smt-<pid>-..., or nothing.
owner() {
    pid=${1#smt-}
    pid=${pid%%-*}
    case "$pid" in
        ''|*[!0-9]*) ;;
        *) echo "$pid" ;;
    esac
}

removed=0
for path in /run/netns/smt-*; do
    [ -e "$path" ] || continue
    ns=${path##*/}
    pid=$(owner "$ns")
    [ -n "$pid" ] || continue
    alive "$pid" && continue
    if [ "$list_only" -eq 1 ]; then
        echo "stale: $ns"
        continue
    fi
    for p in $(ip netns pids "$ns" 2>/dev/null); do
        kill -9 "$p" 2>/dev/null
    done
    if ip netns del "$ns"; then
        echo "removed $ns"
        removed=$((removed + 1))
    fi
done

tmp=${TMPDIR:-/tmp}
for path in "$tmp"/smt-*; do
    [ -d "$path" ] || continue
    pid=$(owner "${path##*/}")
    [ -n "$pid" ] || continue
    alive "$pid" && continue
    if [ "$list_only" -eq 1 ]; then
        echo "stale: $path"
    else
        rm -rf "$path"
    fi
done

[ "$list_only" -eq 1 ] || echo "$removed stale namespace(s) removed"
