// Real descriptors for tests: pipes, packet pipes that keep the boundary
// of every write, temporary files and, on Linux, socket pairs and
// pseudo-terminals. On Windows a descriptor is a handle's value, as the
// system-call layer takes it there.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#endif

namespace testing_fd {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    ~Fd() { reset(); }

    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
#ifdef _WIN32
        if (fd_ >= 0) ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd_)));
#else
        if (fd_ >= 0) ::close(fd_);
#endif
        fd_ = -1;
    }

private:
    int fd_;
};

struct Pipe {
    Fd read_end;
    Fd write_end;
};

#ifdef _WIN32

inline int descriptor_of(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) abort();
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}
inline HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

// With `packets`, a pipe in message mode: every write arrives as one
// message and every read returns one, so a test sees exactly how output
// was cut. Both hold a megabyte, so that a test can write all before it
// reads.
inline Pipe make_pipe(bool packets = false) {
    constexpr DWORD room = 1 << 20;
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!packets) {
        if (::CreatePipe(&read_end, &write_end, nullptr, room) == 0) abort();
    } else {
        static int made = 0;
        char name[96];
        snprintf(name, sizeof name, "\\\\.\\pipe\\scorekeeper-test-%lu-%d", ::GetCurrentProcessId(), made++);
        read_end = ::CreateNamedPipeA(name, PIPE_ACCESS_INBOUND,
                                      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, room, room, 0,
                                      nullptr);
        write_end = ::CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    return Pipe{Fd(descriptor_of(read_end)), Fd(descriptor_of(write_end))};
}

inline void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        if (::WriteFile(handle_of(fd), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put,
                        nullptr) == 0 ||
            put == 0)
            abort();
        done += put;
    }
}

// What each read returns until the pipe's writer is gone and it is empty,
// or a file is read to its end: for a message pipe, one entry a write.
inline std::vector<std::string> reads(int fd) {
    std::vector<std::string> chunks;
    static char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(handle_of(fd), chunk, sizeof chunk, &got, nullptr) != 0 && got > 0)
        chunks.emplace_back(chunk, got);
    return chunks;
}

// A disk file holding `bytes`, open for reading at its start; it is gone
// when it is closed.
inline Fd temp_file(const std::string& bytes) {
    char directory[MAX_PATH];
    char name[MAX_PATH];
    if (::GetTempPathA(sizeof directory, directory) == 0 || ::GetTempFileNameA(directory, "sk", 0, name) == 0)
        abort();
    HANDLE file = ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    int fd = descriptor_of(file);
    write_all(fd, bytes);
    LARGE_INTEGER start = {};
    ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
    return Fd(fd);
}

// The null device, NUL: a character device that is no console.
inline Fd null_device() {
    return Fd(descriptor_of(::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr)));
}

#else

// With `packets`, every write(2) arrives as one packet and every read(2)
// returns one packet, so a test sees exactly how output was cut.
inline Pipe make_pipe(bool packets = false) {
    int fds[2];
    if (::pipe2(fds, packets ? O_DIRECT : 0) != 0) abort();
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Two connected sockets of `type` (SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM).
inline Pipe make_socket_pair(int type) {
    int fds[2];
    if (::socketpair(AF_UNIX, type, 0, fds) != 0) abort();
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// How a test terminal hands over what is typed: whatever came (Raw), a
// line at a time (Lines), or whatever came though its mode says lines,
// because a remote-login server edits them (EditedElsewhere: EXTPROC).
enum class TerminalMode { Raw, Lines, EditedElsewhere };

inline void set_terminal_mode(int terminal, TerminalMode how) {
    struct termios mode;
    ::tcgetattr(terminal, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | EXTPROC);
    if (how != TerminalMode::Raw) mode.c_lflag |= ICANON;
    if (how == TerminalMode::EditedElsewhere) mode.c_lflag |= EXTPROC;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::tcsetattr(terminal, TCSANOW, &mode);
}

// A pseudo-terminal, its echo off, in the mode given. The read end is the
// terminal itself, the write end the side a person types into.
inline Pipe make_terminal(TerminalMode how) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) abort();
    set_terminal_mode(slave, how);
    return Pipe{Fd(slave), Fd(master)};
}

// A stream socket pair whose reading end keeps an offset for peeks
// (SO_PEEK_OFF): each peek starts where the last one ended.
inline Pipe make_socket_pair_with_peek_offset() {
    Pipe p = make_socket_pair(SOCK_STREAM);
    int offset = 0;
    if (::setsockopt(p.read_end.get(), SOL_SOCKET, SO_PEEK_OFF, &offset, sizeof offset) != 0) abort();
    return p;
}

// The path of a unix socket bound there (and not listening), at a name of
// its own. The caller removes it.
inline std::string bound_socket_path() {
    char name[] = "/tmp/scorekeeper-test-XXXXXX";
    int made = ::mkstemp(name);
    if (made < 0) abort();
    ::close(made);
    ::unlink(name);
    std::string path = name;
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) abort();
    ::close(fd);
    return path;
}

// A reader on a thread of its own, so that a test can hand it input once
// it waits for input, and only then: blocked in a read or a poll. (Under
// qemu-user the thread's calls are the host's, so the host's numbers of
// those calls count too.)
class Reader {
public:
    explicit Reader(std::function<void()> read)
        : thread_([this, read] {
              tid_ = static_cast<long>(::syscall(SYS_gettid));
              read();
          }) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        if (thread_.joinable()) thread_.join();
    }

    void wait_until_it_waits_for_input() const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!waits_for_input()) {
            if (std::chrono::steady_clock::now() > deadline) abort();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void join() { thread_.join(); }

private:
    bool waits_for_input() const {
        long tid = tid_;
        if (tid == 0) return false;
        std::string task = "/proc/self/task/" + std::to_string(tid);
        std::ifstream stat(task + "/stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        if (close == std::string::npos || line.compare(close + 1, 3, " S ") != 0) return false;
        std::ifstream syscall_file(task + "/syscall");
        long number = -1;
        syscall_file >> number;
        const long waiting_calls[] = {SYS_read, SYS_ppoll, SYS_pselect6,
#ifdef SYS_poll
                                      SYS_poll,
#endif
                                      0,        7,         23,
                                      270,      271};  // x86-64: read, poll, select, pselect6, ppoll
        for (long call : waiting_calls)
            if (number == call) return true;
        return false;
    }

    std::atomic<long> tid_{0};
    std::thread thread_;
};

inline void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
}

// What each read(2) returns until a pipe is empty: for a packet pipe, one
// entry per write(2) that went into it. The write end must be closed, or
// the read end non-blocking.
inline std::vector<std::string> reads(int fd) {
    std::vector<std::string> chunks;
    char chunk[65536];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) chunks.emplace_back(chunk, static_cast<size_t>(n));
    return chunks;
}

// A regular file holding `bytes`, open for reading at offset 0; the name
// is gone already, so nothing is left behind.
inline Fd temp_file(const std::string& bytes) {
    char name[] = "/tmp/scorekeeper-test-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) abort();
    ::unlink(name);
    write_all(fd, bytes);
    ::lseek(fd, 0, SEEK_SET);
    return Fd(fd);
}

#endif

// Every byte left in the pipe.
inline std::string drain(int fd) {
    std::string all;
    for (const std::string& chunk : reads(fd)) all += chunk;
    return all;
}

// The sizes of the packets in a packet pipe.
inline std::vector<size_t> packet_sizes(int fd) {
    std::vector<size_t> sizes;
    for (const std::string& packet : reads(fd)) sizes.push_back(packet.size());
    return sizes;
}

}  // namespace testing_fd
