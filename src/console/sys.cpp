#include "console/sys.h"

#include <errno.h>
#include <sys/stat.h>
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

}  // namespace

IoResult read(int fd, MutBytes buf) {
    return outcome(::read(fd, buf.data, clamp_transfer(buf.len)));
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
    if (S_ISCHR(st.st_mode)) return InputKind::Device;
    return InputKind::Stream;
}

}  // namespace console::sys
