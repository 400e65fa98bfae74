#!/usr/bin/env bash
# The Windows build as a user gets it: runs every test that applies under
# Wine (the test-windows workflow), builds the windows workflow's exe and
# zip without a warning, checks that the exe needs no DLL beyond Windows'
# own and is hardened, that the zip holds the exe, the README, the licence
# and the docs the README links to, stamped with the changelog's time,
# that a second build gives the same bytes, and plays the worked game with
# the exe from the zip, from a file and through a pipe, comparing every
# byte with Linux's and leaving what follows the game for the next reader.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cd "$source_dir"
work=$(mktemp -d)
export WINEPREFIX=$work/wine-prefix TZ=UTC
unset SOURCE_DATE_EPOCH
wine=$source_dir/tests/windows/wine
trap '"$wine" --stop; rm -rf "$work"' EXIT

# shellcheck source=tests/checks.sh
source "$source_dir/tests/checks.sh"

echo "-- the tests under Wine"
workflow test-windows
grep -E 'tests passed' "$work/test-windows.log"

echo "-- the exe and its zip"
rm -rf build/windows
workflow windows
exe=build/windows/scorekeeper.exe
zip=$(ls build/windows/scorekeeper-*-windows-x86_64.zip)

# The DLLs every Windows has: the kernel's, the security API's (the stack
# protector's random guard) and the system's C runtime.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
for dll in $imports; do
    case $dll in
        kernel32.dll | advapi32.dll | msvcrt.dll) ;;
        *) fail "$exe needs $dll, which Windows does not have: it imports $imports" ;;
    esac
done
echo "   $exe imports only $imports"
# Windows' counterparts of the Linux build's hardening: address-space
# randomisation, with 64-bit entropy, and no code run from data pages.
header=$(x86_64-w64-mingw32-objdump -p "$exe")
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -qw "$flag" <<< "$header" || fail "$exe is built without $flag"
done
echo "   $exe has DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT"

changelog_time=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)
python3 - "$zip" "$changelog_time" << 'EOF' || fail "the zip"
import sys, time, zipfile
path, stamp = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path) as z:
    files = sorted(i.filename.split("/", 1)[1] for i in z.infolist() if not i.is_dir())
    times = {i.date_time for i in z.infolist()}
want = ["LICENSE", "README.md", "docs/input.md", "docs/performance.md", "scorekeeper.exe"]
# A zip keeps times to two seconds.
when = tuple(time.gmtime(stamp - stamp % 2)[:6])
if files != want or times != {when}:
    sys.exit(f"{path} holds {files} with times {times}, not {want} at {when}")
print(f"   {path} holds {', '.join(files)}, each at {time.strftime('%Y-%m-%d %H:%M:%S', time.gmtime(stamp))}")
EOF

if ! { cmake --preset windows -B "$work/again" && cmake --build "$work/again" &&
    (cd "$work/again" && cpack -G ZIP); } > "$work/again.log" 2>&1; then
    fail "a second build: $(cat "$work/again.log")"
fi
cmp "$exe" "$work/again/scorekeeper.exe" || fail "a second build gave another exe"
cmp "$zip" "$work/again/$(basename "$zip")" || fail "a second build gave another zip"
echo "   a second build gave the same exe and the same zip"

echo "-- the worked game, with the exe from the zip"
mkdir "$work/unzipped"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/unzipped"
played=$(ls "$work"/unzipped/*/scorekeeper.exe)
sh -c '"$0" wineboot -i < /dev/null > /dev/null 2>&1' "$wine"
printf 'left over\n' | cat tests/worked/game.txt - > "$work/game.txt"
printf 'left over\n' | cat tests/worked/output.txt - > "$work/expected.txt"
# What the program leaves, cat shows after it.
# shellcheck disable=SC2016 # the inner shell expands its own arguments
timeout 60 sh -c '"$0" "$1"; cat' "$wine" "$played" < "$work/game.txt" > "$work/from-file.txt"
# shellcheck disable=SC2016
timeout 60 sh -c 'cat "$2" | { "$0" "$1"; cat; }' "$wine" "$played" "$work/game.txt" > "$work/from-pipe.txt"
for how in file pipe; do
    cmp -s "$work/from-$how.txt" "$work/expected.txt" || fail "from a $how: $(od -c "$work/from-$how.txt" | head -n 20)"
done
echo "   played the worked game from a file and through a pipe with Linux's bytes, and left the rest"
