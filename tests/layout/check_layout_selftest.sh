#!/bin/sh
# The layout check against a small tree of its own: it passes on the clean tree, and for every kind
# of breach planted in a copy of that tree it fails, naming that breach and nothing else.
set -eu
check=$(cd "$(dirname "$0")" && pwd)/check_layout.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# put FILE LINE...: writes FILE, one argument a line.
put() {
    file=$1
    shift
    mkdir -p "$(dirname "$file")"
    printf '%s\n' "$@" >"$file"
}
# add FILE LINE: appends LINE to FILE.
add() { printf '%s\n' "$2" >>"$1"; }
# swap FILE OLD NEW: replaces the text OLD by NEW wherever it occurs in FILE.
swap() {
    awk -v old="$2" -v new="$3" '{
        out = ""
        while ((i = index($0, old)) > 0) { out = out substr($0, 1, i - 1) new; $0 = substr($0, i + length(old)) }
        print out $0
    }' "$1" >"$1.new" && mv "$1.new" "$1"
}
# drop FILE LINE: removes the lines of FILE that are exactly LINE.
drop() { awk -v line="$2" '$0 != line' "$1" >"$1.new" && mv "$1.new" "$1"; }

# A tree in the order of folders: every folder, the three ways of writing a block (over many lines
# with ")" on a line of its own, on one line, as an empty block's comment line), a window file with
# Qt right after a one-line pure logic block, relative includes, and the exempt tests and demo.
clean_tree() (
    cd "$1"
    put CMakeLists.txt \
        'cmake_minimum_required(VERSION 3.25)' \
        'add_subdirectory(discovery)' \
        'add_subdirectory(hostnet)' \
        'add_subdirectory(liveview)'
    put base/ipv4.h '#include <string>'
    put base/ipv4.cpp '#include "base/ipv4.h"'
    put platform/host_network.h '#include <cstdint>'
    put platform/udp_socket.h '#include "base/ipv4.h"'
    put platform/udp_socket_linux.cpp '#include <sys/socket.h>' '#include "platform/udp_socket.h"'
    put platform/SingleInstance.h '#include <QLocalServer>' '#include "base/ipv4.h"'
    put nethelper/main.cpp '#include "platform/udp_socket.h"' '#include "base/ipv4.h"'
    put resources/Pictures.h '#include <QPixmap>' '#include "platform/host_network.h"'
    put widgets/IpAddressEdit.h '#include <QLineEdit>' '#include "base/ipv4.h"'
    put widgets/IpAddressEdit.cpp '#include "widgets/IpAddressEdit.h"' '#include "resources/Pictures.h"'
    put window/FlowSteps.h '#include <QWidget>' '#include "base/ipv4.h"' '#include "widgets/IpAddressEdit.h"'
    put window/FlowSteps.cpp '#include "window/FlowSteps.h"' '#include "hostnet/probes.h"'

    put discovery/CMakeLists.txt \
        '# Pure logic.' \
        'target_sources(seekmark_core PRIVATE' \
        '    wire.cpp' \
        ')' \
        '' \
        '# Operations.' \
        'target_sources(seekmark_ops PRIVATE discovery_socket.cpp)' \
        '' \
        '# The window.' \
        'target_sources(seekmark_gui PRIVATE' \
        '    search_page.cpp' \
        '    DeviceListItem.cpp)'
    put discovery/wire.h '#include <cstdint>' '#include "base/ipv4.h"' '#include "platform/host_network.h"'
    put discovery/wire.cpp '#include "discovery/wire.h"' '#include "fixed_text.h"'
    put discovery/fixed_text.h '#include <string_view>'
    put discovery/discovery_socket.h '#include "platform/udp_socket.h"' '#include "discovery/wire.h"'
    put discovery/discovery_socket.cpp '#include "discovery/discovery_socket.h"'
    put discovery/search_page.h '#include <QWidget>' '#include "window/FlowSteps.h"'
    put discovery/search_page.cpp \
        '#include "discovery/search_page.h"' \
        '#include "hostnet/probes.h"' \
        '#include "platform/SingleInstance.h"' \
        '#include "resources/Pictures.h"'
    put discovery/DeviceListItem.h '#include <QTreeWidgetItem>'
    put discovery/DeviceListItem.cpp '#include "discovery/DeviceListItem.h"'

    put hostnet/CMakeLists.txt \
        'target_sources(seekmark_core PRIVATE probes.cpp local_interfaces.cpp)' \
        'target_sources(seekmark_ops PRIVATE' \
        '    host_operations.cpp)' \
        '# seekmark_gui: nothing'
    put hostnet/probes.h '#include "platform/host_network.h"' '#include "base/ipv4.h"'
    put hostnet/probes.cpp '#include "hostnet/probes.h"'
    put hostnet/local_interfaces.cpp '#include <vector>'
    put hostnet/host_operations.cpp '#include "platform/udp_socket.h"' '#include "hostnet/probes.h"'

    put liveview/CMakeLists.txt \
        'add_library(vidro_engine STATIC vidro/vidro_engine.cpp)' \
        'target_sources(seekmark_core PRIVATE live_view_addresses.cpp)' \
        '# seekmark_ops: nothing' \
        'target_sources(seekmark_gui PRIVATE live_view_page.cpp)'
    put liveview/live_view_addresses.cpp '#include "discovery/wire.h"' '#include "hostnet/probes.h"'
    put liveview/live_view_page.cpp \
        '#include <QWidget>' \
        '#include "discovery/search_page.h"' \
        '#include "window/FlowSteps.h"'
    put liveview/vidro/vidro_engine.cpp '#include "vidro/vidro_plan.h"' '#include "../live_view_addresses.h"'

    put app/Unit1.cpp '#include <QMainWindow>' '#include "ui_Unit1.h"' '#include "liveview/live_view_page.h"'
    put tools/camsim/main.cpp '#include <cstdio>' '#include "tools/camsim/journal.h"'
    put tools/demo/demo_main.cpp '#include <QApplication>' '#include "app/Unit1.h"'
    put tests/CMakeLists.txt 'add_test(NAME wire COMMAND wire_test)'
    put tests/unit/wire_test.cpp '#include <QTest>' '#include "ui_Unit1.h"' '#include "discovery/search_page.h"'
)

