#include "console/output.h"

#include <string.h>

#include "console/sys.h"

namespace console {

namespace {

// One hand-over to the system: none for zero bytes, never repeated.
WriteResult write_handle(int fd, Text bytes) {
    if (bytes.len == 0) return {0, Error::None};
    sys::IoResult put = sys::write(fd, bytes);
    if (put.count < 0) return {0, Error::Unknown};
    if (put.count == 0) return {0, Error::Eof};
    return {put.count, Error::None};
}

// The first error is final for the rest of the call.
void record(BufferedWriter& w, Error error) {
    w.error = error;
    if (error != Error::None) w.limit = 0;
}

Text drop_front(Text bytes, i64 count) {
    return {bytes.data + count, bytes.len - count};
}

}  // namespace

WriteResult detail::write_beyond_room(BufferedWriter& w, Text bytes) {
    i64 accepted = 0;
    while (bytes.len > output_buffer_size - w.waiting && w.error == Error::None) {
        i64 moved;
        if (w.waiting == 0) {
            // Nothing to keep in order with: large output goes straight out.
            WriteResult put = write_handle(w.fd, bytes);
            record(w, put.error);
            w.accepted += put.count;
            moved = put.count;
        } else {
            moved = output_buffer_size - w.waiting;
            memcpy(w.buffer + w.waiting, bytes.data, static_cast<size_t>(moved));
            w.waiting = output_buffer_size;
            writer_flush(w);
        }
        accepted += moved;
        bytes = drop_front(bytes, moved);
    }
    if (w.error != Error::None) return {accepted, w.error};
    if (bytes.len > 0) memcpy(w.buffer + w.waiting, bytes.data, static_cast<size_t>(bytes.len));
    w.waiting += bytes.len;
    return {accepted + bytes.len, Error::None};
}

Error detail::flush_waiting(BufferedWriter& w) {
    WriteResult put = write_handle(w.fd, Text(w.buffer, w.waiting));
    if (put.error == Error::None && put.count < w.waiting) put.error = Error::Short_Write;
    w.accepted += put.count;
    w.waiting -= put.count;
    if (put.error == Error::None) return Error::None;
    // Keep what did not go out at the front, as the error makes it final.
    memmove(w.buffer, w.buffer + put.count, static_cast<size_t>(w.waiting));
    record(w, put.error);
    return w.error;
}

[[gnu::noinline]] void fmt_int(FormatState& state, i64 value) {
    // 20 digits hold 2^64 - 1; one more for the sign.
    char digits[21];
    char* first = digits + sizeof digits;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--first = '-';
    state.write(Text(first, digits + sizeof digits - first));
}

// Lists and integers stay out of line, so that rendering a text (the
// usual argument) needs no stack frame.
[[gnu::noinline]] void fmt_write_array(FormatState& state, const Arg& list) {
    const detail::Type* element = list.type->element;
    const auto* at = static_cast<const char*>(list.type->elements(list.list));
    i64 length = list.type->length(list.list);
    i64 step = list.type->element_size;

    state.write(literal("["));
    for (i64 i = 0; i < length; ++i, at += step) {
        if (i > 0) state.write(literal(", "));
        switch (element->kind) {
            case detail::Kind::Text: {
                Text text;
                memcpy(&text, at, sizeof text);
                fmt_string(state, text);
                break;
            }
            case detail::Kind::Int: {
                i64 value;
                memcpy(&value, at, sizeof value);
                fmt_int(state, value);
                break;
            }
            case detail::Kind::List: {
                Arg nested;
                nested.type = element;
                nested.list = at;
                fmt_write_array(state, nested);
                break;
            }
        }
    }
    state.write(literal("]"));
}

namespace {

i64 join(BufferedWriter& writer, Args args, Text separator, bool flush, bool line_end) {
    FormatState state{writer};
    i64 before = state.count();
    for (i64 i = 0; i < args.count; ++i) {
        if (i > 0) state.write(separator);
        fmt_value(state, args.items[i]);
    }
    if (line_end) state.write(literal("\n"));
    if (flush) writer_flush(writer);
    return state.count() - before;
}

i64 buffered(int fd, Args args, Text separator, bool flush, bool line_end) {
    BufferedWriter w(fd);
    i64 count = join(w, args, separator, flush, line_end);
    // Nothing may wait for a later call, whatever the flush flag said.
    writer_flush(w);
    return count;
}

}  // namespace

i64 wprint(BufferedWriter& writer, Args args, Text separator, bool flush) {
    return join(writer, args, separator, flush, false);
}

i64 wprintln(BufferedWriter& writer, Args args, Text separator, bool flush) {
    return join(writer, args, separator, flush, true);
}

i64 fprint(int fd, Args args, Text separator, bool flush) {
    return buffered(fd, args, separator, flush, false);
}

i64 fprintln(int fd, Args args, Text separator, bool flush) {
    return buffered(fd, args, separator, flush, true);
}

}  // namespace console
