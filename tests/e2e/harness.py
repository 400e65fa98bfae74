"""Runs the built scorekeeper as users meet it: through a pipe, from a
regular file, a socket and a real pseudo-terminal, always with a timeout."""

import contextlib
import errno
import os
import pty
import re
import select
import signal
import subprocess
import tempfile
import termios
import time

TIMEOUT = 10  # seconds; no run of the program comes close

BINARY = os.environ.get("SCOREKEEPER", "scorekeeper")


class Run:
    def __init__(self, stdout, stderr, status, left=b""):
        self.stdout = stdout
        self.stderr = stderr
        self.status = status
        self.left = left  # what the program left of its input for the next reader


def run(stdin=b"", how="pipe", env=None, args=(), prefix=(), preexec=None,
        restore_signals=True, timeout=TIMEOUT):
    """Runs the program once with `stdin` given through a pipe or a file.
    Anything else about the descriptors is left to `preexec`."""
    cmd = list(prefix) + [BINARY] + list(args)
    full_env = dict(os.environ)
    full_env.update(env or {})
    if how == "pipe":
        p = subprocess.run(cmd, input=stdin, capture_output=True, timeout=timeout,
                           env=full_env, preexec_fn=preexec,
                           restore_signals=restore_signals)
    elif how == "file":
        with tempfile.TemporaryFile() as f:
            f.write(stdin)
            f.seek(0)
            p = subprocess.run(cmd, stdin=f, capture_output=True, timeout=timeout,
                               env=full_env, preexec_fn=preexec,
                               restore_signals=restore_signals)
    else:
        raise ValueError(how)
    return Run(p.stdout, p.stderr, p.returncode)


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
        p = subprocess.run(list(prefix) + [BINARY], capture_output=True,
                           timeout=timeout, preexec_fn=setup,
                           env=dict(os.environ, **(env or {})))
    finally:
        if fd is not None:
            os.close(fd)
    return Run(p.stdout, p.stderr, p.returncode)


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


def _open_terminal(line_mode):
    """A pseudo-terminal with echo and output processing off, so that what
    is read back are the program's own bytes; in line mode or out of it."""
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST  # no \n -> \r\n on output
    attrs[3] &= ~(termios.ECHO | termios.ECHONL | termios.ICANON)
    if line_mode:
        attrs[3] |= termios.ICANON
    attrs[6][termios.VMIN] = 1
    attrs[6][termios.VTIME] = 0
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    return master, slave


@contextlib.contextmanager
def _program_on(master, slave, prefix):
    """The program started on the terminal `slave`; killed when what runs
    inside the block fails, and the terminal closed after it."""
    proc = subprocess.Popen(list(prefix) + [BINARY], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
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
    master, slave = _open_terminal(True)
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


def run_typed_ahead(typed, line_mode, prefix=()):
    """A session on a pseudo-terminal whose user typed everything before the
    program asked: all of `typed` waits in the terminal before it starts.
    What the program leaves unread is in the result's `left`."""
    master, slave = _open_terminal(line_mode)
    # A second descriptor of the terminal keeps it, and what waits in it,
    # after the program ends; it is read without waiting.
    keeper = os.open(os.ttyname(slave), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    os.write(master, typed)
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


def run_on(stdin_fd, read_left, prefix=()):
    """Runs the program with `stdin_fd` as standard input, which the caller
    has filled and keeps; `read_left` then takes what the program left."""
    p = subprocess.run(list(prefix) + [BINARY], stdin=stdin_fd, capture_output=True, timeout=TIMEOUT)
    return Run(p.stdout, p.stderr, p.returncode, read_left())


# System calls on standard input, as strace names them, by what they do.
_CALL_NAMES = {"newfstatat": "fstat", "recvfrom": "recv"}


def traced(runner):
    """Runs `runner(prefix)` under strace; gives its Run and the number of
    each system call the program made on standard input (descriptor 0),
    the pipes it made to peek through counted as "pipe2"."""
    with tempfile.NamedTemporaryFile() as log:
        r = runner(["strace", "-o", log.name, "-e",
                    "trace=read,lseek,newfstatat,ioctl,getsockopt,recvfrom,tee,pipe2"])
        with open(log.name) as f:
            lines = f.readlines()
        counts = {}
        for line in lines:
            m = re.match(r"(\w+)\((\d+)?", line)
            if not m or (m.group(1) != "pipe2" and m.group(2) != "0"):
                continue
            name = _CALL_NAMES.get(m.group(1), m.group(1))
            counts[name] = counts.get(name, 0) + 1
    return r, counts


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
