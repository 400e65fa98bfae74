#!/usr/bin/env bash
# Installs scorekeeper as a user would, from a built release tree: with
# cmake --install into a staging directory, and as a Debian package with
# dpkg (needs root; the package is removed again at the end). Checks that
# the installed program plays the worked game and that the man page is
# installed and renders without a warning.
set -euo pipefail
build=${1:-build/release}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

game=$'p1 p2\n5 -3\n0 12\n7 7\n'
expected=$'Enter Names: Name: p1\nName: p2\n[[], []]\n        p1 p2 \nScores:         p1 p2 \nScores:         p1 p2 \nScores: [[5, 0, 7], [-3, 12, 7]]'

plays_the_game() {
    local out
    out=$(printf '%s' "$game" | timeout 10 "$1")
    if [[ "$out" != "$expected" ]]; then
        echo "FAIL: $1 played a different game:"
        printf '%s\n' "$out"
        exit 1
    fi
}

echo "-- man page"
warnings=$(groff -ww -man -z "$source_dir/scorekeeper.1" 2>&1)
[[ -z "$warnings" ]] || { echo "FAIL: groff: $warnings"; exit 1; }
MANWIDTH=80 man -l "$source_dir/scorekeeper.1" | grep -q "EXIT STATUS"

echo "-- cmake --install with DESTDIR and a prefix"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /opt/sk > /dev/null
test -x "$stage/opt/sk/bin/scorekeeper"
test -f "$stage/opt/sk/share/man/man1/scorekeeper.1"
plays_the_game "$stage/opt/sk/bin/scorekeeper"

echo "-- cpack -G DEB"
(cd "$build" && cpack -G DEB > /dev/null)
deb=$(ls "$build"/scorekeeper_*_amd64.deb)
dpkg-deb --field "$deb" Package Version Depends Description | sed 's/^/   /'
dpkg-deb --contents "$deb" | grep -q './usr/bin/scorekeeper$'
dpkg-deb --contents "$deb" | grep -q './usr/share/man/man1/scorekeeper.1$'

if [[ $(id -u) -eq 0 ]]; then
    echo "-- dpkg -i"
    dpkg -i "$deb" > /dev/null
    trap 'dpkg -r scorekeeper > /dev/null; rm -rf "$stage"' EXIT
    plays_the_game /usr/bin/scorekeeper
    [[ $(man -w scorekeeper) == /usr/share/man/man1/scorekeeper.1* ]]
else
    echo "-- dpkg -i skipped: not root"
fi
echo "package checks passed"
