"""Prints the ids of a test module's cases, as a CMake list, so that CTest
can run each case as a test of its own."""

import importlib
import sys
import unittest


def ids(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from ids(test)
        else:
            yield test.id()


# Imported first, so that a module that cannot be imported fails here.
module = importlib.import_module(sys.argv[1])
print(";".join(ids(unittest.defaultTestLoader.loadTestsFromModule(module))), end="")
