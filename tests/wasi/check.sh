#!/usr/bin/env bash
# The WASI build as a user gets it: runs every test that applies under
# node (the test-wasi workflow), builds the wasi workflow's module without
# a warning, checks that it imports only the WASI calls the program makes
# and that a second build gives the same bytes, and plays the worked game
# with it under node from a file, through a pipe and on a real terminal
# (each line typed once the program waits for it), blocking or not,
# comparing every byte with Linux's and leaving what follows the game for
# the next reader.
set -euo pipefail
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/../checks.sh"
start_check
node=$source_dir/tests/wasi/node

echo "-- the tests under node ($(node --version))"
workflow test-wasi

echo "-- the module"
rm -rf build/wasi
workflow wasi
module=build/wasi/scorekeeper.wasm

# The calls of WASI's first snapshot that the program makes: reads, writes,
# a file's seeks, what a descriptor is, a socket's peek, the wait for
# input, and the exit. Anything else (the clock, the environment, files by
# name) would be a call it has no use for.
# shellcheck disable=SC2016 # JavaScript, not the shell, expands it
imports=$(node -p 'WebAssembly.Module.imports(new WebAssembly.Module(require("fs").readFileSync(process.argv[1])))
    .map(i => `${i.module}.${i.name}`).sort().join(" ")' "$module")
imports_only "$module" wasi_snapshot_preview1.fd_read wasi_snapshot_preview1.fd_write wasi_snapshot_preview1.fd_seek \
    wasi_snapshot_preview1.fd_fdstat_get wasi_snapshot_preview1.sock_recv wasi_snapshot_preview1.poll_oneoff \
    wasi_snapshot_preview1.proc_exit

builds_the_same wasi scorekeeper.wasm

echo "-- the worked game, under node"
plays_the_worked_game "$node" "$module"
# And on a terminal, each line typed once the program waits for it.
# Another program on the terminal can make it non-blocking: each answer
# is then waited for (poll_oneoff), not taken as empty.
for how in blocking non-blocking; do
    options=()
    if [[ $how == non-blocking ]]; then options=(--non-blocking); fi
    timeout 90 python3 tests/wasi/play_on_terminal.py "${options[@]}" tests/worked/game.txt "$work/rest.txt" -- \
        "$node" "$module" > "$work/from-$how.txt"
    cmp -s "$work/from-$how.txt" "$work/expected.txt" || fail "on a $how terminal: $(od -c "$work/from-$how.txt" | head -n 20)"
done
echo "   played it on a terminal and on a non-blocking one with Linux's bytes, and left the rest"
