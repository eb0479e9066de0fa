#!/bin/sh
# Checks the layout rules of CONTRIBUTING.md ("Where code goes") that the compiler does not: which
# folder may include which, where Qt may be included, who includes the form header, and how every
# subsystem folder's CMakeLists.txt names its pure logic, operations and window files.
# Prints every breach and fails when there is one.
#
# Usage: check_layout.sh [root]   root: the tree to check (default: this repository), e.g. a copy.
set -eu

# The order of folders: who may include whom. A file may always include its own folder's headers.
#
#   files      how a folder's files count:
#              blocks     as its CMakeLists.txt adds them: to seekmark_core pure logic, to
#                         seekmark_ops operations, to seekmark_gui window files; a header counts as
#                         the .cpp of the same name, a file named in no block as pure logic
#              window     every file is a window file
#              plain      no file is a window file
#              camelcase  files named in CamelCase (SingleInstance) are window files, the others not
#   logic      what its pure logic and operations may include
#   window     what its window files may include
#
# A cell lists folders. Pure logic and operations reach only the pure logic and operations of the
# folders they name; a window file reaches all of a folder it names, or only its pure logic and
# operations when (core+ops) follows the name. "nothing": no other folder; "(none)": the folder
# has no such files; "everything": every folder. Qt headers (<Q...>) are for window files only.
order='
folder       | files     | logic                                                | window
base         | plain     | nothing                                              | (none)
platform     | camelcase | base                                                 | base
nethelper    | plain     | base platform                                        | (none)
widgets      | window    | (none)                                               | base platform resources
discovery    | blocks    | base platform                                        | base platform widgets window resources hostnet(core+ops) camhttp(core+ops)
hostnet      | blocks    | base platform                                        | (none)
camhttp      | blocks    | base platform discovery hostnet                      | (none)
lan          | blocks    | base platform discovery hostnet camhttp              | base platform widgets window resources discovery hostnet(core+ops) camhttp(core+ops)
wireless     | blocks    | base platform discovery hostnet camhttp lan          | base platform widgets window resources discovery hostnet(core+ops) camhttp(core+ops)
liveview     | blocks    | base platform discovery hostnet camhttp              | base platform widgets window resources discovery hostnet(core+ops) camhttp(core+ops)
batch        | window    | (none)                                               | base platform widgets window resources discovery hostnet(core+ops) camhttp(core+ops) lan(core+ops) wireless(core+ops)
window       | window    | (none)                                               | base platform widgets resources hostnet(core+ops) camhttp(core+ops)
cli          | blocks    | base platform discovery hostnet camhttp lan wireless | (none)
app          | window    | everything                                           | everything
resources    | window    | (none)                                               | base platform
tools/camsim | plain     | nothing                                              | (none)
'

# Not checked: the tests, and the demo (tools/demo/), which runs the
# program on a simulated network.
exempt='tests tools/demo'

# The only platform/ headers pure logic may include: interfaces without an implementation of their
# own, so that tests can stand in for the operating system.
ports='platform/host_network.h platform/camera_network.h platform/https_request.h platform/wait_result.h'

# The form header the window's form layout is compiled into; only app/ includes it.
form_header='ui_Unit1.h'

# Files that are added to seekmark_gui only.
window_only='*_handlers.cpp *_page.cpp *_page.h'

# A subsystem folder's CMakeLists.txt has three blocks, in this order; one that adds nothing is
# written as the comment line "# seekmark_gui: nothing" (with its target's name) in its place.
blocks='seekmark_core seekmark_ops seekmark_gui'

cd "${1:-$(dirname "$0")/../..}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' "$order" >"$work/order"
: >"$work/kinds"
: >"$work/breaches"

# The folders whose files count as the given column says.
folders_counted_as() {
    awk -F'|' -v how="$1" '{ f = $1; h = $2; gsub(/[ \t]/, "", f); gsub(/[ \t]/, "", h); if (h == how && f != "folder") print f }' "$work/order"
}

# What a folder's window files may include, "(none)" when it has none.
window_cell() {
    awk -F'|' -v folder="$1" '{ f = $1; gsub(/[ \t]/, "", f); if (f == folder) { w = $4; gsub(/^[ \t]+|[ \t]+$/, "", w); print w } }' "$work/order"
}

