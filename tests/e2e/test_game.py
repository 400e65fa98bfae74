"""The whole program through a pipe, a regular file and a terminal."""

import fcntl
import os
import pty
import re
import resource
import select
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from harness import (BINARY, CLOSE_WRITER, EDITED_ELSEWHERE, EMULATOR, LINES, NON_BLOCKING, PEEK_OFFSET, RAW, START,
                     SO_PEEK_OFF, STOP_AND_CONTINUE, TIMEOUT, WAIT, File, Pipe, StreamSocket, Terminal, any_thread,
                     command, process_tree, run, run_on, run_pty, run_session, run_typed_ahead, run_with_stdin_fd, send,
                     stat_fields, stopped, terminal_mode, traced, transcript, waits_for_input)

SANITIZED = bool(os.environ.get("SK_SANITIZED"))
# Under node's WASI every socket is a stream to the program, and a
# terminal's mode cannot be asked, so a terminal is read a byte at a time:
# a line ended by the end-of-file key then joins the next.
WASI = os.environ.get("SK_WASI") == "1"
# System calls are counted with strace, which can trace neither the leak
# checker nor an emulated program's own calls.
COUNTED = not SANITIZED and not EMULATOR

WORKED_INPUT = b"p1 p2\n5 -3\n0 12\n7 7\n"
WORKED_OUTPUT = (
    b"Enter Names: "
    b"Name: p1\n"
    b"Name: p2\n"
    b"[[], []]\n"
    b"        p1 p2 \nScores: "
    b"        p1 p2 \nScores: "
    b"        p1 p2 \nScores: "
    b"[[5, 0, 7], [-3, 12, 7]]\n"
)

WORKED_LINES = [line + b"\n" for line in WORKED_INPUT.split(b"\n")[:-1]]
LEFT_OVER = b"left over\n"

EVERY_BYTE = bytes(b for b in range(256) if b != 10)  # the space splits it in two


def signed(value):
    value %= 1 << 64
    return value - (1 << 64) if value >= 1 << 63 else value


# (what, input, names, final table)
GAMES = [
    ("one player", b"solo\n1\n2\n3\n", [b"solo"], [[1, 2, 3]]),
    ("as many scores as players", b"a b c\n1 2 3\n4 5 6\n7 8 9\n",
     [b"a", b"b", b"c"], [[1, 4, 7], [2, 5, 8], [3, 6, 9]]),
    ("fewer scores: later players get nothing", b"a b c\n25 -10 0\n40 15\n0 -5 100\n",
     [b"a", b"b", b"c"], [[25, 40, 0], [-10, 15, -5], [0, 100]]),
    ("more scores than players are ignored", b"a b\n1 2 3 4\n5 6 7\n8 9 \n",
     [b"a", b"b"], [[1, 5, 8], [2, 6, 9]]),
    ("an empty answer gives the first player 0", b"a b\n\n\n\n",
     [b"a", b"b"], [[0, 0, 0], []]),
    ("two spaces make an empty score", b"a b c\n5  7\n1 2 3\n1 2 3\n",
     [b"a", b"b", b"c"], [[5, 1, 1], [0, 2, 2], [7, 3, 3]]),
    ("empty names take part", b"a  b \n1 2 3 4\n1 2 3 4\n1 2 3 4\n",
     [b"a", b"", b"b", b""], [[1, 1, 1], [2, 2, 2], [3, 3, 3], [4, 4, 4]]),
    ("a line end alone is one empty name", b"\n9\n\n-1\n", [b""], [[9, 0, -1]]),
    ("carriage returns stay", b"a b\r\n1 2\r\n3 4\r\n5 6\r\n",
     [b"a", b"b\r"], [[1, 3, 5], [2, 4, 6]]),
    ("the score syntax", b"a b c d\n0x1F -0b101 1_000 12abc\n0X1F 0z10 -0o17 \t5\n"
     b"9223372036854775808 18446744073709551615 -0x 0d1F\n",
     [b"a", b"b", b"c", b"d"],
     [[31, 0, -9223372036854775808], [-5, 12, -1], [1000, -15, 0], [12, 0, 1]]),
    ("end of input after the names", b"a b\n", [b"a", b"b"], [[], []]),
    ("no line feed at the very end", b"a b\n1 2\n3 4\n5 6", [b"a", b"b"], [[1, 3, 5], [2, 4, 6]]),
    ("no input at all", b"", [], []),
    ("every byte value", EVERY_BYTE + b"\n1 2\n3 4\n5 6\n",
     EVERY_BYTE.split(b" "), [[1, 3, 5], [2, 4, 6]]),
    ("2047-byte names line", b"n" * 2047 + b"\n1\n2\n3\n", [b"n" * 2047], [[1, 2, 3]]),
    # The 2048th byte ends the answer; the line feed left behind is the
    # next answer, an empty score.
    ("2048-byte names line", b"n" * 2048 + b"\n1\n2\n3\n", [b"n" * 2048], [[0, 1, 2]]),
    # 5000 bytes are three answers: the names, then two rounds of 0.
    ("5000-byte names line", b"n" * 5000 + b"\n1\n2\n", [b"n" * 2048], [[0, 0, 1]]),
    ("2047 spaces: 2048 empty names", b" " * 2047 + b"\n" + b"7\n" * 3,
     [b""] * 2048, [[7, 7, 7]] + [[]] * 2047),
    # The 2048th byte of the scores line falls inside a number: the number
    # ends with the buffer, and the rest of the line is the next answer.
    ("a scores line cut inside a number", b"a b\n1 " + b"9" * 3000 + b"\n2 3\n",
     [b"a", b"b"], [[1, signed(int("9" * 954)), 2], [signed(int("9" * 2046)), 3]]),
]


