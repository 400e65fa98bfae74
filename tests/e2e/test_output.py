"""Standard output that has no room for a while: a terminal whose output is
stopped (^S) and a pipe that is full, both shared with another holder that
made them non-blocking. Every byte arrives, in order, once the terminal or
the reader takes bytes again; meanwhile the program sleeps in poll."""

import fcntl
import os
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from harness import (EMULATOR, LINES, TIMEOUT, Terminal, any_thread, command, cpu_ticks, run, stat_fields,
                     transcript)
from test_game import GAMES, LEFT_OVER, WORKED_INPUT, WORKED_OUTPUT

F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)
# poll and ppoll, by this machine's numbers (an emulator makes the host's
# calls): the first argument of both is the array of descriptors.
POLLS = {"x86_64": {7, 271}, "aarch64": {73}}[os.uname().machine]
STOP, START_AGAIN = b"\x13", b"\x11"  # ^S, ^Q
# A tick is 1/100 s: a program that spun in its wait would take about 30
# of them while the test looks.
LOOK = 0.3


def _polls(task, fd, events):
    """Whether the thread /proc/PID/task/TID sleeps in a poll of `fd` alone
    for `events`: its syscall file names the call and the address of its
    array, which the program's memory holds (readable by its parent)."""
    try:
        state = stat_fields(task)[0]
        with open(f"{task}/syscall") as f:
            call = f.read().split()
        if state != "S" or len(call) < 3 or not call[0].isdigit() or int(call[0]) not in POLLS:
            return False
        if int(call[2], 16) != 1:
            return False
        pid = task.split("/")[2]
        with open(f"/proc/{pid}/mem", "rb") as mem:
            mem.seek(int(call[1], 16))
            polled, wanted, _ = struct.unpack("ihh", mem.read(8))
    except (FileNotFoundError, ProcessLookupError, OSError, ValueError):
        return False
    return polled == fd and wanted & events == events


def waits_on(pid, fd, events):
    """Whether the program started as `pid`, or a thread of it or of a
    process below it, sleeps in a poll of `fd` for `events`."""
    return any_thread(pid, lambda task: _polls(task, fd, events))


