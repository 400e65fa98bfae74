// Bytes that a read took past what its caller could use, held for the
// next callers in the order they came: what a read got past the line it
// answered, and the UTF-8 of a console character that did not fit a small
// buffer.
#pragma once

#include <string.h>

#include "console/text.h"

namespace console {

// The length of the first line in `bytes`, its line feed included; all of
// them when there is no line feed.
inline i64 line_end(const char* bytes, i64 length) {
    const void* feed = memchr(bytes, '\n', static_cast<size_t>(length));
    return feed == nullptr ? length : static_cast<const char*>(feed) - bytes + 1;
}

template <i64 Room>
struct Held {
    static constexpr i64 room = Room;
    // A read into `bytes` fills them from the start, once nothing is held.
    char bytes[Room];
    i64 at = 0;
    i64 len = 0;

    [[nodiscard]] i64 left() const { return len - at; }
    [[nodiscard]] MutBytes room_for_read(i64 wanted) { return {bytes, wanted < Room ? wanted : Room}; }
    void filled(i64 count) {
        at = 0;
        len = count;
    }

    // Hands over the next held bytes, at most `most` of them and no more
    // than fit `buf`.
    i64 take(MutBytes buf, i64 most) {
        i64 n = most < buf.len ? most : buf.len;
        memcpy(buf.data, bytes + at, static_cast<size_t>(n));
        pass(n);
        return n;
    }

    // Hands over the held bytes up to and including the first line feed,
    // as many as fit `buf`.
    i64 take_line(MutBytes buf) { return take(buf, line_end(bytes + at, left())); }

    // Whether the next held byte is `c`; it is taken if so.
    bool take_if(char c) {
        if (left() == 0 || bytes[at] != c) return false;
        pass(1);
        return true;
    }

private:
    void pass(i64 n) {
        at += n;
        if (at == len) at = len = 0;
    }
};

}  // namespace console
