#!/usr/bin/env bash
# Builds, installs and packages scorekeeper as a stranger and a distribution
# would, and checks each step:
#   - the play preset configures and builds with no test library at hand,
#     and a test build that lacks one says in one line what to install;
#   - the man page lints clean, every shell script passes shellcheck;
#   - cmake --install with DESTDIR and a prefix gives a program that plays;
#   - the Debian package passes lintian with no error, no warning and full
#     hardening; two builds of it are the same bytes with nothing set by
#     hand, stamped with the changelog's time unless SOURCE_DATE_EPOCH
#     says otherwise;
#   - a cross build for arm64 makes a package labelled arm64, its
#     dependencies worked out, that lintian passes too;
#   - as root, where no scorekeeper package is installed, the package
#     installs with dpkg, plays and shows its man page (and is removed).
# Every check reads a whole output from a file, never through a pipe that
# could end early, so the verdict does not depend on timing.
set -euo pipefail
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/../checks.sh"
start_check

# Nothing is set by hand: the package takes its time from the changelog.
unset SOURCE_DATE_EPOCH

hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
        -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON --no-warn-unused-cli)

echo "-- the play preset with no test library"
for tree in play play-again; do builds play "$work/$tree" "${hidden[@]}"; done
plays_the_worked_game "$work/play/scorekeeper"

echo "-- a test build without GoogleTest names the package"
if cmake --preset test -B "$work/untested" "${hidden[@]}" > "$work/untested.log" 2>&1; then
    fail "the tests configured without GoogleTest"
fi
grep -qE "The tests need: apt-get install .*libgtest-dev" "$work/untested.log" ||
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
# What is installed under the prefix, and in the package under /usr.
installed=(bin/scorekeeper share/man/man1/scorekeeper.1.gz share/doc/scorekeeper/copyright
           share/doc/scorekeeper/changelog.gz share/doc/scorekeeper/README.md)
for f in "${installed[@]}"; do [[ -f "$work/stage/opt/sk/$f" ]] || fail "not installed: $f"; done
# Every link of the installed README leads to an installed file.
grep -oE '\]\([^)#:]+' README.md | cut -c3- | sort -u > "$work/links"
[[ -s "$work/links" ]] || fail "found no link in the README"
while read -r link; do
    [[ -f "$work/stage/opt/sk/share/doc/scorekeeper/$link" ]] || fail "the installed README links to $link, which is not installed"
done < "$work/links"
plays_the_worked_game "$work/stage/opt/sk/bin/scorekeeper"

# The times of the files in a package, one line each distinct time.
stamps() {
    dpkg-deb --fsys-tarfile "$1" | tar -tv --full-time --utc | awk '{print $4, $5}' | sort -u
}

# lintian with no error or warning, and full hardening.
lintian_passes() {
    local status=0
    lintian --fail-on error,warning --display-info --tag-display-limit 0 "$1" > "$work/lintian.log" 2>&1 || status=$?
    { grep -v 'running with root privileges' "$work/lintian.log" || true; } | sed 's/^/   /'
    ((status == 0)) || fail "lintian rejects $1"
    if grep -qE 'hardening-no-(bindnow|relro|pie)' "$work/lintian.log"; then fail "lintian: $1 lacks hardening"; fi
}

echo "-- cpack -G DEB, twice"
for tree in play play-again; do packs "$work/$tree" DEB; done
deb_name=scorekeeper_1.0.0_$(dpkg --print-architecture).deb
deb=$work/play/$deb_name
cmp "$deb" "$work/play-again/$deb_name" || fail "two builds of the package differ"
changelog_time=$(date -u -d "@$(dpkg-parsechangelog -l packaging/changelog -STimestamp)" '+%Y-%m-%d %H:%M:%S')
[[ $(stamps "$deb") == "$changelog_time" ]] || fail "file times $(stamps "$deb"), not the changelog's $changelog_time"
dpkg-deb --field "$deb" Package Version Architecture Section Depends | sed 's/^/   /'
dpkg-deb --contents "$deb" > "$work/contents"
for f in "${installed[@]}"; do grep -q " ./usr/$f\$" "$work/contents" || fail "not in the package: $f"; done

echo "-- SOURCE_DATE_EPOCH, when set, wins"
SOURCE_DATE_EPOCH=1700000000 packs "$work/play-again" DEB
[[ $(stamps "$work/play-again/$deb_name") == "2023-11-14 22:13:20" ]] ||
    fail "SOURCE_DATE_EPOCH=1700000000 gave file times $(stamps "$work/play-again/$deb_name")"

echo "-- lintian"
lintian_passes "$deb"

echo "-- an arm64 package, cross-built"
builds play "$work/arm64" --toolchain "$source_dir/cmake/toolchains/aarch64-linux-gnu.cmake"
packs "$work/arm64" DEB
arm64_deb=$work/arm64/scorekeeper_1.0.0_arm64.deb
[[ -f "$arm64_deb" ]] || fail "no $arm64_deb: $(ls "$work/arm64")"
[[ $(dpkg-deb --field "$arm64_deb" Architecture) == arm64 ]] || fail "not labelled arm64"
dpkg-deb --field "$arm64_deb" Depends > "$work/depends"
grep -q '^libc6 (>= ' "$work/depends" || fail "the arm64 package depends on: $(cat "$work/depends")"
dpkg-deb --field "$arm64_deb" Architecture Depends | sed 's/^/   /'
lintian_passes "$arm64_deb"

# The package is installed and removed only where none is: one that a user
# installed stays as it was.
if [[ $(id -u) -ne 0 ]]; then
    echo "-- dpkg -i skipped: not root"
elif [[ $(dpkg-query -W -f='${Status}' scorekeeper 2> /dev/null) == "install ok installed" ]]; then
    echo "-- dpkg -i skipped: a scorekeeper package is installed already, which this check would replace"
else
    echo "-- dpkg -i"
    dpkg -i "$deb" > /dev/null
    trap 'dpkg -r scorekeeper > /dev/null; rm -rf "$work"' EXIT
    plays_the_worked_game /usr/bin/scorekeeper
    # A copy installed by hand under /usr/local may come first in man's path.
    man -aw scorekeeper > "$work/man-w"
    grep -qx /usr/share/man/man1/scorekeeper.1.gz "$work/man-w" || fail "man -aw: $(cat "$work/man-w")"
fi
echo "package checks passed"
