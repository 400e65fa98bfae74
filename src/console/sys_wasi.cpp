// The system calls on WASI: the runtime's own calls (wasi/api.h), which the
// C library's read and write wrap, made directly so that each one's error
// is the runtime's. WASI has no termios, no ioctl and no tee: what it says
// of a descriptor is its file type and its rights (fd_fdstat_get), and it
// can seek, peek at a socket (sock_recv) and wait (poll_oneoff).
#include <wasi/api.h>

#include "console/sys.h"

namespace console::sys {

namespace {

__wasi_size_t transfer_size(i64 len) {
    return static_cast<__wasi_size_t>(clamp_transfer(len));
}

// A call that a signal interrupted is made again; WASI has no signals,
// but a runtime may still say EINTR.
template <class Call>
__wasi_errno_t unless_interrupted(Call call) {
    __wasi_errno_t error = call();
    while (error == __WASI_ERRNO_INTR) error = call();
    return error;
}

IoResult outcome(__wasi_errno_t error, __wasi_size_t count) {
    if (error != __WASI_ERRNO_SUCCESS) return {-1, error, error == __WASI_ERRNO_AGAIN};
    return {static_cast<i64>(count), 0};
}

bool moves(int fd, i64 by) {
    __wasi_filesize_t offset = 0;
    return __wasi_fd_seek(fd, by, __WASI_WHENCE_CUR, &offset) == __WASI_ERRNO_SUCCESS;
}

// A terminal is a character device that can neither seek nor tell, as the
// C library's isatty has it: node gives a terminal only the rights to
// read, write and wait, and every other device all of them.
bool terminal(const __wasi_fdstat_t& stat) {
    return (stat.fs_rights_base & (__WASI_RIGHTS_FD_SEEK | __WASI_RIGHTS_FD_TELL)) == 0;
}

// One subscription, to `type` (input or room for output) on `fd`, and no
// clock: poll_oneoff waits as long as it takes. node cannot wait on a file
// or a device that is no terminal (EPERM), which never makes a read or a
// write wait either.
bool wait_for(int fd, __wasi_eventtype_t type, __wasi_event_t& event) {
    __wasi_subscription_t wanted{};
    wanted.u.tag = type;
    // fd_read and fd_write are the same record.
    wanted.u.u.fd_read.file_descriptor = fd;
    __wasi_size_t events = 0;
    return unless_interrupted([&] { return __wasi_poll_oneoff(&wanted, &event, 1, &events); }) ==
               __WASI_ERRNO_SUCCESS &&
           events == 1 && event.error == __WASI_ERRNO_SUCCESS;
}

bool hung_up(const __wasi_event_t& event) {
    return (event.fd_readwrite.flags & __WASI_EVENTRWFLAGS_FD_READWRITE_HANGUP) != 0;
}

}  // namespace

IoResult read(int fd, MutBytes buf) {
    __wasi_iovec_t into{reinterpret_cast<uint8_t*>(buf.data), transfer_size(buf.len)};
    __wasi_size_t got = 0;
    return outcome(unless_interrupted([&] { return __wasi_fd_read(fd, &into, 1, &got); }), got);
}

// node's WASI peeks at no socket: it says ENOTSUP.
IoResult peek_socket(int fd, MutBytes buf) {
    __wasi_iovec_t into{reinterpret_cast<uint8_t*>(buf.data), transfer_size(buf.len)};
    __wasi_size_t seen = 0;
    __wasi_roflags_t flags = 0;
    return outcome(unless_interrupted([&] {
                       return __wasi_sock_recv(fd, &into, 1, __WASI_RIFLAGS_RECV_PEEK, &seen, &flags);
                   }),
                   seen);
}

// WASI has pipes only as stream sockets, and no tee.
IoResult peek_pipe(int /*fd*/, MutBytes /*buf*/) {
    return {-1, __WASI_ERRNO_NOSYS};
}

// A pipe without a reader fails with EPIPE: WASI has no signals.
IoResult write(int fd, Text bytes) {
    __wasi_ciovec_t from{reinterpret_cast<const uint8_t*>(bytes.data), transfer_size(bytes.len)};
    __wasi_size_t put = 0;
    return outcome(__wasi_fd_write(fd, &from, 1, &put), put);
}

bool seek_back(int fd, i64 count) {
    return moves(fd, -count);
}

Readiness wait_for_input(int fd) {
    __wasi_event_t event{};
    if (!wait_for(fd, __WASI_EVENTTYPE_FD_READ, event)) return Readiness::CannotWait;
    if (hung_up(event)) return Readiness::HungUp;
    return Readiness::Input;
}

// Nothing of a descriptor is kept here between calls.
void forget(int /*fd*/) {}

bool wait_for_output(int fd) {
    __wasi_event_t event{};
    return wait_for(fd, __WASI_EVENTTYPE_FD_WRITE, event) && !hung_up(event);
}

bool writes_without_waiting(int fd) {
    __wasi_fdstat_t stat{};
    return __wasi_fd_fdstat_get(fd, &stat) == __WASI_ERRNO_SUCCESS &&
           (stat.fs_flags & __WASI_FDFLAGS_NONBLOCK) != 0;
}

// node says SOCKET_STREAM for a pipe as for a stream socket.
Descriptor describe(int fd) {
    Descriptor facts;
    __wasi_fdstat_t stat{};
    if (__wasi_fd_fdstat_get(fd, &stat) != __WASI_ERRNO_SUCCESS) return facts;
    switch (stat.fs_filetype) {
        case __WASI_FILETYPE_REGULAR_FILE:
            facts.kind = FileKind::Regular;
            facts.seekable = moves(fd, 0);
            break;
        case __WASI_FILETYPE_CHARACTER_DEVICE:
            facts.kind = FileKind::CharacterDevice;
            facts.terminal = terminal(stat);
            break;
        case __WASI_FILETYPE_SOCKET_STREAM:
            facts.kind = FileKind::Socket;
            facts.socket = SocketType::Stream;
            break;
        case __WASI_FILETYPE_SOCKET_DGRAM:
            facts.kind = FileKind::Socket;
            facts.socket = SocketType::Messages;
            break;
        default: facts.kind = FileKind::Other; break;
    }
    return facts;
}

// WASI cannot ask a terminal its mode. A terminal is the host's, in the
// mode its host left it, which for a program started from a shell is line
// mode: each read waits for a line and the end-of-file key ends input.
TerminalMode terminal_mode(int /*fd*/) {
    TerminalMode now;
    now.known = true;
    now.line_mode = true;
    return now;
}

// Nor can it count what waits: so a terminal is read a byte at a time,
// which takes nothing past the line end, whatever was typed ahead.
i64 terminal_waiting(int /*fd*/) {
    return -1;
}

// WASI has no peek offsets: every peek starts at the next unread byte.
bool peeks_advance(int /*fd*/) {
    return false;
}

}  // namespace console::sys
