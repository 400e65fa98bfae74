#!/usr/bin/env bash
# Follows the README on a fresh minimal Debian system of the release named
# (trixie, say), as a new user would: makes the system with debootstrap
# from the mirrors this machine's apt already uses (the release's updates
# and security suites too), then runs as root every command of the
# README's code blocks, in order, as they stand there, from one shell (a
# cd carries over), each command's output in a log. A command fails the
# check when it fails, and when it prints what reads as a failure that
# the README does not explain. Then, since their verdict depends on the
# release's own tools, CI's compilers and package checks. The system is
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
remove_system() {
    local point
    for point in dev/pts dev sys proc; do
        if mountpoint -q "$root/$point"; then umount "$root/$point"; fi
    done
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
# No init system runs there, so no package may start a service.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"

# What a person does by hand, stood in for: the repository of the git
# clone line is a clone of this one; apt's question (and debconf's) is
# answered yes; and the program, when a command runs it to play, gets the
# worked game on its standard input, the game's bytes to end its output.
git clone -q --bare --no-hardlinks "$source_dir" "$root/srv/scorekeeper.git"
echo 'APT::Get::Assume-Yes "true";' > "$root/etc/apt/apt.conf.d/90yes"
mkdir "$root/root/readme"
cp "$source_dir/tests/worked/game.txt" "$source_dir/tests/worked/output.txt" "$root/root/readme"
# The README's commands: the indented lines outside its fenced blocks (the
# sample game and the source layout).
awk '/^```/ {fenced = !fenced; next} !fenced && sub(/^    /, "")' "$source_dir/README.md" |
    sed 's|^git clone REPOSITORY |git clone /srv/scorekeeper.git |' > "$root/root/readme/commands"
grep -q '^git clone /srv/' "$root/root/readme/commands" || fail "no git clone REPOSITORY line in the README"

# Output that reads as a failure (in any case, as a word of its own, not
# a part of a name such as libgpg-error, or ending a name before a colon,
# as TypeError: does), and what of it the README explains and so is
# allowed: node's warning that WASI is experimental, and Debian's
# libbenchmark, built without NDEBUG, saying so. The summaries of CTest
# and of node's tests name the failures they did not have.
cat > "$root/root/readme/failure" << 'END'
(^|[^[:alnum:]_-])(warn(ing)?s?|errors?|fail(s|ed|ures?)?|fatal|abort(ed)?|traceback|segmentation fault|cannot|unable)([^[:alnum:]_-]|$)|[[:alpha:]](error|warning):|^[WE]: 
END
cat > "$root/root/readme/allowed" << 'END'
ExperimentalWarning: WASI is an experimental feature|^\(Use `node --trace-warnings \.\.\.` to show where the warning was created\)$
^\*\*\*WARNING\*\*\* Library was built as DEBUG\. Timings may be affected\.$
^100% tests passed, 0 tests failed out of [0-9]+$|^# fail 0$
END

in_system() {
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-}" bash -c "$1"
}

echo "-- the README's commands"
start=$SECONDS
# shellcheck disable=SC2016 # expanded in the system
in_system 'set -o pipefail
    stop() { tail -n 60 "$log"; echo "FAIL: $*"; exit 1; }
    cd /root && noisy=0 n=0
    while IFS= read -r -u 3 command; do
        n=$((n + 1)) log=/root/readme/$n.log input=/dev/null begun=$SECONDS
        if [[ $command == *scorekeeper ]]; then input=/root/readme/game.txt; fi
        echo "$n: $command"
        eval "$command" < "$input" > "$log" 2>&1 || stop "the README command $command"
        [[ $input == /dev/null ]] || tail -c "$(wc -c < /root/readme/output.txt)" "$log" |
            cmp -s - /root/readme/output.txt || stop "its output does not end with the worked game"
        if grep -i -E -f /root/readme/failure "$log" | grep -v -E -f /root/readme/allowed > "$log.noise"; then
            sed "s/^/   reads as a failure: /" "$log.noise"
            noisy=$((noisy + 1))
        fi
        echo "   passed in $((SECONDS - begun)) s"
    done 3< /root/readme/commands
    ((noisy == 0)) || { echo "FAIL: $noisy commands printed what reads as a failure"; exit 1; }' ||
    fail "the README's commands on $release"
echo "   $(wc -l < "$root/root/readme/commands") commands in $((SECONDS - start)) s"

echo "-- CI's checks that depend on the release's tools, side by side"
# The package check installs its package only where none is: the README's
# goes, its copy under /usr/local stays.
# shellcheck disable=SC2016 # expanded in the system
in_system 'dpkg -r scorekeeper > /dev/null && cd /root/scorekeeper && . tests/checks.sh && read -r gcc_oldest gcc_newest <<< "$(versions g++)" &&
    read -r clang_oldest clang_newest <<< "$(versions clang)" &&
    tests/need-packages package g++-$gcc_oldest g++-$gcc_newest clang-$clang_oldest clang-$clang_newest > /dev/null &&
    cmake -S .ci -B /tmp/ci -DCOMPILERS="g++-$gcc_oldest;g++-$gcc_newest;clang++-$clang_oldest;clang++-$clang_newest" > /dev/null' ||
    fail "the packages of CI's checks"
if ! in_system 'ctest --test-dir /tmp/ci --parallel 2 -R "^(compilers|package)\$"' > "$root/tmp/checks.log" 2>&1; then
    cat "$root/tmp/checks.log"
    for check in compilers package; do echo "== $check on $release:"; tail -n 60 "$root/tmp/ci/$check.log"; done
    fail "CI's checks on $release"
fi
sed -n 's/^/   /; /Test *#/p; /-- dpkg -i/p' "$root/tmp/checks.log" "$root/tmp/ci/package.log"
echo "$release: every command of the README, and the compilers and package checks, passed"
