"""Runs the built scorekeeper as users meet it: through a pipe, from a
regular file, a socket and a real pseudo-terminal, always with a timeout.
A program built for another architecture runs under the emulator that
SCOREKEEPER_EMULATOR names (qemu-user)."""

import concurrent.futures
import fcntl
import os
import pty
import re
import select
import shlex
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import time

BINARY = os.environ.get("SCOREKEEPER", "scorekeeper")
EMULATOR = shlex.split(os.environ.get("SCOREKEEPER_EMULATOR", ""))

# Seconds; no run of the program comes close. Under an emulator or a
# tracer that holds back each read (5 ms, say), reading a byte at a time
# the 955 bytes that a long line leaves in a terminal alone takes 5.
TIMEOUT = 40 if EMULATOR else 10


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


def _finish(cmd, timeout, stdin=None, feed=None, meanwhile=None, stdout=subprocess.PIPE, **popen):
    """Runs `cmd` to its end in a session of its own, `meanwhile(proc,
    deadline)` while it runs, and gives (stdout, stderr, status). Past
    `timeout` the whole session is killed, so that no process behind a
    tracer lives on with the pipes, and the run fails."""
    proc = subprocess.Popen(cmd, stdin=subprocess.PIPE if feed is not None else stdin,
                            stdout=stdout, stderr=subprocess.PIPE, start_new_session=True, **popen)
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


# How a test terminal hands over what is typed: whatever came (RAW), a line
# at a time (LINES), or whatever came though its mode says lines, because
# a remote-login server edits them (EDITED_ELSEWHERE: EXTPROC).
RAW, LINES, EDITED_ELSEWHERE = "raw", "lines", "edited elsewhere"
EXTPROC = getattr(termios, "EXTPROC", 0o200000)


def _set_mode(slave, mode, local=0, cc=None):
    """Echo and output processing off, so that what is read back are the
    program's own bytes, and the terminal in `mode`; `local` turns on more
    local flags (termios.IEXTEN) and `cc` sets control characters
    ({termios.VEOL: b";"})."""
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST  # no \n -> \r\n on output
    attrs[3] &= ~(termios.ECHO | termios.ECHONL | termios.ICANON | EXTPROC)
    if mode != RAW:
        attrs[3] |= termios.ICANON
    if mode == EDITED_ELSEWHERE:
        attrs[3] |= EXTPROC
    attrs[3] |= local
    attrs[6][termios.VMIN] = 1
    attrs[6][termios.VTIME] = 0
    for index, byte in (cc or {}).items():
        attrs[6][index] = byte
    termios.tcsetattr(slave, termios.TCSANOW, attrs)


