// The system calls are POSIX, with its XSI option for ptsname, and the
// BSD names that every Unix offers beside it (EXTPROC, FIONREAD; glibc
// shows them with _DEFAULT_SOURCE). Linux's own calls come in where
// configure found them: tee and pipe2, to peek at a pipe
// (SCOREKEEPER_PEEK_PIPES), and the terminal's ioctls TCGETS and TIOCGPTN
// with the kernel's struct termios (SCOREKEEPER_TERMINAL_IOCTLS).
#if !defined(_GNU_SOURCE)
#if !defined(_XOPEN_SOURCE)
#define _XOPEN_SOURCE 700
#endif
#define _DEFAULT_SOURCE 1
#endif

#include "console/sys.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#if SCOREKEEPER_TERMINAL_IOCTLS
// The kernel's struct termios under a name of its own: the C library's,
// which a test linked with this file may use, is another type.
#define termios kernel_termios
#include <asm/termbits.h>
#else
#include <termios.h>
#endif

namespace console::sys {

namespace {

size_t transfer_size(i64 len) {
    return static_cast<size_t>(clamp_transfer(len));
}

// A call that a signal interrupted before it did anything is made again
// (EINTR): that is no outcome. For every call that can be interrupted,
// writes too.
template <class Call>
auto unless_interrupted(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

IoResult outcome(ssize_t n) {
    if (n >= 0) return {static_cast<i64>(n), 0};
    int error = errno;
    return {-1, error, error == EAGAIN || error == EWOULDBLOCK};
}

// fstat(2), asked of the descriptor itself. Where the system has
// AT_EMPTY_PATH it goes through fstatat with an empty path of the
// program's own: glibc's fstat passes one that lies in a page of the
// library's read-only data which nothing else of the program reads, and
// mapping it costs every run 64 kB of resident memory.
int file_status(int fd, struct stat& st) {
#ifdef AT_EMPTY_PATH
    return ::fstatat(fd, "", &st, AT_EMPTY_PATH);
#else
    return ::fstat(fd, &st);
#endif
}

FileKind file_kind(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISCHR(mode)) return FileKind::CharacterDevice;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

// A system that cannot say where a terminal's lines are edited is taken
// to edit them elsewhere: that promises nothing.
bool edited_elsewhere(const struct termios& mode) {
#ifdef EXTPROC
    return (mode.c_lflag & EXTPROC) != 0;
#else
    (void)mode;
    return true;
#endif
}

// A control character that is set: _POSIX_VDISABLE switches one off.
bool is_set(cc_t character) {
#ifdef _POSIX_VDISABLE
    return character != static_cast<cc_t>(_POSIX_VDISABLE);
#else
    return character != 0;
#endif
}

// The terminal's mode: the one ioctl that tcgetattr makes, asked of the
// kernel directly where that is known to be so. That spares the program
// two of the C library's functions, and binding each costs every run more
// than the call.
int terminal_attributes(int fd, struct termios& mode) {
#if SCOREKEEPER_TERMINAL_IOCTLS
    return unless_interrupted(
        [&] { return ::ioctl(fd, TCGETS, &mode); });  // NOLINT(cppcoreguidelines-pro-type-vararg)
#else
    return unless_interrupted([&] { return ::tcgetattr(fd, &mode); });
#endif
}

// Only a master has a number, and a name, for its other side. (ptsname's
// static buffer is no matter to a program of one thread.)
bool is_terminal_master(int fd) {
#if SCOREKEEPER_TERMINAL_IOCTLS
    unsigned int number = 0;
    return ::ioctl(fd, TIOCGPTN, &number) == 0;  // NOLINT(cppcoreguidelines-pro-type-vararg)
#else
    return ::ptsname(fd) != nullptr;  // NOLINT(concurrency-mt-unsafe)
#endif
}

void learn_terminal(int fd, Descriptor& facts) {
    struct termios mode;
    if (terminal_attributes(fd, mode) != 0) return;
    facts.terminal = true;
    facts.terminal_master = is_terminal_master(fd);
}

void learn_socket(int fd, Descriptor& facts) {
    int type = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return;
    facts.socket = type == SOCK_STREAM ? SocketType::Stream : SocketType::Messages;
}

// Waits for `events` on `fd` alone, with no time limit, through any
// signal; gives what poll reported, 0 where it failed.
short wait_for(int fd, short events) {
    struct pollfd wanted = {fd, events, 0};
    if (unless_interrupted([&] { return ::poll(&wanted, 1, -1); }) != 1) return 0;
    return wanted.revents;
}

// A write that failed. One that a signal interrupted wrote nothing, so
// making it again repeats nothing. Out of line, so that the write of every
// output call costs no more than the call.
[[gnu::cold, gnu::noinline]] IoResult after_failed_write(int fd, Text bytes) {
    while (errno == EINTR) {
        ssize_t n = ::write(fd, bytes.data, transfer_size(bytes.len));
        if (n >= 0) return {static_cast<i64>(n), 0};
    }
    return outcome(-1);
}

}  // namespace

IoResult read(int fd, MutBytes buf) {
    return outcome(unless_interrupted([&] { return ::read(fd, buf.data, transfer_size(buf.len)); }));
}

IoResult peek_socket(int fd, MutBytes buf) {
    return outcome(
        unless_interrupted([&] { return ::recv(fd, buf.data, transfer_size(buf.len), MSG_PEEK); }));
}

IoResult peek_pipe(int fd, MutBytes buf) {
#if SCOREKEEPER_PEEK_PIPES
    int copy[2];
    if (::pipe2(copy, O_CLOEXEC) != 0) return {-1, errno};
    IoResult seen =
        outcome(unless_interrupted([&] { return ::tee(fd, copy[1], transfer_size(buf.len), 0); }));
    if (seen.count > 0)
        seen = outcome(
            unless_interrupted([&] { return ::read(copy[0], buf.data, static_cast<size_t>(seen.count)); }));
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
    ssize_t n = ::write(fd, bytes.data, transfer_size(bytes.len));
    if (n >= 0) return {static_cast<i64>(n), 0};
    return after_failed_write(fd, bytes);
}

bool seek_back(int fd, i64 count) {
    return ::lseek(fd, static_cast<off_t>(-count), SEEK_CUR) >= 0;
}

// A terminal that hung up says it has input too (POLLIN|POLLHUP), and its
// reads then give nothing: the hang-up decides. A pipe whose writer is gone
// says the same while bytes are left, which the reads still take.
Readiness wait_for_input(int fd) {
    short revents = wait_for(fd, POLLIN);
    if (revents == 0 || (revents & POLLNVAL) != 0) return Readiness::CannotWait;
    if ((revents & POLLHUP) != 0) return Readiness::HungUp;
    if ((revents & POLLIN) != 0) return Readiness::Input;
    return Readiness::CannotWait;
}

// Nothing of a descriptor is kept here between calls.
void forget(int /*fd*/) {}

// An error or a hang-up stays, so no write would ever go: a pipe whose
// reader is gone, a terminal whose other side closed.
bool wait_for_output(int fd) {
    return wait_for(fd, POLLOUT) == POLLOUT;
}

bool writes_without_waiting(int fd) {
    int flags = ::fcntl(fd, F_GETFL);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

Descriptor describe(int fd) {
    Descriptor facts;
    struct stat st;
    if (file_status(fd, st) != 0) return facts;
    facts.kind = file_kind(st.st_mode);
    switch (facts.kind) {
        case FileKind::Regular: facts.seekable = ::lseek(fd, 0, SEEK_CUR) >= 0; break;
        case FileKind::CharacterDevice: learn_terminal(fd, facts); break;
        case FileKind::Socket: learn_socket(fd, facts); break;
        case FileKind::Pipe: facts.pipe_peekable = SCOREKEEPER_PEEK_PIPES != 0; break;
        case FileKind::Unknown:
        case FileKind::Other: break;
    }
    return facts;
}

TerminalMode terminal_mode(int fd) {
    TerminalMode now;
    struct termios mode;
    if (terminal_attributes(fd, mode) != 0) return now;
    now.known = true;
    now.line_mode = (mode.c_lflag & ICANON) != 0;
    now.edited_elsewhere = edited_elsewhere(mode);
    if (is_set(mode.c_cc[VEOL])) now.line_ends.bytes[1] = static_cast<char>(mode.c_cc[VEOL]);
#ifdef VEOL2
    if (is_set(mode.c_cc[VEOL2])) now.line_ends.bytes[2] = static_cast<char>(mode.c_cc[VEOL2]);
#endif
    return now;
}

i64 terminal_waiting(int fd) {
#ifdef FIONREAD
    int waiting = 0;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    if (unless_interrupted([&] { return ::ioctl(fd, FIONREAD, &waiting); }) != 0) return -1;
    return waiting;
#else
    (void)fd;
    return -1;
#endif
}

// With SO_PEEK_OFF at 0 or more, the kernel keeps an offset for peeks.
// Where it cannot be asked (no such option, or a socket family without
// peek offsets) peeks start at the next unread byte.
bool peeks_advance(int fd) {
#ifdef SO_PEEK_OFF
    int offset = -1;
    socklen_t size = sizeof offset;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEEK_OFF, &offset, &size) == 0 && offset >= 0;
#else
    (void)fd;
    return false;
#endif
}

}  // namespace console::sys
