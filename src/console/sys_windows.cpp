// The system calls on Windows: the process's handles through the Windows
// API, never the C runtime's text mode, so that every byte goes in and out
// as it does on Linux (text mode would write \r\n for \n and stop reading
// at Ctrl+Z). A descriptor is 0, 1 or 2 for the standard handles, or the
// value of a handle, which Windows keeps within 32 bits.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "console/sys.h"

namespace console::sys {

namespace {

DWORD transfer_size(i64 len) {
    return static_cast<DWORD>(clamp_transfer(len));
}

HANDLE handle_of(int fd) {
    switch (fd) {
        case 0: return ::GetStdHandle(STD_INPUT_HANDLE);
        case 1: return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case 2: return ::GetStdHandle(STD_ERROR_HANDLE);
        // A handle's value is what the descriptor carries.
        default:
            return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));  // NOLINT(performance-no-int-to-ptr)
    }
}

IoResult failure() {
    return {-1, static_cast<int>(::GetLastError())};
}

// A pipe whose writer is gone, and a file read to its end, are the end of
// input.
IoResult end_or_failure() {
    DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, 0};
    return {-1, static_cast<int>(error)};
}

bool moves(HANDLE handle, i64 by) {
    LARGE_INTEGER distance;
    distance.QuadPart = by;
    return ::SetFilePointerEx(handle, distance, nullptr, FILE_CURRENT) != 0;
}

void learn_console(HANDLE handle, Descriptor& facts) {
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode) == 0) return;
    facts.terminal = true;
    facts.crlf_lines = true;
}

// A pipe answers PeekNamedPipe, also once its writer is gone.
bool peekable(HANDLE handle) {
    DWORD waiting = 0;
    return ::PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) != 0 ||
           ::GetLastError() == ERROR_BROKEN_PIPE;
}

}  // namespace

IoResult read(int fd, MutBytes buf) {
    DWORD got = 0;
    if (::ReadFile(handle_of(fd), buf.data, transfer_size(buf.len), &got, nullptr) == 0)
        return end_or_failure();
    return {static_cast<i64>(got), 0};
}

// Windows has no socket that standard input could be and be peeked at as
// one: a socket handle is a pipe to GetFileType.
IoResult peek_socket(int /*fd*/, MutBytes /*buf*/) {
    return {-1, ERROR_NOT_SUPPORTED};
}

// PeekNamedPipe never waits: while the writer is there and nothing waits,
// the peek would block.
IoResult peek_pipe(int fd, MutBytes buf) {
    DWORD seen = 0;
    if (::PeekNamedPipe(handle_of(fd), buf.data, transfer_size(buf.len), &seen, nullptr, nullptr) == 0)
        return end_or_failure();
    if (seen == 0) return {-1, 0, true};
    return {static_cast<i64>(seen), 0};
}

// A pipe without a reader fails with ERROR_NO_DATA: Windows has no SIGPIPE.
IoResult write(int fd, Text bytes) {
    DWORD put = 0;
    if (::WriteFile(handle_of(fd), bytes.data, transfer_size(bytes.len), &put, nullptr) == 0)
        return failure();
    return {static_cast<i64>(put), 0};
}

bool seek_back(int fd, i64 count) {
    return moves(handle_of(fd), -count);
}

// A console hands over what was typed when a line is there; an anonymous
// pipe cannot be waited on without reading it.
Readiness wait_for_input(int fd) {
    HANDLE handle = handle_of(fd);
    if (::GetFileType(handle) != FILE_TYPE_CHAR) return Readiness::CannotWait;
    return ::WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0 ? Readiness::Input
                                                                    : Readiness::CannotWait;
}

// A console's mode can be changed by any program that shares it.
TerminalMode terminal_mode(int fd) {
    TerminalMode now;
    DWORD mode = 0;
    if (::GetConsoleMode(handle_of(fd), &mode) == 0) return now;
    now.known = true;
    now.line_mode = (mode & ENABLE_LINE_INPUT) != 0;
    return now;
}

// A console keeps typed lines apart itself, and cannot say how many bytes
// of lines wait.
i64 terminal_waiting(int /*fd*/) {
    return -1;
}

// Windows has no socket that standard input could be and be peeked at.
bool peeks_advance(int /*fd*/) {
    return false;
}

Descriptor describe(int fd) {
    Descriptor facts;
    HANDLE handle = handle_of(fd);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return facts;
    // GetFileType tells an unknown type from a failure only by the error.
    ::SetLastError(NO_ERROR);
    switch (::GetFileType(handle)) {
        case FILE_TYPE_DISK:
            facts.kind = FileKind::Regular;
            facts.seekable = moves(handle, 0);
            break;
        case FILE_TYPE_CHAR:
            facts.kind = FileKind::CharacterDevice;
            learn_console(handle, facts);
            break;
        case FILE_TYPE_PIPE:
            facts.kind = FileKind::Pipe;
            facts.pipe_peekable = peekable(handle);
            break;
        default: facts.kind = ::GetLastError() == NO_ERROR ? FileKind::Other : FileKind::Unknown; break;
    }
    return facts;
}

}  // namespace console::sys