def _unread(fd):
    """The bytes that wait to be read from a pipe, a socket or a terminal
    (there: in whole lines, in line mode)."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def _readable(fd):
    """Whether a read of `fd` would not wait. Asked of a terminal, the
    poll first hands it what was written to the other side and is still on
    its way, so nothing in transit is missed."""
    return bool(select.select([fd], [], [], 0)[0])


def _waiting(fd, timeout=0):
    """Whatever can be read from `fd` within `timeout` seconds of quiet."""
    got = bytearray()
    while select.select([fd], [], [], timeout)[0]:
        try:
            chunk = os.read(fd, 65536)
        except (BlockingIOError, OSError):  # EIO: the terminal's other side is closed
            break
        if not chunk:
            break
        got.extend(chunk)
    return bytes(got)


def process_tree(pid):
    """`pid` and every process below it."""
    pids, at = [pid], 0
    while at < len(pids):
        try:
            with open(f"/proc/{pids[at]}/task/{pids[at]}/children") as f:
                pids += [int(child) for child in f.read().split()]
        except (FileNotFoundError, ProcessLookupError):  # it has ended
            pass
        at += 1
    return pids


# The calls in which a program sleeps until input comes, by this machine's
# own numbers (an emulator makes the host's calls): those that read, peek
# at or copy descriptor 0, their first argument, and the polls, whose
# descriptors lie behind a pointer; the program polls standard input alone.
# node's WASI waits for a module's poll_oneoff in epoll, on its main
# thread, where it waits for nothing else once the module runs (other
# threads of node's keep event loops of their own).
_WAITS = {
    # read, recvfrom, recvmsg, tee; poll, select, pselect6, ppoll; epoll_wait, epoll_pwait, epoll_pwait2
    "x86_64": ({0, 45, 47, 276}, {7, 23, 270, 271}, {232, 281, 441}),
    # read, recvfrom, recvmsg, tee; pselect6, ppoll; epoll_pwait, epoll_pwait2
    "aarch64": ({63, 207, 212, 77}, {72, 73}, {22, 441}),
}


def stat_fields(path):
    """The fields of the stat file of /proc/PID or /proc/PID/task/TID
    (`path`) after the command's name, which may itself hold spaces and
    parentheses: the state first."""
    with open(f"{path}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()


def _thread_waits(task):
    """Whether the thread /proc/PID/task/TID sleeps waiting for input on
    descriptor 0. Its syscall file names the call only while the thread is
    blocked in it; otherwise it says "running", or -1 outside any call."""
    on_descriptor, polls, main_thread_polls = _WAITS[os.uname().machine]
    try:
        with open(f"{task}/syscall") as f:
            call = f.read().split()
        state = stat_fields(task)[0]
    except (FileNotFoundError, ProcessLookupError):
        return False
    if state != "S" or len(call) < 2 or not call[0].isdigit():
        return False
    number = int(call[0])
    if number in main_thread_polls and EMULATOR and _is_main_thread(task):
        return True
    return number in polls or (number in on_descriptor and int(call[1], 16) == 0)


def _is_main_thread(task):
    """/proc/PID/task/PID: the thread that a process starts with."""
    parts = task.split("/")
    return parts[-1] == parts[-3]


def stopped(pid):
    """Whether the program started as `pid` is stopped, every thread of it:
    the last process of its tree, which a tracer starts below itself (a
    tracer may ignore the stop, as strace ignores SIGTTIN)."""
    program = process_tree(pid)[-1]
    try:
        states = [stat_fields(f"/proc/{program}/task/{t}")[0] for t in os.listdir(f"/proc/{program}/task")]
    except (FileNotFoundError, ProcessLookupError):
        return False
    return bool(states) and all(state in "tT" for state in states)


def cpu_ticks(pid):
    """The clock ticks of CPU time that the processes from `pid` down have
    used so far (utime + stime)."""
    ticks = 0
    for p in process_tree(pid):
        try:
            fields = stat_fields(f"/proc/{p}")
        except (FileNotFoundError, ProcessLookupError):
            continue
        ticks += int(fields[11]) + int(fields[12])
    return ticks


def any_thread(pid, holds):
    """Whether `holds(task)` for a thread, /proc/PID/task/TID, of the
    process `pid` or of one below it (the program under a tracer, or an
    emulator's threads)."""
    for p in process_tree(pid):
        try:
            tasks = os.listdir(f"/proc/{p}/task")
        except (FileNotFoundError, ProcessLookupError):
            continue
        if any(holds(f"/proc/{p}/task/{t}") for t in tasks):
            return True
    return False


def waits_for_input(pid):
    """Whether the program started as `pid` waits for input on standard
    input: that process, or one below it (the program under a tracer), or
    one of their threads (an emulator's)."""
    return any_thread(pid, _thread_waits)


class _Input:
    """A standard input for a session. The test keeps the program's own
    descriptor of it, `own`: a flag set on it is set for the program."""
    output = subprocess.PIPE  # where the program's standard output goes

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, data):
        raise NotImplementedError(f"{type(self).__name__} takes nothing once made")

    def taken(self):
        """Whether the program has taken all that it could of what was sent."""
        return True

    def settle(self):
        """Before the program starts: all that was sent is ready for it."""

    def pause(self, seen):
        """A short pause in a wait for the program; a terminal meanwhile
        shows what the program wrote, into `seen`."""
        time.sleep(0.002)

    def drain(self, seen):
        """Everything the program wrote so far into `seen`, where it is
        written to a terminal."""

    def until_end(self, proc, deadline, seen):
        """Waits for the program's end, where its output needs reading."""

    def left(self):
        """What the program left for the next reader."""
        return b""

    def close(self):
        pass


