// The writer of one output call: a 1024-byte buffer over a descriptor.
//
// Bytes wait in the buffer until it is full or flushed; bytes that find
// the buffer empty and do not fit go straight to the descriptor. A
// descriptor that has no room now and would not wait for it (another
// holder made it non-blocking) is waited on, and gets every byte in
// order. The first error sticks: it stays for the rest of the writer's
// life, and every byte after it is dropped. Nothing touches the heap.
#pragma once

#include <string.h>

#include "console/sys.h"
#include "console/text.h"

namespace console {

// The writer's sticky error. (EOF itself is the C library's macro.)
enum class Error : unsigned char {
    None,
    Eof,          // a write(2) that wrote nothing and reported no failure
    Short_Write,  // a flush that a blocking descriptor took only part of
    Unknown,      // a write(2) that failed
};

struct WriteResult {
    i64 count;  // bytes accepted
    Error error;
};

inline constexpr i64 output_buffer_size = 1024;

class BufferedWriter {
public:
    explicit BufferedWriter(int fd) : fd_(fd) {}
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    [[nodiscard]] Error error() const { return error_; }
    // Bytes waiting in the buffer.
    [[nodiscard]] i64 buffered() const { return waiting_; }
    // Bytes taken since the writer was set up, gone out or still waiting.
    [[nodiscard]] i64 accepted() const { return handed_over_ + waiting_; }

private:
    friend WriteResult writer_write(BufferedWriter& w, Text bytes);
    friend Error writer_flush(BufferedWriter& w);
    friend MutBytes writer_room(BufferedWriter& w);
    friend void writer_commit(BufferedWriter& w, i64 count);

    // Whether bytes fit behind the waiting ones. The one fit test of both
    // paths, so an output call of up to a bufferful always waits for one
    // write(2) at its end.
    [[nodiscard]] bool fits(Text bytes) const { return bytes.len <= limit_ - waiting_; }
    // Copies bytes that fit behind the waiting ones.
    void keep(Text bytes) {
        if (bytes.len > 0) memcpy(buffer_ + waiting_, bytes.data, static_cast<size_t>(bytes.len));
        waiting_ += bytes.len;
    }
    // The one place that records an error.
    void fail(Error error) {
        error_ = error;
        limit_ = -1;
    }
    WriteResult write_past_limit(Text bytes);
    Error flush_rest(i64 written, bool would_block);

    int fd_;
    Error error_ = Error::None;
    // How many bytes may wait: the buffer's size while all is well, below
    // zero once an error is recorded, so that one comparison sends every
    // later write, even an empty one, to the path that reports the error.
    i64 limit_ = output_buffer_size;
    i64 waiting_ = 0;
    i64 handed_over_ = 0;  // bytes that write(2) has taken
    // Only the first `waiting_` bytes are ever read, so the buffer needs
    // no clearing.
    char buffer_[output_buffer_size];
};

// Takes bytes into the buffer. What does not fit fills the buffer, which
// is flushed, or goes straight out when the buffer is empty. After an
// error the rest is dropped, and the count says how many bytes were taken.
inline WriteResult writer_write(BufferedWriter& w, Text bytes) {
    if (!w.fits(bytes)) return w.write_past_limit(bytes);
    w.keep(bytes);
    return {bytes.len, Error::None};
}

// The free space behind the waiting bytes, for rendering in place; its
// length is below zero once an error is recorded, so that no rendering
// fits. Nothing put there counts until writer_commit takes it.
inline MutBytes writer_room(BufferedWriter& w) {
    return {w.buffer_ + w.waiting_, w.limit_ - w.waiting_};
}

// Takes the first `count` bytes of writer_room's space, which the caller
// has filled.
inline void writer_commit(BufferedWriter& w, i64 count) {
    w.waiting_ += count;
}

// Hands every waiting byte to one write(2), unless an error came first.
// A write that takes them all stays inline; anything else (a failure, a
// write that would block or stopped short) goes out of line. Nothing
// waiting is tested first, so that a flush right after one that succeeded
// folds away where both are inlined.
inline Error writer_flush(BufferedWriter& w) {
    if (w.waiting_ == 0 || w.error_ != Error::None) return w.error_;
    sys::IoResult put = sys::write(w.fd_, Text(w.buffer_, w.waiting_));
    if (put.count != w.waiting_) return w.flush_rest(put.count, put.would_block);
    w.handed_over_ += put.count;
    w.waiting_ = 0;
    return Error::None;
}

}  // namespace console
