#!/usr/bin/env bash
# Tries the README's commands on a fresh minimal Debian system of the
# release named (trixie, say), as a new user would: makes the system with
# debootstrap from the mirrors this machine's apt already uses (the
# release's updates and security suites too), installs g++, cmake and
# make, builds with the play preset and plays the worked game from a file
# and through a pipe, then runs tests/run as root, which installs what the
# tests lack and runs every test. Then the README's sanitize and WASI
# commands, each after the packages the README names for it (for WASI,
# the test-wasi line of tests/packages), on a system that had only those;
# the README's install command; and, since their verdict depends on the
# release's own tools, CI's style, compilers and package checks, side by
# side as CI runs them, the package check where the README's copy under
# /usr/local is installed; last the package commands. The system is
# removed afterwards. Needs root and debootstrap.
set -euo pipefail
release=${1:?which release, e.g. trixie}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
root=$source_dir/build/debian-$release

# shellcheck source=tests/checks.sh
source "$source_dir/tests/checks.sh"

# This machine's apt sources, with the release's name for its own: the
# same mirrors, suites and components.
host_release=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
mkdir -p "$(dirname "$root")"
# shellcheck disable=SC2016 # apt's own placeholders, not the shell's
apt-get indextargets --format '$(SITE) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' | sort -u |
    awk -v from="$host_release" -v to="$release" '$2 == from || index($2, from "-") == 1 {
        print "deb " $1 " " to substr($2, length(from) + 1) " " $3 }' > "$root.sources.list"
mirror=$(awk -v r="$release" '$3 == r {print $2; exit}' "$root.sources.list")
[[ -n "$mirror" ]] || fail "no mirror for $host_release in this machine's apt sources"

# Nothing may be left mounted under the system before it is removed:
# /dev is the machine's own.
unmount_all() {
    local point
    for point in dev/pts dev sys proc; do
        if mountpoint -q "$root/$point"; then umount "$root/$point"; fi
    done
}
remove_system() {
    unmount_all
    # grep reads to the end, so that findmnt never writes into a closed pipe.
    if findmnt -rn -o TARGET | grep "^$root/" > /dev/null; then
        echo "still mounted under $root; not removed"
        return 1
    fi
    rm -rf --one-file-system "$root"
}
trap remove_system EXIT
trap 'exit 1' INT TERM HUP
remove_system

echo "-- debootstrap --variant=minbase $release from $mirror"
start=$SECONDS
debootstrap --variant=minbase "$release" "$root" "$mirror" > "$root.debootstrap.log" 2>&1 ||
    fail "debootstrap: $(tail -n 20 "$root.debootstrap.log")"
rm -f "$root.debootstrap.log"
echo "   $(sed -n 's/^PRETTY_NAME=//p' "$root/etc/os-release" | tr -d '"') in $((SECONDS - start)) s"
mv "$root.sources.list" "$root/etc/apt/sources.list"
sed 's/^/   /' "$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The certificate authorities this machine adds to Debian's, which its
# network may need (npm's registry, say), join the system's own when
# ca-certificates is installed there.
if [[ -d /usr/local/share/ca-certificates ]]; then
    cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"

# The source as a clone holds it, with git to ask it (CI's checks use
# git ls-files and git grep), as the README's from-scratch setup has.
git -c advice.detachedHead=false clone -q --no-hardlinks "$source_dir" "$root/root/scorekeeper"

in_system() {
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-}" \
        bash -c "cd /root/scorekeeper && $1"
}

echo "-- the play command, after apt-get install git ca-certificates g++ cmake make"
in_system 'apt-get update -qq && apt-get install -y -qq --no-install-recommends git ca-certificates g++ cmake make > /dev/null'
in_system 'g++ --version | head -n 1; cmake --version | head -n 1'
in_system 'cmake --workflow --preset play > /tmp/play.log 2>&1 || { cat /tmp/play.log; exit 1; }'
cp "$source_dir/tests/worked/game.txt" "$source_dir/tests/worked/output.txt" "$root/tmp"
work=$root/tmp/worked
mkdir "$work"
plays_the_worked_game chroot "$root" /root/scorekeeper/build/play/scorekeeper

