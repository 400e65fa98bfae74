#include "console/reader.h"

#include <string.h>

namespace console {

namespace {

using sys::FileKind;
using sys::InputFacts;
using sys::SocketType;

// A terminal hands over one line per read only in line mode, with its
// lines edited here and on the side that has lines. Out of line mode it
// hands over whatever was typed; edited elsewhere, whatever came; its
// master side, everything the other side wrote.
WayOfReading terminal_way(const InputFacts& facts) {
    if (!facts.line_mode || facts.edited_elsewhere || facts.terminal_master) return WayOfReading::ByteAtATime;
    return facts.crlf_lines ? WayOfReading::ConsoleLine : WayOfReading::TerminalLine;
}

// A pipe's peek may wait for input, as a read does, or show nothing until
// something comes.
WayOfReading pipe_way(const InputFacts& facts) {
    if (!facts.pipe_peekable) return WayOfReading::ByteAtATime;
    return facts.peeks_wait ? WayOfReading::PeekPipe : WayOfReading::PeekOrByte;
}

// A stream socket can be peeked at, unless every peek starts where the
// last one ended. A datagram or sequenced-packet socket hands over one
// message per read, whole or not at all, so one read takes one answer.
WayOfReading socket_way(const InputFacts& facts) {
    switch (facts.socket) {
        case SocketType::Stream:
            return facts.peeks_advance ? WayOfReading::ByteAtATime : WayOfReading::PeekSocket;
        case SocketType::Messages: return WayOfReading::OneRead;
        case SocketType::Unknown: break;
    }
    return WayOfReading::ByteAtATime;
}

// The length of the first line in `bytes`, its line feed included; all of
// them when there is no line feed.
i64 line_end(const char* bytes, i64 length) {
    const void* feed = memchr(bytes, '\n', static_cast<size_t>(length));
    return feed == nullptr ? length : static_cast<const char*>(feed) - bytes + 1;
}

// A file hands over a whole block; whatever follows the line is given
// back by moving the offset, so the next reader (the next answer, or
// another process sharing the descriptor) starts right after the line.
// Should the file refuse to seek after all, the whole block stays the
// answer, lines and all, rather than be lost.
i64 read_seeking_back(int fd, MutBytes buf) {
    sys::IoResult got = sys::read(fd, buf);
    if (got.count <= 0) return 0;
    i64 length = line_end(buf.data, got.count);
    if (length < got.count && !sys::seek_back(fd, got.count - length)) return got.count;
    return length;
}

// One read is one unit: a message is taken whole, so what follows its
// first line is lost with it, and other character devices have no lines
// to keep apart.
i64 read_once(int fd, MutBytes buf) {
    sys::IoResult got = sys::read(fd, buf);
    if (got.count <= 0) return 0;
    return line_end(buf.data, got.count);
}

// What can neither seek nor peek cannot give bytes back, so it is read one
// byte at a time and nothing past the line feed is ever taken from it.
i64 read_bytewise(int fd, MutBytes buf) {
    i64 length = 0;
    while (length < buf.len) {
        sys::IoResult got = sys::read(fd, {buf.data + length, 1});
        if (got.count != 1) break;
        if (buf.data[length++] == '\n') break;
    }
    return length;
}

// A terminal in line mode ends each read at the end of a line, but for
// lines typed ahead: text typed while it was out of line mode (under a
// shell's line editor, say) is one line to it, however many line feeds it
// holds. So while anything waits, it is read a byte at a time, which a
// terminal hands over one by one, leaving the rest queued; when nothing
// waits, what comes next is typed in line mode. What waits is counted in
// whole lines, so it is read no further than that: a line ended by the
// end-of-file key has no line feed, and the terminal drops the key once
// the byte before it is read.
i64 read_terminal_line(int fd, MutBytes buf) {
    i64 waiting = sys::terminal_waiting(fd);
    if (waiting == 0) return read_once(fd, buf);
    if (waiting > 0 && waiting < buf.len) buf.len = waiting;
    return read_bytewise(fd, buf);
}

// A console ends each typed line with \r\n, which ends the answer as one
// line end, so that no \r stays in the last item. (From files and pipes
// the bytes pass as they are.)
i64 read_console_line(int fd, MutBytes buf) {
    i64 length = read_once(fd, buf);
    if (length < 2 || buf.data[length - 2] != '\r' || buf.data[length - 1] != '\n') return length;
    buf.data[length - 2] = '\n';
    return length - 1;
}

using Peek = sys::IoResult (*)(int fd, MutBytes buf);

// Sockets and pipes show what waits without taking it: peek, then take
// exactly up to the line feed, so a line costs a few system calls and
// nothing after it is consumed. A line that arrives in parts is taken part
// by part. Where a peek fails (no descriptor to spare for tee's pipe, or
// no tee at all), the rest of the line is read a byte at a time, into the
// room that is left. A peek that does not wait shows nothing until
// something comes: then one byte is read, which waits, and the peeks go on
// behind it.
i64 read_peeking(int fd, MutBytes buf, Peek peek, bool peeks_wait) {
    i64 length = 0;
    while (length < buf.len) {
        MutBytes rest{buf.data + length, buf.len - length};
        sys::IoResult seen = peek(fd, rest);
        if (seen.count < 0) return length + read_bytewise(fd, rest);
        if (seen.count == 0 && peeks_wait) break;
        i64 wanted = seen.count == 0 ? 1 : line_end(rest.data, seen.count);
        sys::IoResult got = sys::read(fd, {rest.data, wanted});
        if (got.count <= 0) break;
        length += got.count;
        if (rest.data[got.count - 1] == '\n') break;
    }
    return length;
}

}  // namespace

WayOfReading way_of_reading(const InputFacts& facts) {
    switch (facts.kind) {
        case FileKind::Regular: return facts.seekable ? WayOfReading::SeekBack : WayOfReading::ByteAtATime;
        case FileKind::CharacterDevice: return facts.terminal ? terminal_way(facts) : WayOfReading::OneRead;
        case FileKind::Socket: return socket_way(facts);
        case FileKind::Pipe: return pipe_way(facts);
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
        case WayOfReading::TerminalLine: return read_terminal_line(fd, buf);
        case WayOfReading::ConsoleLine: return read_console_line(fd, buf);
        case WayOfReading::PeekSocket: return read_peeking(fd, buf, sys::peek_socket, true);
        case WayOfReading::PeekPipe: return read_peeking(fd, buf, sys::peek_pipe, true);
        case WayOfReading::PeekOrByte: return read_peeking(fd, buf, sys::peek_pipe, false);
        case WayOfReading::ByteAtATime: break;
    }
    return read_bytewise(fd, buf);
}

i64 read_stdin_answer(MutBytes buf) {
    return read_answer(0, way_of_reading(sys::stdin_facts()), buf);
}

}  // namespace console
