"""Fault sweeps over complete runs: fail each allocation in turn (only it,
or it and all after it), every pair of allocations of small games and of
the first ones of a long table, and fault each write(2) of standard output
in turn. Every run must end with status 0 and nothing on standard error,
leak nothing, and print exactly what the reference model says survives
that one fault."""

import os
import tempfile
import unittest

import model
from harness import parallel, run

FAULT_LIB = os.environ.get("SK_FAULT_LIB")

LONG_NAME = b"L" * 1500
MANY = 60
GAMES = {
    "worked": b"p1 p2\n5 -3\n0 12\n7 7\n",
    "uneven rounds": b"a  b c\n1 2 3 4 5 6\n\n-9223372036854775808 0x_FF\n",
    "a long name": LONG_NAME + b" b\n1 2\n3 4\n5 6\n",
    "a long table": b" ".join(b"p%d" % i for i in range(MANY)) + b"\n"
                    + (b" ".join([b"-9223372036854775808"] * MANY)[:2040] + b"\n") * 3,
    "no input": b"",
}
WRITE_FAULTS = ["eio", "enospc", "ebadf", "epipe", "zero", "short"]


def faulted_run(stdin, env):
    with tempfile.NamedTemporaryFile() as report:
        full = dict(env, LD_PRELOAD=FAULT_LIB, SK_FAULT_REPORT=report.name)
        r = run(stdin, "file", env=full)
        with open(report.name) as f:
            counts = dict(field.split("=") for field in f.read().split())
    return r, {k: int(v) for k, v in counts.items()}


@unittest.skipUnless(FAULT_LIB, "SK_FAULT_LIB names the fault-injection library")
class FaultSweeps(unittest.TestCase):
    def check_run(self, r, counts, expected, what):
        self.assertEqual(r.status, 0, what)
        self.assertEqual(r.stderr, b"", what)
        self.assertEqual(counts["live"], 0, f"{what}: blocks left on the heap")
        self.assertEqual(r.stdout, expected, what)

    def test_model_matches_a_clean_run(self):
        for name, stdin in GAMES.items():
            heap, system = model.Allocator(), model.System()
            expected = model.play(stdin, heap, system)
            r, counts = faulted_run(stdin, {})
            self.check_run(r, counts, expected, name)
            self.assertEqual(counts["allocations"], heap.count, name)
            self.assertEqual(counts["writes"], system.calls, name)
            self.assertEqual(counts["injected"], 0)

    def test_every_allocation_fails_in_turn(self):
        for name, stdin in GAMES.items():
            clean = model.Allocator()
            model.play(stdin, clean)
            for from_on in (False, True):
                n, tried = 1, 0
                while True:
                    def fails(k, n=n, from_on=from_on):
                        return k == n or (from_on and k > n)
                    expected = model.play(stdin, model.Allocator(fails))
                    env = {"SK_FAIL_ALLOC": str(n), "SK_FAIL_ALLOC_FROM": "1" if from_on else "0"}
                    r, counts = faulted_run(stdin, env)
                    what = f"{name}: allocation {n}{' on' if from_on else ''}"
                    self.check_run(r, counts, expected, what)
                    if counts["injected"] == 0:
                        break
                    n, tried = n + 1, tried + 1
                # One faulted run for each allocation a clean run makes.
                self.assertEqual(tried, clean.count, f"{name}, from on: {from_on}")

    def test_every_pair_of_allocations_fails(self):
        # Two failures apart: the table's one allocation, say, and then an
        # append of its own. The small games fail every pair; the long
        # table every pair among its first allocations, where the table,
        # its one reservation gone, grows an entry at a time.
        jobs = []
        for name, most in (("worked", None), ("uneven rounds", None), ("a long table", 12)):
            stdin = GAMES[name]
            clean = model.Allocator()
            model.play(stdin, clean)
            last = most or clean.count + 1
            for first in range(1, last):
                for second in range(first + 1, last + 1):
                    env = {"SK_FAIL_ALLOC": f"{first},{second}"}
                    jobs.append((name, stdin, first, second, lambda s=stdin, e=env: faulted_run(s, e)))
        self.assertGreater(len(jobs), 100)
        for (name, stdin, first, second, _), (r, counts) in parallel(jobs):
            expected = model.play(stdin, model.Allocator(lambda k, f=first, s=second: k in (f, s)))
            self.check_run(r, counts, expected, f"{name}: allocations {first} and {second}")

    def test_every_write_faults_in_turn(self):
        jobs = []
        for name, stdin in GAMES.items():
            system = model.System()
            model.play(stdin, system=system)
            for k in range(1, system.calls + 1):
                for fault in WRITE_FAULTS:
                    env = {"SK_FAIL_WRITE": str(k), "SK_WRITE_FAULT": fault}
                    jobs.append((name, stdin, k, fault, lambda s=stdin, e=env: faulted_run(s, e)))
        self.assertGreater(len(jobs), 1000)
        for (name, stdin, k, fault, _), (r, counts) in parallel(jobs):
            expected = model.play(stdin, system=model.System(k, fault))
            self.check_run(r, counts, expected, f"{name}: write {k} {fault}")
            self.assertEqual(counts["injected"], 1)


if __name__ == "__main__":
    unittest.main()