def non_blocking(read):
    """What `read()` gives at once: nothing when nothing waits (or, on a
    terminal's master side whose other side is gone, nothing more to come)."""
    try:
        return read()
    except (BlockingIOError, OSError):
        return b""


def left_in(fd):
    """What waits in a pipe or a terminal once the program is done."""
    os.set_blocking(fd, False)
    return non_blocking(lambda: os.read(fd, 65536))


def from_file(data, env=None):
    def runner(prefix):
        with tempfile.TemporaryFile() as f:
            f.write(data)
            f.seek(0)
            return run_on(f.fileno(), f.read, prefix, env)
    return runner


def from_pipe(packets=False, lines=WORKED_LINES + [LEFT_OVER], ended=False, limits=()):
    """A pipe that holds `lines`, a write each; `ended`, its writer is gone.
    `limits` is a command (prlimit) that the program runs under."""
    def runner(prefix):
        r, w = os.pipe2(os.O_DIRECT if packets else 0)
        try:
            for line in lines:
                os.write(w, line)
            if ended:
                os.close(w)
                w = None
            return run_on(r, lambda: left_in(r), list(prefix) + list(limits))
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
    return runner


def from_socket(kind, line_by_line, data=WORKED_INPUT + LEFT_OVER, ended=False, peek_offset=False):
    """`peek_offset`: the program's end keeps an offset for peeks, so that
    each peek starts where the last one ended."""
    def runner(prefix):
        ours, theirs = socket.socketpair(socket.AF_UNIX, kind)
        with ours, theirs:
            if peek_offset:
                theirs.setsockopt(socket.SOL_SOCKET, SO_PEEK_OFF, 0)
            if line_by_line:
                for line in WORKED_LINES + [LEFT_OVER]:
                    ours.send(line)
            else:
                ours.sendall(data)
            if ended:
                ours.shutdown(socket.SHUT_WR)
            left = lambda: non_blocking(lambda: theirs.recv(65536, socket.MSG_DONTWAIT))
            return run_on(theirs.fileno(), left, prefix)
    return runner


# The names line arrives in two parts: "p1 " waits at the start, and the
# rest follows once the program has taken it and waits for more.
IN_PARTS = [WAIT, send(WORKED_INPUT[:3]), WAIT, send(WORKED_INPUT[3:] + LEFT_OVER)]


def pipe_in_parts(prefix):
    return run_session(Pipe(), IN_PARTS, prefix)


def stream_socket_in_parts(prefix):
    return run_session(StreamSocket(), IN_PARTS, prefix)


def from_terminal(mode, typed_in=None):
    return lambda prefix: run_typed_ahead(WORKED_INPUT + LEFT_OVER, mode, prefix, typed_in)


def typed_at_each_prompt(prefix):
    """The worked game on a terminal in line mode, each line typed once the
    program waits for it, the line after the game with the last."""
    lines = WORKED_LINES[:-1] + [WORKED_LINES[-1] + LEFT_OVER]
    return run_session(Terminal(LINES), [step for line in lines for step in (WAIT, send(line))], prefix)


def from_terminal_master(other_side_open):
    """The master side of a pseudo-terminal, which answers like a terminal
    in line mode, holding what was written on the other side."""
    def runner(prefix):
        master, slave = pty.openpty()
        attrs = termios.tcgetattr(slave)
        attrs[1] &= ~termios.OPOST
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        os.write(slave, WORKED_INPUT + LEFT_OVER)
        if not other_side_open:
            os.close(slave)
        try:
            return run_on(master, lambda: left_in(master), prefix)
        finally:
            os.close(master)
            if other_side_open:
                os.close(slave)
    return runner


# Whether the program peeks at pipes: built with Linux's tee(2), or read a
# byte at a time as on systems without it.
PEEKS_AT_PIPES = os.environ.get("SK_PEEK_PIPES", "1") == "1"
FAULT_LIB = os.environ.get("SK_FAULT_LIB")

BYTES = {"fstat": 1, "read": len(WORKED_INPUT)}
PEEKED_PIPE = {"fstat": 1, "pipe2": 4, "tee": 4, "copy read": 4, "read": 4} if PEEKS_AT_PIPES else BYTES
# A stream socket is asked its type once, and before each peek whether its
# peeks advance, since another holder can turn a peek offset on.
PEEKED_SOCKET = {"fstat": 1, "getsockopt": 1 + 4, "recv": 4, "read": 4}
# A terminal is asked what it is once (tcgetattr, ptsname), and before each
# answer its mode (tcgetattr); in line mode also what waits (FIONREAD). It
# is read a byte at a time while lines typed ahead wait, and out of line
# mode.
TYPED_AHEAD = {"fstat": 1, "ioctl": 2 + 4 * 2, "read": len(WORKED_INPUT)}
# Typed at each prompt, the line is waited for by a read of its first byte,
# and the mode and what waits are asked again before one read of the rest.
TYPED_AT_EACH_PROMPT = {"fstat": 1, "ioctl": 2 + 4 * 4, "read": 4 * 2}
BYTES_OF_A_TERMINAL = {"fstat": 1, "ioctl": 2 + 4, "read": len(WORKED_INPUT)}
MESSAGES = {"fstat": 1, "getsockopt": 1, "read": 4}
# A pseudo-terminal's master side is asked which side it is (TIOCGPTN).
MASTER = {"fstat": 1, "ioctl": 2, "read": len(WORKED_INPUT)}


