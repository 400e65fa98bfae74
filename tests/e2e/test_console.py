"""The Windows build at a console under Wine, typed at as a person types:
each line once the program waits for it. Where the bytes are the point,
the output goes to a file and is compared with what Linux gives for the
same lines; where what the person sees is the point, the console draws
the screen and pyte renders it."""

import os
import shutil
import unittest

import harness
import model
import wine_console

WORKED_INPUT = open(os.path.join(os.path.dirname(__file__), "..", "worked", "game.txt"), "rb").read()
WORKED_OUTPUT = open(os.path.join(os.path.dirname(__file__), "..", "worked", "output.txt"), "rb").read()
WORKED_TYPED = [b"p1 p2\r", b"5 -3\r", b"0 12\r", b"7 7\r"]
TEMPLATE = None  # the Wine prefix that this run's is a copy of


def setUpModule():
    # A Wine prefix, and so a Wine server, of this run's own, so that the
    # look at whether everything sleeps sees no other test's work: CTest
    # runs each case apart, side by side. Its template is booted before
    # them (or here, where there is none yet). No wineboot in the copy: its
    # first run starts the server and services and, as every run, waits for
    # them to sleep before it types, a second sooner than after a wineboot.
    global TEMPLATE
    TEMPLATE = wine_console.console_template()
    if not os.path.isdir(TEMPLATE):
        wine_console.boot_template(TEMPLATE)
    os.environ["WINEPREFIX"] = wine_console.copy_of(TEMPLATE)


def tearDownModule():
    wine_console.wine("--stop")
    shutil.rmtree(os.environ["WINEPREFIX"])


def linux_lines(typed):
    """What a Linux terminal in line mode hands over for the same keys:
    Enter is a line feed there."""
    return b"".join(typed).replace(b"\r", b"\n")


