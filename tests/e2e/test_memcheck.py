"""The end-to-end runs under valgrind: no error, no leak of any kind,
nothing in use at exit and no descriptor left open."""

import os
import re
import shutil
import tempfile
import unittest

from harness import run, run_with_stdin_fd
from test_game import GAMES, WORKED_INPUT

SLOW = 60  # seconds: valgrind runs the program some fifty times slower


@unittest.skipUnless(shutil.which("valgrind"), "valgrind is not installed")
class Memcheck(unittest.TestCase):
    def memcheck(self, runner):
        with tempfile.TemporaryDirectory() as d:
            log = os.path.join(d, "valgrind.log")
            prefix = ["valgrind", "--leak-check=full", "--errors-for-leak-kinds=all",
                      "--show-leak-kinds=all", "--track-fds=yes", "--error-exitcode=99",
                      f"--log-file={log}"]
            r = runner(prefix)
            with open(log) as f:
                report = f.read()
        self.assertEqual(r.status, 0, report)
        self.assertIn("ERROR SUMMARY: 0 errors", report)
        self.assertRegex(report, r"in use at exit: 0 bytes in 0 blocks|no leaks are possible")
        # Every descriptor open at exit came from the parent (the standard
        # ones and valgrind's own log): the program opens none of its own.
        self.assertIn("FILE DESCRIPTORS:", report)
        lines = report.splitlines()
        for i, line in enumerate(lines):
            if re.search(r"Open (file descriptor|AF_UNIX socket) \d+", line):
                self.assertIn("<inherited from parent>", lines[i + 1], report)
        return r

    def test_games(self):
        inputs = [WORKED_INPUT] + [g[1] for g in GAMES]
        for stdin in inputs:
            for how in ("pipe", "file"):
                with self.subTest(stdin=stdin[:40], how=how):
                    self.memcheck(lambda prefix: run(stdin, how, prefix=prefix, timeout=SLOW))

    def test_closed_stdin_and_stdout(self):
        self.memcheck(lambda prefix: run_with_stdin_fd(lambda: None, prefix=prefix, timeout=SLOW))
        self.memcheck(lambda prefix: run(WORKED_INPUT, prefix=prefix, timeout=SLOW,
                                         preexec=lambda: os.close(1)))


if __name__ == "__main__":
    unittest.main()