class Kind:
    """A kind of standard input: the worked game (or `output`) through it,
    what it leaves for the next reader, the system calls on it; `needs`
    says why it cannot run here, when it cannot."""

    def __init__(self, what, runner, left, calls, output=WORKED_OUTPUT, needs=None):
        self.what, self.runner, self.left, self.calls = what, runner, left, calls
        self.output, self.needs = output, needs


NAMES_ONLY = transcript([b"p1", b"p2"], [[], []])
UNSEEKABLE = {"LD_PRELOAD": FAULT_LIB or "", "SK_SEEK_FAILS_FROM": "1"}

# Every kind of standard input plays the worked game and leaves the line
# after it for the next reader, with these system calls on standard input:
# its kind is asked once, with one call more to check what it promises,
# and each answer costs a few calls at most, or one a byte where nothing
# else keeps the next line safe.
INPUT_KINDS = [
    Kind("regular file", from_file(WORKED_INPUT + LEFT_OVER), LEFT_OVER, {"fstat": 1, "read": 4, "lseek": 5}),
    # The last read takes exactly the last line: nothing to give back.
    Kind("regular file that ends with the game", from_file(WORKED_INPUT), b"",
         {"fstat": 1, "read": 4, "lseek": 4}),
    # Regular by fstat, but lseek fails with ESPIPE (tracefs's trace_pipe,
    # FUSE files); here the preloaded fault library makes it so.
    Kind("regular file that cannot seek", from_file(WORKED_INPUT + LEFT_OVER, UNSEEKABLE), LEFT_OVER, BYTES,
         needs=None if FAULT_LIB else "the fault library"),
    Kind("pipe", from_pipe(), LEFT_OVER, PEEKED_PIPE),
    Kind("packet pipe, a line a packet", from_pipe(packets=True), LEFT_OVER, PEEKED_PIPE,
         needs=None if PEEKS_AT_PIPES else "tee(2): read a byte at a time, a packet loses its rest"),
    Kind("pipe, a line in two parts", pipe_in_parts, LEFT_OVER,
         {"fstat": 1, "pipe2": 5, "tee": 5, "copy read": 5, "read": 5} if PEEKS_AT_PIPES else BYTES),
    # No descriptor to spare for the pipe that tee fills: a byte at a time.
    Kind("pipe, no descriptor to spare", from_pipe(limits=["prlimit", "--nofile=4", "--"]), LEFT_OVER,
         {"fstat": 1, "pipe2": 4, "read": len(WORKED_INPUT)} if PEEKS_AT_PIPES else BYTES,
         needs="the limit on the program alone" if EMULATOR else None),
    Kind("stream socket, all at once", from_socket(socket.SOCK_STREAM, False), LEFT_OVER, PEEKED_SOCKET),
    Kind("stream socket, a line a send", from_socket(socket.SOCK_STREAM, True), LEFT_OVER, PEEKED_SOCKET),
    Kind("stream socket, a line in two parts", stream_socket_in_parts, LEFT_OVER,
         {"fstat": 1, "getsockopt": 1 + 5, "recv": 5, "read": 5}),
    # Each peek would start behind the last: a byte at a time, and the
    # question asked again at each answer.
    Kind("stream socket whose peeks advance",
         from_socket(socket.SOCK_STREAM, False, ended=True, peek_offset=True), LEFT_OVER,
         {"fstat": 1, "getsockopt": 1 + 4, "read": len(WORKED_INPUT)}),
    Kind("stream socket whose peeks advance, the other end open",
         from_socket(socket.SOCK_STREAM, False, peek_offset=True), LEFT_OVER,
         {"fstat": 1, "getsockopt": 1 + 4, "read": len(WORKED_INPUT)}),
    Kind("sequenced-packet socket", from_socket(socket.SOCK_SEQPACKET, True), LEFT_OVER, MESSAGES,
         needs="a system that tells messages from a stream" if WASI else None),
    Kind("datagram socket", from_socket(socket.SOCK_DGRAM, True), LEFT_OVER, MESSAGES,
         needs="a system that tells messages from a stream" if WASI else None),
    Kind("terminal in line mode, typed ahead", from_terminal(LINES), LEFT_OVER, TYPED_AHEAD),
    Kind("terminal in line mode, typed at each prompt", typed_at_each_prompt, LEFT_OVER, TYPED_AT_EACH_PROMPT),
    # Typed while the terminal was out of line mode, the game and the line
    # after it are one line to the terminal once it is back in line mode.
    Kind("terminal in line mode, typed ahead out of it", from_terminal(LINES, typed_in=RAW), LEFT_OVER,
         TYPED_AHEAD),
    Kind("terminal out of line mode, typed ahead", from_terminal(RAW), LEFT_OVER, BYTES_OF_A_TERMINAL),
    Kind("terminal edited elsewhere, typed ahead", from_terminal(EDITED_ELSEWHERE), LEFT_OVER,
         BYTES_OF_A_TERMINAL),
    Kind("terminal's master side, the other side closed", from_terminal_master(False), LEFT_OVER, MASTER),
    Kind("terminal's master side, the other side open", from_terminal_master(True), LEFT_OVER, MASTER),
    # Input that ends after the names: at the end the peek sees nothing,
    # and nothing more is read.
    Kind("pipe that ends after the names", from_pipe(lines=WORKED_LINES[:1], ended=True), b"",
         {"fstat": 1, "pipe2": 4, "tee": 4, "copy read": 1, "read": 1} if PEEKS_AT_PIPES
         else {"fstat": 1, "read": len(WORKED_LINES[0]) + 3}, NAMES_ONLY),
    Kind("stream socket that ends after the names",
         from_socket(socket.SOCK_STREAM, False, WORKED_LINES[0], ended=True), b"",
         {"fstat": 1, "getsockopt": 1 + 4, "recv": 4, "read": 1}, NAMES_ONLY),
]


