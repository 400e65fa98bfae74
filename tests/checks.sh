#!/usr/bin/env bash
# What the checks under tests/ share; a check sources it at its start,
# under `set -euo pipefail`, on which workflow's failure rests, and calls
# start_check, or sets source_dir and work as start_check does.

# Starts the check in the source tree, $source_dir, with a scratch
# directory, $work, that goes when the check ends.
start_check() {
    source_dir=$(cd "$(dirname "$0")/../.." && pwd)
    cd "$source_dir" || exit 1
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
}

# Ends the check, saying why.
fail() {
    echo "FAIL: $*"
    exit 1
}

# Runs a workflow preset, its output shown as it comes and kept in
# $work/PRESET.log.
workflow() {
    cmake --workflow --preset "$1" 2>&1 | tee "${work:?}/$1.log" || fail "the $1 workflow"
}

# Configures PRESET in the tree TREE, with the cmake options that follow,
# and builds it; its output is kept in TREE.log and shown should it fail.
builds() {
    local preset=$1 tree=$2
    shift 2
    { cmake --preset "$preset" -B "$tree" "$@" && cmake --build "$tree"; } > "$tree.log" 2>&1 ||
        fail "$preset in $tree: $(tail -n 60 "$tree.log")"
}

# Fails unless the program FILE imports only the names that follow, where
# $imports holds what it imports, one word each.
imports_only() {
    local file=$1 import
    shift
    for import in ${imports:?}; do
        [[ " $* " == *" $import "* ]] || fail "$file imports $import, which it may not: it imports $imports"
    done
    echo "   $file imports only $imports"
}

# Makes the packages of TREE with cpack -G GENERATOR, in the tree as a
# user does; its output is kept in TREE.cpack.log, shown should it fail.
packs() {
    (cd "$1" && cpack -G "$2") > "$1.cpack.log" 2>&1 || fail "cpack -G $2 in $1: $(tail -n 60 "$1.cpack.log")"
}

# Builds a preset a second time, in a tree of its own, and compares the
# files named after it (as in the preset's tree) with the first build's.
# A .zip among them is made again with cpack, as the preset's package step
# made it.
builds_the_same() {
    local preset=$1 again=$work/again-$1 file
    shift
    builds "$preset" "$again"
    if [[ "$*" == *.zip* ]]; then packs "$again" ZIP; fi
    for file in "$@"; do
        cmp "build/$preset/$file" "$again/$file" || fail "a second build gave another $file"
    done
    echo "   a second build gave the same $*"
}

# Plays the worked game with the command given, from a file and through a
# pipe, a line left over after the game: it must write the worked game's
# bytes and leave the rest for the next reader, which cat is after it.
# $work/game.txt, $work/expected.txt and $work/rest.txt are that input,
# that output and the line left over.
plays_the_worked_game() {
    printf 'left over\n' > "${work:?}/rest.txt"
    cat "${source_dir:?}/tests/worked/game.txt" "$work/rest.txt" > "$work/game.txt"
    cat "$source_dir/tests/worked/output.txt" "$work/rest.txt" > "$work/expected.txt"
    # shellcheck disable=SC2016 # the inner shell expands its own arguments
    timeout 60 sh -c '"$@"; cat' sh "$@" < "$work/game.txt" > "$work/from-file.txt"
    # shellcheck disable=SC2016
    timeout 60 sh -c 'cat "$0" | { "$@"; cat; }' "$work/game.txt" "$@" > "$work/from-pipe.txt"
    local how
    for how in file pipe; do
        cmp -s "$work/from-$how.txt" "$work/expected.txt" ||
            fail "$* from a $how: $(od -c "$work/from-$how.txt" | head -n 20)"
    done
    echo "   $*: played the worked game from a file and through a pipe, and left the rest"
}

# The oldest and the newest version N of the packages NAME-N that this
# release has (g++-N, clang-N), as "oldest newest"; apt's lists must be
# fresh.
versions() {
    apt-cache pkgnames "$1-" | grep -E "^${1//+/\\+}-[0-9]+\$" | while read -r package; do
        # A name that only other packages mention has no version to install.
        if [[ $(apt-cache policy "$package") == *"Candidate: "[0-9]* ]]; then echo "${package##*-}"; fi
    done | sort -n | sed -n '1p;$p' | tr '\n' ' '
}
