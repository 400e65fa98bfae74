#include "console/writer.h"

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

Text front(Text bytes, i64 count) {
    return {bytes.data, count};
}

Text drop_front(Text bytes, i64 count) {
    return {bytes.data + count, bytes.len - count};
}

}  // namespace

// The slow path: more bytes than the buffer has room for, or an error
// recorded already.
WriteResult BufferedWriter::write_past_limit(Text bytes) {
    i64 taken = 0;
    while (!fits(bytes) && error_ == Error::None) {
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
            moved = limit_ - waiting_;
            keep(front(bytes, moved));
            writer_flush(*this);
        }
        taken += moved;
        bytes = drop_front(bytes, moved);
    }
    if (error_ != Error::None) return {taken, error_};
    // What is left fits.
    keep(bytes);
    return {taken + bytes.len, Error::None};
}

// A flush whose write(2) failed, wrote nothing or took only `written` of
// the waiting bytes.
Error BufferedWriter::flush_failed(i64 written) {
    if (written <= 0) {
        fail(written < 0 ? Error::Unknown : Error::Eof);
        return error_;
    }
    handed_over_ += written;
    waiting_ -= written;
    // What did not go out stays unsent: the error is final, so the buffer
    // is never read again.
    fail(Error::Short_Write);
    return error_;
}

}  // namespace console