def faults(**env):
    """The environment that preloads the fault library, set as `env` says."""
    return dict(env, LD_PRELOAD=FAULT_LIB or "")


NO_PLAYERS = transcript([], [])
REST = b"3\n0 12\n7 7\n" + LEFT_OVER  # what follows "5 -"
SCORES = b"5 -3\n0 12\n7 7\n" + LEFT_OVER
# The terminal's own end-of-line byte ends a line as a line feed does, but
# stays in the answer as its last byte: only a line feed is dropped.
SEMICOLON = {"cc": {termios.VEOL: b";"}}
SEMICOLON_TOO = {"cc": {termios.VEOL2: b";"}}
ENDED_BY_SEMICOLONS = transcript([b"p1", b"p2;"], [[5, 0, 7], [-3, 12, 7]])
LITERAL_NEXT = {"local": termios.IEXTEN, "cc": {termios.VLNEXT: b"\x16"}}  # ^V


class Shared:
    """Standard input that others hold too, and change while the program
    runs: `steps` as harness.run_session takes them, on the input that
    `stdin()` makes; the worked game's output (or `output`) and what is
    left for the next reader."""

    def __init__(self, what, stdin, steps, output=WORKED_OUTPUT, left=LEFT_OVER, env=None, needs=None):
        self.what, self.stdin, self.steps, self.output, self.left = what, stdin, steps, output, left
        self.env, self.needs = env, needs


# WASI cannot ask a terminal's mode: it is read a byte at a time up to a
# line feed.
TERMINAL_MODES = "a system that can ask a terminal's mode" if WASI else None

# The fault library reaches a program run alone or under qemu-user, which
# hands it on (QEMU_SET_ENV); not one behind a tracer.
if not FAULT_LIB:
    FAULTS = "the fault library"
elif EMULATOR and not os.path.basename(EMULATOR[0]).startswith("qemu-"):
    FAULTS = "a program run alone or under qemu-user, for the fault library"
else:
    FAULTS = None

def RECEIVE_TIMEOUT(session):
    """Another holder of the socket gives its reads a time limit (an hour):
    a stop and continue then interrupts a read that waits (EINTR), though
    the program has no signal handler."""
    session.stdin.theirs.setsockopt(socket.SOL_SOCKET, socket.SO_RCVTIMEO, struct.pack("ll", 3600, 0))


# The first read of standard input is interrupted by a signal before it
# takes anything (EINTR): no end, no failure, the read is made again.
INTERRUPTED = faults(SK_FAIL_READ="1", SK_READ_FAULT="eintr")

