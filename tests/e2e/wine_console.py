"""Runs the Windows build under Wine at a console, as a person at a Windows
console meets it. Wine turns a terminal on standard input or output into a
console for the program: its console host (conhost) puts the terminal in
raw mode, edits the line that is typed and draws the screen with escape
sequences. So a pseudo-terminal stands for the person: what is typed is
written to its master side, and what the person sees is the master side's
output, drawn by pyte.

A key is typed only once the program waits in its read and the terminal
has left line mode: Wine does that at the program's first console read,
and a key typed before it reaches the terminal still cooked. Wine's own
trace of its console ("trace+console") tells when a read has reached the
console; that the program then waits for a key, and not for the console to
hand over what it still holds, is shown by every thread of the run and of
its Wine server sleeping, with no switch of any of them between two looks.
"""

import contextlib
import errno
import fcntl
import glob
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

import harness

TIMEOUT = 60  # seconds for one run; none comes close

# Conhost's trace of each read that reaches it.
CONSOLE_READ = re.compile(rb":trace:console:read_console\b")


def _threads(pids):
    """Each thread's state and its count of switches, by thread."""
    seen = {}
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except FileNotFoundError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    status = f.read()
            except (FileNotFoundError, ProcessLookupError):
                continue
            state = re.search(r"^State:\s+(\S)", status, re.M).group(1)
            switches = sum(int(n) for n in re.findall(r"^\w*voluntary_ctxt_switches:\s+(\d+)", status, re.M))
            seen[tid] = (state, switches)
    return seen


def _session(sid):
    """The processes of session `sid`: the program and its console host."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            fields = harness.stat_fields(f"/proc/{entry}")
        except (FileNotFoundError, ProcessLookupError):
            continue
        if int(fields[3]) == sid:
            pids.append(int(entry))
    return pids


def _wine_server(prefix):
    """The pid of the Wine server of `prefix`, which every call of the
    program and of its console goes through."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if b"wineserver" not in f.read().split(b"\0")[0]:
                    continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if b"WINEPREFIX=" + prefix.encode() in f.read().split(b"\0"):
                    return int(entry)
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    return None


class ConsoleRun:
    def __init__(self, stdout, screen, traces, status, untyped):
        self.stdout = stdout  # the bytes of a file, where output went to one
        self.screen = screen  # the lines the person sees, right spaces dropped
        self.traces = traces  # Wine's console trace
        self.status = status
        self.untyped = untyped  # the keys that no read was left to wait for

    def handed_over(self):
        """What the console handed over for each line, as its trace says."""
        return re.findall(rb'process_console_input return L"(.*)"', self.traces)

    def written(self):
        """What each of the program's writes to the console held, as the
        trace says: UTF-16, a unit that is no printable ASCII as \\XXXX."""
        return re.findall(rb'trace:console:write_console L"(.*)"', self.traces)


class _Terminal:
    """A pseudo-terminal of `columns` by `rows`, whose suspend key is off so
    that Control-Z reaches the console as a key, as on Windows. A second
    descriptor of its slave side is kept to look at its mode."""

    def __init__(self, columns, rows):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        attrs = termios.tcgetattr(self.slave)
        attrs[6][termios.VSUSP] = b"\0"
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
        self.keeper = os.open(os.ttyname(self.slave), os.O_RDWR | os.O_NOCTTY)

    def in_line_mode(self):
        return bool(termios.tcgetattr(self.keeper)[3] & termios.ICANON)

    def unread(self):
        """The bytes typed that the console has not taken yet."""
        return struct.unpack("i", fcntl.ioctl(self.keeper, termios.FIONREAD, b"\0" * 4))[0]

    def close(self):
        for fd in (self.master, self.keeper):
            os.close(fd)


def _drain(fd, into):
    """Takes what `fd` has now; False once its other side is gone."""
    while select.select([fd], [], [], 0)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError as e:
            if e.errno == errno.EIO:  # every slave descriptor is closed
                return False
            raise
        if not chunk:
            return False
        into.extend(chunk)
    return True


def _take_as_controlling_terminal():
    """In the new session's first process: its standard input, the
    terminal, becomes the session's controlling terminal, and the process's
    group the terminal's foreground, as a shell gives a command it starts."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class _Run:
    """One run of the program under Wine with the terminal as its console,
    in a session of its own; in the terminal's foreground where asked."""

    def __init__(self, terminal, stdout, stdin, env, foreground=False):
        self.terminal = terminal
        self.prefix = env["WINEPREFIX"]
        self.traces_r, traces_w = os.pipe()
        self.proc = subprocess.Popen(harness.command(), stdin=stdin, stdout=stdout, stderr=traces_w,
                                     env=env, start_new_session=True,
                                     preexec_fn=_take_as_controlling_terminal if foreground else None)
        os.close(traces_w)
        self.screen_bytes = bytearray()
        self.traces = bytearray()
        self.open = {terminal.master: True, self.traces_r: True}

    def take_output(self):
        for fd, into in ((self.terminal.master, self.screen_bytes), (self.traces_r, self.traces)):
            if self.open[fd]:
                self.open[fd] = _drain(fd, into)

    def reads(self):
        return len(CONSOLE_READ.findall(self.traces))

    def quiet(self):
        """Whether no thread of the run, its console host or its Wine
        server runs, nor ran between two looks, and none had output to
        hand over."""
        pids = _session(self.proc.pid)
        server = _wine_server(self.prefix)
        if server is None:
            return False
        pids.append(server)
        self.take_output()
        before = _threads(pids)
        # Asleep, or ended and not yet reaped.
        if any(state not in "SZ" for state, _ in before.values()):
            return False
        time.sleep(0.01)
        after = _threads(pids)
        ready = select.select([self.terminal.master, self.traces_r], [], [], 0)[0]
        return before == after and not ready

    def waits_for_a_key(self, reads_before):
        """A read that came after `reads_before` reads waits for a key."""
        self.take_output()
        return (self.reads() > reads_before and not self.terminal.in_line_mode()
                and self.terminal.unread() == 0 and self.quiet())

    def kill(self):
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait()


