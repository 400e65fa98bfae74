#!/usr/bin/env python3
"""Plays a game on a real pseudo-terminal in line mode, as a person types
it: usage play_on_terminal.py [--non-blocking] GAME REST -- COMMAND...
With --non-blocking, the terminal is non-blocking, as another program
that shares it can make it, so that a read finds EAGAIN. The terminal is the
command's standard input, output and error. Each line of the file GAME is
typed only once the program waits for input, blocked in a read of
descriptor 0 or in the wait node makes for it (epoll, in poll_oneoff),
having read since the last line was typed and with nothing typed left
unread; the file REST is typed with the last line.
Writes what the program wrote, then what it left unread on the terminal,
and fails unless the program ended with status 0.

The module runs on node's main thread, which waits in nothing else once
the module runs (tests/wasi/run.cjs starts it synchronously); the system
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


def reads_made(pid):
    """The read calls the process's main thread has finished: the one it
    waited in ends once typed bytes reach it, which can be after they were
    written to the terminal."""
    try:
        with open(f"/proc/{pid}/task/{pid}/io") as f:
            return int(next(line for line in f if line.startswith("syscr:")).split()[1])
    except FileNotFoundError:
        return -1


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
    args = sys.argv[1:]
    non_blocking = args[:1] == ["--non-blocking"]
    game_path, rest_path, separator, *cmd = args[1:] if non_blocking else args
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
    os.set_blocking(slave, not non_blocking)
    proc = subprocess.Popen(cmd, stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    seen = bytearray()
    deadline = time.monotonic() + TIMEOUT
    try:
        typed_at = -1
        for line in lines:
            while not (reads_made(proc.pid) > typed_at and unread(keeper) == 0 and waits_for_input(proc.pid)):
                if proc.poll() is not None or time.monotonic() > deadline:
                    sys.exit(f"the program ended or never waited for {line!r}; it wrote {bytes(seen)!r}")
                drain(master, seen)
                time.sleep(0.005)
            typed_at = reads_made(proc.pid)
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
