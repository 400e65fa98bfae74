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
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/../checks.sh"
start_check
export WINEPREFIX=$work/wine-prefix TZ=UTC
unset SOURCE_DATE_EPOCH
wine=$source_dir/tests/windows/wine
trap '"$wine" --stop; rm -rf "$work"' EXIT

echo "-- the tests under Wine"
workflow test-windows

echo "-- the exe and its zip"
rm -rf build/windows
workflow windows
exe=build/windows/scorekeeper.exe
zip=$(ls build/windows/scorekeeper-*-windows-x86_64.zip)

# The DLLs every Windows has: the kernel's, the security API's (the stack
# protector's random guard) and the system's C runtime.
header=$(x86_64-w64-mingw32-objdump -p "$exe")
imports=$(sed -n 's/^\s*DLL Name: //p' <<< "$header" | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
imports_only "$exe" kernel32.dll advapi32.dll msvcrt.dll
# Windows' counterparts of the Linux build's hardening: address-space
# randomisation, with 64-bit entropy, and no code run from data pages.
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

builds_the_same windows scorekeeper.exe "$(basename "$zip")"

echo "-- the worked game, with the exe from the zip"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/unzipped"
played=$(ls "$work"/unzipped/*/scorekeeper.exe)
sh -c '"$0" wineboot -i < /dev/null > /dev/null 2>&1' "$wine"
plays_the_worked_game "$wine" "$played"
