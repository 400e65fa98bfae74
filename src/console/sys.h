// The thin system-call layer: every read, write, seek, wait and question
// about a descriptor goes through here, so that tests can drive it with
// real descriptors and fuzzers can link a fake in its place. It makes the
// calls and states facts; how to read from a descriptor is the reader's
// choice.
//
// Standard input is shared: the shell, the terminal's other programs, a
// parent that passed a pipe or a socket can change it while the program
// runs. So the facts come in two kinds. What a descriptor is (its kind,
// whether it seeks, which side of a pseudo-terminal it is, its socket
// type) is learnt once. How it behaves now (a terminal's mode and line
// ends, a socket's peek offset) is asked again wherever a choice rests on
// it. The non-blocking flag needs no question before a read or a write:
// one that would block says so, and the reader or the writer waits. Only a
// write that stops short is judged by it, so it is asked then.
#pragma once

#include "console/text.h"

namespace console::sys {

// A system call's outcome: the byte count, or -1 with the system's error
// number in `error`. `would_block`: nothing waits and the descriptor did
// not wait for it (EAGAIN on a non-blocking descriptor; a Windows pipe
// peeked at while empty). That is neither the end of input nor a failure.
struct IoResult {
    i64 count;
    int error;
    bool would_block = false;
};

// The most bytes one call reads, peeks or writes: 2^30, within what Linux
// transfers in a call (about 2 GiB) and what ssize_t and Windows' DWORD
// hold. A longer request is cut to it.
inline constexpr i64 max_transfer = i64{1} << 30;
constexpr i64 clamp_transfer(i64 len) {
    return len < max_transfer ? len : max_transfer;
}

// Every call of this layer that a signal can interrupt before it has done
// anything (EINTR) is made again: a stop and continue (^Z, then fg)
// interrupts a read of a socket that has a receive timeout (SO_RCVTIMEO)
// though no handler is installed, and a tracer can interrupt any call.
// That is no outcome, so no caller sees it.

// One read(2) of at most 2^30 bytes into `buf`. Never repeated, but when
// interrupted. On Windows a console is read in its characters
// (ReadConsoleW), handed over as UTF-8; a read that brings half a
// surrogate pair reads the other half.
IoResult read(int fd, MutBytes buf);

// What the next read would take, left in place for it: one recv(2) with
// MSG_PEEK of at most 2^30 bytes on a socket.
IoResult peek_socket(int fd, MutBytes buf);

// The same on a pipe, which has no MSG_PEEK: tee(2) copies what waits into
// a pipe of the call's own, which is read and closed. A pipe whose writer
// writes packets (O_DIRECT, which the reading end cannot see) shows its
// first packet only, as the next read would take it. Without tee (other
// Unix systems than Linux) it fails with ENOSYS. On Windows it is
// PeekNamedPipe, which never waits: while nothing waits it would block.
IoResult peek_pipe(int fd, MutBytes buf);

// One write(2) of at most 2^30 bytes from `bytes`, made again only when a
// signal interrupted it before it wrote anything (EINTR). On Windows a
// console is written in its characters, from UTF-8: one WriteConsoleW.
IoResult write(int fd, Text bytes);

// Moves the file offset `count` bytes back; false when the descriptor
// cannot seek.
bool seek_back(int fd, i64 count);

// What a wait for input ended with: something to read (or an end for the
// next read to report); the other side gone for good, though what it left
// may still be read, and after it every read ends (a pipe whose writer
// closed, a terminal that hung up, which also says it has input); or no
// way to wait.
enum class Readiness : unsigned char { Input, HungUp, CannotWait };

// Waits, with no time limit, until `fd` has input (poll(2)). A terminal
// out of line mode with VMIN of 2 or more is only ready once that many
// bytes came, where a read of one byte would end at the first: wait in a
// read where a read answers.
Readiness wait_for_input(int fd);

// Forgets what this layer keeps of `fd` between calls (on Windows, a
// console's character that a read cut in two, and whether it is a
// console): for fuzzers and tests that give one process many standard
// inputs.
void forget(int fd);

// Waits, with no time limit, until `fd` has room for output (poll(2)).
// False when it never will: an error or a hang-up on it, or no way to
// wait (Windows, where no write says it would block).
bool wait_for_output(int fd);

// Whether a write to `fd` returns at once, with what fitted, where a
// blocking one would wait for room: O_NONBLOCK on its open file, which any
// other holder of it can set or clear.
bool writes_without_waiting(int fd);

// ---------------------------------------------------------------------------
// What a descriptor is: learnt once, as nobody can change it

// What fstat says a descriptor is. Unknown: fstat failed (a closed
// descriptor).
enum class FileKind : unsigned char { Unknown, Regular, CharacterDevice, Pipe, Socket, Other };

// Stream: bytes in order, no boundaries. Messages: datagrams or sequenced
// packets, each handed over whole by one read. Unknown: the socket cannot
// say (opened by its path with O_PATH).
enum class SocketType : unsigned char { Unknown, Stream, Messages };

// Each fact is asked only of the kind it belongs to; the others keep their
// defaults.
struct Descriptor {
    FileKind kind = FileKind::Unknown;
    // A regular file whose offset moves (lseek). FUSE files, tracefs's
    // trace_pipe and some /proc and /sys files are regular but do not seek.
    bool seekable = false;
    // A character device that answers as a terminal (tcgetattr).
    bool terminal = false;
    // The master side of a pseudo-terminal: it answers like its terminal
    // but has no lines at all.
    bool terminal_master = false;
    // A console that ends every typed line with \r\n: a Windows console.
    bool crlf_lines = false;
    SocketType socket = SocketType::Unknown;
    // A pipe that can be peeked at: the system has tee(2), or Windows'
    // PeekNamedPipe answers for it.
    bool pipe_peekable = false;
};

// Asks the system, once, what `fd` is: fstat, then a question or two of
// its kind.
Descriptor describe(int fd);

// ---------------------------------------------------------------------------
// How a descriptor behaves now: asked again where a choice rests on it

// The bytes that end a line: the line feed, and where a terminal has them,
// its own end-of-line bytes.
struct LineEnds {
    char bytes[3] = {'\n', '\n', '\n'};

    [[nodiscard]] constexpr bool has(char c) const { return c == bytes[0] || c == bytes[1] || c == bytes[2]; }
};

// How a terminal hands over what is typed. `known` is false when the
// terminal no longer answers (it hung up).
struct TerminalMode {
    bool known = false;
    // It hands over a line at a time (ICANON; on Windows line input).
    bool line_mode = false;
    // Its lines are edited elsewhere (EXTPROC, as remote-login servers set
    // it): it then hands over whatever came, lines or not.
    bool edited_elsewhere = false;
    // The bytes that end a line in line mode: the line feed, and the
    // terminal's own end-of-line bytes (VEOL, VEOL2) where they are set.
    LineEnds line_ends{};
};
TerminalMode terminal_mode(int fd);

// The bytes of whole lines that wait on a terminal (FIONREAD): what was
// typed ahead. -1 when the terminal cannot say.
i64 terminal_waiting(int fd);

// Whether each peek of a stream socket starts where the last one ended
// (SO_PEEK_OFF set), not at the next unread byte.
bool peeks_advance(int fd);

}  // namespace console::sys