class Program:
    """The program running on the given standard descriptors, in a session
    of its own, killed with all below it if a test gives up on it."""

    def __init__(self, stdin, stdout, preexec=None):
        self.proc = subprocess.Popen(command(), stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                                     start_new_session=True, preexec_fn=preexec, restore_signals=preexec is None)
        self.deadline = time.monotonic() + TIMEOUT

    def until(self, condition, what):
        """Waits until `condition()` holds; False if the program ended first."""
        while not condition():
            if self.proc.poll() is not None:
                return False
            if time.monotonic() > self.deadline:
                raise TimeoutError(what)
            time.sleep(0.002)
        return True

    def waits_for_room(self):
        return self.until(lambda: waits_on(self.proc.pid, 1, select.POLLOUT), "the program never waited for room")

    def waits_for_input(self):
        return self.until(lambda: waits_on(self.proc.pid, 0, select.POLLIN), "the program never waited for input")

    def sleeps_while_it_waits(self, test):
        """While the program waits for room, its CPU time stands still."""
        before = cpu_ticks(self.proc.pid)
        time.sleep(LOOK)
        test.assertTrue(waits_on(self.proc.pid, 1, select.POLLOUT), "stopped waiting for room")
        test.assertLessEqual(cpu_ticks(self.proc.pid) - before, 1, "the program spins while it waits for room")

    def end(self):
        """Its stderr and status, once it ends by itself."""
        try:
            _, stderr = self.proc.communicate(timeout=max(0.1, self.deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.kill()
            raise
        return stderr, self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.communicate()


def fill(fd):
    """Writes zero bytes, which the program never writes, into a
    non-blocking pipe until it is full."""
    while True:
        try:
            os.write(fd, b"\0" * 4096)
        except BlockingIOError:
            break
    while True:
        try:
            os.write(fd, b"\0")
        except BlockingIOError:
            return


def take(fd):
    """All that waits in a pipe or a terminal's master side now."""
    got = bytearray()
    while select.select([fd], [], [], 0)[0]:
        try:
            chunk = os.read(fd, 65536)
        except (BlockingIOError, OSError):
            break
        if not chunk:
            break
        got += chunk
    return bytes(got)


def input_file(data):
    f = tempfile.TemporaryFile()
    f.write(data)
    f.seek(0)
    return f


class FullPipe(unittest.TestCase):
    """Standard output a pipe of one page, non-blocking and full: the test
    reads it only while the program waits for room, and fills it again
    with zero bytes each time, so that each output call waits anew."""

    def play(self, data):
        r, w = os.pipe()
        fcntl.fcntl(w, F_SETPIPE_SZ, 4096)
        os.set_blocking(w, False)
        fill(w)
        got = bytearray()
        with input_file(data) as game:
            program = Program(game, w)
            try:
                looked = False
                while program.waits_for_room():
                    if not looked:
                        program.sleeps_while_it_waits(self)
                        looked = True
                    got += take(r)
                    fill(w)
                stderr, status = program.end()
            finally:
                program.kill()
                os.close(w)
            os.set_blocking(r, True)
            with os.fdopen(r, "rb") as rest:
                got += rest.read()
            self.assertTrue(looked, "the program never waited for room")
            return bytes(got).replace(b"\0", b""), stderr, status, game.read()

    def test_every_byte_arrives_in_order(self):
        long_name = next(g for g in GAMES if g[0] == "2047-byte names line")
        rows = [("the worked game", WORKED_INPUT + LEFT_OVER, WORKED_OUTPUT, LEFT_OVER),
                ("a name of 2047 bytes", long_name[1], transcript(long_name[2], long_name[3]), b"")]
        for what, data, output, left in rows:
            with self.subTest(what):
                self.assertEqual(self.play(data), (output, b"", 0, left))

    def test_a_reader_that_goes_ends_the_wait(self):
        # The call that waits fails, as a write without a reader does; the
        # next one's write then raises SIGPIPE, or fails where it is ignored.
        def ignore_sigpipe():
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        for what, preexec, status in (("SIGPIPE ignored", ignore_sigpipe, 0),
                                      ("SIGPIPE as it comes", None, -signal.SIGPIPE)):
            with self.subTest(what):
                r, w = os.pipe()
                fcntl.fcntl(w, F_SETPIPE_SZ, 4096)
                os.set_blocking(w, False)
                fill(w)
                with input_file(WORKED_INPUT) as game:
                    program = Program(game, w, preexec)
                    try:
                        self.assertTrue(program.waits_for_room())
                        os.close(r)
                        self.assertEqual(program.end(), (b"", status))
                    finally:
                        program.kill()
                        os.close(w)


class StoppedTerminal(unittest.TestCase):
    """A terminal in line mode whose open file is non-blocking (standard
    input and output are then one open file), its output stopped at every
    prompt as the answer is typed and started again once the program waits
    for room: by the user with ^S and ^Q, or by another program (tcflow)."""

    def test_every_byte_arrives_in_order(self):
        answers = [b"p1 p2\n", b"5 -3\n", b"0 12\n", b"7 7\n" + LEFT_OVER]

        def typed(terminal, key, action):
            terminal.send(key)

        def by_another(terminal, key, action):
            termios.tcflow(terminal.own, action)

        for what, flow in (("^S and ^Q typed", typed), ("tcflow from another holder", by_another)):
            with self.subTest(what):
                with Terminal(LINES) as terminal:
                    attrs = termios.tcgetattr(terminal.own)
                    attrs[0] |= termios.IXON
                    termios.tcsetattr(terminal.own, termios.TCSANOW, attrs)
                    os.set_blocking(terminal.own, False)
                    seen = bytearray()
                    flow(terminal, STOP, termios.TCOOFF)
                    program = Program(terminal.own, terminal.own)
                    try:
                        waits = 0
                        for answer in [None] + answers:
                            if answer is not None:
                                self.assertTrue(program.waits_for_input())
                                seen += take(terminal.master)
                                flow(terminal, STOP, termios.TCOOFF)
                                terminal.send(answer)
                            self.assertTrue(program.waits_for_room())
                            if waits == 0:
                                program.sleeps_while_it_waits(self)
                            waits += 1
                            seen += take(terminal.master)
                            flow(terminal, START_AGAIN, termios.TCOON)
                        stderr, status = program.end()
                    finally:
                        program.kill()
                    seen += take(terminal.master)
                    self.assertEqual(bytes(seen), WORKED_OUTPUT)
                    self.assertEqual((stderr, status, terminal.left()), (b"", 0, LEFT_OVER))


NO_LEAK_CHECK = {"ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))}
SMALLEST = -(1 << 63)  # typed as 9223372036854775808, which wraps to it


def players(count):
    return [b"p%d" % i for i in range(1, count + 1)]


class LongestScores(unittest.TestCase):
    """Tables of the longest score, -9223372036854775808: each renders in
    full, whether it goes through the buffer piece by piece or a list goes
    into the room left in one piece, which it then fills to the byte. (Built
    with the sanitizers, a byte written past either shows at once.)"""

    def test_the_smallest_score_everywhere(self):
        many, few = players(40), players(88)
        blank = b" " * 87
        rows = [
            # 40 lists of three: most of them cross the buffer's end.
            ("40 players, each scoring it in every round",
             b" ".join(many) + b"\n" + (b" ".join([b"9223372036854775808"] * 40) + b"\n") * 3,
             many, [[SMALLEST] * 3] * 40),
            # The last list starts with 65 bytes of room, one short of its
            # 66 bytes.
            ("88 players, the last scoring it in every round", b" ".join(few) + b"\n" + b"10" + blank +
             b"9223372036854775808\n" + (blank + b"-9223372036854775808\n") * 2,
             few, [[10, 0, 0]] + [[0, 0, 0]] * 86 + [[SMALLEST] * 3]),
        ]
        for what, data, names, table in rows:
            with self.subTest(what):
                r = run(data)
                self.assertEqual(r.stdout, transcript(names, table), r.how_it_ended())
                self.assertEqual((r.stderr, r.status), (b"", 0))


@unittest.skipIf(EMULATOR, "strace cannot trace an emulated program's own calls")
class InjectedWrites(unittest.TestCase):
    """A write interrupted before it wrote anything (EINTR), and one that
    would block (EAGAIN), as strace makes them: each is made again."""

    def test_each_write_is_made_again(self):
        for error, when in (("EINTR", 2), ("EAGAIN", 3), ("EAGAIN", 1)):
            with self.subTest(error=error, when=when):
                strace = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", f"inject=write:error={error}:when={when}"]
                # The leak checker cannot run under a tracer.
                r = run(WORKED_INPUT, prefix=strace, env=NO_LEAK_CHECK)
                self.assertEqual(r.stdout, WORKED_OUTPUT, r.how_it_ended())
                self.assertEqual((r.stderr, r.status), (b"", 0))


if __name__ == "__main__":
    unittest.main()
