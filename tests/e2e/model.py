"""A reference model of scorekeeper, written from the rules of the game
rather than from its code, down to each allocation and each write(2) it
makes. The fault sweeps use it to tell what a run must print when one
allocation or one write fails."""

LINE = 2048
OUTPUT_BUFFER = 1024
MASK = (1 << 64) - 1


def answers(data, count=4):
    """The answers that `count` prompts take from `data`: each is one line
    with its line feed, at most 2048 bytes, b'' once input is used up."""
    out, at = [], 0
    for _ in range(count):
        chunk = data[at:at + LINE]
        feed = chunk.find(b"\n")
        answer = chunk[:feed + 1] if feed >= 0 else chunk
        out.append(answer)
        at += len(answer)
    return out


def items(answer):
    if not answer:
        return []
    text = answer[:-1] if answer.endswith(b"\n") else answer
    return text.split(b" ")


def digit(byte):
    c = chr(byte)
    if "0" <= c <= "9":
        return byte - 48
    if "a" <= c <= "z":
        return byte - 97 + 10
    if "A" <= c <= "Z":
        return byte - 65 + 10
    return 16


def parse_int(text):
    """(value, ok) of one score item."""
    if not text:
        return 0, False
    negative, rest = False, text
    if len(text) >= 2 and text[:1] in (b"-", b"+"):
        negative, rest = text[:1] == b"-", text[1:]
    base = 10
    if len(rest) >= 3 and rest[:1] == b"0" and rest[1:2] in (b"b", b"o", b"d", b"z", b"x"):
        base = {b"b": 2, b"o": 8, b"d": 10, b"z": 12, b"x": 16}[rest[1:2]]
        rest = rest[2:]
    value, read = 0, 0
    for byte in rest:
        if byte != ord("_"):
            d = digit(byte)
            if d >= base:
                break
            value = (value * base + d) & MASK
        read += 1
    if negative:
        value = -value & MASK
    return (value - (1 << 64) if value >= 1 << 63 else value), read == len(rest)


class Allocator:
    """Numbers allocations from 1; `fails(n)` says which ones fail."""

    def __init__(self, fails=lambda n: False):
        self.count = 0
        self.fails = fails

    def allocate(self):
        self.count += 1
        return not self.fails(self.count)


class GrowableList:
    FIRST = 4

    def __init__(self, heap):
        self.heap, self.items, self.capacity = heap, [], 0

    def reserve(self, wanted):
        if wanted <= self.capacity:
            return True
        if not self.heap.allocate():
            return False
        self.capacity = wanted
        return True

    def append(self, value):
        if len(self.items) == self.capacity:
            if not self.reserve(self.FIRST if self.capacity == 0 else self.capacity * 2):
                return
        self.items.append(value)


class System:
    """write(2) on standard output; call number `fault_at` misbehaves."""

    def __init__(self, fault_at=0, fault="eio"):
        self.calls, self.fault_at, self.fault = 0, fault_at, fault
        self.arrived = bytearray()

    def write(self, data):
        self.calls += 1
        if self.calls == self.fault_at:
            if self.fault == "zero":
                return 0
            if self.fault == "short":
                data = data[:len(data) // 2]
            else:
                return -1
        self.arrived += data
        return len(data)


def output_call(system, pieces):
    """One print/println: its rendered pieces through a 1024-byte writer."""
    waiting = bytearray()
    error = None

    def hand_over(data):
        if not data:
            return 0, None
        n = system.write(bytes(data))
        if n < 0:
            return 0, "unknown"
        if n == 0:
            return 0, "eof"
        return n, None

    def flush():
        nonlocal waiting, error
        if error or not waiting:
            return
        n, e = hand_over(waiting)
        if e is None and n < len(waiting):
            e = "short"
        if e is None:
            waiting = bytearray()
        else:
            waiting, error = waiting[n:], e

    for data in pieces:
        while len(data) > OUTPUT_BUFFER - len(waiting) and error is None:
            if not waiting:
                n, error = hand_over(data)
                data = data[n:]
            else:
                room = OUTPUT_BUFFER - len(waiting)
                waiting += data[:room]
                data = data[room:]
                flush()
        if error is None:
            waiting += data
    flush()


def table_pieces(table):
    pieces = [b"["]
    for i, scores in enumerate(table):
        if i:
            pieces.append(b", ")
        pieces.append(b"[")
        for j, score in enumerate(scores.items):
            if j:
                pieces.append(b", ")
            pieces.append(str(score).encode())
        pieces.append(b"]")
    return pieces + [b"]", b"\n"]


def play(stdin, heap=None, system=None):
    """Runs a whole game; gives the bytes that reach standard output."""
    heap = heap or Allocator()
    system = system or System()
    given = answers(stdin)

    output_call(system, [b"Enter Names: "])
    names = items(given[0])
    if names and not heap.allocate():
        names = []
    for name in names:
        output_call(system, [b"Name:", b" ", name, b"\n"])

    table = GrowableList(heap)
    if names:
        table.reserve(len(names))
    for _ in names:
        table.append(GrowableList(heap))
    output_call(system, table_pieces(table.items))

    for answer in given[1:]:
        output_call(system, [b" " * 8])
        for name in names:
            output_call(system, [name, b" ", b""])
        output_call(system, [b"\n"])
        output_call(system, [b"Scores: "])
        scores = items(answer)
        if scores and not heap.allocate():
            scores = []
        for player, item in zip(table.items, scores):
            player.append(parse_int(item)[0])
    output_call(system, table_pieces(table.items))
    return bytes(system.arrived)
