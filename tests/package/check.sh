#!/usr/bin/env bash
# Builds, installs and packages scorekeeper as a stranger and a distribution
# would, and checks each step:
#   - the play preset configures and builds with no test library at hand,
#     and a test build that lacks one says in one line what to install;
#   - the man page lints clean, every shell script passes shellcheck;
#   - cmake --install with DESTDIR and a prefix gives a program that plays;
#   - the Debian package passes lintian with no error, no warning and full
#     hardening, and two builds of it are the same bytes;
#   - as root, the package installs with dpkg and plays (and is removed).
# Every check reads a whole output from a file, never through a pipe that
# could end early, so the verdict does not depend on timing.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cd "$source_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

game=$'p1 p2\n5 -3\n0 12\n7 7\n'
expected=$'Enter Names: Name: p1\nName: p2\n[[], []]\n        p1 p2 \nScores:         p1 p2 \nScores:         p1 p2 \nScores: [[5, 0, 7], [-3, 12, 7]]'

printf '%s' "$game" > "$work/game.txt"
plays_the_game() {
    local out
    out=$(timeout 10 "$1" < "$work/game.txt")
    [[ "$out" == "$expected" ]] || fail "$1 played a different game: $out"
}

# The commit's own time, so that every build of one commit is stamped alike.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2> /dev/null || echo 1798675200)
export SOURCE_DATE_EPOCH

hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
        -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON --no-warn-unused-cli)

echo "-- the play preset with no test library"
for tree in play play-again; do
    cmake --preset play -B "$work/$tree" "${hidden[@]}" > "$work/configure.log" 2>&1 ||
        fail "configure: $(cat "$work/configure.log")"
    cmake --build "$work/$tree" -j 8 > "$work/build.log" 2>&1 || fail "build: $(cat "$work/build.log")"
done
plays_the_game "$work/play/scorekeeper"

echo "-- a test build without GoogleTest names the package"
if cmake --preset test -B "$work/untested" "${hidden[@]}" > "$work/untested.log" 2>&1; then
    fail "the tests configured without GoogleTest"
fi
grep -q "apt-get install libgtest-dev python3" "$work/untested.log" ||
    fail "configure did not name the packages: $(cat "$work/untested.log")"

echo "-- man page and shell scripts"
mandoc -T lint -W warning scorekeeper.1 > "$work/mandoc.log" 2>&1 || true
[[ ! -s "$work/mandoc.log" ]] || fail "mandoc: $(cat "$work/mandoc.log")"
groff -ww -man -z scorekeeper.1 > "$work/groff.log" 2>&1
[[ ! -s "$work/groff.log" ]] || fail "groff: $(cat "$work/groff.log")"
MANWIDTH=80 man -l scorekeeper.1 > "$work/man.txt" 2> /dev/null
grep -q "EXIT STATUS" "$work/man.txt" || fail "man does not render the page"
git grep --untracked -lIE '^#!/(usr/)?bin/(env )?(ba)?sh$' > "$work/scripts" || true
mapfile -t scripts < "$work/scripts"
((${#scripts[@]} >= 4)) || fail "found only these shell scripts: ${scripts[*]}"
shellcheck "${scripts[@]}"

echo "-- cmake --install with DESTDIR and a prefix"
DESTDIR="$work/stage" cmake --install "$work/play" --prefix /opt/sk > /dev/null
for f in bin/scorekeeper share/man/man1/scorekeeper.1.gz share/doc/scorekeeper/copyright \
         share/doc/scorekeeper/changelog.gz share/doc/scorekeeper/README.md; do
    [[ -f "$work/stage/opt/sk/$f" ]] || fail "not installed: $f"
done
plays_the_game "$work/stage/opt/sk/bin/scorekeeper"

echo "-- cpack -G DEB, twice"
for tree in play play-again; do
    (cd "$work/$tree" && cpack -G DEB > "$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
done
deb=$work/play/scorekeeper_1.0.0_amd64.deb
cmp "$deb" "$work/play-again/scorekeeper_1.0.0_amd64.deb" || fail "two builds of the package differ"
dpkg-deb --field "$deb" Package Version Section Depends | sed 's/^/   /'
dpkg-deb --contents "$deb" > "$work/contents"
for f in ./usr/bin/scorekeeper ./usr/share/man/man1/scorekeeper.1.gz ./usr/share/doc/scorekeeper/copyright \
         ./usr/share/doc/scorekeeper/changelog.gz; do
    grep -q " $f\$" "$work/contents" || fail "not in the package: $f"
done

echo "-- lintian"
status=0
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 || status=$?
sed 's/^/   /' "$work/lintian.log"
((status == 0)) || fail "lintian rejects the package"
if grep -E 'hardening-no-(bindnow|relro|pie)' "$work/lintian.log" > "$work/rejected"; then
    fail "lintian: $(cat "$work/rejected")"
fi

if [[ $(id -u) -eq 0 ]]; then
    echo "-- dpkg -i"
    dpkg -i "$deb" > /dev/null
    trap 'dpkg -r scorekeeper > /dev/null; rm -rf "$work"' EXIT
    plays_the_game /usr/bin/scorekeeper
    [[ $(man -w scorekeeper) == /usr/share/man/man1/scorekeeper.1.gz ]] || fail "man -w: $(man -w scorekeeper)"
else
    echo "-- dpkg -i skipped: not root"
fi
echo "package checks passed"