SHARED = [
    # Another program on the terminal runs stty -icanon, and three lines
    # are pasted at once.
    Shared("terminal taken out of line mode while the program waits", Terminal,
           [WAIT, send(b"p1 p2\n"), WAIT, terminal_mode(RAW), send(SCORES)]),
    # Another holder sets O_NONBLOCK, as node does to a standard input that
    # it shares; a line then comes in two parts.
    Shared("pipe made non-blocking while the program waits", Pipe,
           [WAIT, send(b"p1 p2\n"), WAIT, NON_BLOCKING, send(b"5 -"), WAIT, send(REST)]),
    Shared("terminal made non-blocking while the program waits", Terminal,
           [WAIT, send(b"p1 p2\n"), WAIT, NON_BLOCKING, send(b"5 -"), WAIT, send(REST)]),
    # Out of line mode, the terminal is read a byte at a time.
    Shared("terminal out of line mode made non-blocking while the program waits", lambda: Terminal(RAW),
           [WAIT, send(b"p1 p2\n"), WAIT, NON_BLOCKING, send(b"5 -"), WAIT, send(REST)]),
    Shared("terminal made non-blocking, each answer typed at its prompt", Terminal,
           [WAIT, send(b"p1 p2\n"), WAIT, NON_BLOCKING, send(b"5 -"), WAIT, send(b"3\n"), WAIT, send(b"0 12\n"),
            WAIT, send(b"7 7\n" + LEFT_OVER)]),
    # Pasted into a shell together with the command: typed out of line
    # mode, and the line it ends in goes on with what is typed later.
    Shared("typed ahead out of line mode, ending mid-line", lambda: Terminal(RAW),
           [send(b"p1 p2\n5 -"), terminal_mode(LINES), START, WAIT, send(REST)]),
    # ^V^J: the line that the terminal hands over holds a line feed.
    Shared("terminal line that holds a literal line feed", lambda: Terminal(LINES, **LITERAL_NEXT),
           [WAIT, send(b"p1 p2\n"), WAIT, send(b"5\x16\n -3\n"), WAIT, send(b"0 12\n"),
            WAIT, send(b"7 7\n" + LEFT_OVER)], needs=TERMINAL_MODES),
    Shared("terminal's own end-of-line byte, each answer typed at its prompt", lambda: Terminal(LINES, **SEMICOLON),
           [WAIT, send(b"p1 p2;"), WAIT, send(b"5 -3;"), WAIT, send(b"0 12;"), WAIT, send(b"7 7;" + LEFT_OVER)],
           ENDED_BY_SEMICOLONS, needs=TERMINAL_MODES),
    Shared("terminal's own end-of-line byte, typed ahead", lambda: Terminal(LINES, **SEMICOLON),
           [send(b"p1 p2;5 -3;0 12;7 7;" + LEFT_OVER), START], ENDED_BY_SEMICOLONS, needs=TERMINAL_MODES),
    Shared("terminal's second end-of-line byte, typed ahead", lambda: Terminal(LINES, **SEMICOLON_TOO),
           [send(b"p1 p2;5 -3;0 12;7 7;" + LEFT_OVER), START], ENDED_BY_SEMICOLONS, needs=TERMINAL_MODES),
    # Edited elsewhere, a terminal still ends input at the end-of-file key.
    Shared("terminal edited elsewhere, the end-of-file key at the first scores prompt",
           lambda: Terminal(EDITED_ELSEWHERE),
           [WAIT, send(b"p1 p2\n"), WAIT, send(b"\x04"), WAIT, send(b"0 12\n"), WAIT, send(b"7 7\n" + LEFT_OVER)],
           transcript([b"p1", b"p2"], [[0, 7], [12, 7]]), needs=TERMINAL_MODES),
    # Out of line mode with VMIN 2, poll says nothing until two bytes came,
    # where a read of one byte takes the first: the program waits in a
    # read, and takes the 5 alone.
    Shared("terminal taken out of line mode with VMIN 2 while the program waits", Terminal,
           [WAIT, send(b"p1 p2\n"), WAIT, terminal_mode(RAW, cc={termios.VMIN: 2}), send(b"5"), WAIT,
            send(b" -3\n0 12\n7 7\n" + LEFT_OVER)], needs=TERMINAL_MODES),
    # ^Z and fg twice while the program waits on a socket with a receive
    # timeout: each interrupts the wait.
    Shared("stream socket with a receive timeout, stopped and continued twice while the program waits",
           StreamSocket, [RECEIVE_TIMEOUT, START, WAIT, STOP_AND_CONTINUE, WAIT, STOP_AND_CONTINUE, WAIT,
                          send(WORKED_INPUT + LEFT_OVER)]),
    Shared("terminal whose first read is interrupted", Terminal,
           [WAIT, send(b"p1 p2\n"), WAIT, send(b"5 -3\n"), WAIT, send(b"0 12\n"), WAIT, send(b"7 7\n" + LEFT_OVER)],
           env=INTERRUPTED, needs=FAULTS),
    Shared("pipe whose first read is interrupted", Pipe, [send(WORKED_INPUT + LEFT_OVER), START], env=INTERRUPTED,
           needs=FAULTS),
    Shared("stream socket whose first read is interrupted", StreamSocket, [send(WORKED_INPUT + LEFT_OVER), START],
           env=INTERRUPTED, needs=FAULTS),
    # A FUSE file with direct_io hands over what its server answers.
    Shared("regular file that hands over at most 4 bytes a read", lambda: File(WORKED_INPUT + LEFT_OVER), [],
           env=faults(SK_SHORT_READS="4"), needs=FAULTS),
    Shared("stream socket whose peeks advance from the first score prompt on", StreamSocket,
           [WAIT, send(b"p1 p2\n"), WAIT, PEEK_OFFSET, send(SCORES)]),
    # A read that fails after a successful peek ends the answer with what
    # it had: the names answer is empty, so there are no players, and its
    # line is the first round's answer.
    Shared("pipe whose first read fails", Pipe, [send(WORKED_INPUT + LEFT_OVER), START], NO_PLAYERS,
           b"7 7\n" + LEFT_OVER, faults(SK_FAIL_READ="1"), FAULTS),
    Shared("stream socket whose first read fails", StreamSocket, [send(WORKED_INPUT + LEFT_OVER), START], NO_PLAYERS,
           b"7 7\n" + LEFT_OVER, faults(SK_FAIL_READ="1"), FAULTS),
    # The names line in two parts, and the read of the second fails: the
    # names answer is the first part, and the second is the next answer.
    Shared("pipe whose read fails after part of a line", Pipe, IN_PARTS,
           transcript([b"p1", b""], [[0, 5, 0], [-3, 12]]), b"7 7\n" + LEFT_OVER, faults(SK_FAIL_READ="2"),
           FAULTS or (None if PEEKS_AT_PIPES else "tee(2): read a byte at a time, the first part is a byte")),
    Shared("stream socket whose read fails after part of a line", StreamSocket, IN_PARTS,
           transcript([b"p1", b""], [[0, 5, 0], [-3, 12]]), b"7 7\n" + LEFT_OVER, faults(SK_FAIL_READ="2"),
           FAULTS),
]


