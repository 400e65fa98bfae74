// The thin system-call layer: every read, write, seek and question about a
// descriptor goes through here, so that tests can drive it with real
// descriptors and fuzzers can link a fake in its place.
#pragma once

#include "console/text.h"

namespace console::sys {

// A system call's outcome: the byte count, or -1 with errno in `error`.
struct IoResult {
    i64 count;
    int error;
};

// One read(2) of at most 2^30 bytes into `buf`. Never repeated.
IoResult read(int fd, MutBytes buf);

// What the next read would take, left in place for it: one recv(2) with
// MSG_PEEK of at most 2^30 bytes on a socket.
IoResult peek_socket(int fd, MutBytes buf);

// The same on a pipe, which has no MSG_PEEK: tee(2) copies what waits into
// a pipe of the call's own, which is read and closed. A pipe whose writer
// writes packets (O_DIRECT, which the reading end cannot see) shows its
// first packet only, as the next read would take it. Without tee (other
// systems than Linux) it fails with ENOSYS.
IoResult peek_pipe(int fd, MutBytes buf);

// One write(2) of at most 2^30 bytes from `bytes`. Never repeated.
IoResult write(int fd, Text bytes);

// Moves the file offset `count` bytes back; false when the descriptor
// cannot seek.
bool seek_back(int fd, i64 count);

// How one line is read from a descriptor without consuming what follows
// it: one value per way of reading. Which one a descriptor gets depends on
// what it can do; see read_strategy.
enum class ReadStrategy {
    SeekBack,     // read a block, then seek back to just after the line
    OneRead,      // one read, which ends at the line or takes one message
    PeekSocket,   // recv(2) with MSG_PEEK, then read exactly the line
    PeekPipe,     // tee(2) into a pipe of its own, then read exactly the line
    ByteAtATime,  // read one byte at a time, up to the line feed
};

// Asks the kernel what `fd` is and whether it can do what its type
// promises, in at most three system calls, and so how to read a line
// from it.
ReadStrategy read_strategy(int fd);

// Standard input's strategy, learnt on the first call and kept for the run.
ReadStrategy stdin_strategy();

}  // namespace console::sys
