// The reader's steps that every way of reading shares: a read that waits
// where the descriptor would not, and a byte at a time. Within the console
// layer only: the reader (reader.cpp) and the console's line rules
// (console_lines.cpp) build on them.
#pragma once

#include "console/reader.h"
#include "console/sys.h"

namespace console::reading {

// One read that waits where the descriptor would not: a descriptor that
// another holder made non-blocking says EAGAIN while nothing waits, which
// is no answer, however often it says so. Once it has hung up, the next
// read tells the end.
sys::IoResult read_waiting(int fd, MutBytes buf);

// Why a byte at a time stopped: at a line end, with the room used up, or
// at the end of input (or a failed read).
enum class Stop : unsigned char { LineEnd, Full, End };

struct Taken {
    i64 length;
    Stop stop;
};

// Where the bytes come from: any descriptor, or a terminal, whose read of
// nothing may be no end (out of line mode with VMIN 0).
enum class Source : unsigned char { Any, Terminal };

// Reads one byte at a time up to a line end, into `buf`: nothing past the
// line end is ever taken.
Taken read_bytewise(int fd, MutBytes buf, sys::LineEnds ends = {}, Source source = Source::Any);

// Whether a terminal hands over one line per read now: in line mode, with
// its lines edited here.
bool hands_over_lines(const sys::TerminalMode& mode);

// A console's answer (console_lines.cpp).
i64 read_console(Input& input, MutBytes buf);

}  // namespace console::reading
