#!/usr/bin/env bash
# Tries the README's commands on a fresh minimal Debian system of the
# release named (trixie, say), as a new user would: makes the system with
# debootstrap from the mirror this machine's apt already uses, installs
# g++, cmake and make, builds with the play preset and plays the worked
# game from a file and through a pipe, then runs tests/run as root, which
# installs what the tests lack and runs every test. Then the README's
# sanitize, package and WASI commands, each after the packages the README
# names for it (for WASI, the test-wasi line of tests/packages), on a
# system that had only those. The system is removed afterwards. Needs root
# and debootstrap.
set -euo pipefail
release=${1:?which release, e.g. trixie}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
root=$source_dir/build/debian-$release

# shellcheck source=tests/checks.sh
source "$source_dir/tests/checks.sh"

# The mirror of this machine's own release, as apt names its sites.
host_release=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
# shellcheck disable=SC2016 # apt's own placeholders, not the shell's
mirror=$(apt-get indextargets --format '$(SITE) $(RELEASE)' | awk -v r="$host_release" '$2 == r {print $1; exit}')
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
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"

# The source as a clone holds it: the tracked files.
mkdir -p "$root/root/scorekeeper"
git -C "$source_dir" ls-files -z | tar -C "$source_dir" --null -T - -c | tar -C "$root/root/scorekeeper" -x

in_system() {
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-}" \
        bash -c "cd /root/scorekeeper && $1"
}

echo "-- the play command, after apt-get install g++ cmake make"
in_system 'apt-get update -qq && apt-get install -y -qq --no-install-recommends g++ cmake make > /dev/null'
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

echo "-- the package commands"
install_packages dpkg-dev file
in_system 'cmake --install build/play --prefix /usr/local > /dev/null && (cd build/play && cpack -G DEB > /dev/null) &&
    dpkg -i build/play/scorekeeper_*.deb > /dev/null' || fail "the package commands"
in_system 'timeout 10 scorekeeper < /tmp/game.txt' | cmp -s - "$root/tmp/output.txt" || fail "the installed package plays"
echo "   installed, packaged, and played the installed program"

echo "-- the WASI build and its tests, under node"
in_system 'tests/need-packages test-wasi > /dev/null'
in_system 'node --version; cmake --workflow --preset wasi > /tmp/wasi.log 2>&1 || { cat /tmp/wasi.log; exit 1; }'
plays_the_worked_game chroot "$root" /root/scorekeeper/tests/wasi/node /root/scorekeeper/build/wasi/scorekeeper.wasm
in_system 'cmake --workflow --preset test-wasi' > "$root/tmp/test-wasi.log" 2>&1 ||
    fail "the test-wasi workflow: $(tail -n 60 "$root/tmp/test-wasi.log")"
grep -E 'tests passed' "$root/tmp/test-wasi.log"
echo "$release: the play, test, sanitize, package and WASI commands passed"