class Terminal(_Input):
    """A pseudo-terminal in `mode`, the program's standard input and
    output, typed on through its master side."""

    def __init__(self, mode=LINES, local=0, cc=None):
        self.master, self.own = pty.openpty()
        _set_mode(self.own, mode, local, cc)
        self.output = self.own
        self.typed = 0

    def send(self, data):
        os.write(self.master, data)
        self.typed += len(data)

    def set_mode(self, mode, local=0, cc=None):
        _set_mode(self.own, mode, local, cc)

    def taken(self):
        # What the program can take: a whole line in line mode, else a byte.
        # Out of line mode with a VMIN of 2 or more, poll says nothing of
        # fewer bytes, which the count still shows.
        return not _readable(self.own) and _unread(self.own) == 0

    def settle(self):
        """Waits until all that was typed waits in the terminal's input
        queue: nothing reads it before the program starts."""
        deadline = time.monotonic() + TIMEOUT
        while not (_readable(self.own) and _unread(self.own) >= self.typed) and self.typed:
            if time.monotonic() > deadline:
                raise TimeoutError("what was typed did not reach the terminal")
            time.sleep(0.002)

    def pause(self, seen):
        select.select([self.master], [], [], 0.002)
        self.drain(seen)

    def drain(self, seen):
        seen.extend(_waiting(self.master))

    def until_end(self, proc, deadline, seen):
        while proc.poll() is None:
            if time.monotonic() > deadline:
                raise TimeoutError(f"still running; saw {bytes(seen)!r}")
            self.pause(seen)
        self.drain(seen)

    def left(self):
        return _waiting(self.own)

    def close(self):
        os.close(self.master)
        os.close(self.own)


class Pipe(_Input):
    """A pipe, written to by the test."""

    def __init__(self):
        self.own, self.writer = os.pipe()

    def send(self, data):
        os.write(self.writer, data)

    def close_writer(self):
        os.close(self.writer)
        self.writer = None

    def taken(self):
        return _unread(self.own) == 0

    def left(self):
        os.set_blocking(self.own, False)
        try:
            return os.read(self.own, 65536)
        except BlockingIOError:
            return b""

    def close(self):
        os.close(self.own)
        if self.writer is not None:
            os.close(self.writer)


class StreamSocket(_Input):
    """One end of a pair of stream sockets; the test sends from the other."""

    def __init__(self):
        self.ours, self.theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        self.own = self.theirs.fileno()

    def send(self, data):
        self.ours.sendall(data)

    def taken(self):
        return _unread(self.own) == 0

    def left(self):
        try:
            return self.theirs.recv(65536, socket.MSG_DONTWAIT)
        except BlockingIOError:
            return b""

    def close(self):
        self.ours.close()
        self.theirs.close()


class File(_Input):
    """A regular file that holds `data`."""

    def __init__(self, data):
        self.file = tempfile.TemporaryFile()
        self.file.write(data)
        self.file.seek(0)
        self.own = self.file.fileno()

    def left(self):
        return self.file.read()

    def close(self):
        self.file.close()


class _Session:
    def __init__(self, stdin):
        self.stdin, self.proc, self.deadline, self.seen = stdin, None, None, bytearray()

    def until(self, condition, what):
        """Waits until `condition()` holds, showing what the program writes
        meanwhile."""
        while not condition():
            if time.monotonic() > self.deadline:
                raise TimeoutError(f"{what} did not come; saw {bytes(self.seen)!r}")
            self.stdin.pause(self.seen)

    def wait(self, prompt=None):
        """Waits until the program has taken all that it could of what it
        was given and waits for more; everything it wrote before is then in
        `seen`, which ends with `prompt` where one is given. False once the
        program has ended."""
        # Taken first: a program that then waits has come back for more.
        while not (self.stdin.taken() and waits_for_input(self.proc.pid)):
            if self.proc.poll() is not None:
                return False
            if time.monotonic() > self.deadline:
                raise TimeoutError(f"the program neither took its input nor waited for more; "
                                   f"saw {bytes(self.seen)!r}")
            self.stdin.pause(self.seen)
        self.stdin.drain(self.seen)
        if prompt is not None and not self.seen.endswith(prompt):
            raise AssertionError(f"waits for input, but not after {prompt!r}: {bytes(self.seen)!r}")
        return True


# The steps of a session. Those before START are taken before the program
# starts; a step that gives False ends the session's steps.
START = "start"