echo "-- the test command, tests/run"
in_system 'tests/run' > "$root/tmp/test.log" 2>&1 || fail "tests/run on $release: $(tail -n 60 "$root/tmp/test.log")"
tail -n 4 "$root/tmp/test.log"

# The README's other commands, each after the packages it names, installed
# without their recommendations, as on a minimal system.
install_packages() {
    in_system "apt-get install -y -qq --no-install-recommends $* > /dev/null"
}

echo "-- the sanitize build: configure names the runtime a minimal clang lacks"
install_packages clang
if in_system 'cmake --preset sanitize' > "$root/tmp/sanitize.log" 2>&1; then
    fail "the sanitize build configured without the sanitizers' runtime"
fi
grep -E 'The sanitizers need their runtime: apt-get install libclang-rt-[0-9]+-dev' "$root/tmp/sanitize.log" ||
    fail "configure did not name the runtime: $(tail -n 20 "$root/tmp/sanitize.log")"
install_packages clang libclang-rt-dev
in_system 'cmake --workflow --preset sanitize' > "$root/tmp/sanitize.log" 2>&1 ||
    fail "the sanitize workflow: $(tail -n 60 "$root/tmp/sanitize.log")"
grep -E 'tests passed' "$root/tmp/sanitize.log"

echo "-- the WASI build and its tests, under node"
in_system 'tests/need-packages test-wasi > /dev/null'
in_system 'node --version; cmake --workflow --preset wasi > /tmp/wasi.log 2>&1 || { cat /tmp/wasi.log; exit 1; }'
plays_the_worked_game chroot "$root" /root/scorekeeper/tests/wasi/node /root/scorekeeper/build/wasi/scorekeeper.wasm
in_system 'cmake --workflow --preset test-wasi' > "$root/tmp/test-wasi.log" 2>&1 ||
    fail "the test-wasi workflow: $(tail -n 60 "$root/tmp/test-wasi.log")"
grep -E 'tests passed' "$root/tmp/test-wasi.log"

echo "-- the README's install command, then CI's checks that depend on the release's tools, side by side"
install_packages dpkg-dev file
in_system 'cmake --install build/play --prefix /usr/local > /dev/null' || fail "cmake --install"
# shellcheck disable=SC2016 # expanded in the system
in_system '. tests/checks.sh && read -r gcc_oldest gcc_newest <<< "$(versions g++)" &&
    read -r clang_oldest clang_newest <<< "$(versions clang)" &&
    tests/need-packages style package g++-$gcc_oldest g++-$gcc_newest clang-$clang_oldest clang-$clang_newest > /dev/null &&
    cmake -S .ci -B /tmp/ci -DCOMPILERS="g++-$gcc_oldest;g++-$gcc_newest;clang++-$clang_oldest;clang++-$clang_newest" > /dev/null' ||
    fail "the packages of CI's checks"
start=$SECONDS
if ! in_system 'ctest --test-dir /tmp/ci --parallel 3 -R "^(style|compilers|package)\$"' > "$root/tmp/checks.log" 2>&1; then
    cat "$root/tmp/checks.log"
    for check in style compilers package; do echo "== $check on $release:"; tail -n 60 "$root/tmp/ci/$check.log"; done
    fail "CI's checks on $release"
fi
sed -n 's/^/   /; /Test *#/p' "$root/tmp/checks.log"
sed -n 's/^/   /; /played the worked game/p' "$root/tmp/ci/compilers.log"
sed -n 's/^/   package check: /; /-- dpkg -i/p' "$root/tmp/ci/package.log"
echo "   in $((SECONDS - start)) s"

echo "-- the package commands"
in_system '(cd build/play && cpack -G DEB > /dev/null) && dpkg -i build/play/scorekeeper_*.deb > /dev/null' ||
    fail "the package commands"
in_system 'timeout 10 scorekeeper < /root/scorekeeper/tests/worked/game.txt' | cmp -s - "$source_dir/tests/worked/output.txt" ||
    fail "the installed package plays"
echo "   packaged, installed beside the copy in /usr/local, and played the installed program"
echo "$release: the play, test, sanitize, WASI, install and package commands, and the style, compilers and package checks passed"
