"""Types keys into the native program on a real pseudo-terminal set up with
`stty sane iutf8`, and hands a program the lines a line discipline gave,
through a pipe: what the page's tests compare the page's line discipline
with. Each group of keys, and each line, is sent once the program waits in
a read with nothing left to take (tests/e2e/harness.py tells).

Reads one JSON object on standard input:
  {"keys": [group, ...]}  or  {"lines": [line, ...]}
each a string of bytes as Latin-1 characters, and writes one:
  {"output": what the program wrote, "echo": what the terminal echoed}
"""

import json
import os
import pty
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/e2e"))
import harness  # noqa: E402


def drain(fd, into):
    while select.select([fd], [], [], 0)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO: the program has closed its side
            return
        if not chunk:
            return
        into.extend(chunk)


def play(groups, on_terminal):
    """Runs the program, sending each group once it waits; gives what it
    wrote (a pipe) and what the terminal echoed."""
    master = own = None
    if on_terminal:
        master, own = pty.openpty()
        subprocess.run(["stty", "sane", "iutf8"], stdin=own, check=True)
        stdin = own
    else:
        stdin = subprocess.PIPE
    proc = subprocess.Popen(harness.command(), stdin=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True)
    deadline = time.monotonic() + harness.TIMEOUT
    echo = bytearray()
    try:
        for group in groups:
            # Nothing typed before is left to take, and the program waits.
            while not ((harness._unread(own) == 0 if on_terminal else harness._unread(proc.stdin.fileno()) == 0)
                       and harness.waits_for_input(proc.pid)):
                if proc.poll() is not None or time.monotonic() > deadline:
                    raise TimeoutError(f"the program did not wait for {group!r}")
                if master is not None:
                    select.select([master], [], [], 0.002)
                    drain(master, echo)
                else:
                    time.sleep(0.002)
            if on_terminal:
                os.write(master, group)
            else:
                proc.stdin.write(group)
                proc.stdin.flush()
        while proc.poll() is None:
            if time.monotonic() > deadline:
                raise TimeoutError("the program did not end")
            if master is not None:
                select.select([master], [], [], 0.002)
                drain(master, echo)
            else:
                time.sleep(0.002)
        output, _ = proc.communicate(timeout=harness.TIMEOUT)
        if master is not None:
            drain(master, echo)
    except BaseException:
        os.killpg(proc.pid, 9)
        proc.communicate()
        raise
    finally:
        for fd in (master, own):
            if fd is not None:
                os.close(fd)
    return output, bytes(echo)


def main():
    asked = json.load(sys.stdin)
    on_terminal = "keys" in asked
    groups = [text.encode("latin-1") for text in asked["keys" if on_terminal else "lines"]]
    output, echo = play(groups, on_terminal)
    json.dump({"output": output.decode("latin-1"), "echo": echo.decode("latin-1")}, sys.stdout)


if __name__ == "__main__":
    main()
