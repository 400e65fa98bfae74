#!/usr/bin/env bash
# What the checks under tests/ share; a check sources it at its start.

# Ends the check, saying why.
fail() {
    echo "FAIL: $*"
    exit 1
}

# Runs a workflow preset, its output in $work/PRESET.log (the check's
# scratch directory), which must hold no compiler warning.
workflow() {
    local log=${work:?}/$1.log
    cmake --workflow --preset "$1" > "$log" 2>&1 || fail "the $1 workflow: $(tail -n 60 "$log")"
    if grep -E 'warning:' "$log"; then fail "the $1 build warns"; fi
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