failures=0
fail() {
    echo "FAIL $1: $2"
    sed 's/^/    /' "$work/output"
    failures=$((failures + 1))
}

mkdir "$work/clean"
clean_tree "$work/clean"
if sh "$check" "$work/clean" >"$work/output" 2>&1 </dev/null; then
    echo "ok   clean tree passes"
else
    fail "clean tree" "the check fails on a tree without breaches"
fi

# name | what is planted | the breach the check must report (the only one)
while IFS='|' read -r name plant expected; do
    name=$(printf '%s' "$name" | sed 's/^ *//; s/ *$//')
    expected=$(printf '%s' "$expected" | sed 's/^ *//; s/ *$//')
    [ -n "$name" ] || continue
    tree=$work/$name
    cp -R "$work/clean" "$tree"
    (cd "$tree" && eval "$plant")
    if sh "$check" "$tree" >"$work/output" 2>&1 </dev/null; then
        fail "$name" "the check passes"
    elif ! grep -qF -- "$expected" "$work/output"; then
        fail "$name" "the check does not report: $expected"
    elif [ "$(grep -vc '^layout: ' "$work/output")" -ne 1 ]; then
        fail "$name" "the check reports more than this breach: $expected"
    else
        echo "ok   $name"
    fi
done <<'EOF'
qt_in_pure_logic                 | add discovery/wire.h '#include <QString>'                       | discovery/wire.h:4: Qt in the pure logic of discovery/
qt_in_one_line_core_block        | add hostnet/local_interfaces.cpp '#include <QList>'             | hostnet/local_interfaces.cpp:2: Qt in the pure logic of hostnet/
qt_in_operations                 | add discovery/discovery_socket.cpp '#include <QUdpSocket>'      | discovery/discovery_socket.cpp:2: Qt in the operations of discovery/
qt_in_platform_outside_qt_part   | add platform/udp_socket_linux.cpp '#include <QObject>'          | platform/udp_socket_linux.cpp:3: Qt in the pure logic and operations of platform/
block_without_closing_paren      | drop discovery/CMakeLists.txt ')'                               | discovery/CMakeLists.txt:2: target_sources(seekmark_core has no closing )
last_block_without_closing_paren | swap liveview/CMakeLists.txt 'live_view_page.cpp)' 'live_view_page.cpp' | liveview/CMakeLists.txt:4: target_sources(seekmark_gui has no closing )
hostnet_includes_discovery       | add hostnet/probes.h '#include "discovery/wire.h"'              | hostnet/probes.h:3: the pure logic of hostnet/ may not include discovery/
discovery_logic_includes_app     | add discovery/wire.cpp '#include "app/Unit1.h"'                 | discovery/wire.cpp:3: the pure logic of discovery/ may not include app/
relative_include_of_app          | add liveview/vidro/vidro_engine.cpp '#include "../../app/Unit1.h"' | liveview/vidro/vidro_engine.cpp:3: the pure logic of liveview/ may not include app/
window_includes_a_page           | add window/FlowSteps.cpp '#include "discovery/search_page.h"'   | window/FlowSteps.cpp:3: a window file of window/ may not include discovery/
logic_includes_a_page            | add liveview/live_view_addresses.cpp '#include "discovery/search_page.h"' | liveview/live_view_addresses.cpp:3: the pure logic of liveview/ may include only the pure logic and operations of discovery/, not its window files
widget_includes_discovery        | add widgets/IpAddressEdit.cpp '#include "discovery/wire.h"'     | widgets/IpAddressEdit.cpp:3: a window file of widgets/ may not include discovery/
camsim_includes_product          | add tools/camsim/main.cpp '#include "base/ipv4.h"'              | tools/camsim/main.cpp:3: the pure logic and operations of tools/camsim/ may not include base/
platform_implementation_in_logic | add discovery/wire.cpp '#include "platform/udp_socket.h"'       | discovery/wire.cpp:3: the pure logic of discovery/ may include of platform/ only the interfaces
page_in_core                     | swap hostnet/CMakeLists.txt 'probes.cpp ' 'probes.cpp status_page.cpp ' | hostnet/CMakeLists.txt:1: hostnet/status_page.cpp is a window file (*_page.cpp) but is added to seekmark_core
handler_in_ops                   | swap discovery/CMakeLists.txt 'discovery_socket.cpp)' 'discovery_socket.cpp search_handlers.cpp)' | discovery/CMakeLists.txt:7: discovery/search_handlers.cpp is a window file (*_handlers.cpp) but is added to seekmark_ops
window_file_where_none           | swap hostnet/CMakeLists.txt '# seekmark_gui: nothing' 'target_sources(seekmark_gui PRIVATE HostPanel.cpp)' | hostnet/CMakeLists.txt:4: hostnet/ has no window files, yet hostnet/HostPanel.cpp is added to seekmark_gui
missing_block                    | drop hostnet/CMakeLists.txt '# seekmark_gui: nothing'           | hostnet/CMakeLists.txt: no seekmark_gui block
empty_block_in_other_words       | swap liveview/CMakeLists.txt '# seekmark_ops: nothing' '# Operations: none' | liveview/CMakeLists.txt: no seekmark_ops block
blocks_out_of_order              | put liveview/CMakeLists.txt '# seekmark_ops: nothing' 'target_sources(seekmark_core PRIVATE live_view_addresses.cpp)' 'target_sources(seekmark_gui PRIVATE live_view_page.cpp)' | liveview/CMakeLists.txt: the blocks come as seekmark_ops seekmark_core seekmark_gui
if_exists_guard                  | add CMakeLists.txt 'if(EXISTS ${PROJECT_SOURCE_DIR}/extra/CMakeLists.txt)' | CMakeLists.txt:5: an if(EXISTS guard
if_not_exists_guard_in_tests     | add tests/CMakeLists.txt 'IF (NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/e2e)' | tests/CMakeLists.txt:2: an if(EXISTS guard
form_header_outside_app          | add window/FlowSteps.cpp '#include "ui_Unit1.h"'                | window/FlowSteps.cpp:3: only app/ includes ui_Unit1.h
EOF

if [ "$failures" -ne 0 ]; then
    echo "layout self-test: $failures failures"
    exit 1
fi
echo "layout self-test: the check passes the clean tree and reports every planted breach"
