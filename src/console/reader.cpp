#include "console/reader.h"

#include <string.h>

#include <algorithm>

namespace console {

namespace {

using sys::Descriptor;
using sys::FileKind;
using sys::IoResult;
using sys::Readiness;
using sys::SocketType;

// The bytes that end a line: the line feed, and where a terminal has them,
// its own end-of-line bytes.
struct LineEnds {
    char bytes[3] = {'\n', '\n', '\n'};

    [[nodiscard]] bool has(char c) const { return c == bytes[0] || c == bytes[1] || c == bytes[2]; }
};

// The length of the first line in `bytes`, its line feed included; all of
// them when there is no line feed.
i64 line_end(const char* bytes, i64 length) {
    const void* feed = memchr(bytes, '\n', static_cast<size_t>(length));
    return feed == nullptr ? length : static_cast<const char*>(feed) - bytes + 1;
}

// One read that waits where the descriptor would not: a descriptor that
// another holder made non-blocking says EAGAIN while nothing waits, which
// is no answer. Once it has hung up, the next read tells the end.
IoResult read_waiting(int fd, MutBytes buf) {
    IoResult got = sys::read(fd, buf);
    while (got.would_block) {
        Readiness ready = sys::wait_for_input(fd);
        if (ready == Readiness::CannotWait) break;
        got = sys::read(fd, buf);
        if (ready == Readiness::HungUp) break;
    }
    return got;
}

// Why a byte at a time stopped: at a line end, with the room used up, or
// at the end of input (or a failed read).
enum class Stop : unsigned char { LineEnd, Full, End };

struct Taken {
    i64 length;
    Stop stop;
};

// What can neither seek nor peek cannot give bytes back, so it is read one
// byte at a time and nothing past the line end is ever taken from it. A
// terminal out of line mode may hand over nothing while nothing was typed
// (VMIN 0): unless `nothing_ends` it is then waited for.
Taken read_bytewise(int fd, MutBytes buf, LineEnds ends = {}, bool nothing_ends = true) {
    i64 length = 0;
    while (length < buf.len) {
        IoResult got = read_waiting(fd, {buf.data + length, 1});
        if (got.count == 0 && !nothing_ends && sys::wait_for_input(fd) == Readiness::Input) continue;
        if (got.count != 1) return {length, Stop::End};
        if (ends.has(buf.data[length++])) return {length, Stop::LineEnd};
    }
    return {length, Stop::Full};
}

// A file hands over a block; whatever follows the line is given back by
// moving the offset, so the next reader (the next answer, or another
// process sharing the descriptor) starts right after the line. A block
// without a line feed is read on while there is room: some files (FUSE's
// direct I/O) hand over less than asked long before their end. Should the
// file refuse to seek after all, all that was read stays the answer,
// lines and all, rather than be lost.
i64 read_seeking_back(int fd, MutBytes buf) {
    i64 taken = 0;
    i64 length = 0;
    while (taken < buf.len) {
        IoResult got = read_waiting(fd, {buf.data + taken, buf.len - taken});
        if (got.count <= 0) break;
        length = taken + line_end(buf.data + taken, got.count);
        taken += got.count;
        if (buf.data[length - 1] == '\n') break;
    }
    if (length < taken && !sys::seek_back(fd, taken - length)) return taken;
    return length;
}

// One read is one unit: a message is taken whole, so what follows its
// first line is lost with it, and other character devices have no lines
// to keep apart.
i64 read_once(int fd, MutBytes buf) {
    IoResult got = read_waiting(fd, buf);
    if (got.count <= 0) return 0;
    return line_end(buf.data, got.count);
}

// Whether a terminal hands over one line per read now: in line mode, with
// its lines edited here.
bool hands_over_lines(const sys::TerminalMode& mode) {
    return mode.known && mode.line_mode && !mode.edited_elsewhere;
}

LineEnds line_ends_of(const sys::TerminalMode& mode) {
    LineEnds ends;
    memcpy(ends.bytes, mode.line_ends, sizeof ends.bytes);
    return ends;
}

// A terminal is asked its mode before each answer and after each wait,
// since another program on it can change the mode at any time. In line
// mode it ends each read at the end of a line, and that line is the answer
// whole, even one that holds a literal line feed. But lines typed ahead
// are no such promise: text typed while the terminal was out of line mode
// (under a shell's line editor, say) is one line to it, however many line
// feeds it holds. So while anything waits, it is read a byte at a time,
// which a terminal hands over one by one, up to where the terminal ends
// lines and no further than what waits (a line ended by the end-of-file
// key has no line end, and the terminal drops the key once the byte before
// it is read). When what waited ends mid-line, the line goes on with what
// is typed next. When nothing waits, the answer is waited for before a
// single read, so that the read is made in the mode the terminal has once
// the line is there. Out of line mode, or edited elsewhere, it hands over
// whatever came: a byte at a time.
i64 read_terminal(int fd, MutBytes buf) {
    i64 length = 0;
    while (length < buf.len) {
        MutBytes rest{buf.data + length, buf.len - length};
        sys::TerminalMode mode = sys::terminal_mode(fd);
        if (!hands_over_lines(mode)) return length + read_bytewise(fd, rest, {}, mode.line_mode).length;
        i64 waiting = sys::terminal_waiting(fd);
        if (waiting != 0) {
            if (waiting > 0 && waiting < rest.len) rest.len = waiting;
            Taken typed_ahead = read_bytewise(fd, rest, line_ends_of(mode));
            length += typed_ahead.length;
            if (typed_ahead.stop != Stop::Full) return length;
            continue;
        }
        if (sys::wait_for_input(fd) == Readiness::Input && !hands_over_lines(sys::terminal_mode(fd)))
            continue;
        IoResult line = read_waiting(fd, rest);
        return line.count > 0 ? length + line.count : length;
    }
    return length;
}

// What a console handed over past the line that was answered. A console
// ends a read where Enter was pressed, and a line feed typed inside the
// line (^J) or pasted does not end it; what follows that line feed
// answers the next prompts, since the console cannot take it back. It is
// lost when the program ends.
struct ConsoleHeld {
    static constexpr i64 room = 2048;
    char bytes[room];
    i64 at = 0;
    i64 len = 0;
    // The last answer ended without its line end: the next goes on with
    // the same line.
    bool mid_line = false;
};
ConsoleHeld console_held;

// Control-Z at the start of a line, then Enter: the end of input, as
// Windows' own console programs take it.
constexpr char console_end_of_input = '\x1a';

// Of what the console holds, the bytes up to and including the first line
// feed, at most buf.len.
i64 take_held(MutBytes buf) {
    ConsoleHeld& held = console_held;
    i64 length = std::min(line_end(held.bytes + held.at, held.len - held.at), buf.len);
    memcpy(buf.data, held.bytes + held.at, static_cast<size_t>(length));
    held.at += length;
    if (held.at == held.len) held.at = held.len = 0;
    return length;
}

// Whether the next byte of the console is a line feed; it is taken if so,
// and kept for the next answer if not.
bool console_line_feed_follows(int fd) {
    ConsoleHeld& held = console_held;
    if (held.at == held.len) {
        IoResult got = read_waiting(fd, {held.bytes, 1});
        if (got.count <= 0) return false;
        held.at = 0;
        held.len = got.count;
    }
    if (held.bytes[held.at] != '\n') return false;
    ++held.at;
    if (held.at == held.len) held.at = held.len = 0;
    return true;
}

// The console's \r\n at the answer's end is one line end, so that no \r
// stays in the last item; any other \r stays. A \r that fills the buffer
// may be the first half of one: the next byte tells.
i64 one_line_end(int fd, MutBytes buf, i64 length) {
    if (length >= 2 && buf.data[length - 2] == '\r' && buf.data[length - 1] == '\n') {
        buf.data[length - 2] = '\n';
        return length - 1;
    }
    if (length == buf.len && buf.data[length - 1] == '\r' && console_line_feed_follows(fd))
        buf.data[length - 1] = '\n';
    return length;
}

// A console ends each typed line with \r\n and hands over a line per
// read in line-input mode: first what it handed over before, then reads
// up to the line feed, which may take several when a line is longer than
// a read. Out of line-input mode, which any program on the console can
// set, it hands over whatever was typed: a byte at a time, as it comes.
// (From files and pipes the bytes pass as they are.)
i64 read_console(int fd, MutBytes buf) {
    bool line_start = !console_held.mid_line;
    i64 length = console_held.len > 0 ? take_held(buf) : 0;
    while (length < buf.len && (length == 0 || buf.data[length - 1] != '\n')) {
        MutBytes rest{buf.data + length, buf.len - length};
        if (!hands_over_lines(sys::terminal_mode(fd))) {
            length += read_bytewise(fd, rest).length;
            console_held.mid_line = length > 0 && buf.data[length - 1] != '\n';
            return length;
        }
        // The read goes to the held bytes, and the answer takes its line
        // from there, so whatever follows the line is already held.
        i64 wanted = rest.len < ConsoleHeld::room ? rest.len : ConsoleHeld::room;
        IoResult got = read_waiting(fd, {console_held.bytes, wanted});
        if (got.count <= 0) break;
        console_held.at = 0;
        console_held.len = got.count;
        length += take_held(rest);
    }
    if (length == 0) return 0;
    length = one_line_end(fd, buf, length);
    console_held.mid_line = buf.data[length - 1] != '\n';
    if (line_start && buf.data[0] == console_end_of_input) return 0;
    return length;
}

using Peek = IoResult (*)(int fd, MutBytes buf);

// A stream socket's peek, as long as peeks start at the next unread byte:
// another holder can give the socket a peek offset at any time, so that is
// asked before every peek. Once peeks advance, the peek fails, and the
// rest of the line is read a byte at a time.
IoResult peek_socket_from_start(int fd, MutBytes buf) {
    if (sys::peeks_advance(fd)) return {-1, 0};
    return sys::peek_socket(fd, buf);
}

// Sockets and pipes show what waits without taking it: peek, then take
// exactly up to the line feed, so a line costs a few system calls and
// nothing after it is consumed. A line that arrives in parts is taken part
// by part. Where a peek fails (no descriptor to spare for tee's pipe, no
// tee at all, peeks that advance), the rest of the line is read a byte at
// a time, into the room that is left. A peek that would block, on a
// descriptor made non-blocking or a Windows pipe, is waited for; where
// the system cannot wait on it, one byte is read, which waits, and the
// peeks go on behind it.
i64 read_peeking(int fd, MutBytes buf, Peek peek) {
    i64 length = 0;
    while (length < buf.len) {
        MutBytes rest{buf.data + length, buf.len - length};
        IoResult seen = peek(fd, rest);
        i64 wanted = 1;
        if (seen.would_block) {
            if (sys::wait_for_input(fd) != Readiness::CannotWait) continue;
        } else if (seen.count < 0) {
            return length + read_bytewise(fd, rest).length;
        } else if (seen.count == 0) {
            break;
        } else {
            wanted = line_end(rest.data, seen.count);
        }
        IoResult got = read_waiting(fd, {rest.data, wanted});
        if (got.count <= 0) break;
        length += got.count;
        if (rest.data[got.count - 1] == '\n') break;
    }
    return length;
}

// A stream socket can be peeked at; a datagram or sequenced-packet socket
// hands over one message per read, whole or not at all, so one read takes
// one answer.
WayOfReading socket_way(const Descriptor& descriptor) {
    switch (descriptor.socket) {
        case SocketType::Stream: return WayOfReading::PeekSocket;
        case SocketType::Messages: return WayOfReading::OneRead;
        case SocketType::Unknown: break;
    }
    return WayOfReading::ByteAtATime;
}

// A terminal's master side answers like its terminal but has no lines.
WayOfReading character_device_way(const Descriptor& descriptor) {
    if (!descriptor.terminal) return WayOfReading::OneRead;
    if (descriptor.terminal_master) return WayOfReading::ByteAtATime;
    return descriptor.crlf_lines ? WayOfReading::Console : WayOfReading::Terminal;
}

}  // namespace

WayOfReading way_of_reading(const Descriptor& descriptor) {
    switch (descriptor.kind) {
        case FileKind::Regular:
            return descriptor.seekable ? WayOfReading::SeekBack : WayOfReading::ByteAtATime;
        case FileKind::CharacterDevice: return character_device_way(descriptor);
        case FileKind::Socket: return socket_way(descriptor);
        case FileKind::Pipe:
            return descriptor.pipe_peekable ? WayOfReading::PeekPipe : WayOfReading::ByteAtATime;
        // A directory, a closed descriptor: a byte at a time needs nothing.
        case FileKind::Unknown:
        case FileKind::Other: break;
    }
    return WayOfReading::ByteAtATime;
}

i64 read_answer(int fd, WayOfReading way, MutBytes buf) {
    if (buf.len <= 0) return 0;
    switch (way) {
        case WayOfReading::SeekBack: return read_seeking_back(fd, buf);
        case WayOfReading::OneRead: return read_once(fd, buf);
        case WayOfReading::Terminal: return read_terminal(fd, buf);
        case WayOfReading::Console: return read_console(fd, buf);
        case WayOfReading::PeekSocket: return read_peeking(fd, buf, peek_socket_from_start);
        case WayOfReading::PeekPipe: return read_peeking(fd, buf, sys::peek_pipe);
        case WayOfReading::ByteAtATime: break;
    }
    return read_bytewise(fd, buf).length;
}

namespace {

// Standard input's way of reading, learnt at the first answer: what a
// descriptor is does not change while the program runs.
struct StandardInput {
    bool known = false;
    WayOfReading way = WayOfReading::ByteAtATime;
};
StandardInput stdin_state;

}  // namespace

i64 read_stdin_answer(MutBytes buf) {
    if (!stdin_state.known) stdin_state = {true, way_of_reading(sys::describe(0))};
    return read_answer(0, stdin_state.way, buf);
}

void forget_stdin() {
    stdin_state = {};
    console_held.at = console_held.len = 0;
    console_held.mid_line = false;
}

}  // namespace console
