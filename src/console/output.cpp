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

Text drop_front(Text bytes, i64 count) { return Text(bytes.data + count, bytes.len - count); }

}  // namespace

WriteResult writer_write(BufferedWriter& w, Text bytes) {
    if (detail::write_fits(w, bytes)) return {bytes.len, Error::None};
    i64 accepted = 0;
    while (bytes.len > output_buffer_size - w.waiting && w.error == Error::None) {
        i64 moved;
        if (w.waiting == 0) {
            // Nothing to keep in order with: large output goes straight out.
            WriteResult put = write_handle(w.fd, bytes);
            w.error = put.error;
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

Error writer_flush(BufferedWriter& w) {
    if (w.error != Error::None || w.waiting == 0) return w.error;
    WriteResult put = write_handle(w.fd, Text(w.buffer, w.waiting));
    if (put.error == Error::None && put.count < w.waiting) put.error = Error::Short_Write;
    if (put.error == Error::None) {
        w.waiting = 0;
        return Error::None;
    }
    // Keep what did not go out at the front, as the error makes it final.
    memmove(w.buffer, w.buffer + put.count, static_cast<size_t>(w.waiting - put.count));
    w.waiting -= put.count;
    w.error = put.error;
    return w.error;
}

Writer BufferedWriter::writer() {
    return Writer{
        this,
        [](void* self, Text bytes) { return writer_write(*static_cast<BufferedWriter*>(self), bytes); },
        [](void* self) { return writer_flush(*static_cast<BufferedWriter*>(self)); },
    };
}

void fmt_string(FormatState& state, Text text) { state.write(text); }

void fmt_int(FormatState& state, i64 value) {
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

namespace {

Arg element(const detail::Type* type, const char* at) {
    Arg arg;
    arg.type = type;
    switch (type->kind) {
        case detail::Kind::Text: memcpy(&arg.text, at, sizeof arg.text); break;
        case detail::Kind::Int: memcpy(&arg.integer, at, sizeof arg.integer); break;
        case detail::Kind::List: arg.list = at; break;
    }
    return arg;
}

}  // namespace

void fmt_write_array(FormatState& state, const Arg& list) {
    state.write(literal("["));
    const detail::Type* type = list.type->element;
    const auto* at = static_cast<const char*>(list.type->elements(list.list));
    i64 length = list.type->length(list.list);
    for (i64 i = 0; i < length; ++i, at += list.type->element_size) {
        if (i > 0) state.write(literal(", "));
        fmt_value(state, element(type, at));
    }
    state.write(literal("]"));
}

void fmt_value(FormatState& state, const Arg& arg) {
    switch (arg.type->kind) {
        case detail::Kind::Text: return fmt_string(state, arg.text);
        case detail::Kind::Int: return fmt_int(state, arg.integer);
        case detail::Kind::List: return fmt_write_array(state, arg);
    }
}

namespace {

i64 join(Writer writer, BufferedWriter* buffered, Args args, Text separator, bool flush,
         bool line_end) {
    FormatState state{writer, 0, buffered};
    for (i64 i = 0; i < args.count; ++i) {
        if (i > 0) state.write(separator);
        fmt_value(state, args.items[i]);
    }
    if (line_end) state.write(literal("\n"));
    if (flush) {
        if (buffered != nullptr) writer_flush(*buffered);
        else writer.flush(writer.self);
    }
    return state.count;
}

i64 buffered(int fd, Args args, Text separator, bool flush, bool line_end) {
    BufferedWriter w(fd);
    i64 count = join(w.writer(), &w, args, separator, flush, line_end);
    // Nothing may wait for a later call, whatever the flush flag said.
    writer_flush(w);
    return count;
}

}  // namespace

i64 wprint(Writer writer, Args args, Text separator, bool flush) {
    return join(writer, nullptr, args, separator, flush, false);
}

i64 wprintln(Writer writer, Args args, Text separator, bool flush) {
    return join(writer, nullptr, args, separator, flush, true);
}

i64 fprint(int fd, Args args, Text separator, bool flush) {
    return buffered(fd, args, separator, flush, false);
}

i64 fprintln(int fd, Args args, Text separator, bool flush) {
    return buffered(fd, args, separator, flush, true);
}

}  // namespace console
