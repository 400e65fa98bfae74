// Console output and value rendering, in the order a reader needs it:
//
//   1. the writer: one output call's 1024-byte buffer over a descriptor,
//      with a sticky error;
//   2. the arguments of an output call: texts, integers and lists;
//   3. rendering each argument in its default form;
//   4. the output calls: wprint/wprintln into a writer, fprint/fprintln to
//      a descriptor, print/println to standard output.
//
// A call of up to 1024 bytes costs one write(2), at its end; longer output
// goes out complete and in order; nothing touches the heap. Errors are
// never reported: a failed or short write drops the rest of that one call,
// and the next call starts afresh.
//
// The way from print down to the buffer is inline, so that each call site
// compiles to copies into the buffer and one write(2): the kinds of its
// arguments and the lengths of its literals are known there.
#pragma once

#include <stddef.h>
#include <string.h>

#include "console/list.h"
#include "console/text.h"

namespace console {

// ---------------------------------------------------------------------------
// 1. The writer

// The writer's sticky error. (EOF itself is the C library's macro.)
enum class Error : unsigned char {
    None,
    Eof,          // a write(2) that wrote nothing and reported no failure
    Short_Write,  // a flush that wrote only part of the waiting bytes
    Unknown,      // a write(2) that failed
};

struct WriteResult {
    i64 count;  // bytes accepted
    Error error;
};

inline constexpr i64 output_buffer_size = 1024;

// The writer of one output call, over a file descriptor. Bytes wait in its
// buffer until it is full or flushed; bytes that find the buffer empty and
// do not fit go straight to the descriptor. The first error stays for the
// rest of the writer's life, and every byte after it is dropped.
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

    // The one place that records an error.
    void fail(Error error) {
        error_ = error;
        limit_ = -1;
    }
    WriteResult write_past_limit(Text bytes);
    Error flush_waiting();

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
    if (bytes.len > w.limit_ - w.waiting_) return w.write_past_limit(bytes);
    if (bytes.len > 0) memcpy(w.buffer_ + w.waiting_, bytes.data, static_cast<size_t>(bytes.len));
    w.waiting_ += bytes.len;
    return {bytes.len, Error::None};
}

// Hands every waiting byte to one write(2), unless an error came first.
inline Error writer_flush(BufferedWriter& w) {
    if (w.error_ != Error::None || w.waiting_ == 0) return w.error_;
    return w.flush_waiting();
}

// ---------------------------------------------------------------------------
// 2. The arguments of an output call

// What an argument, or an element of a list, is.
enum class Kind : unsigned char { Text, Int, List };

// A value's type as rendering needs it: its kind and, for a list, the type
// and size of its elements.
struct Type {
    Kind kind;
    const Type* element = nullptr;
    i64 element_size = 0;
};

// The type of every printable value: Text, i64, and List<T> of either or
// of lists again.
template <class T>
struct TypeOf;

template <>
struct TypeOf<Text> {
    static constexpr Type type{Kind::Text};
};

template <>
struct TypeOf<i64> {
    static constexpr Type type{Kind::Int};
};

template <class T>
struct TypeOf<List<T>> {
    // A list of any element type is walked from its first two fields.
    static_assert(offsetof(List<T>, data) == 0 && offsetof(List<T>, len) == sizeof(void*));
    static constexpr Type type{Kind::List, &TypeOf<T>::type, sizeof(T)};
};

// One argument: what a value is and where it is. It only refers to the
// value, which must outlive it, so it cannot be made from a temporary.
struct Arg {
    const Type* type;
    const void* value;

    Arg(const Type& t, const void* v) : type(&t), value(v) {}
    // Implicit on purpose: each value given to an output call becomes an Arg.
    template <class T>
    Arg(const T& v) : type(&TypeOf<T>::type), value(&v) {}
    template <class T>
    Arg(const T&&) = delete;
};

struct Args {
    const Arg* data;
    i64 len;
};

// ---------------------------------------------------------------------------
// 3. Rendering in the default form

// Formatting state of one wprint/wprintln call: the writer it renders
// into, and the writer's count when the call began. No call sets a width,
// precision or fill, so every value takes its default form and the state
// holds no options.
struct FormatState {
    explicit FormatState(BufferedWriter& w) : writer(w), start(w.accepted()) {}