def WAIT(session):
    return session.wait()


def wait_for(prompt):
    return lambda session: session.wait(prompt)


def send(data):
    return lambda session: session.stdin.send(data)


def terminal_mode(mode, local=0, cc=None):
    """The terminal's mode changed, as `stty` run by another program on it
    would; before the program starts, what was typed in the old mode waits
    in the terminal first."""
    def step(session):
        if session.proc is None:
            session.stdin.settle()
        session.stdin.set_mode(mode, local, cc)
    return step


def NON_BLOCKING(session):
    """O_NONBLOCK set on standard input, as another holder of it may."""
    os.set_blocking(session.stdin.own, False)


def PEEK_OFFSET(session):
    """The socket keeps an offset for peeks from now on."""
    session.stdin.theirs.setsockopt(socket.SOL_SOCKET, SO_PEEK_OFF, 0)


def CLOSE_WRITER(session):
    session.stdin.close_writer()


def STOP_AND_CONTINUE(session):
    """The program stopped and continued, as ^Z and fg do to it: SIGSTOP to
    its process group, and SIGCONT once all of it has stopped."""
    os.killpg(session.proc.pid, signal.SIGSTOP)
    session.until(lambda: stopped(session.proc.pid), "the stop")
    os.killpg(session.proc.pid, signal.SIGCONT)
    session.until(lambda: not stopped(session.proc.pid), "the continue")


SO_PEEK_OFF = getattr(socket, "SO_PEEK_OFF", 42)


def run_session(stdin, steps, prefix=(), env=None, timeout=TIMEOUT, preexec=None):
    """Runs the program on `stdin` (a Terminal, Pipe, StreamSocket or
    File) and takes `steps` in turn, as others who hold standard input
    would: a WAIT waits until the program has taken what it was given and
    waits for more, never on seeing a prompt. Once the program has ended,
    the steps left are not taken. The Run's stdout is what the program
    wrote, to a terminal too; its `left`, what it left of its input."""
    with stdin:
        session = _Session(stdin)
        first = steps.index(START) + 1 if START in steps else 0
        for step in steps[:first]:
            if step != START:
                step(session)
        stdin.settle()

        def meanwhile(proc, deadline):
            session.proc, session.deadline = proc, deadline
            for step in steps[first:]:
                if step(session) is False:
                    break
            stdin.until_end(proc, deadline, session.seen)

        stdout, stderr, status = _finish(command(prefix), timeout, stdin=stdin.own, stdout=stdin.output,
                                         meanwhile=meanwhile, env=program_env(env), preexec_fn=preexec)
        return Run(bytes(session.seen) if stdout is None else stdout, stderr, status, stdin.left())


def run_pty(answers, prompts=(b"Enter Names: ", b"Scores: ", b"Scores: ", b"Scores: "), prefix=()):
    """Plays a session on a pseudo-terminal in line mode as a person would:
    each answer typed once the program waits for it, after its prompt. An
    answer may hold the end-of-file key (^D)."""
    steps = [step for prompt, answer in zip(prompts, answers) for step in (wait_for(prompt), send(answer))]
    return run_session(Terminal(LINES), steps, prefix)


def run_typed_ahead(typed, mode, prefix=(), typed_in=None):
    """A session on a pseudo-terminal whose user typed everything before the
    program asked: all of `typed` waits in the terminal, typed while it was
    in mode `typed_in` (by default `mode`), which is `mode` when the program
    starts. What the program leaves unread is in the result's `left`."""
    return run_session(Terminal(typed_in or mode), [send(typed), terminal_mode(mode), START], prefix)


def run_on(stdin_fd, read_left, prefix=(), env=None):
    """Runs the program with `stdin_fd` as standard input, which the caller
    has filled and keeps; `read_left` then takes what the program left."""
    stdout, stderr, status = _finish(command(prefix), TIMEOUT, stdin=stdin_fd, env=program_env(env))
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
    "poll": ("poll", "ppoll"),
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
            if question == "poll":
                # poll([{fd=0, events=POLLIN}], 1, -1): the descriptors in its array.
                polled = re.findall(r"\{fd=(\d+)", line.split("]", 1)[0])
                fd = "0" if "0" in polled else None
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
