// The system calls on Windows: the process's handles through the Windows
// API, never the C runtime's text mode, so that every byte goes in and out
// as it does on Linux (text mode would write \r\n for \n and stop reading
// at Ctrl+Z). A descriptor is 0, 1 or 2 for the standard handles, or the
// value of a handle, which Windows keeps within 32 bits.
#define WIN32_LEAN_AND_MEAN
#include <string.h>
#include <windows.h>

#include "console/held.h"
#include "console/sys.h"
#include "console/utf16.h"

namespace console::sys {

namespace {

static_assert(sizeof(WCHAR) == sizeof(char16_t), "a console's characters are UTF-16 units");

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

// A console is read and written in characters, so that every name
// survives whatever the console's code page; the program sees UTF-8.
// What a read or a write cuts in the middle of a character waits here for
// the next one. (Files and pipes pass their bytes as they are.) Whether a
// handle is a console cannot change while the program runs, so the
// standard handles, which every read and write of a game goes through,
// are asked once; any other handle is asked each time.
struct ConsoleState {
    signed char standard[3] = {-1, -1, -1};
    utf16::Decoder decoder;
    // The UTF-8 of a read that did not fit a buffer of a few bytes.
    Held<utf16::Decoder::max_bytes(1)> spill;
};
ConsoleState console_state;
utf16::Encoder console_output;

bool is_console(int fd, HANDLE handle) {
    auto ask = [handle] {
        DWORD mode = 0;
        return ::GetConsoleMode(handle, &mode) != 0;
    };
    if (fd < 0 || fd > 2) return ask();
    signed char& known = console_state.standard[fd];
    if (known < 0) known = ask() ? 1 : 0;
    return known == 1;
}

// The most units one console read or write moves: one write's bytes are
// never more than one buffered flush gives, and a byte gives at most one
// unit (the character that the last write cut, two).
constexpr i64 console_units = 1024;

// As many characters as surely fit `room` bytes in UTF-8, three bytes
// each with room for a character that the last read cut; at least one,
// at most a read's worth.
DWORD units_for(i64 room) {
    i64 wanted = (room / 3) - 1;
    wanted = wanted < 1 ? 1 : wanted;
    return static_cast<DWORD>(wanted < console_units ? wanted : console_units);
}

// A read that brought only the first half of a surrogate pair has the
// second waiting, so it is read at once: half a character is no end of
// input. What does not fit a small buffer is held for the next reads.
IoResult read_characters(HANDLE handle, MutBytes buf) {
    ConsoleState& in = console_state;
    if (in.spill.left() > 0) return {in.spill.take(buf, in.spill.left()), 0};
    char16_t units[console_units];
    for (;;) {
        DWORD got = 0;
        if (::ReadConsoleW(handle, units, units_for(buf.len), &got, nullptr) == 0) return failure();
        if (got == 0) return {0, 0};
        if (utf16::Decoder::max_bytes(got) <= buf.len) {
            i64 n = in.decoder.decode(units, got, buf.data);
            if (n > 0) return {n, 0};
        } else {
            in.spill.filled(in.decoder.decode(units, got, in.spill.bytes));
            if (in.spill.left() > 0) return {in.spill.take(buf, in.spill.left()), 0};
        }
    }
}

// One WriteConsoleW for each write, of the characters that fit; the bytes
// of a character that the write ends inside are taken and wait for the
// next write.
IoResult write_console(HANDLE handle, Text bytes) {
    char16_t units[console_units + 2];
    utf16::Encoder before = console_output;
    utf16::Encoder::Result made = console_output.encode(bytes, units, console_units + 2);
    if (made.units == 0) return {made.consumed, 0};
    DWORD put = 0;
    if (::WriteConsoleW(handle, units, static_cast<DWORD>(made.units), &put, nullptr) == 0) {
        console_output = before;
        return failure();
    }
    if (put < made.units) {
        // Taken are only the bytes of the characters that went out.
        console_output = before;
        made = console_output.encode(bytes, units, put);
    }
    return {made.consumed, 0};
}

}  // namespace

IoResult read(int fd, MutBytes buf) {
    HANDLE handle = handle_of(fd);
    if (is_console(fd, handle)) return read_characters(handle, buf);
    DWORD got = 0;
    if (::ReadFile(handle, buf.data, transfer_size(buf.len), &got, nullptr) == 0) return end_or_failure();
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
    HANDLE handle = handle_of(fd);
    if (is_console(fd, handle)) return write_console(handle, bytes);
    DWORD put = 0;
    if (::WriteFile(handle, bytes.data, transfer_size(bytes.len), &put, nullptr) == 0) return failure();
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

// A console's half-read character, and what was learnt of a standard
// handle, go with the handle.
void forget(int fd) {
    if (fd == 0) console_state = {};
}

// No write here says that it would block: a pipe that does not wait
// (PIPE_NOWAIT) takes what fits and says so by its count alone.
bool wait_for_output(int /*fd*/) {
    return false;
}

bool writes_without_waiting(int /*fd*/) {
    return false;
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
