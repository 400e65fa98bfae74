#include "console/input.h"

#include <string.h>

#include "console/heap.h"
#include "console/reader.h"
#include "console/sys.h"

namespace console {

namespace {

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

// One read is one unit: a terminal in line mode delivers at most one line,
// other character devices have no lines to keep apart, and a message is
// taken whole, so what follows its first line is lost with it.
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

using Peek = sys::IoResult (*)(int fd, MutBytes buf);

// Sockets and pipes show what waits without taking it: peek, then take
// exactly up to the line feed, so a line costs a few system calls and
// nothing after it is consumed. A line that arrives in parts is taken part
// by part. Where a peek fails (no descriptor to spare for tee's pipe, or
// no tee at all), the rest of the line is read a byte at a time.
i64 read_peeking(int fd, MutBytes buf, Peek peek) {
    i64 length = 0;
    while (length < buf.len) {
        MutBytes rest{buf.data + length, buf.len - length};
        sys::IoResult seen = peek(fd, rest);
        if (seen.count < 0) return length + read_bytewise(fd, rest);
        if (seen.count == 0) break;
        sys::IoResult got = sys::read(fd, {rest.data, line_end(rest.data, seen.count)});
        if (got.count <= 0) break;
        length += got.count;
        if (rest.data[got.count - 1] == '\n') break;
    }
    return length;
}

}  // namespace

void ItemList::release() {
    heap::release(data);
    data = nullptr;
    len = 0;
}

i64 read_answer(int fd, sys::ReadStrategy strategy, MutBytes buf) {
    if (buf.len <= 0) return 0;
    switch (strategy) {
        case sys::ReadStrategy::SeekBack: return read_seeking_back(fd, buf);
        case sys::ReadStrategy::OneRead: return read_once(fd, buf);
        case sys::ReadStrategy::PeekSocket: return read_peeking(fd, buf, sys::peek_socket);
        case sys::ReadStrategy::PeekPipe: return read_peeking(fd, buf, sys::peek_pipe);
        case sys::ReadStrategy::ByteAtATime: break;
    }
    return read_bytewise(fd, buf);
}

Text answer_text(const char* answer, i64 length) {
    if (length > 0 && answer[length - 1] == '\n') --length;
    return {answer, length};
}

SplitResult split(Text text, char separator) {
    i64 count = 1;
    for (i64 i = 0; i < text.len; ++i) count += text.data[i] == separator;

    auto* items = static_cast<Text*>(heap::allocate(static_cast<size_t>(count) * sizeof(Text)));
    if (items == nullptr) return {ItemList{}, true};

    const char* at = text.data;
    const char* end = text.data + text.len;
    for (i64 i = 0; i + 1 < count; ++i) {
        // Counted above, so every search finds its separator.
        const auto* cut = static_cast<const char*>(memchr(at, separator, static_cast<size_t>(end - at)));
        items[i] = Text(at, cut - at);
        at = cut + 1;
    }
    items[count - 1] = Text(at, end - at);
    return {ItemList{items, count}, false};
}

ItemList getSpaceDelimetedItems(MutBytes line_buffer) {
    i64 length = read_answer(0, sys::stdin_strategy(), line_buffer);
    if (length == 0) return ItemList{};
    return split(answer_text(line_buffer.data, length), ' ').list;
}

}  // namespace console
