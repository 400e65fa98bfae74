"""Runs the built scorekeeper as users meet it: through a pipe, from a
regular file, a socket and a real pseudo-terminal, always with a timeout.
A program built for another architecture runs under the emulator that
SCOREKEEPER_EMULATOR names (qemu-user)."""

import concurrent.futures
import contextlib
import errno
import fcntl
import os
import pty
import re
import select
import shlex
import signal
import struct
import subprocess
import tempfile
import termios
import time

TIMEOUT = 10  # seconds; no run of the program comes close

BINARY = os.environ.get("SCOREKEEPER", "scorekeeper")
EMULATOR = shlex.split(os.environ.get("SCOREKEEPER_EMULATOR", ""))


def command(prefix=(), args=()):
    """The command line that runs the program behind `prefix` (a tracer,
    valgrind, prlimit), under the emulator where there is one."""
    return list(prefix) + EMULATOR + [BINARY] + list(args)


def program_env(env):
    """The environment for a run with `env` added. Under an emulator a
    preloaded library is the emulated program's, not the emulator's."""
    full = dict(os.environ)
    full.update(env or {})
    if EMULATOR and "LD_PRELOAD" in full:
        full["QEMU_SET_ENV"] = "LD_PRELOAD=" + full.pop("LD_PRELOAD")
    return full


class Run:
    def __init__(self, stdout, stderr, status, left=b""):
        self.stdout = stdout
        self.stderr = stderr
        self.status = status
        self.left = left  # what the program left of its input for the next reader

    def how_it_ended(self):
        """For a failure's message: the status and the start of stderr,
        which tell a run that never started from one that went wrong."""
        return f"status {self.status}, stderr {self.stderr[:300]!r}"


def _finish(cmd, timeout, stdin=None, feed=None, meanwhile=None, **popen):
    """Runs `cmd` to its end in a session of its own, `meanwhile(proc,
    deadline)` while it runs, and gives (stdout, stderr, status). Past
    `timeout` the whole session is killed, so that no process behind a
    tracer lives on with the pipes, and the run fails."""
    proc = subprocess.Popen(cmd, stdin=subprocess.PIPE if feed is not None else stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True, **popen)
    deadline = time.monotonic() + timeout
    try:
        if meanwhile:
            meanwhile(proc, deadline)
        stdout, stderr = proc.communicate(feed, timeout=max(0.1, deadline - time.monotonic()))
    except BaseException:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        raise
    return stdout, stderr, proc.returncode


def run(stdin=b"", how="pipe", env=None, args=(), prefix=(), preexec=None,
        restore_signals=True, timeout=TIMEOUT):
    """Runs the program once with `stdin` given through a pipe or a file.
    Anything else about the descriptors is left to `preexec`."""
    cmd = command(prefix, args)
    popen = dict(env=program_env(env), preexec_fn=preexec, restore_signals=restore_signals)
    if how == "pipe":
        return Run(*_finish(cmd, timeout, feed=stdin, **popen))
    if how == "file":
        with tempfile.TemporaryFile() as f:
            f.write(stdin)
            f.seek(0)
            return Run(*_finish(cmd, timeout, stdin=f, **popen))
    raise ValueError(how)


def run_with_stdin_fd(make_stdin, env=None, prefix=(), timeout=TIMEOUT):
    """Runs the program with a standard input that `make_stdin` opens (a
    directory, an empty non-blocking pipe, ...); None closes it."""
    fd = make_stdin()

    def setup():
        if fd is None:
            os.close(0)
        else:
            os.dup2(fd, 0)

    try:
        return Run(*_finish(command(prefix), timeout, preexec_fn=setup, env=program_env(env)))
    finally:
        if fd is not None:
            os.close(fd)


