#include "console/sys.h"

#include <errno.h>
#include <fcntl.h>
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

// A terminal in line mode hands over one line per read; out of line mode
// it hands over bytes as they come. Other character devices have no lines.
InputKind character_device_kind(int fd) {
    struct termios mode;
    if (::tcgetattr(fd, &mode) != 0) return InputKind::Device;
    return (mode.c_lflag & ICANON) != 0 ? InputKind::Device : InputKind::Stream;
}

InputKind socket_kind(int fd) {
    int type = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return InputKind::Stream;
    return type == SOCK_STREAM ? InputKind::Socket : InputKind::Message;
}

}  // namespace

IoResult read(int fd, MutBytes buf) {
    return outcome(::read(fd, buf.data, clamp_transfer(buf.len)));
}

IoResult peek_socket(int fd, MutBytes buf) {
    return outcome(::recv(fd, buf.data, clamp_transfer(buf.len), MSG_PEEK));
}

IoResult peek_pipe(int fd, MutBytes buf) {
    int copy[2];
    if (::pipe2(copy, O_CLOEXEC) != 0) return {-1, errno};
    IoResult seen = outcome(::tee(fd, copy[1], clamp_transfer(buf.len), 0));
    if (seen.count > 0) seen = outcome(::read(copy[0], buf.data, static_cast<size_t>(seen.count)));
    ::close(copy[0]);
    ::close(copy[1]);
    return seen;
}

IoResult write(int fd, Text bytes) {
    return outcome(::write(fd, bytes.data, clamp_transfer(bytes.len)));
}

bool seek_back(int fd, i64 count) {
    return ::lseek(fd, static_cast<off_t>(-count), SEEK_CUR) >= 0;
}

InputKind input_kind(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return InputKind::Stream;
    if (S_ISREG(st.st_mode)) return InputKind::File;
    if (S_ISCHR(st.st_mode)) return character_device_kind(fd);
    if (S_ISSOCK(st.st_mode)) return socket_kind(fd);
    if (S_ISFIFO(st.st_mode)) return InputKind::Pipe;
    return InputKind::Stream;
}

InputKind stdin_kind() {
    static const InputKind kind = input_kind(0);
    return kind;
}

}  // namespace console::sys
