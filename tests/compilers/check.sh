#!/usr/bin/env bash
# Builds the play preset with every C++ compiler named as an argument
# (g++-11, clang++-16, ...), with warnings as errors and link-time
# optimisation as the play preset has them, and plays the worked game with
# what each built, comparing every byte.
set -euo pipefail
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/../checks.sh"
start_check

for cxx in "$@"; do
    tree=$work/$cxx
    start=$SECONDS
    builds play "$tree" -DCMAKE_CXX_COMPILER="$cxx"
    # A compiler whose archiver does not fit would build without it.
    grep -q -e '-flto' "$tree/CMakeFiles/console.dir/flags.make" || fail "$cxx: no link-time optimisation"
    plays_the_worked_game "$tree/scorekeeper"
    version=$("$cxx" --version | head -n 1)
    echo "$cxx ($version): built without a warning and with link-time optimisation, played the worked game ($((SECONDS - start)) s)"
done
