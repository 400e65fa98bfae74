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

# shellcheck source=tests/checks.sh
source "$source_dir/tests/checks.sh"

for cxx in "$@"; do
    tree=$work/$cxx
    start=$SECONDS
    cmake --preset play -B "$tree" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        > "$work/configure.log" 2>&1 || fail "$cxx: configure: $(cat "$work/configure.log")"
    cmake --build "$tree" > "$work/build.log" 2>&1 || fail "$cxx: build: $(cat "$work/build.log")"
    # A compiler whose archiver does not fit would build without it.
    grep -q -e '-flto' "$tree/CMakeFiles/console.dir/flags.make" || fail "$cxx: no link-time optimisation"
    timeout 10 "$tree/scorekeeper" < tests/worked/game.txt > "$work/played.txt"
    cmp -s "$work/played.txt" tests/worked/output.txt || fail "$cxx played a different game: $(cat "$work/played.txt")"
    version=$("$cxx" --version | head -n 1)
    echo "$cxx ($version): built without a warning and with link-time optimisation, played the worked game ($((SECONDS - start)) s)"
done
