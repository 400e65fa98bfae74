// The line reader: takes one answer from a descriptor, the line up to and
// including its line feed, and nothing after it. How it reads is chosen
// from the facts the system-call layer learnt about the descriptor, and
// each way of reading rests only on facts that were checked.
#pragma once

#include "console/sys.h"
#include "console/text.h"

namespace console {

enum class WayOfReading : unsigned char {
    SeekBack,      // read a block, then seek back to just after the line
    OneRead,       // one read, which takes one message or what a device gives
    TerminalLine,  // one read, which a terminal ends at the line; a byte at
                   // a time while typed-ahead lines wait
    PeekSocket,    // recv(2) with MSG_PEEK, then read exactly the line
    PeekPipe,      // tee(2) into a pipe of its own, then read exactly the line
    PeekOrByte,    // a peek that does not wait, then read exactly the line;
                   // one byte, which waits, while nothing waits
    ConsoleLine,   // one read, which a console ends at the line, and its
                   // \r\n one line end
    ByteAtATime,   // read one byte at a time, up to the line feed
};

// The way of reading that a descriptor with these facts keeps its promise
// with: the one that takes nothing past the line, at the fewest calls.
WayOfReading way_of_reading(const sys::InputFacts& facts);

// Reads one answer from `fd` into `buf`, the way `way` says: up to and
// including the first line feed, at most buf.len bytes, or what is left
// before end of input. Nothing after that line feed is consumed, except
// the rest of a message, which the kernel hands over whole or not at all.
// Returns the answer's length, 0 when nothing came (end of input or a
// failed read).
i64 read_answer(int fd, WayOfReading way, MutBytes buf);

// One answer from standard input, read the way its facts choose.
i64 read_stdin_answer(MutBytes buf);

}  // namespace console
