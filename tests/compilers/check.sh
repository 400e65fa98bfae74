#!/usr/bin/env bash
# Builds the play preset with every C++ compiler named as an argument
# (g++-11, clang++-16, ...), each with warnings as errors and link-time
# optimisation as the play preset has it, and plays the worked game with
# what each built, comparing every byte.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cd "$source_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp tests/worked/game.txt tests/worked/output.txt "$work"

for cxx in "$@"; do
    tree=$work/$cxx
    start=$SECONDS
    if ! cmake --preset play -B "$tree" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        > "$work/configure.log" 2>&1; then
        echo "FAIL: $cxx: configure"
        cat "$work/configure.log"
        exit 1
    fi
    if ! cmake --build "$tree" > "$work/build.log" 2>&1; then
        echo "FAIL: $cxx: build"
        cat "$work/build.log"
        exit 1
    fi
    timeout 10 "$tree/scorekeeper" < "$work/game.txt" > "$work/played.txt"
    if ! cmp -s "$work/played.txt" "$work/output.txt"; then
        echo "FAIL: $cxx played a different game:"
        cat "$work/played.txt"
        exit 1
    fi
    version=$("$cxx" --version | head -n 1)
    echo "$cxx ($version): built without a warning, played the worked game ($((SECONDS - start)) s)"
done