# The blocks of a CMakeLists.txt, one line each: "block <target> <line>" for a target_sources(...)
# or an empty block's comment line, "file <target> <name> <line>" for every source a block names,
# "unclosed <target> <line>" for a target_sources( whose ")" does not come before the next command.
# A block's names are the words between "target_sources(<target>" and the matching ")", on one line
# or many.
parse_blocks() {
    awk '
        function strip_comment(s,   i, c, quoted) {
            quoted = 0
            for (i = 1; i <= length(s); i++) {
                c = substr(s, i, 1)
                if (c == "\"") quoted = !quoted
                else if (c == "#" && !quoted) return substr(s, 1, i - 1)
            }
            return s
        }
        function close_unclosed() {
            if (inside) print "unclosed", (target == "" ? "?" : target), start
            inside = 0
        }
        /^[ \t]*#[ \t]*seekmark_(core|ops|gui):[ \t]*nothing[ \t]*$/ {
            close_unclosed()
            t = $0; sub(/^[ \t]*#[ \t]*/, "", t); sub(/:.*/, "", t)
            print "block", t, NR
            next
        }
        {
            line = strip_comment($0)
            if (inside && line ~ /^[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\(/) close_unclosed()
            gsub(/\(/, " ( ", line); gsub(/\)/, " ) ", line)
            n = split(line, word, /[ \t]+/)
            for (i = 1; i <= n; i++) {
                w = word[i]
                if (w == "") continue
                if (!inside) {
                    if (w == "(" && previous == "target_sources") { inside = 1; depth = 1; target = ""; start = NR }
                    previous = tolower(w)
                    continue
                }
                if (w == "(") { depth++; continue }
                if (w == ")") { if (--depth == 0) { inside = 0; previous = "" }; continue }
                if (target == "") { target = w; print "block", target, start; continue }
                gsub(/"/, "", w)
                sub(/^\$\{CMAKE_CURRENT_SOURCE_DIR\}\//, "", w)
                if (w ~ /\.(cpp|cc|c|h|hpp)$/) print "file", target, w, NR
            }
        }
        END { close_unclosed() }
    ' "$1"
}

set -f # the window_only patterns are matched, not expanded
for folder in $(folders_counted_as blocks); do
    [ -d "$folder" ] || continue
    list=$folder/CMakeLists.txt
    if [ ! -f "$list" ]; then
        echo "$folder/: a subsystem folder without a CMakeLists.txt" >>"$work/breaches"
        continue
    fi
    parse_blocks "$list" >"$work/parsed"
    window=$(window_cell "$folder")

    found=$(awk '$1 == "block" && $2 ~ /^seekmark_(core|ops|gui)$/ { printf "%s%s", sep, $2; sep = " " }' "$work/parsed")
    if [ "$found" != "$blocks" ]; then
        all_there=yes
        for target in $blocks; do
            case " $found " in
            *" $target "*) ;;
            *)
                all_there=no
                echo "$list: no $target block (write \"# $target: nothing\" in its place if it adds nothing)"
                ;;
            esac
        done
        [ "$all_there" = no ] ||
            echo "$list: the blocks come as $found; they must be $blocks, one each, in this order"
    fi >>"$work/breaches"

    while read -r what target name line; do
        case "$what" in
        unclosed)
            echo "$list:$name: target_sources($target has no closing )" >>"$work/breaches"
            continue
            ;;
        file) ;;
        *) continue ;;
        esac
        case "$target" in
        seekmark_core) kind=core ;;
        seekmark_ops) kind=ops ;;
        seekmark_gui) kind=gui ;;
        *) continue ;;
        esac
        path=$folder/$name
        echo "$path $kind" >>"$work/kinds"
        case "$path" in
        *.cpp | *.cc | *.c) echo "${path%.*}.h $kind" >>"$work/kinds" ;;
        esac
        if [ "$kind" != gui ]; then
            for pattern in $window_only; do
                # shellcheck disable=SC2254 # the pattern is a glob on purpose
                case "${name##*/}" in
                $pattern) echo "$list:$line: $path is a window file ($pattern) but is added to $target" >>"$work/breaches" ;;
                esac
            done
        elif [ "$window" = "(none)" ]; then
            echo "$list:$line: $folder/ has no window files, yet $path is added to seekmark_gui" >>"$work/breaches"
        fi
    done <"$work/parsed"
done
set +f

