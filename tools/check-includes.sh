#!/usr/bin/env bash
# Keeps the folders of src/ in one direction: every `#include "..."` of a
# project header must point down the layering below, or stay in its folder.
#
#   main.cpp                      command line: measure, shell, the platform interface
#   main_web.cpp                  the browser build's page: the same as main.cpp
#   measure/                      --bench and --verify: shell and everything below
#   shell/                        start-up, frame loop, window procedure: the core and the platform interface
#   pipeline/                     the frame: procedural, maps, raster, mesh, maths
#   procedural/                   panel and generators: maps, raster, mesh, maths
#   maps/                         lights, maps, texture coordinates: raster, mesh, maths
#   raster/                       lines and fillers: mesh, maths
#   mesh/                         mesh store, readers, exporters: maths
#   maths/                        rounding, vectors, rotation: nothing of ours
#   platform/                     at the side: includes nothing of the core; its
#                                 back-ends (platform/NAME/) include the common
#                                 platform/ headers and their own folder only, and
#                                 only platform/backends.cpp, which chooses the
#                                 back-end of a run, includes them all
#
# Outside platform/, only the common platform headers (platform/*.h) may be
# included, and only from shell/, measure/ and main.cpp; no one outside a
# back-end's folder includes that back-end. Includes that climb out of their
# folder with "../" are refused too.
#
# Usage: tools/check-includes.sh [SRC_DIR]   (default: src/ beside this script)
#        tools/check-includes.sh --self-test
# Prints one line per wrong include, naming the file, the line and the
# include, and exits 1 if there is any; 0 and one summary line otherwise.
set -euo pipefail

# The folders each folder may include besides itself, lowest layer first.
allowed_for() {
    case "$1" in
        maths) echo "" ;;
        mesh) echo "maths" ;;
        raster) echo "maths mesh" ;;
        maps) echo "maths mesh raster" ;;
        procedural) echo "maths mesh raster maps" ;;
        pipeline) echo "maths mesh raster maps procedural" ;;
        shell) echo "maths mesh raster maps procedural pipeline platform" ;;
        measure) echo "maths mesh raster maps procedural pipeline shell platform" ;;
        main.cpp | main_web.cpp) echo "maths mesh raster maps procedural pipeline shell measure platform" ;;
        *) return 1 ;;
    esac
}

check_tree() {
    local src=$1 bad=0 files=0 file rel folder line number include target allowed
    while IFS= read -r file; do
        files=$((files + 1))
        rel=${file#"$src"/}
        case "$rel" in
            */*) folder=${rel%%/*} ;;
            *) folder=$rel ;;
        esac
        # Back-end folder of a platform file: platform/NAME/... gives NAME.
        local backend=""
        if [ "$folder" = platform ]; then
            case "${rel#platform/}" in
                */*) backend=${rel#platform/}; backend=${backend%%/*} ;;
            esac
        fi
        number=0
        while IFS= read -r line || [ -n "$line" ]; do
            number=$((number + 1))
            [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
            include=${BASH_REMATCH[1]}
            local why=""
            if [[ "$include" == ../* || "$include" == */../* ]]; then
                why="climbs out of its folder"
            elif [[ "$include" != */* ]]; then
                continue   # a header beside the file
            else
                target=${include%%/*}
                if [ "$folder" = platform ]; then
                    if [ "$target" != platform ]; then
                        why="platform/ includes nothing of the core"
                    else
                        local rest=${include#platform/}
                        if [[ "$rest" == */* ]]; then
                            local other=${rest%%/*}
                            [ "$other" = "$backend" ] || [ "$rel" = platform/backends.cpp ] ||
                                why="only the $other back-end and platform/backends.cpp include its headers"
                        fi
                    fi
                elif [ "$target" = "$folder" ]; then
                    continue
                elif ! allowed=$(allowed_for "$folder"); then
                    why="$folder/ has no place in the layering"
                elif [[ " $allowed " != *" $target "* ]]; then
                    why="$target/ is not below $folder"
                elif [ "$target" = platform ] && [[ "${include#platform/}" == */* ]]; then
                    why="a back-end is reached only through the platform interface"
                fi
            fi
            if [ -n "$why" ]; then
                echo "$file:$number: wrong include \"$include\": $why"
                bad=$((bad + 1))
            fi
        done <"$file"
    done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort)
    if [ "$bad" -ne 0 ]; then
        echo "check-includes: $bad wrong include(s) in $src"
        return 1
    fi
    echo "check-includes: $files files in $src, every include points down the layering"
}

self_test() {
    local tree
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' RETURN
    mkdir -p "$tree/maths" "$tree/mesh" "$tree/maps" "$tree/pipeline" "$tree/platform/headless"
    echo '#pragma once' >"$tree/maths/rounding.h"
    printf '#include "maths/rounding.h"\n' >"$tree/mesh/mesh_store.h"
    printf '#include "mesh/mesh_store.h"\n#include <cmath>\n' >"$tree/maps/lights.cpp"
    printf '#include "maps/lights.h"\n#include "mesh/mesh_store.h"\n' >"$tree/pipeline/render_frame.cpp"
    printf '#include "platform/platform.h"\n#include "platform/headless/headless.h"\n' \
        >"$tree/platform/headless/headless.cpp"
    printf '#include "shell/shell.h"\n#include "platform/platform.h"\n' >"$tree/main.cpp"
    local out
    out=$(check_tree "$tree") || { echo "self-test: a good tree was refused:"; echo "$out"; return 1; }
    # Each wrong include below must be named with its file, line and include.
    printf '// maps reaching up into the pipeline\n#include "pipeline/projection.h"\n' >"$tree/maps/textures.cpp"
    printf '#include "mesh/mesh_store.h"\n' >"$tree/platform/png_writer.cpp"
    printf '#include "platform/headless/headless.h"\n' >>"$tree/main.cpp"
    printf '#include "../maps/lights.h"\n' >"$tree/mesh/read_asc.cpp"
    local status=0
    out=$(check_tree "$tree") && status=0 || status=$?
    echo "$out"
    [ "$status" -eq 1 ] || { echo "self-test: wrong includes passed"; return 1; }
    local expected
    for expected in \
        "$tree/maps/textures.cpp:2: wrong include \"pipeline/projection.h\": pipeline/ is not below maps" \
        "$tree/platform/png_writer.cpp:1: wrong include \"mesh/mesh_store.h\": platform/ includes nothing of the core" \
        "$tree/main.cpp:3: wrong include \"platform/headless/headless.h\": a back-end is reached only through the platform interface" \
        "$tree/mesh/read_asc.cpp:1: wrong include \"../maps/lights.h\": climbs out of its folder" \
        "check-includes: 4 wrong include(s) in $tree"; do
        grep -qxF "$expected" <<<"$out" || { echo "self-test: missing: $expected"; return 1; }
    done
    echo "self-test: every wrong include was named"
}

if [ "${1:-}" = "--self-test" ]; then
    self_test
else
    check_tree "${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"
fi