    BufferedWriter& writer;
    i64 start;

    // Bytes the writer has accepted during this call.
    [[nodiscard]] i64 count() const { return writer.accepted() - start; }
};

// A text: its bytes, unchanged.
inline void fmt_string(FormatState& state, Text text) {
    writer_write(state.writer, text);
}

// An integer in decimal, "-" in front when it is negative.
void fmt_int(FormatState& state, i64 value);

// A list: "[", its elements joined by ", ", "]".
void fmt_write_array(FormatState& state, const Arg& list);

// Any argument by its kind; the elements of lists come this way too.
inline void fmt_value(FormatState& state, const Arg& arg) {
    switch (arg.type->kind) {
        case Kind::Text: return fmt_string(state, *static_cast<const Text*>(arg.value));
        case Kind::Int: return fmt_int(state, *static_cast<const i64*>(arg.value));
        case Kind::List: return fmt_write_array(state, arg);
    }
}

// ---------------------------------------------------------------------------
// 4. The output calls

inline constexpr int stdout_fd = 1;

namespace detail {

// Renders the arguments into the writer with the separator between every
// two of them, whatever they render as; `line_end` adds a line feed.
[[gnu::always_inline]] inline i64 join(BufferedWriter& writer, Args args, Text separator, bool flush,
                                       bool line_end) {
    FormatState state(writer);
    // Unrolled, so that at a call site every argument's kind is a constant
    // and its dispatch folds away.
#pragma GCC unroll 4
    for (i64 i = 0; i < args.len; ++i) {
        if (i > 0) fmt_string(state, separator);
        fmt_value(state, args.data[i]);
    }
    if (line_end) fmt_string(state, literal("\n"));
    if (flush) writer_flush(writer);
    return state.count();
}

using Render = i64 (*)(BufferedWriter& writer, Args args, Text separator, bool flush);

// Through a writer of the call's own, flushed once more before the call
// returns: nothing may wait for a later call, whatever the flag said.
template <Render render>
[[gnu::always_inline]] inline i64 buffered(int fd, Args args, Text separator, bool flush) {
    BufferedWriter writer(fd);
    i64 count = render(writer, args, separator, flush);
    writer_flush(writer);
    return count;
}

// A string literal is printed as a text; any other value as it is.
template <size_t N>
Text printable(const char (&chars)[N]) {
    return literal(chars);
}
template <class T>
const T& printable(const T& value) {
    return value;
}

using Output = i64 (*)(int fd, Args args, Text separator, bool flush);

template <Output output, class... T>
[[gnu::always_inline]] inline i64 to_stdout(const T&... values) {
    if constexpr (sizeof...(T) == 0) {
        return output(stdout_fd, Args{nullptr, 0}, literal(" "), true);
    } else {
        const Arg args[] = {Arg(values)...};
        return output(stdout_fd, Args{args, sizeof...(T)}, literal(" "), true);
    }
}

}  // namespace detail

// Render and join the arguments into a writer; flush it when asked. They
// give back the number of bytes the writer accepted during the call.
[[gnu::always_inline]] inline i64 wprint(BufferedWriter& writer, Args args, Text separator, bool flush) {
    return detail::join(writer, args, separator, flush, false);
}
[[gnu::always_inline]] inline i64 wprintln(BufferedWriter& writer, Args args, Text separator, bool flush) {
    return detail::join(writer, args, separator, flush, true);
}

// The same on a descriptor, every byte handed to the system (or dropped
// after an error) before they return.
[[gnu::always_inline]] inline i64 fprint(int fd, Args args, Text separator, bool flush) {
    return detail::buffered<wprint>(fd, args, separator, flush);
}
[[gnu::always_inline]] inline i64 fprintln(int fd, Args args, Text separator, bool flush) {
    return detail::buffered<wprintln>(fd, args, separator, flush);
}

// Standard output, a single space between arguments, flushed.
template <class... T>
i64 print(const T&... values) {
    return detail::to_stdout<fprint>(detail::printable(values)...);
}
template <class... T>
i64 println(const T&... values) {
    return detail::to_stdout<fprintln>(detail::printable(values)...);
}

}  // namespace console
