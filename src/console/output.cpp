#include "console/output.h"

#include "console/sys.h"

namespace console {

namespace {

// One hand-over to the system, never repeated. Callers never hand over
// zero bytes.
WriteResult hand_over(int fd, Text bytes) {
    sys::IoResult put = sys::write(fd, bytes);
    if (put.count < 0) return {0, Error::Unknown};
    if (put.count == 0) return {0, Error::Eof};
    return {put.count, Error::None};
}

Text drop_front(Text bytes, i64 count) {
    return {bytes.data + count, bytes.len - count};
}

}  // namespace

// The writer's slow path: more bytes than the buffer has room for, or an
// error recorded already.
WriteResult BufferedWriter::write_past_limit(Text bytes) {
    i64 taken = 0;
    while (bytes.len > output_buffer_size - waiting_ && error_ == Error::None) {
        i64 moved;
        if (waiting_ == 0) {
            // Nothing waits to keep in order with: large output goes
            // straight out. A short write here is no error; the loop
            // hands over the rest.
            WriteResult put = hand_over(fd_, bytes);
            if (put.error != Error::None) fail(put.error);
            handed_over_ += put.count;
            moved = put.count;
        } else {
            moved = output_buffer_size - waiting_;
            memcpy(buffer_ + waiting_, bytes.data, static_cast<size_t>(moved));
            waiting_ = output_buffer_size;
            writer_flush(*this);
        }
        taken += moved;
        bytes = drop_front(bytes, moved);
    }
    if (error_ != Error::None) return {taken, error_};
    // What is left fits.
    WriteResult rest = writer_write(*this, bytes);
    return {taken + rest.count, rest.error};
}

Error BufferedWriter::flush_waiting() {
    WriteResult put = hand_over(fd_, Text(buffer_, waiting_));
    if (put.error == Error::None && put.count < waiting_) put.error = Error::Short_Write;
    handed_over_ += put.count;
    waiting_ -= put.count;
    // What did not go out stays unsent: the error is final, so the buffer
    // is never read again.
    if (put.error != Error::None) fail(put.error);
    return error_;
}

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
    fmt_string(state, Text(first, digits + sizeof digits - first));
}

void fmt_write_array(FormatState& state, const Arg& list) {
    // Where the elements are and how many: the first two fields of every
    // List<T>, whatever T is.
    struct {
        const char* data;
        i64 len;
    } elements;
    memcpy(&elements, list.value, sizeof elements);
    const Type& element = *list.type->element;
    i64 step = list.type->element_size;

    fmt_string(state, literal("["));
    for (i64 i = 0; i < elements.len; ++i) {
        if (i > 0) fmt_string(state, literal(", "));
        fmt_value(state, Arg(element, elements.data + i * step));
    }
    fmt_string(state, literal("]"));
}

}  // namespace console
