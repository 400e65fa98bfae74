// The thin system-call layer: every read, write, seek and question about a
// descriptor goes through here, so that tests can drive it with real
// descriptors and fuzzers can link a fake in its place. It makes the calls
// and states facts; how to read from a descriptor is the reader's choice.
#pragma once

#include "console/text.h"

namespace console::sys {

// A system call's outcome: the byte count, or -1 with errno in `error`.
struct IoResult {
    i64 count;
    int error;
};

// The most bytes one call reads, peeks or writes: 2^30, within what Linux
// transfers in a call (about 2 GiB) and what ssize_t and Windows' DWORD
// hold. A longer request is cut to it.
inline constexpr i64 max_transfer = i64{1} << 30;
constexpr i64 clamp_transfer(i64 len) {
    return len < max_transfer ? len : max_transfer;
}

// One read(2) of at most 2^30 bytes into `buf`. Never repeated.
IoResult read(int fd, MutBytes buf);

// What the next read would take, left in place for it: one recv(2) with
// MSG_PEEK of at most 2^30 bytes on a socket.
IoResult peek_socket(int fd, MutBytes buf);

// The same on a pipe, which has no MSG_PEEK: tee(2) copies what waits into
// a pipe of the call's own, which is read and closed. A pipe whose writer
// writes packets (O_DIRECT, which the reading end cannot see) shows its
// first packet only, as the next read would take it. Without tee (other
// Unix systems than Linux) it fails with ENOSYS. On Windows it is
// PeekNamedPipe, which does not wait.
IoResult peek_pipe(int fd, MutBytes buf);

// One write(2) of at most 2^30 bytes from `bytes`. Never repeated.
IoResult write(int fd, Text bytes);

// Moves the file offset `count` bytes back; false when the descriptor
// cannot seek.
bool seek_back(int fd, i64 count);

// The bytes of whole lines that wait on a terminal (FIONREAD): what was
// typed ahead. -1 when the terminal cannot say.
i64 terminal_waiting(int fd);

// What fstat says a descriptor is. Unknown: fstat failed (a closed
// descriptor).
enum class FileKind : unsigned char { Unknown, Regular, CharacterDevice, Pipe, Socket, Other };

// Stream: bytes in order, no boundaries. Messages: datagrams or sequenced
// packets, each handed over whole by one read. Unknown: the socket cannot
// say (opened by its path with O_PATH).
enum class SocketType : unsigned char { Unknown, Stream, Messages };

// What a descriptor is and what it does, as far as reading lines from it
// goes. Each fact is asked only of the kind it belongs to, and a question
// whose answer an earlier one has settled is not asked: the others keep
// their defaults.
struct InputFacts {
    FileKind kind = FileKind::Unknown;
    // A regular file whose offset moves (lseek). FUSE files, tracefs's
    // trace_pipe and some /proc and /sys files are regular but do not seek.
    bool seekable = false;
    // A character device that answers as a terminal (tcgetattr).
    bool terminal = false;
    // The terminal hands over a line at a time (ICANON).
    bool line_mode = false;
    // Its lines are edited elsewhere (EXTPROC, as remote-login servers set
    // it): the terminal then hands over whatever came, lines or not.
    bool edited_elsewhere = false;
    // The master side of a pseudo-terminal: it answers like its terminal
    // but has no lines at all. Asked only of a terminal whose mode still
    // promises lines.
    bool terminal_master = false;
    SocketType socket = SocketType::Unknown;
    // Each peek starts where the last one ended (SO_PEEK_OFF set), not at
    // the next unread byte. Asked only of stream sockets.
    bool peeks_advance = false;
    // A pipe that can be peeked at: the system has tee(2), or Windows'
    // PeekNamedPipe answers for it.
    bool pipe_peekable = false;
    // A peek waits for input to come, as a read does (tee, recv). Windows'
    // PeekNamedPipe never waits: until something comes it shows nothing,
    // which is no end of input.
    bool peeks_wait = false;
    // A console that ends every typed line with \r\n and hands over one
    // line per read, whatever was typed ahead: a Windows console in
    // line-input mode.
    bool crlf_lines = false;
};

// Asks the kernel, once, what `fd` is and what it does: fstat, then one or
// two questions of its kind.
InputFacts input_facts(int fd);

// Standard input's facts, learnt on the first call and kept for the run:
// none of them changes while the program runs.
InputFacts stdin_facts();

}  // namespace console::sys
