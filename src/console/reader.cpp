#include "console/reader.h"

#include "console/reading.h"

namespace console {

using sys::Descriptor;
using sys::FileKind;
using sys::IoResult;
using sys::Readiness;
using sys::SocketType;

namespace reading {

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

namespace {

// A read of nothing from a terminal is the end of input in line mode (the
// end-of-file key), and once the terminal no longer answers (it hung up).
// Out of line mode with VMIN 0 it is no end: nothing was typed yet, which
// is waited for. The mode is asked again here, since it may have changed
// while the read waited: a job brought back with fg finds the terminal
// back in line mode, after the shell's line editor had it out of it.
bool nothing_typed_yet(int fd) {
    sys::TerminalMode now = sys::terminal_mode(fd);
    return now.known && !now.line_mode && sys::wait_for_input(fd) == Readiness::Input;
}

}  // namespace

Taken read_bytewise(int fd, MutBytes buf, sys::LineEnds ends, Source source) {
    i64 length = 0;
    while (length < buf.len) {
        IoResult got = read_waiting(fd, {buf.data + length, 1});
        if (got.count == 0 && source == Source::Terminal && nothing_typed_yet(fd)) continue;
        if (got.count != 1) return {length, Stop::End};
        if (ends.has(buf.data[length++])) return {length, Stop::LineEnd};
    }
    return {length, Stop::Full};
}

bool hands_over_lines(const sys::TerminalMode& mode) {
    return mode.known && mode.line_mode && !mode.edited_elsewhere;
}

}  // namespace reading

namespace {

using reading::hands_over_lines;
using reading::read_bytewise;
using reading::read_waiting;
using reading::Source;
using reading::Stop;
using reading::Taken;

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

// The rest of a line whose first byte a terminal in line mode handed over:
// one read, which the terminal ends at the end of that line, a line feed
// typed literally inside it too. A line that the end-of-file key ended
// right after that byte has no rest, and its read would wait for the next
// line: so what waits is asked first.
i64 rest_of_terminal_line(int fd, MutBytes rest) {
    if (sys::terminal_waiting(fd) == 0) return 0;
    IoResult line = read_waiting(fd, rest);
    return line.count > 0 ? line.count : 0;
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
// is typed next. When nothing waits, the answer's first byte is waited for
// by a read of one byte, which the terminal answers in the mode it has
// once the byte is there (poll would wait for VMIN bytes, had another
// program taken the terminal out of line mode meanwhile), and the mode is
// asked again before the rest of the line is read. Out of line mode, or
// edited elsewhere, it hands over whatever came: a byte at a time.
i64 read_terminal(int fd, MutBytes buf) {
    i64 length = 0;
    bool waited = false;
    while (length < buf.len) {
        MutBytes rest{buf.data + length, buf.len - length};
        sys::TerminalMode mode = sys::terminal_mode(fd);
        if (!hands_over_lines(mode)) return length + read_bytewise(fd, rest, {}, Source::Terminal).length;
        if (waited) return length + rest_of_terminal_line(fd, rest);
        i64 waiting = sys::terminal_waiting(fd);
        if (waiting == 0) {
            rest.len = 1;
            waited = true;
        } else if (waiting > 0 && waiting < rest.len) {
            rest.len = waiting;
        }
        Taken taken = read_bytewise(fd, rest, mode.line_ends, Source::Terminal);
        length += taken.length;
        if (taken.stop != Stop::Full) return length;
    }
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
// by part. Another reader of the same pipe or socket may take bytes between
// the peek and the read, which then reaches past the line end: the read
// goes to the held bytes, the answer takes its line from there, and what
// follows the line answers the next prompts. Where a peek fails (no
// descriptor to spare for tee's pipe, no tee at all, peeks that advance),
// the rest of the line is read a byte at a time, into the room that is
// left. A peek that would block, on a descriptor made non-blocking or a
// Windows pipe, is waited for; where the system cannot wait on it, one
// byte is read, which waits, and the peeks go on behind it.
i64 read_peeking(Input& input, MutBytes buf, Peek peek) {
    i64 length = 0;
    while (length < buf.len) {
        MutBytes rest{buf.data + length, buf.len - length};
        IoResult seen = peek(input.fd, rest);
        i64 wanted = 1;
        if (seen.would_block) {
            if (sys::wait_for_input(input.fd) != Readiness::CannotWait) continue;
        } else if (seen.count < 0) {
            return length + read_bytewise(input.fd, rest).length;
        } else if (seen.count == 0) {
            break;
        } else {
            wanted = line_end(rest.data, seen.count);
        }
        IoResult got = read_waiting(input.fd, input.held.room_for_read(wanted));
        if (got.count <= 0) break;
        input.held.filled(got.count);
        i64 taken = input.held.take_line(rest);
        length += taken;
        if (rest.data[taken - 1] == '\n') break;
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

// The answer's bytes that nothing held, read the way `input` says.
i64 read_fresh(Input& input, MutBytes buf) {
    switch (input.way) {
        case WayOfReading::SeekBack: return read_seeking_back(input.fd, buf);
        case WayOfReading::OneRead: return read_once(input.fd, buf);
        case WayOfReading::Terminal: return read_terminal(input.fd, buf);
        case WayOfReading::PeekSocket: return read_peeking(input, buf, peek_socket_from_start);
        case WayOfReading::PeekPipe: return read_peeking(input, buf, sys::peek_pipe);
        case WayOfReading::Console:
        case WayOfReading::ByteAtATime: break;
    }
    return read_bytewise(input.fd, buf).length;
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

// What is held answers first; the way of reading takes the rest of the
// line. A console holds bytes of its own kind, and reads them itself.
i64 read_answer(Input& input, MutBytes buf) {
    if (buf.len <= 0) return 0;
    if (input.way == WayOfReading::Console) return reading::read_console(input, buf);
    i64 length = input.held.take_line(buf);
    if (length > 0 && (buf.data[length - 1] == '\n' || length == buf.len)) return length;
    return length + read_fresh(input, {buf.data + length, buf.len - length});
}

namespace {

// Standard input: all that is kept of it, its way of reading learnt at the
// first answer, since what a descriptor is does not change while the
// program runs.
struct StandardInput {
    bool known = false;
    Input input;
};
StandardInput standard_input;

}  // namespace

i64 read_stdin_answer(MutBytes buf) {
    if (!standard_input.known) {
        standard_input.known = true;
        standard_input.input.way = way_of_reading(sys::describe(0));
    }
    return read_answer(standard_input.input, buf);
}

void forget_stdin() {
    standard_input = {};
    sys::forget(0);
}

}  // namespace console