def _read_until(master, wanted, deadline, seen):
    """Reads into `seen` until it ends with `wanted` (True) or the program
    has closed the terminal (False). With `wanted` None, reads to the end."""
    while wanted is None or not seen.endswith(wanted):
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"waited for {wanted!r}, saw {bytes(seen)!r}")
        ready, _, _ = select.select([master], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError as e:  # EIO: every slave descriptor is closed
            if e.errno == errno.EIO:
                return False
            raise
        if not chunk:
            return False
        seen.extend(chunk)
    return True


# How a test terminal hands over what is typed: whatever came (RAW), a line
# at a time (LINES), or whatever came though its mode says lines, because
# a remote-login server edits them (EDITED_ELSEWHERE: EXTPROC).
RAW, LINES, EDITED_ELSEWHERE = "raw", "lines", "edited elsewhere"
EXTPROC = getattr(termios, "EXTPROC", 0o200000)


def _set_mode(slave, mode):
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST  # no \n -> \r\n on output
    attrs[3] &= ~(termios.ECHO | termios.ECHONL | termios.ICANON | EXTPROC)
    if mode != RAW:
        attrs[3] |= termios.ICANON
    if mode == EDITED_ELSEWHERE:
        attrs[3] |= EXTPROC
    attrs[6][termios.VMIN] = 1
    attrs[6][termios.VTIME] = 0
    termios.tcsetattr(slave, termios.TCSANOW, attrs)


def _open_terminal(mode):
    """A pseudo-terminal with echo and output processing off, so that what
    is read back are the program's own bytes, in the mode given."""
    master, slave = pty.openpty()
    _set_mode(slave, mode)
    return master, slave


@contextlib.contextmanager
def _program_on(master, slave, prefix):
    """The program started on the terminal `slave`; killed when what runs
    inside the block fails, and the terminal closed after it."""
    proc = subprocess.Popen(command(prefix), stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                            start_new_session=True)
    os.close(slave)
    try:
        yield proc
    except BaseException:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        raise
    finally:
        proc.stderr.close()
        os.close(master)


def run_pty(answers, prompts=(b"Enter Names: ", b"Scores: ", b"Scores: ", b"Scores: "), prefix=()):
    """Plays a session on a pseudo-terminal in line mode: waits for each
    prompt, then types the answer, as a person would. An answer may hold
    the end-of-file key (^D)."""
    master, slave = _open_terminal(LINES)
    seen = bytearray()
    deadline = time.monotonic() + TIMEOUT
    with _program_on(master, slave, prefix) as proc:
        for prompt, answer in zip(prompts, answers):
            if not _read_until(master, prompt, deadline, seen):
                break
            os.write(master, answer)
        _read_until(master, None, deadline, seen)
        status = proc.wait(timeout=max(0.1, deadline - time.monotonic()))
        stderr = proc.stderr.read()
    return Run(bytes(seen), stderr, status)


def _queued(terminal, count):
    """Waits until `count` bytes written to the master side wait in the
    terminal's input queue, so that a change of mode finds them there."""
    deadline = time.monotonic() + TIMEOUT
    while _unread(terminal) < count:
        if time.monotonic() > deadline:
            raise TimeoutError("what was typed did not reach the terminal")
        time.sleep(0.005)


def _waiting(fd, timeout=0):
    """Whatever can be read from `fd` within `timeout` seconds of quiet."""
    got = bytearray()
    while select.select([fd], [], [], timeout)[0]:
        try:
            chunk = os.read(fd, 65536)
        except (BlockingIOError, OSError):
            break
        if not chunk:
            break
        got.extend(chunk)
    return bytes(got)


def run_typed_ahead(typed, mode, prefix=(), typed_in=None):
    """A session on a pseudo-terminal whose user typed everything before the
    program asked: all of `typed` waits in the terminal, typed while it was
    in mode `typed_in` (by default `mode`), which is `mode` when the program
    starts. What the program leaves unread is in the result's `left`."""
    master, slave = _open_terminal(typed_in or mode)
    # A second descriptor of the terminal keeps it, and what waits in it,
    # after the program ends; it is read without waiting.
    keeper = os.open(os.ttyname(slave), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    os.write(master, typed)
    _queued(slave, len(typed))
    _set_mode(slave, mode)
    seen = bytearray()
    try:
        with _program_on(master, slave, prefix) as proc:
            deadline = time.monotonic() + TIMEOUT
            while proc.poll() is None:
                if time.monotonic() > deadline:
                    raise TimeoutError(f"still running; saw {bytes(seen)!r}")
                seen.extend(_waiting(master, 0.05))
            seen.extend(_waiting(master))
            left = _waiting(keeper)
            stderr = proc.stderr.read()
    finally:
        os.close(keeper)
    return Run(bytes(seen), stderr, proc.returncode, left)


def run_on(stdin_fd, read_left, prefix=(), env=None):
    """Runs the program with `stdin_fd` as standard input, which the caller
    has filled and keeps; `read_left` then takes what the program left."""
    stdout, stderr, status = _finish(command(prefix), TIMEOUT, stdin=stdin_fd, env=program_env(env))
    return Run(stdout, stderr, status, read_left())


def _unread(fd):
    """The bytes that wait to be read from a pipe or socket."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def _process_tree(pid):
    pids, at = [pid], 0
    while at < len(pids):
        try:
            with open(f"/proc/{pids[at]}/task/{pids[at]}/children") as f:
                pids += [int(child) for child in f.read().split()]
        except FileNotFoundError:
            pass
        at += 1
    return pids


def _all_asleep(pid):
    """Whether the process and every process below it (the program under a
    tracer, say) wait in the kernel."""
    for p in _process_tree(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:
            continue
        if state != "S":
            return False
    return True


def run_in_parts(stdin_fd, send, parts, read_left, prefix=()):
    """Runs the program with `stdin_fd`, a pipe's or a socket's reading end
    that the caller keeps, and hands it `parts` through `send` one by one:
    each once the program has taken all before it and waits for more. So a
    line that the parts cut arrives in pieces, whatever the machine's pace."""
    def hand_over(proc, deadline):
        for part in parts:
            while proc.poll() is None and not (_unread(stdin_fd) == 0 and _all_asleep(proc.pid)):
                if time.monotonic() > deadline:
                    raise TimeoutError("the program neither took its input nor waited for more")
                time.sleep(0.005)
            send(part)

    stdout, stderr, status = _finish(command(prefix), TIMEOUT, stdin=stdin_fd, meanwhile=hand_over)
    return Run(stdout, stderr, status, read_left())


# What the program asks the kernel about standard input, by every name a C
# library or a machine gives the same question: glibc 2.36 asks fstat as
# newfstatat(0, "", ..., AT_EMPTY_PATH), glibc 2.41 as fstat itself, others
# as statx or fstat64; 32-bit machines seek with _llseek.
QUESTIONS = {
    "fstat": ("fstat", "newfstatat", "fstat64", "fstatat64", "statx"),
    "lseek": ("lseek", "_llseek", "llseek"),
    "read": ("read",),
    "recv": ("recvfrom", "recv", "recvmsg"),
    "ioctl": ("ioctl",),
    "getsockopt": ("getsockopt",),
    "tee": ("tee",),
    "pipe2": ("pipe2", "pipe"),
}
_QUESTION_OF = {name: question for question, names in QUESTIONS.items() for name in names}


def traced(runner):
    """Runs `runner(prefix)` under strace; gives its Run and the number of
    each question the program asked of standard input (descriptor 0), by
    the question's name in QUESTIONS. The pipes it made to peek through
    count as "pipe2", whether or not they could be made, and the reads of
    them as "copy read"."""
    # "?" lets strace skip the names this machine has no call for.
    names = ",".join("?" + name for name in _QUESTION_OF)
    with tempfile.NamedTemporaryFile() as log:
        r = runner(["strace", "-o", log.name, "-e", "trace=" + names])
        with open(log.name) as f:
            lines = f.readlines()
        counts, copies = {}, set()
        for line in lines:
            m = re.match(r"(\w+)\((\d+)?", line)
            if not m or m.group(1) not in _QUESTION_OF:
                continue
            question, fd = _QUESTION_OF[m.group(1)], m.group(2)
            if question == "pipe2":
                made = re.match(r"\w+\(\[(\d+), (\d+)\]", line)
                copies = {int(n) for n in made.groups()} if made else set()
            elif question == "read" and fd is not None and int(fd) in copies:
                question = "copy read"
            elif fd != "0":
                continue
            counts[question] = counts.get(question, 0) + 1
    return r, counts


def parallel(jobs):
    """Runs each job's last element, a function, on as many workers as
    there are CPUs to run on; gives (job, result) pairs in order."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        return list(pool.map(lambda job: (job, job[-1]()), jobs))


def table(lists):
    return b"[" + b", ".join(b"[" + b", ".join(str(v).encode() for v in l) + b"]"
                             for l in lists) + b"]\n"


def transcript(names, final_scores):
    """The bytes of a complete run with these names, ending in this table."""
    out = b"Enter Names: " + b"".join(b"Name: " + n + b"\n" for n in names)
    out += table([[] for _ in names])
    header = b"        " + b"".join(n + b" " for n in names) + b"\n"
    out += (header + b"Scores: ") * 3
    return out + table(final_scores)
