#!/usr/bin/env python3
"""Plays a game on a real pseudo-terminal in line mode, as a person types
it: usage play_on_terminal.py [--non-blocking] GAME REST -- COMMAND...
With --non-blocking, the terminal is non-blocking, as another program
that shares it can make it, so that a read finds EAGAIN. Each line of the
file GAME is typed only once the program waits for input, the way the
end-to-end harness types (tests/e2e/harness.py); the file REST is typed
with the last line. COMMAND is the runtime and the module, which the
harness runs as its emulator and program.
Writes what the program wrote, then what it left unread on the terminal,
and fails unless the program ended with status 0 and wrote no error."""

import os
import shlex
import sys


def main():
    args = sys.argv[1:]
    non_blocking = args[:1] == ["--non-blocking"]
    game_path, rest_path, separator, *cmd = args[1:] if non_blocking else args
    if separator != "--" or not cmd:
        sys.exit(__doc__)
    # The harness takes its program and emulator from the environment.
    os.environ["SCOREKEEPER"] = cmd[-1]
    os.environ["SCOREKEEPER_EMULATOR"] = shlex.join(cmd[:-1])
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
    from harness import LINES, NON_BLOCKING, START, WAIT, Terminal, run_session, send

    with open(game_path, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    with open(rest_path, "rb") as f:
        lines[-1] += f.read()
    steps = [NON_BLOCKING, START] if non_blocking else []
    for line in lines:
        steps += [WAIT, send(line)]
    r = run_session(Terminal(LINES), steps)
    sys.stdout.buffer.write(r.stdout + r.left)
    if r.status != 0 or r.stderr:
        sys.exit(f"the program ended with {r.how_it_ended()}")


if __name__ == "__main__":
    main()
