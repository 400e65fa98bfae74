"""Random games, the real binary against the reference model: names and
scores drawn from the corners of the syntax (signs, prefixes, underscores,
wrap-around, stray bytes, empty items, long lines), fed through a pipe and
from a file. The seed is fixed, so a failure repeats."""

import random
import unittest

import model
from harness import run

PIECES = [b"0", b"7", b"42", b"-5", b"+7", b"-", b"+", b"_", b"0x", b"0x1F", b"0X1F", b"-0b101",
          b"0o17", b"0z_bB", b"0d9", b"1_000", b"9" * 20, b"18446744073709551616",
          b"-9223372036854775808", b"12abc", b"\t5", b"5\r", b"\xc3\xa9", b"\xff", b"\x00", b""]


def random_line(rng):
    if rng.random() < 0.05:
        return bytes(rng.choice(b" 0123456789abx_-\n") for _ in range(rng.randint(2040, 2100)))
    items = [b"".join(rng.choice(PIECES) for _ in range(rng.randint(0, 3)))
             for _ in range(rng.randint(0, 12))]
    return b" ".join(items)


def random_game(rng):
    lines = [random_line(rng) for _ in range(rng.randint(0, 5))]
    data = b"\n".join(lines)
    if lines and rng.random() < 0.7:
        data += b"\n"
    return data


class AgainstTheModel(unittest.TestCase):
    def test_random_games(self):
        rng = random.Random(20261231)
        for i in range(250):
            stdin = random_game(rng)
            expected = model.play(stdin)
            how = "pipe" if i % 2 else "file"
            with self.subTest(i=i, how=how, stdin=stdin[:60]):
                r = run(stdin, how)
                self.assertEqual(r.stdout, expected, r.how_it_ended())
                self.assertEqual((r.stderr, r.status), (b"", 0))

    def test_the_model_knows_the_score_syntax(self):
        # The model itself is checked against rows worked out by hand.
        rows = {b"": (0, False), b"0x_FF": (255, True), b"-0x": (0, False), b"0zBb": (143, True),
                b"9" * 20: (7766279631452241919, True), b"0d1F": (1, False),
                b"-9223372036854775808": (-9223372036854775808, True), b"1\xff": (1, False)}
        for text, want in rows.items():
            self.assertEqual(model.parse_int(text), want, text)


if __name__ == "__main__":
    unittest.main()