def _screen(data, columns, rows):
    import pyte  # Debian's python3-pyte

    screen = pyte.Screen(columns, rows)
    pyte.ByteStream(screen).feed(bytes(data))
    return [line.rstrip() for line in screen.display]


def play(typed, output_to_file=False, stdin_file=None, columns=80, rows=40, timeout=TIMEOUT, foreground=False):
    """Runs the program with the terminal as its console and types each of
    `typed` once the program waits for a key in a read that came after the
    last one typed at. Its output goes to the console, or to a file when
    `output_to_file`; its input comes from the file `stdin_file` instead
    where one is given. With `foreground`, the terminal is the program's
    controlling terminal, its process group the terminal's foreground, as
    when a person starts it from a shell; Wine's console then leaves the
    interrupt key (Control-C) to the terminal, whose SIGINT Wine hands to
    the program as the console's Control-C, and its trace says how the
    program ended. Gives a ConsoleRun."""
    debug = "-all,trace+console" + (",fixme+console" if foreground else "")
    env = harness.program_env({"WINEDEBUG": debug, "LC_ALL": "C.UTF-8"})
    terminal = _Terminal(columns, rows)
    with contextlib.ExitStack() as stack:
        stack.callback(terminal.close)
        stdout = stack.enter_context(tempfile.TemporaryFile()) if output_to_file else terminal.slave
        stdin = stack.enter_context(open(stdin_file, "rb")) if stdin_file else terminal.slave
        run = _Run(terminal, stdout, stdin, env, foreground)
        os.close(terminal.slave)
        deadline = time.monotonic() + timeout
        left = list(typed)
        reads_typed_at = 0
        try:
            while run.proc.poll() is None:
                if time.monotonic() > deadline:
                    raise TimeoutError(f"still running; typed all but {left!r}; trace ends "
                                       f"{bytes(run.traces[-600:])!r}")
                if left and run.waits_for_a_key(reads_typed_at):
                    reads_typed_at = run.reads()
                    os.write(terminal.master, left.pop(0))
                else:
                    select.select([terminal.master, run.traces_r], [], [], 0.01)
                    run.take_output()
            # The console host may still draw after the program has ended.
            # Once it and the server sleep it has drawn all, and what it
            # waits for before it ends is none of the program's.
            while any(run.open.values()) and _session(run.proc.pid):
                if time.monotonic() > deadline:
                    raise TimeoutError("the console host did not end")
                if run.quiet():
                    run.kill()
                    break
                select.select([fd for fd, still in run.open.items() if still], [], [], 0.01)
                run.take_output()
            run.take_output()
        except BaseException:
            run.kill()
            raise
        finally:
            os.close(run.traces_r)
        output = b""
        if output_to_file:
            stdout.seek(0)
            output = stdout.read()
    if reads_typed_at == 0 and typed and not stdin_file:
        raise AssertionError("Wine traced no console read: is this Wine's console?")
    return ConsoleRun(output, _screen(run.screen_bytes, columns, rows), bytes(run.traces),
                      run.proc.returncode, left)


def wine(*args, prefix=None):
    """Runs the Wine wrapper with `args` to its end (wineboot, --stop), in
    the prefix WINEPREFIX names or in `prefix`."""
    env = dict(os.environ, WINEPREFIX=prefix) if prefix else None
    subprocess.run(harness.EMULATOR + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env, timeout=300, check=False)


def console_template():
    """The Wine prefix that each run of the console tests copies: beside
    the one WINEPREFIX names, which the other tests share."""
    return os.environ["WINEPREFIX"] + "-console"


def boot_template(template):
    """Makes the Wine prefix `template`, or brings it up to date with Wine,
    and stops its server. A new prefix's first server keeps busy long after
    wineboot has ended, so that the console tests in it, waiting for
    everything to sleep, took 10 to 20 seconds each instead of one: a
    prefix copied from a booted and stopped one starts as quiet as any."""
    wine("wineboot", "-i", prefix=template)
    wine("--stop", prefix=template)


def copy_of(template):
    """A new Wine prefix, and so a Wine server, of its own, beside
    `template` and made from it. The server rewrites the registry files in
    place, so those are copied; the rest (700 MB of Windows' files, which
    Wine only reads) is linked."""
    prefix = tempfile.mkdtemp(dir=os.path.dirname(template), prefix=os.path.basename(template) + "-")
    for name in os.listdir(template):
        source, target = os.path.join(template, name), os.path.join(prefix, name)
        if os.path.isdir(source) and not os.path.islink(source):
            shutil.copytree(source, target, symlinks=True, copy_function=os.link)
        else:
            shutil.copy2(source, target, follow_symlinks=False)
    return prefix


def remove_copies(template):
    """Stops and removes every copy of `template` still there: a run killed
    at its timeout leaves its copy and its server."""
    for prefix in glob.glob(glob.escape(template) + "-*"):
        wine("--stop", prefix=prefix)
        shutil.rmtree(prefix)


if __name__ == "__main__":
    # CTest's fixture of the console tests: "boot" before them, "clean"
    # after them.
    {"boot": boot_template, "clean": remove_copies}[sys.argv[1]](console_template())
