// The thin system-call layer: every read, write and seek of the program
// goes through here, so that tests can drive it with real descriptors and
// fuzzers can link a fake in its place.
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

// One write(2) of at most 2^30 bytes from `bytes`. Never repeated.
IoResult write(int fd, Text bytes);

// Moves the file offset `count` bytes back; false when the descriptor
// cannot seek.
bool seek_back(int fd, i64 count);

// What a descriptor reads from, which decides how a line can be taken
// from it without consuming what follows.
enum class InputKind {
    File,    // a regular file: read a block, then seek back past the line
    Device,  // a terminal or other character device: one read, which a
             // terminal in canonical mode ends after one line
    Stream,  // pipes, sockets, anything else: one byte at a time
};

InputKind input_kind(int fd);

}  // namespace console::sys
