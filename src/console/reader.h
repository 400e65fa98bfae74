// The line reader: takes one answer from a descriptor, the line up to and
// including its line feed, and nothing after it. How it reads is chosen
// from what the descriptor is, which is learnt once; how the descriptor
// behaves now (a terminal's mode, a socket's peek offset) is asked again
// wherever a choice rests on it, since others that hold it can change it.
#pragma once

#include "console/held.h"
#include "console/sys.h"
#include "console/text.h"

namespace console {

enum class WayOfReading : unsigned char {
    SeekBack,     // read a block, on to the line feed, then seek back to
                  // just after the line
    OneRead,      // one read, which takes one message or what a device gives
    Terminal,     // as the terminal's mode is now: a line per read in line
                  // mode, a byte at a time while typed-ahead lines wait or
                  // out of line mode
    Console,      // one read, which a console ends at the line, and its
                  // \r\n one line end
    PeekSocket,   // recv(2) with MSG_PEEK, then read exactly the line; a
                  // byte at a time while its peeks advance
    PeekPipe,     // tee(2) into a pipe of its own (on Windows PeekNamedPipe),
                  // then read exactly the line
    ByteAtATime,  // read one byte at a time, up to the line feed
};

// The way of reading that a descriptor of this kind keeps its promise
// with: the one that takes nothing past the line, at the fewest calls.
WayOfReading way_of_reading(const sys::Descriptor& descriptor);

// Bytes that a read took past the line it answered, which the system
// cannot take back: the next answers take them first. A console hands over
// a whole line at Enter, a line feed typed or pasted inside it too; a pipe
// or a socket that another reader took from between the peek and the read
// hands over bytes past the line that was peeked at.
using HeldInput = Held<2048>;

// All that is kept of a descriptor that answers are read from: the way it
// is read, and the bytes held for the next answers.
struct Input {
    int fd = 0;
    WayOfReading way = WayOfReading::ByteAtATime;
    HeldInput held{};
    // The last answer ended without its line end (the buffer was full):
    // the next goes on with the same line.
    bool mid_line = false;
};

// Reads one answer from `input` into `buf`, the way it says: up to and
// including the first line feed, at most buf.len bytes, or what is left
// before end of input. A terminal's line is taken whole, as the terminal
// hands it over. Nothing after the line is consumed, except the rest of a
// message, which the system hands over whole or not at all, and what is
// held. A descriptor that would block is waited for: that is no end of
// input. Returns the answer's length, 0 when nothing came (end of input or
// a failed read).
i64 read_answer(Input& input, MutBytes buf);

// One answer from standard input, read the way its kind chooses, which is
// learnt at the first answer.
i64 read_stdin_answer(MutBytes buf);

// Makes the next answer learn standard input afresh, all that was kept of
// it forgotten, held bytes too: for fuzzers and tests that give one
// process many standard inputs.
void forget_stdin();

}  // namespace console
