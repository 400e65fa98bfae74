"""The end-to-end runs under valgrind: no error, no leak of any kind,
nothing in use at exit and no descriptor left open or closed twice. The
runs go through the same pool of workers as the fault sweeps."""

import os
import re
import shutil
import tempfile
import unittest

from harness import parallel, run, run_with_stdin_fd
from test_game import GAMES, WORKED_INPUT

SLOW = 60  # seconds: valgrind runs the program some fifty times slower


def memcheck(runner):
    """Runs `runner(prefix)` under memcheck; gives its Run and the report."""
    with tempfile.TemporaryDirectory() as d:
        log = os.path.join(d, "valgrind.log")
        prefix = ["valgrind", "--leak-check=full", "--errors-for-leak-kinds=all",
                  "--show-leak-kinds=all", "--track-fds=yes", "--error-exitcode=99",
                  f"--log-file={log}"]
        r = runner(prefix)
        with open(log) as f:
            return r, f.read()


def errors(report):
    """Each error valgrind reports, as the lines of its block: a line at
    the margin, then its indented stacks."""
    blocks = []
    # With standard output closed, the log takes its place: the program's
    # own lines are in it too, without valgrind's prefix.
    for line in report.splitlines():
        prefixed = re.match(r"==\d+== ?(.*)", line)
        if not prefixed or not prefixed.group(1):
            continue
        text = prefixed.group(1)
        if text[0] != " " and not text.startswith("<inherited"):
            blocks.append([text])
        elif blocks:
            blocks[-1].append(text)
    return [b for b in blocks if not re.match(r"(HEAP|LEAK|ERROR) SUMMARY|FILE DESCRIPTORS|Memcheck,|Copyright|"
                                              r"Using Valgrind|Command:|Parent PID:|All heap blocks|"
                                              r"in use at exit|total heap usage|For lists of|For counts of|"
                                              r"Open (file descriptor|AF_UNIX socket)", b[0])]


def use_of_closed(block, fd):
    """Whether an error is a read or write of descriptor `fd`, which the
    run itself closed. (valgrind 3.24 reports those, once the dynamic
    loader has used and closed the free descriptor.)"""
    if block[0] != f"File descriptor {fd} was closed already":
        return False
    # The last stack is the use; those before it say where the descriptor
    # was opened and closed.
    use = max(i for i, line in enumerate(block) if line.lstrip().startswith("at "))
    return any(re.search(r": (read|write) \(", line) for line in block[use:])


@unittest.skipUnless(shutil.which("valgrind"), "valgrind is not installed")
class Memcheck(unittest.TestCase):
    def check(self, r, report, closed=None):
        found = errors(report)
        unexpected = [b for b in found if closed is None or not use_of_closed(b, closed)]
        self.assertEqual(unexpected, [], report)
        contexts = int(re.search(r"ERROR SUMMARY: \d+ errors from (\d+) contexts", report).group(1))
        self.assertEqual(contexts, len(found), report)
        self.assertEqual(r.status, 99 if found else 0, report)
        self.assertRegex(report, r"in use at exit: 0 bytes in 0 blocks|no leaks are possible")
        # Every descriptor open at exit came from the parent (the standard
        # ones and valgrind's own log): the program opens none of its own.
        self.assertIn("FILE DESCRIPTORS:", report)
        lines = report.splitlines()
        for i, line in enumerate(lines):
            if re.search(r"Open (file descriptor|AF_UNIX socket) \d+", line):
                self.assertIn("<inherited from parent>", lines[i + 1], report)

    def test_games(self):
        jobs = []
        for stdin in [WORKED_INPUT] + [g[1] for g in GAMES]:
            for how in ("pipe", "file"):
                jobs.append((stdin, how, lambda s=stdin, h=how: memcheck(
                    lambda prefix: run(s, h, prefix=prefix, timeout=SLOW))))
        for (stdin, how, _), (r, report) in parallel(jobs):
            with self.subTest(stdin=stdin[:40], how=how):
                self.check(r, report)

    def test_closed_stdin_and_stdout(self):
        jobs = [("stdin", 0, lambda: memcheck(lambda prefix: run_with_stdin_fd(
                    lambda: None, prefix=prefix, timeout=SLOW))),
                ("stdout", 1, lambda: memcheck(lambda prefix: run(
                    WORKED_INPUT, prefix=prefix, timeout=SLOW, preexec=lambda: os.close(1))))]
        for (what, fd, _), (r, report) in parallel(jobs):
            with self.subTest(closed=what):
                self.check(r, report, closed=fd)


if __name__ == "__main__":
    unittest.main()