class TypedAtTheConsole(unittest.TestCase):
    def assert_bytes(self, typed, expected, untyped=()):
        run = wine_console.play(typed, output_to_file=True)
        self.assertEqual(run.status, 0, run.traces[-800:])
        self.assertEqual(run.stdout, expected)
        self.assertEqual(run.untyped, list(untyped))
        return run

    def test_worked_game(self):
        run = self.assert_bytes(WORKED_TYPED, WORKED_OUTPUT)
        # The console ends each typed line with \r\n: one line end.
        self.assertEqual(run.handed_over(), [rb"p1 p2\r\n", rb"5 -3\r\n", rb"0 12\r\n", rb"7 7\r\n"])

    def test_worked_game_on_the_screen(self):
        run = wine_console.play(WORKED_TYPED)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.screen[:12], [
            "Enter Names: p1 p2", "Name: p1", "Name: p2", "[[], []]",
            "        p1 p2", "Scores: 5 -3",
            "        p1 p2", "Scores: 0 12",
            "        p1 p2", "Scores: 7 7",
            "[[5, 0, 7], [-3, 12, 7]]", ""])
        # One console write for each output call.
        header = [b"        ", b"p1 ", b"p2 ", rb"\n", b"Scores: "]
        self.assertEqual(run.written(), [b"Enter Names: ", rb"Name: p1\n", rb"Name: p2\n", rb"[[], []]\n"]
                         + header * 3 + [rb"[[5, 0, 7], [-3, 12, 7]]\n"])

    def test_backspace(self):
        # The terminal's Backspace key (DEL) takes back the character
        # before the cursor, on the screen and in the line.
        typed = [b"p1 pX\x7f2\r"] + WORKED_TYPED[1:]
        run = self.assert_bytes(typed, WORKED_OUTPUT)
        self.assertEqual(run.handed_over()[0], rb"p1 p2\r\n")

    def test_long_lines(self):
        # 2047 bytes and Enter fill the buffer up to the \r: the \n that
        # follows is the line's end, and answers no later prompt. 2049
        # bytes leave a byte and the line end for the next prompt, as on
        # Linux.
        for length, scores in ((2047, [b"5\r", b"6\r", b"7\r"]), (2049, [b"5\r", b"6\r"])):
            with self.subTest(length=length):
                typed = [b"a" * length + b"\r"] + scores
                self.assert_bytes(typed, model.play(linux_lines(typed)))

    def test_line_feeds_inside_a_line(self):
        # ^J typed inside a line does not end it for the console, which
        # hands over both lines in one read; the second answers the next
        # prompt, as on Linux, where ^J ends a line. So the last line typed
        # is never asked for.
        typed = [b"p1\np2\r", b"5 -3\r", b"0 12\r", b"99\r"]
        self.assert_bytes(typed, model.play(linux_lines(typed)), untyped=[b"99\r"])
        # A paste of the whole game, its lines ended by line feeds, and
        # Enter: one read, four answers.
        self.assert_bytes([WORKED_INPUT[:-1] + b"\r"], WORKED_OUTPUT)

    def test_names_in_any_script(self):
        # Typed on the console's default code page: every name survives.
        typed = ["Zoë ł€\r".encode(), b"1 2\r", b"3 4\r", b"5 6\r"]
        self.assert_bytes(typed, model.play(linux_lines(typed)))
        run = wine_console.play(typed)
        self.assertEqual(run.screen[:3], ["Enter Names: Zoë ł€", "Name: Zoë", "Name: ł€"])

    def test_a_name_outside_the_basic_multilingual_plane(self):
        # The console hands it over as a surrogate pair, which the program
        # turns into one UTF-8 character and back. Wine's console draws
        # each half of the pair apart, so what it was given is shown by its
        # trace: the pair in one write.
        typed = ["🂡 x\r".encode(), b"1 2\r", b"3 4\r", b"5 6\r"]
        self.assert_bytes(typed, model.play(linux_lines(typed)))
        run = wine_console.play(typed)
        self.assertIn(rb"Name: \d83c\dca1\n", run.written())

    def test_a_pair_that_a_read_cuts_in_two(self):
        # After 2041 bytes the read's room ends between the halves of the
        # surrogate pair of 🂡: the second half is read at once, since half
        # a character is no end of input.
        typed = [b"a" * 2041 + "🂡".encode() + b"\r", b"5\r", b"6\r", b"7\r"]
        self.assert_bytes(typed, model.play(linux_lines(typed)))

    def test_end_of_input_key(self):
        # Control-Z at the start of a line, then Enter, ends the input: the
        # answer is empty, as at the end of a file, and the next prompt
        # reads the console again. Elsewhere in a line it is a byte.
        typed = [b"p1 p2\r", b"\x1a\r", b"5 -3\x1a\r", b"0 12\r"]
        run = self.assert_bytes(typed, harness.transcript([b"p1", b"p2"], [[5, 0], [-3, 12]]))
        self.assertEqual(run.handed_over()[1], rb"\001a\r\n")


    def test_control_c_ends_the_program(self):
        # The program sets no handler of its own and keeps the console's
        # mode, in which Control-C is no key but the console's signal: the
        # system's default handler ends the program at once, and the line
        # being typed goes nowhere. Started from a shell, the program is in
        # the terminal's foreground, where the key reaches it under Wine.
        for keys in (b"\x03", b"ab\x03"):
            with self.subTest(keys=keys):
                run = wine_console.play([b"p1 p2\r", keys, b"5 -3\r"], output_to_file=True, foreground=True)
                # Up to the first round's prompt, and no more.
                self.assertEqual(run.stdout, WORKED_OUTPUT[:WORKED_OUTPUT.index(b"Scores: ") + len(b"Scores: ")])
                self.assertEqual(run.untyped, [b"5 -3\r"])
                self.assertRegex(run.traces, rb"default_ctrl_handler Terminating process \w+ on event 0\b")


class OutputToTheConsole(unittest.TestCase):
    def test_a_name_that_is_no_utf8(self):
        # From a file, a name in Latin-1: the console shows U+FFFD for the
        # byte that is no UTF-8, and the rest as it is.
        game = b"Zo\xeb p2\n5 -3\n0 12\n7 7\n"
        path = os.path.join(os.environ["WINEPREFIX"], "game.txt")
        with open(path, "wb") as f:
            f.write(game)
        run = wine_console.play([], stdin_file=path)
        self.assertEqual(run.status, 0)
        expected = [line.rstrip() for line in model.play(game).decode("utf-8", "replace").split("\n")]
        self.assertEqual(run.screen[:len(expected)], expected)


class APrefixOfItsOwn(unittest.TestCase):
    def test_what_a_run_writes_stays_in_its_copy(self):
        # The Wine server rewrites its registry files in place: were a
        # copy's the template's, what one run writes would reach the runs
        # beside it and every later one.
        wine_console.wine("reg", "add", r"HKCU\Software\scorekeeper-tests", "/v", "run", "/d", "written", "/f")
        wine_console.wine("--stop")  # which saves the registry
        for prefix, written in ((os.environ["WINEPREFIX"], True), (TEMPLATE, False)):
            with self.subTest(prefix=prefix), open(os.path.join(prefix, "user.reg"), "rb") as f:
                self.assertEqual(b"scorekeeper-tests" in f.read(), written)


if __name__ == "__main__":
    unittest.main()
