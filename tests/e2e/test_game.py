"""The whole program through a pipe, a regular file and a terminal."""

import os
import pty
import re
import signal
import socket
import subprocess
import tempfile
import termios
import unittest

from harness import (BINARY, CLOSE_WRITER, EDITED_ELSEWHERE, EMULATOR, LINES, NON_BLOCKING, PEEK_OFFSET, RAW, START,
                     SO_PEEK_OFF, TIMEOUT, WAIT, File, Pipe, StreamSocket, Terminal, command, run, run_on, run_pty,
                     run_session, run_typed_ahead, run_with_stdin_fd, send, terminal_mode, traced, transcript)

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