# No CMakeLists.txt guards a folder or file with if(EXISTS ...): everything it names is there.
find . \( -path ./.git -o -path './build' -o -path './build-*' -o \( -name '.?*' ! -path . \) \) -prune -o \
    -name CMakeLists.txt -type f -print | sed 's|^\./||' | sort | while IFS= read -r list; do
    awk -v list="$list" '
        { line = $0; sub(/#.*/, "", line) }
        tolower(line) ~ /(^|[^a-z0-9_])(else)?if[ \t]*\(/ && line ~ /[( \t]EXISTS([ \t)]|$)/ {
            print list ":" FNR ": an if(EXISTS guard: " $0
        }
    ' "$list"
done >>"$work/breaches"

# The sources of every folder of the order, apart from the exempt ones.
present=
# shellcheck disable=SC2013 # folder names are single words
for folder in $(awk -F'|' 'NF == 4 { f = $1; gsub(/[ \t]/, "", f); if (f != "folder") print f }' "$work/order"); do
    [ ! -d "$folder" ] || present="$present $folder"
done
if [ -z "$present" ]; then
    echo "layout: $(pwd) holds none of the folders of the order" >&2
    exit 2
fi
# shellcheck disable=SC2086 # one word a folder
find $present -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \) |
    sort -u >"$work/sources"

# Every #include of every source against the order.
awk -v orderfile="$work/order" -v kindsfile="$work/kinds" -v exempt="$exempt" -v ports="$ports" \
    -v form_header="$form_header" '
    function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
    function is_exempt(p,   i, n, e) {
        n = split(exempt, e, " ")
        for (i = 1; i <= n; i++) if (index(p, e[i] "/") == 1) return 1
        return 0
    }
    # The folder of the order a path is in ("" if none), the longest that fits.
    function folder_of(p,   f, best) {
        best = ""
        for (f in files) if (index(p, f "/") == 1 && length(f) > length(best)) best = f
        return best
    }
    # core, ops or gui by the CMakeLists.txt blocks; plain for files of other folders that are not
    # window files.
    function kind_of(p,   f, name) {
        if (p in kind) return kind[p]
        f = folder_of(p)
        if (files[f] == "blocks") return "core"
        if (files[f] == "window") return "gui"
        if (files[f] == "camelcase") { name = p; sub(/.*\//, "", name); return name ~ /^[A-Z]/ ? "gui" : "plain" }
        return "plain"
    }
    function describe(k, f) {
        if (k == "core") return "the pure logic of " f "/"
        if (k == "ops") return "the operations of " f "/"
        if (k == "gui") return "a window file of " f "/"
        return "the pure logic and operations of " f "/"
    }
    # A path written relative to the including file ("../x/y.h"), made relative to the root.
    function normalize(dir, h,   n, part, i, out, depth, stack) {
        n = split(dir "/" h, part, "/")
        depth = 0
        for (i = 1; i <= n; i++) {
            if (part[i] == "" || part[i] == ".") continue
            if (part[i] == "..") { if (depth > 0) depth--; continue }
            stack[++depth] = part[i]
        }
        out = ""
        for (i = 1; i <= depth; i++) out = out (i > 1 ? "/" : "") stack[i]
        return out
    }
    function breach(s) { print s }
    function check(p,   f, k, cell, line, n, h, opening, dir, hf, hk, entries, i, e, named, only_logic) {
        f = folder_of(p)
        k = kind_of(p)
        cell = k == "gui" ? window[f] : logic[f]
        dir = p; sub(/\/[^\/]*$/, "", dir)
        n = 0
        while ((getline line < p) > 0) {
            n++
            if (line !~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) continue
            if (!match(line, /[<"][^<>"]*[>"]/)) continue
            opening = substr(line, RSTART, 1)
            h = substr(line, RSTART + 1, RLENGTH - 2)
            if (h == form_header || h ~ ("/" form_header "$")) {
                if (f != "app") breach(p ":" n ": only app/ includes " form_header ": " line)
                continue
            }
            if (opening == "<" && h ~ /^Q/) {
                if (k != "gui") breach(p ":" n ": Qt in " describe(k, f) ": " line)
                continue
            }
            if (h ~ /^\.\.?\//) h = normalize(dir, h)
            if (h !~ /\//) continue # beside the including file: its own folder
            hf = folder_of(h)
            if (hf == "" || hf == f || cell == "everything") continue
            hk = kind_of(h)
            named = 0; only_logic = k != "gui"
            split(cell, entries, /[ \t]+/)
            for (i in entries) {
                e = entries[i]
                if (e == hf) named = 1
                else if (e == hf "(core+ops)") { named = 1; only_logic = 1 }
            }
            if (!named)
                breach(p ":" n ": " describe(k, f) " may not include " hf "/: " line)
            else if (only_logic && hk == "gui")
                breach(p ":" n ": " describe(k, f) " may include only the pure logic and operations of " hf "/, not its window files: " line)
            else if (k == "core" && hf == "platform" && index(" " ports " ", " " h " ") == 0)
                breach(p ":" n ": " describe(k, f) " may include of platform/ only the interfaces (" ports "): " line)
        }
        close(p)
    }
    BEGIN {
        while ((getline line < orderfile) > 0) {
            if (split(line, col, "|") < 4) continue
            f = trim(col[1])
            if (f == "folder") continue
            files[f] = trim(col[2]); logic[f] = trim(col[3]); window[f] = trim(col[4])
        }
        while ((getline line < kindsfile) > 0) { split(line, col, " "); kind[col[1]] = col[2] }
    }
    !is_exempt($0) { check($0) }
' "$work/sources" >>"$work/breaches"

if [ -s "$work/breaches" ]; then
    cat "$work/breaches"
    echo "layout: breaches of CONTRIBUTING.md (Where code goes): $(wc -l <"$work/breaches")"
    exit 1
fi
echo "layout: every folder includes only what the order of folders allows; pure logic, operations and window files are where CONTRIBUTING.md says"
