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
// first packet only, as the next read would take it.
IoResult peek_pipe(int fd, MutBytes buf);

// One write(2) of at most 2^30 bytes from `bytes`. Never repeated.
IoResult write(int fd, Text bytes);

// Moves the file offset `count` bytes back; false when the descriptor
// cannot seek.
bool seek_back(int fd, i64 count);

// What a descriptor reads from, which decides how one line can be taken
// from it without consuming what follows.
enum class InputKind {
    File,     // a regular file: read a block, then seek back past the line
    Device,   // a terminal in line mode, or another character device: one
              // read, which a terminal in line mode ends after one line
    Message,  // a datagram or sequenced-packet socket: one read takes one
              // message, which the kernel hands over whole or not at all
    Socket,   // a stream socket: peek, then read exactly the line
    Pipe,     // a pipe or FIFO: peek, then read exactly the line
    Stream,   // terminals out of line mode, anything else: one byte at a time
};

// Asks the kernel what `fd` is, in at most two system calls.
InputKind input_kind(int fd);

// Standard input's kind, asked on the first call and kept for the run.
InputKind stdin_kind();

}  // namespace console::sys