class Game(unittest.TestCase):
    def check(self, result, expected):
        self.assertEqual(result.stdout, expected, result.how_it_ended())
        self.assertEqual((result.stderr, result.status), (b"", 0))

    def test_worked_run_through_a_pipe_and_a_file(self):
        for how in ("pipe", "file"):
            with self.subTest(how=how):
                self.check(run(WORKED_INPUT, how), WORKED_OUTPUT)

    def test_worked_run_on_a_terminal(self):
        answers = [line + b"\n" for line in WORKED_INPUT.split(b"\n")[:-1]]
        self.check(run_pty(answers), WORKED_OUTPUT)

    def test_games(self):
        for what, stdin, names, final in GAMES:
            expected = transcript(names, final)
            for how in ("pipe", "file"):
                with self.subTest(what, how=how):
                    self.check(run(stdin, how), expected)

    def test_games_on_a_terminal(self):
        for what, stdin, names, final in GAMES:
            lines = stdin.split(b"\n")
            # A terminal delivers lines of at most 4095 bytes; longer ones
            # are a matter of the line discipline, not of the program.
            if any(len(line) > 4000 for line in lines):
                continue
            # The terminal itself turns a typed carriage return into a
            # line feed (ICRNL), so that game is a different one there.
            if b"\r" in stdin:
                continue
            answers = [line + b"\n" for line in lines[:-1]]
            if lines[-1] and WASI:
                continue
            if lines[-1]:
                answers.append(lines[-1] + b"\x04")  # ends without a line feed
            answers += [b"\x04"] * (4 - len(answers))  # end of input
            with self.subTest(what):
                self.check(run_pty(answers), transcript(names, final))

    def test_every_kind_of_input(self):
        for kind in INPUT_KINDS:
            with self.subTest(kind.what):
                if kind.needs:
                    self.skipTest(f"needs {kind.needs}")
                if COUNTED:
                    r, counts = traced(kind.runner)
                else:
                    r, counts = kind.runner(()), kind.calls
                self.check(r, kind.output)
                self.assertEqual(r.left, kind.left)
                self.assertEqual(counts, kind.calls)

    def test_a_device_that_is_no_terminal(self):
        # One read an answer, and nothing given back: a device has no lines
        # to keep apart. Random bytes hold line feeds, so a seek would show.
        def runner(prefix):
            return run_with_stdin_fd(lambda: os.open("/dev/urandom", os.O_RDONLY), prefix=prefix)
        r, counts = traced(runner) if COUNTED else (runner(()), None)
        self.assertEqual((r.stderr, r.status), (b"", 0))
        if counts is not None:
            self.assertEqual(counts, {"fstat": 1, "ioctl": 1, "read": 4})

    @unittest.skipIf(WASI, "a terminal read a byte at a time joins a line ended by the key to the next")
    def test_end_of_file_key_on_a_terminal(self):
        # Mid-line, ^D hands over the line so far without a line feed; at
        # the start of a line it is end of input: an empty answer.
        r = run_pty([b"ab cd\x04", b"1 2\x04", b"\x04", b"3\n"])
        self.check(r, transcript([b"ab", b"cd"], [[1, 3], [2]]))

    @unittest.skipIf(WASI, "a terminal read a byte at a time joins a line ended by the key to the next")
    def test_end_of_file_key_after_one_byte_on_a_terminal(self):
        # The line's first byte is what the wait reads; the key right after
        # it leaves the line no rest, and nothing more is read for it.
        r = run_pty([b"a\x04", b"1\x04", b"\x04", b"3\n"])
        self.check(r, transcript([b"a"], [[1, 3]]))

    def test_rest_of_the_input_is_left_for_the_next_reader(self):
        # What the program leaves, cat shows after it.
        for how in ("file", "pipe"):
            with self.subTest(how=how):
                r = run(WORKED_INPUT + b"left over\n", how, prefix=["sh", "-c", '"$@"; cat', "sh"])
                self.check(r, WORKED_OUTPUT + b"left over\n")

    def test_output_to_a_regular_file(self):
        with tempfile.TemporaryFile() as out:
            p = subprocess.run(command(), input=WORKED_INPUT, stdout=out, stderr=subprocess.PIPE,
                               timeout=TIMEOUT)
            out.seek(0)
            self.assertEqual((out.read(), p.stderr, p.returncode), (WORKED_OUTPUT, b"", 0))

    @unittest.skipIf(os.environ.get("SK_SANITIZED"), "sanitizer runtimes link more")
    @unittest.skipIf(WASI, "a module links nothing: tests/wasi/check.sh checks its imports")
    def test_needs_nothing_but_the_c_library(self):
        # Start-up is most of what a run costs: no C++ runtime may be loaded.
        dynamic = subprocess.run(["readelf", "-d", BINARY], capture_output=True, text=True,
                                 check=True).stdout
        needed = [line.split("[")[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line]
        # The C library's own dynamic loader counts as the C library: on
        # arm64 it holds the stack protector's canary.
        libraries = [name for name in needed if not re.fullmatch(r"ld-linux-[\w-]+\.so\.\d", name)]
        self.assertEqual(libraries, ["libc.so.6"])

    def test_arguments_are_ignored(self):
        self.check(run(WORKED_INPUT, args=["--help", "-v", "x"]), WORKED_OUTPUT)


class SharedInput(unittest.TestCase):
    def test_others_change_standard_input_while_the_program_runs(self):
        for case in SHARED:
            with self.subTest(case.what):
                if case.needs:
                    self.skipTest(f"needs {case.needs}")
                r = run_session(case.stdin(), case.steps, env=case.env)
                self.assertEqual(r.stdout, case.output, f"wrote {r.stdout!r}; {r.how_it_ended()}")
                self.assertEqual((r.stderr, r.status, r.left), (b"", 0, case.left))


class HangingUpTerminal(Terminal):
    """A terminal whose other side closes while the program waits (its
    window closed, its remote login gone). The program writes to a pipe,
    so that all it wrote is there to compare."""

    def __init__(self, mode):
        super().__init__(mode)
        self.output = subprocess.PIPE

    def hang_up(self):
        os.close(self.master)
        self.master = None

    def pause(self, seen):
        if self.master is None:
            time.sleep(0.002)
        else:
            super().pause(seen)

    def drain(self, seen):
        if self.master is not None:
            super().drain(seen)

    def until_end(self, proc, deadline, seen):
        pass  # the run's timeout fails a program that does not end

    def left(self):
        return b""  # a hung-up terminal reads nothing

    def close(self):
        if self.master is not None:
            os.close(self.master)
        os.close(self.own)


def HANG_UP(session):
    session.stdin.hang_up()


def controlling_terminal_without_sighup():
    """The terminal is the program's controlling terminal, and the program
    ignores SIGHUP (nohup, trap '' HUP): a hang-up does not end it."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    signal.signal(signal.SIGHUP, signal.SIG_IGN)


def cpu_seconds_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


# The worked game's names and first round, then the terminal is gone: the
# game ends with what it has.
HUNG_UP = transcript([b"p1", b"p2"], [[5], [-3]])
HANG_UP_AFTER_A_ROUND = [WAIT, send(b"p1 p2\n"), WAIT, send(b"5 -3\n"), WAIT, HANG_UP]
# "p1 " taken by another reader: the names are "p2", and the line after
# the game stays.
SECOND_READER = transcript([b"p2"], [[5, 0, 7]])


def strace_is_there():
    return shutil.which("strace") is not None


@unittest.skipIf(WASI, "WASI cannot tell a hung-up terminal, nor has job control")
class WaitsThatEnd(unittest.TestCase):
    """Every wait ends: at a hang-up at once, at input when it comes."""

    def test_a_terminal_that_hangs_up_while_the_program_waits(self):
        # No SIGHUP reaches the program: the terminal is not its
        # controlling terminal, or SIGHUP is ignored. Its reads then give
        # nothing and its mode cannot be asked: the input has ended, and
        # the game ends at once, using no CPU to speak of (a spin would
        # burn the run's timeout whole).
        rows = [("not the controlling terminal, in line mode", LINES, None),
                ("not the controlling terminal, out of line mode", RAW, None),
                ("the controlling terminal, SIGHUP ignored", LINES, controlling_terminal_without_sighup)]
        for what, mode, preexec in rows:
            with self.subTest(what):
                if preexec is not None and EMULATOR:
                    self.skipTest("a controlling terminal for the program itself")
                before = cpu_seconds_of_children()
                r = run_session(HangingUpTerminal(mode), HANG_UP_AFTER_A_ROUND, preexec=preexec)
                self.assertEqual((r.stdout, r.stderr, r.status), (HUNG_UP, b"", 0), r.how_it_ended())
                self.assertLess(cpu_seconds_of_children() - before, 2.0)

    @unittest.skipUnless(strace_is_there() and COUNTED, "strace, tracing the program itself, not the leak checker")
    def test_a_second_reader_between_the_peek_and_the_read(self):
        # The program's first read of standard input is held back at its
        # entry (strace); meanwhile another reader takes "p1 ". The read
        # then reaches past the line it peeked at: the names answer is
        # "p2", what followed it answers the first round, and the line
        # after the game is left for the next reader.
        for make in (Pipe, StreamSocket):
            with self.subTest(make.__name__):
                stdin = make()
                stdin.send(WORKED_INPUT + LEFT_OVER)
                path = f"{'pipe' if make is Pipe else 'socket'}:[{os.fstat(stdin.own).st_ino}]"
                tracer = ["strace", "-f", "-qq", "-o", "/dev/null", "-P", path, "-e", "trace=read",
                          "-e", "inject=read:delay_enter=2000000:when=1"]

                def take_three(session):
                    session.until(lambda: held_at_read_entry(session.proc.pid), "the held-back read")
                    taken = os.read(stdin.own, 3) if make is Pipe else stdin.theirs.recv(3)
                    self.assertEqual(taken, b"p1 ")

                r = run_session(stdin, [START, take_three], prefix=tracer)
                self.assertEqual(r.stdout, SECOND_READER, r.how_it_ended())
                self.assertEqual((r.stderr, r.status, r.left), (b"", 0, LEFT_OVER))

    @unittest.skipUnless(shutil.which("bash"), "bash")
    def test_a_job_brought_back_with_fg_ends_input_at_the_end_of_file_key_on_a_terminal(self):
        # Started with & under an interactive bash, the game stops at its
        # first read (SIGTTIN) while bash's line editor has the terminal
        # out of line mode; fg gives it the terminal back in line mode, and
        # Control-D at the names prompt is the end of input. The answers
        # typed after it are the rounds', and the line after them is left
        # for bash, which runs it.
        with BashOnATerminal() as bash, tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "out")
            bash.type(f"{shlex.join(command())} > {shlex.quote(out)} &\n")
            job = bash.job()
            bash.until(lambda: stopped(job), "the job's stop at its first read")
            bash.type("fg\n")
            for typed in (b"\x04", b"p1 p2\n", b"5 -3\n", b"0 12\necho rest-$((40+2))\n"):
                bash.until(lambda: waits_for_input(job), "the job's wait for input")
                bash.type(typed)
            bash.until(lambda: job not in process_tree(bash.pid), "the job's end")
            bash.until(lambda: b"rest-42" in bash.seen, "bash running the line left")
            with open(out, "rb") as f:
                self.assertEqual(f.read(), NO_PLAYERS)


def _held_at_read_entry(task):
    try:
        state = stat_fields(task)[0]
        with open(f"{task}/syscall") as f:
            call = f.read().split()
    except (FileNotFoundError, ProcessLookupError):
        return False
    return state == "t" and call[:2] == [str(READ_CALL), "0x0"]


def held_at_read_entry(pid):
    """Whether a thread below `pid` is stopped by its tracer at the entry
    of a read of descriptor 0."""
    return any_thread(pid, _held_at_read_entry)


READ_CALL = {"x86_64": 0, "aarch64": 63}.get(os.uname().machine, -1)


class BashOnATerminal:
    """An interactive bash on a pseudo-terminal of its own, its controlling
    terminal, typed at through the master side."""

    def __enter__(self):
        self.master, slave = pty.openpty()
        env = dict(os.environ, PS1="$ ", TERM="dumb", INPUTRC="/dev/null", HISTFILE="/dev/null")
        self.proc = subprocess.Popen(["bash", "--norc", "--noprofile", "-i"], stdin=slave, stdout=slave,
                                     stderr=slave, start_new_session=True, env=env,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.pid = self.proc.pid
        self.seen = bytearray()
        self.deadline = time.monotonic() + TIMEOUT
        self.until(lambda: waits_for_input(self.pid), "bash's prompt")
        return self

    def __exit__(self, *exc):
        os.killpg(self.pid, signal.SIGKILL)
        self.proc.wait()
        os.close(self.master)

    def type(self, text):
        os.write(self.master, text.encode() if isinstance(text, str) else text)

    def job(self):
        """The process that bash started for the job."""
        self.until(lambda: len(process_tree(self.pid)) > 1, "the job")
        return process_tree(self.pid)[1]

    def until(self, condition, what):
        while not condition():
            if time.monotonic() > self.deadline:
                raise TimeoutError(f"{what} did not come; the terminal showed {bytes(self.seen)!r}")
            if select.select([self.master], [], [], 0.002)[0]:
                try:
                    self.seen.extend(os.read(self.master, 65536))
                except OSError:
                    pass


class BrokenInput(unittest.TestCase):
    NOTHING = b"Enter Names: []\n" + b"        \nScores: " * 3 + b"[]\n"

    def check(self, r):
        self.assertEqual(r.stdout, self.NOTHING)
        self.assertEqual(r.stderr, b"")
        self.assertEqual(r.status, 0)

    def test_closed_stdin(self):
        self.check(run_with_stdin_fd(lambda: None))

    def test_directory_as_stdin(self):
        self.check(run_with_stdin_fd(lambda: os.open("/", os.O_RDONLY | os.O_DIRECTORY)))

    def test_empty_non_blocking_pipe(self):
        # While its writer is there, an empty pipe is waited for, as a
        # blocking one is; the writer then writes or goes.
        rows = [("the writer writes the game once the program waits",
                 [NON_BLOCKING, START, WAIT, send(WORKED_INPUT + LEFT_OVER)], WORKED_OUTPUT, LEFT_OVER),
                ("the writer closes once the program waits", [NON_BLOCKING, START, WAIT, CLOSE_WRITER], self.NOTHING, b""),
                ("the writer gone before the start", [NON_BLOCKING, CLOSE_WRITER, START], self.NOTHING, b"")]
        for what, steps, output, left in rows:
            with self.subTest(what):
                r = run_session(Pipe(), steps)
                self.assertEqual(r.stdout, output, r.how_it_ended())
                self.assertEqual((r.stderr, r.status, r.left), (b"", 0, left))

    def test_dev_null(self):
        self.check(run_with_stdin_fd(lambda: os.open("/dev/null", os.O_RDONLY)))


class BrokenOutput(unittest.TestCase):
    def test_closed_stdout(self):
        r = run(WORKED_INPUT, preexec=lambda: os.close(1))
        self.assertEqual((r.stderr, r.status), (b"", 0))

    def test_dev_full(self):
        def to_full():
            fd = os.open("/dev/full", os.O_WRONLY)
            os.dup2(fd, 1)
            os.close(fd)
        r = run(WORKED_INPUT, preexec=to_full)
        self.assertEqual((r.stderr, r.status), (b"", 0))

    def test_reader_gone_with_sigpipe_ignored(self):
        r, w = os.pipe()
        os.close(r)
        try:
            p = subprocess.run(command(), input=WORKED_INPUT, stdout=w, stderr=subprocess.PIPE,
                               timeout=TIMEOUT, restore_signals=False,
                               preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
        finally:
            os.close(w)
        self.assertEqual((p.stderr, p.returncode), (b"", 0))


if __name__ == "__main__":
    unittest.main()
