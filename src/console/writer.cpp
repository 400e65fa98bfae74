#include "console/writer.h"

#include "console/sys.h"

namespace console {

namespace {

// A write that would block, made again each time the descriptor has room,
// until it goes or the descriptor never will take it.
sys::IoResult once_there_is_room(int fd, Text bytes, sys::IoResult put) {
    while (put.would_block && sys::wait_for_output(fd)) put = sys::write(fd, bytes);
    return put;
}

// One hand-over to the system, made again only where it would block.
// Callers never hand over zero bytes.
WriteResult hand_over(int fd, Text bytes) {
    sys::IoResult put = once_there_is_room(fd, bytes, sys::write(fd, bytes));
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

// A flush whose write(2) took `written` bytes, too few: it failed or
// would block (-1), wrote nothing or took only part of the waiting bytes.
// The outcome comes in two values, not the whole result, so that the
// inline call site keeps no more than it tests. A descriptor that does not wait for
// room takes what fits and says so, so the rest goes on once there is
// room; a blocking one that stops short has no more room (a full disk).
Error BufferedWriter::flush_rest(i64 written, bool would_block) {
    sys::IoResult put{written, 0, would_block};
    i64 sent = 0;
    for (;;) {
        Text rest(buffer_ + sent, waiting_ - sent);
        put = once_there_is_room(fd_, rest, put);
        if (put.count <= 0) {
            fail(put.count < 0 ? Error::Unknown : Error::Eof);
            break;
        }
        sent += put.count;
        handed_over_ += put.count;
        if (put.count == rest.len) {
            waiting_ = 0;
            return Error::None;
        }
        if (!sys::writes_without_waiting(fd_)) {
            fail(Error::Short_Write);
            break;
        }
        put = sys::write(fd_, drop_front(rest, put.count));
    }
    // What did not go out stays unsent: the error is final, so the buffer
    // is never read again.
    waiting_ -= sent;
    return error_;
}

}  // namespace console
