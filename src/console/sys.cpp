// The system calls are POSIX, with its XSI option for ptsname, which every
// Unix offers. Linux's own calls (tee and pipe2, to peek at a pipe) come in
// where configure found them: SCOREKEEPER_PEEK_PIPES.
#if !defined(_GNU_SOURCE) && !defined(_XOPEN_SOURCE)
#define _XOPEN_SOURCE 700
#endif

#include "console/sys.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace console::sys {

namespace {

// Linux transfers at most about 2 GiB per call; asking for no more than
// 1 GiB keeps every request well inside that and inside ssize_t.
constexpr i64 max_transfer = i64{1} << 30;

size_t clamp_transfer(i64 len) {
    return static_cast<size_t>(len < max_transfer ? len : max_transfer);
}

IoResult outcome(ssize_t n) {
    if (n < 0) return {-1, errno};
    return {static_cast<i64>(n), 0};
}

// Each strategy rests on something the descriptor's type promises, and
// each promise is checked here, once, before anything is read: where it
// does not hold, a byte at a time needs none.

// A regular file gives bytes back by seeking. Some refuse to seek all the
// same (FUSE files, tracefs's trace_pipe, some /proc and /sys files).
ReadStrategy regular_file_strategy(int fd) {
    return ::lseek(fd, 0, SEEK_CUR) >= 0 ? ReadStrategy::SeekBack : ReadStrategy::ByteAtATime;
}

// A terminal in line mode ends each read at the end of a line, so one
// read takes one line. Out of line mode it hands over whatever was typed,
// and has nothing to peek with. The master side of a pseudo-terminal
// answers like its terminal but has no lines at all: one read takes all
// that the other side wrote. Other character devices have no lines to
// keep apart, so one read takes what they give.
ReadStrategy character_device_strategy(int fd) {
    struct termios mode;
    if (::tcgetattr(fd, &mode) != 0) return ReadStrategy::OneRead;
    if ((mode.c_lflag & ICANON) == 0) return ReadStrategy::ByteAtATime;
    // Only a master has a name for its other side. (ptsname's static
    // buffer is no matter to a program of one thread.)
    bool master = ::ptsname(fd) != nullptr;  // NOLINT(concurrency-mt-unsafe)
    return master ? ReadStrategy::ByteAtATime : ReadStrategy::OneRead;
}

// A stream socket can be peeked at. A datagram or sequenced-packet socket
// hands over one message per read, whole or not at all, so one read takes
// one answer. A socket that cannot say what it is gets the way that needs
// nothing of it.
ReadStrategy socket_strategy(int fd) {
    int type = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return ReadStrategy::ByteAtATime;
    return type == SOCK_STREAM ? ReadStrategy::PeekSocket : ReadStrategy::OneRead;
}

// A pipe can be peeked at where tee(2) is there to do it.
constexpr ReadStrategy pipe_strategy =
    SCOREKEEPER_PEEK_PIPES ? ReadStrategy::PeekPipe : ReadStrategy::ByteAtATime;

}  // namespace

IoResult read(int fd, MutBytes buf) {
    return outcome(::read(fd, buf.data, clamp_transfer(buf.len)));
}

IoResult peek_socket(int fd, MutBytes buf) {
    return outcome(::recv(fd, buf.data, clamp_transfer(buf.len), MSG_PEEK));
}

IoResult peek_pipe(int fd, MutBytes buf) {
#if SCOREKEEPER_PEEK_PIPES
    int copy[2];
    if (::pipe2(copy, O_CLOEXEC) != 0) return {-1, errno};
    IoResult seen = outcome(::tee(fd, copy[1], clamp_transfer(buf.len), 0));
    if (seen.count > 0) seen = outcome(::read(copy[0], buf.data, static_cast<size_t>(seen.count)));
    ::close(copy[0]);
    ::close(copy[1]);
    return seen;
#else
    (void)fd;
    (void)buf;
    return {-1, ENOSYS};
#endif
}

IoResult write(int fd, Text bytes) {
    return outcome(::write(fd, bytes.data, clamp_transfer(bytes.len)));
}

bool seek_back(int fd, i64 count) {
    return ::lseek(fd, static_cast<off_t>(-count), SEEK_CUR) >= 0;
}

// What a descriptor is decides how a line can be taken from it: a regular
// file by seeking back, a pipe or a socket by peeking, a terminal in line
// mode or a message socket by one read; anything else (a directory, a
// closed descriptor) a byte at a time, which needs nothing of it.
ReadStrategy read_strategy(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return ReadStrategy::ByteAtATime;
    if (S_ISREG(st.st_mode)) return regular_file_strategy(fd);
    if (S_ISCHR(st.st_mode)) return character_device_strategy(fd);
    if (S_ISSOCK(st.st_mode)) return socket_strategy(fd);
    if (S_ISFIFO(st.st_mode)) return pipe_strategy;
    return ReadStrategy::ByteAtATime;
}

ReadStrategy stdin_strategy() {
    static const ReadStrategy strategy = read_strategy(0);
    return strategy;
}

}  // namespace console::sys
