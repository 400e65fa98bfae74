#!/usr/bin/env python3
"""Plays a game on a real pseudo-terminal in line mode, as a person types
it: usage play_on_terminal.py GAME REST -- COMMAND... The terminal is the
command's standard input, output and error. Each line of the file GAME is
typed only once the program waits for input, blocked in a read of
descriptor 0 or in the wait node makes for it (epoll, in poll_oneoff),
with nothing typed left unread; the file REST is typed with the last line.
Writes what the program wrote, then what it left unread on the terminal,
and fails unless the program ended with status 0.

The module runs on node's main thread, which waits in nothing else once
the module runs (tests/wasi/run.mjs starts it synchronously); the system
call numbers are amd64's."""

import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import termios
import time

TIMEOUT = 60
READ = 0
EPOLL_WAITS = {232, 281, 441}  # epoll_wait, epoll_pwait, epoll_pwait2


def waits_for_input(pid):
    try:
        with open(f"/proc/{pid}/syscall") as f:
            fields = f.read().split()
    except FileNotFoundError:
        return False
    if not fields or not fields[0].isdigit():
        return False  # running, not in a system call
    call = int(fields[0])
    return (call == READ and int(fields[1], 16) == 0) or call in EPOLL_WAITS


def unread(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def drain(master, into):
    while select.select([master], [], [], 0)[0]:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: the program has closed the terminal
            return
        if not chunk:
            return
        into.extend(chunk)


def main():
    game_path, rest_path, separator, *cmd = sys.argv[1:]
    if separator != "--" or not cmd:
        sys.exit(__doc__)
    with open(game_path, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    with open(rest_path, "rb") as f:
        lines[-1] += f.read()
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST  # the program's own bytes, no \r added
    attrs[3] &= ~(termios.ECHO | termios.ECHONL)
    attrs[3] |= termios.ICANON
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    # Keeps the terminal, and what waits in it, after the program ends.
    keeper = os.open(os.ttyname(slave), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    proc = subprocess.Popen(cmd, stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    seen = bytearray()
    deadline = time.monotonic() + TIMEOUT
    try:
        for line in lines:
            while not (unread(keeper) == 0 and waits_for_input(proc.pid)):
                if proc.poll() is not None or time.monotonic() > deadline:
                    sys.exit(f"the program ended or never waited for {line!r}; it wrote {bytes(seen)!r}")
                drain(master, seen)
                time.sleep(0.005)
            os.write(master, line)
        status = proc.wait(timeout=max(0.1, deadline - time.monotonic()))
    except BaseException:
        proc.kill()
        raise
    drain(master, seen)
    try:
        left = os.read(keeper, 65536)
    except BlockingIOError:
        left = b""
    sys.stdout.buffer.write(bytes(seen) + left)
    if status != 0:
        sys.exit(f"the program ended with status {status}")


if __name__ == "__main__":
    main()
