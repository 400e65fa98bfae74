// Console output and value rendering.
//
//   print / println        arguments to standard output
//   fprint / fprintln      the same to any descriptor, through a buffered
//                          writer of 1024 bytes that lives for one call
//   wprint / wprintln      render and join arguments into a writer
//
// A call of up to 1024 bytes costs one write(2); nothing touches the heap.
// Errors are never reported: a failed or short write drops the rest of
// that one call, and the next call starts afresh.
#pragma once

#include "console/list.h"
#include "console/text.h"

namespace console {

// A writer's sticky error. (EOF itself is the C library's macro.)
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

// The writer of one output call, over a file descriptor: bytes wait in
// its buffer until it is full or flushed, and its first error is kept
// until the call ends.
struct BufferedWriter {
    explicit BufferedWriter(int destination) : fd(destination) {}

    int fd;
    i64 waiting = 0;
    i64 accepted = 0;  // bytes taken so far that no longer wait in the buffer
    // The buffer's size while all is well, 0 after an error, so that one
    // test tells whether bytes can simply be copied in.
    i64 limit = output_buffer_size;
    Error error = Error::None;
    // Only the first `waiting` bytes are ever read, so the buffer needs
    // no clearing.
    char buffer[output_buffer_size];
};

namespace detail {
WriteResult write_beyond_room(BufferedWriter& w, Text bytes);
}  // namespace detail

// Takes bytes into the buffer, flushing it as it fills; bytes that find
// the buffer empty and do not fit go straight to the descriptor. After an
// error the rest is dropped.
inline WriteResult writer_write(BufferedWriter& w, Text bytes) {
    // Most pieces are a few bytes that fit: copy them here.
    if (bytes.len > w.limit - w.waiting) return detail::write_beyond_room(w, bytes);
    i64 at = w.waiting;
    w.waiting = at + bytes.len;
    char* to = w.buffer + at;
    if (bytes.len <= 16) {
        for (i64 i = 0; i < bytes.len; ++i) to[i] = bytes.data[i];
    } else {
        __builtin_memcpy(to, bytes.data, static_cast<size_t>(bytes.len));
    }
    return {bytes.len, Error::None};
}

namespace detail {
Error flush_waiting(BufferedWriter& w);
}  // namespace detail

// Hands every waiting byte to one write(2), unless an error came first.
inline Error writer_flush(BufferedWriter& w) {
    if (w.error != Error::None || w.waiting == 0) return w.error;
    return detail::flush_waiting(w);
}

// One argument of an output call: a text, a signed 64-bit integer, or a
// growable list of these (lists may nest).
struct Arg;

namespace detail {

enum class Kind : unsigned char { Text, Int, List };

// What a value is, enough to render it without knowing its C++ type.
struct Type {
    Kind kind;
    // Lists only: the elements' type and size, and where they are.
    const Type* element;
    i64 element_size;
    const void* (*elements)(const void* list);
    i64 (*length)(const void* list);
};

template <class T>
struct TypeOf;

}  // namespace detail

struct Arg {
    const detail::Type* type = nullptr;
    union {
        Text text;
        i64 integer;
        const void* list;
    };

    // Implicit on purpose: each value given to print converts to an Arg.
    Arg() : text() {}
    Arg(Text t);
    Arg(i64 n);
    template <size_t N>
    Arg(const char (&chars)[N]) : Arg(literal(chars)) {}
    template <class T>
    Arg(const List<T>& l) : type(&detail::TypeOf<List<T>>::type), list(&l) {}
};

struct Args {
    const Arg* items;
    i64 count;
};

// Formatting state of one wprint/wprintln call. The program sets no
// width, precision or fill anywhere, so every value takes its default
// form and the state needs no options.
struct FormatState {
    BufferedWriter& writer;

    void write(Text bytes) { writer_write(writer, bytes); }
    // Bytes the writer has accepted since it was set up.
    [[nodiscard]] i64 count() const { return writer.accepted + writer.waiting; }
};

// Renders one argument in its default form: a text as its bytes, an
// integer in decimal, a list as "[" elements joined by ", " "]".
void fmt_int(FormatState& state, i64 value);
void fmt_write_array(FormatState& state, const Arg& list);
inline void fmt_string(FormatState& state, Text text) {
    state.write(text);
}
void fmt_value(FormatState& state, const Arg& arg);

i64 wprint(BufferedWriter& writer, Args args, Text separator, bool flush);
i64 wprintln(BufferedWriter& writer, Args args, Text separator, bool flush);
i64 fprint(int fd, Args args, Text separator, bool flush);
i64 fprintln(int fd, Args args, Text separator, bool flush);

inline constexpr int stdout_fd = 1;

namespace detail {

using Output = i64 (*)(int fd, Args args, Text separator, bool flush);

template <Output output, class... T>
i64 to_stdout(const T&... values) {
    if constexpr (sizeof...(T) == 0) {
        return output(stdout_fd, Args{nullptr, 0}, literal(" "), true);
    } else {
        const Arg args[] = {Arg(values)...};
        return output(stdout_fd, Args{args, sizeof...(T)}, literal(" "), true);
    }
}

}  // namespace detail

// print and println: standard output, a single space between arguments,
// every byte handed to the system before they return.
template <class... T>
i64 print(const T&... values) {
    return detail::to_stdout<fprint>(values...);
}

template <class... T>
i64 println(const T&... values) {
    return detail::to_stdout<fprintln>(values...);
}

namespace detail {

inline constexpr Type text_type{Kind::Text, nullptr, 0, nullptr, nullptr};
inline constexpr Type int_type{Kind::Int, nullptr, 0, nullptr, nullptr};

template <>
struct TypeOf<Text> {
    static constexpr const Type& type = text_type;
};

template <>
struct TypeOf<i64> {
    static constexpr const Type& type = int_type;
};

template <class T>
struct TypeOf<List<T>> {
    static const void* elements(const void* list) { return static_cast<const List<T>*>(list)->data; }
    static i64 length(const void* list) { return static_cast<const List<T>*>(list)->len; }
    static constexpr Type type{Kind::List, &TypeOf<T>::type, sizeof(T), &elements, &length};
};

}  // namespace detail

inline Arg::Arg(Text t) : type(&detail::text_type), text(t) {}
inline Arg::Arg(i64 n) : type(&detail::int_type), integer(n) {}

inline void fmt_value(FormatState& state, const Arg& arg) {
    if (arg.type == &detail::text_type) return fmt_string(state, arg.text);
    if (arg.type == &detail::int_type) return fmt_int(state, arg.integer);
    fmt_write_array(state, arg);
}

}  // namespace console
